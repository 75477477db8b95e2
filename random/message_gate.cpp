// The library's one way of speaking to the user: a gate that filters messages by level with two
// host settings and limits their number with two more, read afresh on every message.
#include <array>
#include <cstdarg>

#include "random/services.h"
#include "random/settings.h"
#include "runtime/host_binding.h"
#include "runtime/messages.h"

namespace {

constexpr VxnrWord kLevelWords[] = {
    {u"ERROR", 4}, {u"ERRORS", 4}, {u"WARN", 3}, {u"WARNING", 3}, {u"WARNINGS", 3}, {u"NOTE", 2},
    {u"NOTES", 2}, {u"YES", 2},    {u"INFO", 1}, {u"ALL", 0},     {u"NO", 9},       {u"NONE", 9}};
constexpr int32_t kSeverityWords = 10;  // the severity setting takes all but NO and NONE
constexpr int32_t kMessagesWords = 12;

}  // namespace

int32_t rngIssueMessage(int level, uint32_t identifier, ...) {
  HostServices* host = rtHost();
  HostMessageSink* sink =
      host != nullptr && host->errorSink != nullptr ? host->errorSink(host) : nullptr;
  if (sink == nullptr) return 0;
  if (level < kRngNote)
    level = vxnrlook(u"OSENV.QOR_RNG_SEVERITY", 22, level, kLevelWords, kSeverityWords);
  if (level < vxnrlook(u"OSENV.QOR_RNG_MESSAGES", 22, kRngError, kLevelWords, kMessagesWords))
    return 0;
  int32_t remaining;
  if (level <= kRngNote) {
    remaining = vxnrlimit(u"OSENV.QOR_RNG_NOTE_LIMIT", 24, 100);
    level = kRngNote;
  } else {
    remaining = vxnrlimit(u"OSENV.QOR_RNG_ERROR_LIMIT", 25, 100);
  }
  if (remaining < 0) return 0;
  va_list args;
  va_start(args, identifier);
  const int32_t status =
      sink->reportStatus(sink, level, static_cast<int64_t>(static_cast<int32_t>(identifier)), args);
  va_end(args);
  if (status != 0) {
    rtReportStatus(sink, kRngError, status);
    return status;
  }
  return 0;
}

int32_t rngWidenText(const char* text, char16_t* buffer, int32_t length) {
  // The session's 8-bit encoding is UTF-8; the host's transcoder converts it.
  if (HostLanguageService* language = rtLanguageService();
      language != nullptr && language->transcoderToUtf16 != nullptr) {
    std::array<int32_t, 16> options{};
    options[0] = 1;
    HostTranscoder* transcoder =
        language->transcoderToUtf16(language, kEncodingUtf8, options.data(), nullptr);
    if (transcoder != nullptr) {
      int64_t written = 0;
      const int32_t status =
          transcoder->convert(transcoder, text, length, buffer, 2 * int64_t{length}, &written, 0);
      transcoder->release(transcoder);
      if (status == 0) return static_cast<int32_t>(written / 2);
      HostServices* host = rtHost();
      rtReportStatus(
          host != nullptr && host->errorSink != nullptr ? host->errorSink(host) : nullptr,
          kRngError, status);
      return static_cast<int32_t>(written / 2);
    }
  }
  // Without a host: method names are ASCII, each byte one unit.
  int32_t i = 0;
  for (; i < length && text[i] != 0; ++i)
    buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  return i;
}
