// What the processes of a node request say reaches the process that prints. The gathering at
// the end of a request: every other process sends the default root its sink's pending lines,
// and the root prints each followed by " [Node k]". The drain after each exchange: a master's
// process posts its sink's pending lines through the service, and a node's process prints the
// lines posted to it. A line that begins with the relay's severity marker is printed at that
// severity, without the marker.
#pragma once

#include <cstdint>

struct UvcNodeRecord;

// The tag of the gathering's exchanges.
inline constexpr int32_t kUvcNodeMessagesTag = 32002;
// The drain prints pending text at most this many bytes at a time.
inline constexpr int64_t kUvcPendingTextChunk = 1024;
// What one process may send in a gathering; a head that claims more is a failed exchange.
inline constexpr int32_t kUvcGatherLineLimit = 1 << 20;

// The gathering, on every process of the request. 0, or kUvcExchangeFailedMessage (relayed
// through the record) when an exchange failed or timed out; the root still prints what the
// other processes sent.
int32_t uvcGatherNodeMessages(UvcNodeRecord* record);

// The drain after an exchange. 0, or kUvcExchangeFailedMessage (relayed) when the service
// could not take or give the text.
int32_t uvcDrainPendingOutput(UvcNodeRecord* record);
