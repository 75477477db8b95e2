// Capturing what a message sink holds, as text in the session's encoding: a node of a grid
// sends its sink's pending output to the master this way. A listener is installed on the sink
// for one flush; every line it hands is transcoded and appended to the collected text with a
// line feed, or, when the text has no room left for it, handed to a line callback instead.
#pragma once

#include <cstdint>
#include <string>

#include "tidemark/host/abi.h"

// Receives a line that did not fit the collected text (at most kUvcCaptureLineLimit bytes).
typedef int32_t (*UvcCaptureLineCallback)(void* context, const char* bytes, int64_t length);

inline constexpr int64_t kUvcCaptureLineLimit = 999;
// Flags of the capture.
enum : int32_t {
  kUvcCaptureUtf16 = 1,  // no transcoding: lines stay UTF-16 and end with CR LF
  kUvcCaptureLatin = 2,  // transcode into encoding 20 whatever the session's
};
inline constexpr int32_t kUvcCaptureLatinEncoding = 20;
// A transcoder's status for a line with nothing it can convert: the line is left out.
inline constexpr uint32_t kUvcTranscodeNothing = 0x803FE807u;
// The capture could not install its listener on the sink.
inline constexpr int32_t kUvcCaptureNoListener = 1;

// The encoding captured text is written in: the host's "VXNLS.XQV_SESSION_CEI", else the
// language service's default encoding, else UTF-8.
int32_t uvcCaptureEncoding();

// Flushes `sink` into `text` (replacing what it held), which may grow to `capacity` bytes
// (capacity <= 0: without limit); lines beyond it go to `line` with `context` (left out when
// there is no callback). 0, kUvcCaptureNoListener when the sink cannot be listened to, or the
// line callback's first failure.
int32_t uvcCaptureSinkOutput(HostMessageSink* sink, int64_t capacity, std::string* text,
                             UvcCaptureLineCallback line, void* context, int32_t flags);
