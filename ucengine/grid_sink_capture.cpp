/*
 * Drains a message sink into a string by handing it a listener that lives on the stack for a
 * single flush. uvcCaptureSinkOutput prepares the target and a transcoder, then calls flushTo, and
 * the sink calls back into onLine for text and onBytes for raw output. Both end in keep, the one
 * place where the capacity is enforced and where a line goes either to the string or to the
 * overflow callback. The callbacks share no globals: all they need sits in the Capture reached
 * through the listener pointer.
 */
#include "ucengine/grid_sink_capture.h"

#include <algorithm>
#include <array>
#include <climits>

#include "runtime/host_binding.h"

namespace {

// Valid only during the one flushTo call, because it is a local of uvcCaptureSinkOutput. It
// borrows the text and the callback context, and holds the transcoder until that function releases
// it.
struct Capture {
  HostSinkListener listener;  // first: the listener pointer is the capture
  std::string* text;
  int64_t capacity;
  UvcCaptureLineCallback line;
  void* context;
  int32_t flags;
  HostTranscoder* transcoder;  // null under kUvcCaptureUtf16 or without a language service
  std::string converted;       // one line in the target encoding
};

Capture& captureOf(HostSinkListener* listener) { return *reinterpret_cast<Capture*>(listener); }

// Appends `bytes` and its line end when they fit; otherwise hands the line (cut to the limit)
// to the callback.
int32_t keep(Capture& capture, const char* bytes, int64_t length, const char* end,
             int64_t endLength) {
  // The line end counts too: with capacity 100 and 95 bytes held, a 4-byte line plus its line feed
  // fits, while a 5-byte line goes to the callback without a line end. A shorter line arriving
  // later can still be appended, so the text may continue past a line that was diverted.
  const int64_t room = capture.capacity - int64_t(capture.text->size());
  if (capture.capacity <= 0 || length + endLength <= room) {
    capture.text->append(bytes, size_t(length));
    capture.text->append(end, size_t(endLength));
    return 0;
  }
  if (capture.line == nullptr) return 0;
  return capture.line(capture.context, bytes, std::min(length, kUvcCaptureLineLimit));
}

// The line in the target encoding; a transcoder that fails takes each unit's low byte.
bool transcode(Capture& capture, const char16_t* text, int64_t length) {
  // Four bytes per UTF-16 unit is more than UTF-8 ever needs. The string is a member so that its
  // storage can be reused from line to line.
  capture.converted.assign(size_t(length) * 4 + 4, '\0');
  int64_t written = 0;
  // An empty line skips the transcoder and yields zero bytes, so it survives as a bare line feed.
  // The -1 for an absent transcoder only selects the low-byte path below.
  const int32_t status = length == 0 ? 0
                         : capture.transcoder == nullptr
                             ? -1
                             : capture.transcoder->convert(
                                   capture.transcoder, text, length * 2, capture.converted.data(),
                                   int64_t(capture.converted.size()), &written, 0);
  if (status == static_cast<int32_t>(kUvcTranscodeNothing)) return false;
  if (status != 0) {
    capture.converted.resize(size_t(length));
    // One byte per unit, so the result has exactly `length` bytes; U+20AC, for example, becomes
    // 0xAC.
    for (int64_t i = 0; i < length; ++i) capture.converted[size_t(i)] = char(text[i] & 0xFF);
    return true;
  }
  capture.converted.resize(size_t(written));
  return true;
}

int32_t onLine(HostSinkListener* listener, const char16_t* text, int64_t length) {
  Capture& capture = captureOf(listener);
  if ((capture.flags & kUvcCaptureUtf16) != 0) {
    static constexpr char16_t kLineEnd[2] = {u'\r', u'\n'};
    return keep(capture, reinterpret_cast<const char*>(text), length * 2,
                reinterpret_cast<const char*>(kLineEnd), sizeof kLineEnd);
  }
  // A line left out reports 0, just like a line that was kept.
  if (!transcode(capture, text, length)) return 0;
  return keep(capture, capture.converted.data(), int64_t(capture.converted.size()), "\n", 1);
}

// Raw byte output of the sink goes through unchanged.
int32_t onBytes(HostSinkListener* listener, const void* bytes, int64_t length) {
  return keep(captureOf(listener), static_cast<const char*>(bytes), length, "", 0);
}

// Null is an accepted result here, not an error: transcode then falls back to low bytes.
HostTranscoder* makeTranscoder(int32_t flags) {
  HostServices* host = rtHost();
  HostLanguageService* language =
      host != nullptr && host->languageService != nullptr ? host->languageService(host) : nullptr;
  if (language == nullptr || language->transcoderFromUtf16 == nullptr) return nullptr;
  const int32_t encoding =
      (flags & kUvcCaptureLatin) != 0 ? kUvcCaptureLatinEncoding : uvcCaptureEncoding();
  std::array<int32_t, 16> options{};
  options[0] = 1;
  return language->transcoderFromUtf16(language, encoding, options.data(), nullptr);
}

}  // namespace

int32_t uvcCaptureEncoding() {
  HostServices* host = rtHost();
  int64_t value = 0;
  int64_t size = sizeof value;
  if (host != nullptr && host->namedValue != nullptr &&
      host->namedValue(host, u"VXNLS.XQV_SESSION_CEI", 21, kNamedValueInteger, &value, &size) ==
          0 &&
      value > 0 && value <= INT32_MAX)
    return static_cast<int32_t>(value);
  // The session names none: the language service's default, else UTF-8.
  HostLanguageService* language =
      host != nullptr && host->languageService != nullptr ? host->languageService(host) : nullptr;
  const int32_t fallback = language != nullptr && language->defaultEncoding != nullptr
                               ? language->defaultEncoding(language)
                               : 0;
  return fallback > 0 ? fallback : kEncodingUtf8;
}

int32_t uvcCaptureSinkOutput(HostMessageSink* sink, int64_t capacity, std::string* text,
                             UvcCaptureLineCallback line, void* context, int32_t flags) {
  // Without a target the sink is not flushed at all. With one, the text is emptied before the sink
  // is checked, so kUvcCaptureNoListener comes with an empty text.
  if (text == nullptr) return 0;
  text->clear();
  if (sink == nullptr || sink->flushTo == nullptr) return kUvcCaptureNoListener;
  Capture capture{{kSinkListenerMagic, 0, nullptr, onLine, onBytes},
                  text,
                  capacity,
                  line,
                  context,
                  flags,
                  nullptr,
                  {}};
  capture.listener.context = &capture;
  // Without a transcoder every line takes its units' low bytes.
  if ((flags & kUvcCaptureUtf16) == 0) capture.transcoder = makeTranscoder(flags);
  const int32_t status = sink->flushTo(sink, &capture.listener);
  // Only after the flush, since onLine uses the transcoder while flushTo runs; a failed flush
  // passes through here as well.
  if (capture.transcoder != nullptr) capture.transcoder->release(capture.transcoder);
  return status;
}
