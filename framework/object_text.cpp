// A model object's transcoders and the conversions of names between the caller's text form,
// UTF-16 and the object's output form.
#include "framework/object_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/status_trace.h"
#include "runtime/messages.h"
#include "runtime/wide_text.h"

bool moObjectIsWide(const ModelPrivateState* state) { return state->encoding == kEncodingUtf16; }

HostTranscoder* moObjectTranscoder(ModelPrivateState* state, bool toWide, int32_t* status) {
  HostTranscoder*& slot = toWide ? state->fromObjectEncoding : state->toObjectEncoding;
  if (slot != nullptr) return slot;
  HostLanguageService* language =
      state->host != nullptr ? state->host->languageService(state->host) : nullptr;
  if (language == nullptr) {
    rtPrintMessage(state->sink, kMoSeverityError, u"Unable to get NLS extension\n", 0);
    if (status != nullptr) *status = kMoNoService;
    return nullptr;
  }
  // The option record: 64 bytes, zero but for a first 32-bit word of 1.
  std::array<int32_t, 16> options{};
  options[0] = 1;
  slot =
      toWide
          ? language->transcoderToUtf16(language, state->encoding, options.data(), state->sink)
          : language->transcoderFromUtf16(language, state->encoding, options.data(), state->sink);
  if (slot == nullptr && status != nullptr) *status = kMoNoService;
  return slot;
}

extern "C" int32_t moTranscodeName(ModelObject* object, const char* text, int32_t length,
                                   char16_t* buffer, int32_t capacity) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || buffer == nullptr || capacity < 0 || length < 0 ||
      (length > 0 && text == nullptr)) {
    return -1;
  }
  HostTranscoder* transcoder = moObjectTranscoder(state, true, nullptr);
  if (transcoder == nullptr) return -1;
  int64_t written = 0;
  if (transcoder->convert(transcoder, text, length, buffer, int64_t{capacity} * 2, &written, 0) !=
      0) {
    return -1;
  }
  return static_cast<int32_t>(written / 2);
}

extern "C" int32_t moNameToWide(ModelObject* object, const char16_t* name, int32_t length,
                                MoNameField* out) {
  ModelPrivateState* state = moState(object);
  if (state == nullptr || out == nullptr || out->buffer == nullptr ||
      (length > 0 && name == nullptr)) {
    return kMoBadArgument;
  }
  const int32_t units = std::clamp(length, 0, kMoNameUnits);
  if (moObjectIsWide(state)) {
    if (units > 0) std::memcpy(out->buffer, name, static_cast<size_t>(units) * 2);
    out->length = units;
    return 0;
  }
  out->length = -1;
  HostTranscoder* transcoder = moObjectTranscoder(state, false, nullptr);
  if (transcoder == nullptr) return 0;
  int64_t written = 0;
  if (transcoder->convert(transcoder, name, int64_t{units} * 2, out->buffer, kMoNameUnits, &written,
                          0) == 0) {
    out->length = static_cast<int32_t>(written);
  }
  return 0;
}

int32_t moNameFromCaller(ModelPrivateState* state, const void* name, int32_t length,
                         char16_t* out) {
  if (name == nullptr || length < 1) return kMoBadArgument;
  if (moObjectIsWide(state)) {
    if (length > kMoNameUnits) return kMoBadArgument;
    std::memcpy(out, name, static_cast<size_t>(length) * 2);
    return length;
  }
  int32_t status = 0;
  HostTranscoder* transcoder = moObjectTranscoder(state, true, &status);
  if (transcoder == nullptr) return status;
  int64_t written = 0;
  if (transcoder->convert(transcoder, name, length, out, int64_t{kMoNameUnits} * 2, &written, 0) !=
          0 ||
      written < 2) {
    return kMoBadArgument;
  }
  return static_cast<int32_t>(written / 2);
}

void moFillNames(const char16_t* name, int32_t length, MoCountedName* asWritten, char16_t* key) {
  const int32_t units = std::clamp(length, 0, kMoNameUnits);
  rtFillWide(asWritten->units, u' ', kMoNameUnits);
  rtFillWide(key, u' ', kMoNameUnits);
  if (units > 0) {
    std::memcpy(asWritten->units, name, static_cast<size_t>(units) * 2);
    std::memcpy(key, name, static_cast<size_t>(units) * 2);
  }
  asWritten->length = static_cast<int16_t>(units);
  rtWideUpcase(key, units);
}
