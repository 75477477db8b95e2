// The message relay: pending lines of a host message list through a listener into the log.
#include "procs/limdep/frame/message_relay.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "procs/limdep/frame/procedure_context.h"

namespace limdep {
namespace {

// UTF-16 to the session encoding (UTF-8 here); an unpaired surrogate becomes '?'.
std::string toSession(const char16_t* text, int64_t length) {
  std::string out;
  for (int64_t i = 0; i < length; ++i) {
    // A unit outside the surrogate range is a whole code point already and goes straight to the
    // byte encoding below.
    uint32_t c = text[i];
    // The test of i + 1 comes before the read of text[i + 1], so a high surrogate in the last
    // position never looks past the end; it falls to the next branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++i then steps over the second half, which would otherwise come out as a '?'.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A flush request: a piece of at least eight units that ends in eight units of value 5.
bool isFlushRequest(const char16_t* text, int64_t length) {
  // Without this guard text + length - 8 would point before the start of a short piece.
  if (length < 8) return false;
  return std::all_of(text + length - 8, text + length, [](char16_t c) { return c == 5; });
}

void writeLine(LdvMessageSink& sink, int32_t level, const std::string& text) {
  ProcHost* host = sink.context != nullptr ? sink.context->host : nullptr;
  if (host != nullptr && host->log != nullptr) host->log(host, level, 0, 0, text.c_str());
}

// The cast back to the sink holds only while listener stays the first member of LdvMessageSink.
// Severity 0 is passed, so the severity-code branch is never taken for lines that arrive this way.
int32_t onLine(HostSinkListener* listener, const char16_t* text, int64_t length) {
  return ldvSinkWriteWide(*reinterpret_cast<LdvMessageSink*>(listener), text, length, 0);
}

int32_t onBytes(HostSinkListener* listener, const void* bytes, int64_t length) {
  return ldvSinkWriteText(*reinterpret_cast<LdvMessageSink*>(listener),
                          static_cast<const char*>(bytes), length);
}

}  // namespace

int32_t ldvSinkWriteWide(LdvMessageSink& sink, const char16_t* text, int64_t length,
                         int32_t severity) {
  if (length <= 0) return 0;
  int32_t level = kProcNote;
  // Severities 0 and 1 keep their text whole and stay notes, as does a text without a colon,
  // whatever its severity.
  if ((sink.mode & kRelaySeverityCode) != 0 && severity != 0 && severity != 1) {
    const char16_t* colon = std::find(text, text + length, u':');
    if (colon != text + length) {
      const char16_t* rest = colon + 1;
      if (rest < text + length && *rest == u' ') ++rest;
      // The length is cut before text moves, because the distance is measured from the old start:
      // in "ab: xy" rest is at index 4, so 6 becomes 2.
      length -= rest - text;
      text = rest;
      level = severity == 2 ? kProcNote : severity == 3 ? kProcWarning : kProcError;
      if (length <= 0) return 0;
    }
  }
  // This runs on what the severity step left, so a named prefix found here overrides the level set
  // above. The match is case-sensitive and only at the start of the text.
  if ((sink.mode & kRelayNamedSeverity) != 0) {
    const std::u16string_view line(text, static_cast<size_t>(length));
    for (const auto& [name, named] : {std::pair{std::u16string_view(u"WARNING: "), kProcWarning},
                                      std::pair{std::u16string_view(u"ERROR: "), kProcError}})
      if (line.starts_with(name)) {
        text += name.size();
        length -= static_cast<int64_t>(name.size());
        level = named;
        break;
      }
    // A line that was nothing but its prefix writes no empty log line.
    if (length <= 0) return 0;
  }
  // Each piece is a log call of its own at the same level: 10000 units go out as 8180 and then
  // 1820.
  for (int64_t at = 0; at < length; at += kRelayWidePiece) {
    const int64_t n = std::min(kRelayWidePiece, length - at);
    // The test is made per piece, and a match drops the entire piece, including any text ahead of
    // the eight closing units.
    if ((sink.mode & kRelayWholeLine) != 0 && isFlushRequest(text + at, n)) continue;
    writeLine(sink, level, toSession(text + at, n));
  }
  return 0;
}

// Bytes pass through unconverted and always as notes, since the sink's mode is not consulted here.
// A length of 2000 gives pieces of 999, 999 and 2; zero or less writes nothing.
int32_t ldvSinkWriteText(LdvMessageSink& sink, const char* text, int64_t length) {
  for (int64_t at = 0; at < length; at += kRelayTextPiece)
    writeLine(sink, kProcNote,
              std::string(text + at, static_cast<size_t>(std::min(kRelayTextPiece, length - at))));
  return 0;
}

int32_t ldvRelayMessages(ProcedureContext& context, HostMessageSink* list, uint32_t mode) {
  if (list == nullptr || list->hasMessages == nullptr || list->hasMessages(list) == 0) return 0;
  // The sink lives on this stack frame, so the list may use the listener only until flushTo
  // returns.
  LdvMessageSink sink{};
  sink.listener.magic = kSinkListenerMagic;
  sink.listener.line = onLine;
  sink.listener.bytes = onBytes;
  sink.context = &context;
  sink.mode = mode;
  // The early return skips the clear below, so a refused relay does not discard the list's
  // messages.
  if (list->flushTo == nullptr || list->flushTo(list, &sink.listener) != 0) return kRelayRefused;
  if (list->clear != nullptr) list->clear(list);
  return 0;
}

}  // namespace limdep
