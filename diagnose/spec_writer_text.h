// The shared pieces of the spec writers: the keyword tables (statistics of fit, transforms,
// transform options, model types), XML escaping, and SpecText, a TextBuffer that keeps the
// first failure so that a writer can append piece after piece and look at the status once.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text_buffer.h"
#include "tidemark/host/abi.h"

// Statuses of the writers.
enum : int32_t {
  kDgWriterNoScratch = -1,
  kDgWriterBadPiece = -2,
  kDgWriterNoMemory = -11,
  kDgWriterNoComponent = -999,
};

// The name of a statistic-of-fit code; gives its length, or -1 (and a null name) when unknown.
int32_t dgStatisticName(int32_t code, const char16_t** name);
// "NONE", "LOG", "SQRT", "LOGIT", "BOXCOX", "AUTO"; any other code "UNKNOWN".
std::u16string_view dgTransformName(int32_t code);
// "NONE", "INVERSE", "MEAN", "MEDIAN"; any other code "UNKNOWN".
std::u16string_view dgTransformOptionName(int32_t code);
// The keyword of a model or document type code ("GENERALARIMA", "UCM", "ESM", ...).
std::u16string_view dgModelTypeName(int32_t code);

// Escapes the five XML specials (& < > " ') of n source units. With a null destination gives
// the escaped length; with a destination too small for it gives minus that length and writes
// nothing; otherwise writes the text and gives its length. n <= 0 gives 0.
int64_t dgEscapeXml(const char16_t* source, int64_t n, char16_t* destination, int64_t capacity);

// A counted wide text as the writers take it (absent when null or length <= 0).
inline std::u16string_view dgCounted(const char16_t* text, int64_t length) {
  return (text == nullptr || length <= 0) ? std::u16string_view{}
                                          : std::u16string_view(text, static_cast<size_t>(length));
}

// The writer's output: the buffer and the first failing status (0 while all went well).
class SpecText {
 public:
  explicit SpecText(TextBuffer* buffer) : buffer_(buffer) {}
  // Appends ASCII markup as it stands.
  SpecText& raw(std::string_view ascii);
  SpecText& wide(std::u16string_view text);
  // Appends text with the XML specials escaped.
  SpecText& escaped(std::u16string_view text);
  // Appends ` name="value"` with the value escaped.
  SpecText& attribute(std::string_view name, std::u16string_view value);
  // Appends a number in printf form ("%g", "%f"); a missing value as ".".
  SpecText& number(const char* format, double value);
  SpecText& integer(int64_t value);
  int32_t status() const { return status_; }

 private:
  TextBuffer* buffer_;
  int32_t status_ = 0;
};

// Opens a buffer over the pool, lets `write` fill it and hands the text over; on failure
// releases the buffer and hands out a null text with length 0.
template <typename Write>
int32_t dgWriteStandalone(HostPool* pool, char16_t** text, int64_t* length, Write write) {
  *text = nullptr;
  *length = 0;
  TextBuffer buffer;
  rtBufferInit(&buffer, pool);
  SpecText out(&buffer);
  const int32_t status = write(out);
  if (status != 0) {
    rtBufferRelease(&buffer);
    return status;
  }
  *text = buffer.text;
  *length = buffer.length;
  return 0;
}
