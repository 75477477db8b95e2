// The gathering and the drain of a node request's messages over the distributed-computing
// service: lines taken from a sink by capture, sent point to point within the grid's time limit,
// and printed by the process that prints.
#include "ucengine/grid_node_messages.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/messages.h"
#include "ucengine/grid_binding.h"
#include "ucengine/grid_sink_capture.h"

namespace {

// The text one process sends in a gathering: its lines one after the other, with the length
// and the node number of each.
struct Lines {
  std::string text;
  std::vector<int32_t> lengths;
  std::vector<int32_t> nodes;
};

// Bounds of a gathering's text, so that a head that claims more is refused before anything is
// allocated for it.
constexpr int64_t kTextLimit = int64_t{1} << 26;
// A drain hands out at most this many pieces at once, so that a process that keeps posting
// cannot hold it.
constexpr int kDrainPieceLimit = 4096;

int32_t failed(UvcNodeRecord& record) {
  uvcReport(&record.relay, 4, kUvcExchangeFailedMessage);
  return static_cast<int32_t>(kUvcExchangeFailedMessage);
}

int32_t rankOf(GridServiceTable& service) {
  int32_t rank = -1;
  if (service.rank == nullptr || service.rank(service.communicator, &rank) != 0) return -1;
  return rank;
}

// The lines the record's sink holds (none when it holds nothing or cannot be listened to),
// each marked with `node`.
Lines pendingLines(UvcNodeRecord& record, int32_t node) {
  Lines lines;
  HostMessageSink* sink = uvcRecordSink(&record);
  if (sink == nullptr || (sink->hasMessages != nullptr && sink->hasMessages(sink) == 0))
    return lines;
  std::string captured;
  uvcCaptureSinkOutput(sink, 0, &captured, nullptr, nullptr, 0);
  std::string_view rest = captured;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    lines.text.append(line);
    lines.lengths.push_back(static_cast<int32_t>(line.size()));
    lines.nodes.push_back(node);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// Prints one line at the severity its marker gives (a note without one), followed by the
// node's number when it has one.
void printLine(HostMessageSink* sink, std::string_view line, int32_t node) {
  int32_t level = 1;
  if (const int32_t marked = uvcMarkedSeverity(line.data(), int64_t(line.size())); marked != 0) {
    level = marked;
    line.remove_prefix(kUvcSeverityMarkerLength);
  }
  const int length = static_cast<int>(line.size());
  if (node >= 0)
    rtPrintMessage(sink, level, u"%.*hs [Node %i]", 0, length, line.data(), int(node));
  else
    rtPrintMessage(sink, level, u"%.*hs", 0, length, line.data());
}

// A node's side: its count and total length, then the lengths, node numbers and text.
bool sendLines(GridServiceTable& s, const Lines& lines, int32_t root) {
  void* integers = uvcGridTypeHandle(&s, kGridTypeInt32);
  void* bytes = uvcGridTypeHandle(&s, kGridTypeByte);
  const int32_t count = static_cast<int32_t>(lines.lengths.size());
  const int32_t head[2] = {count, static_cast<int32_t>(lines.text.size())};
  const int32_t tag = kUvcNodeMessagesTag;
  if (s.sendWithin(head, 2, integers, root, tag, s.communicator) != 0) return false;
  if (count > 0 &&
      (s.sendWithin(lines.lengths.data(), count, integers, root, tag, s.communicator) != 0 ||
       s.sendWithin(lines.nodes.data(), count, integers, root, tag, s.communicator) != 0))
    return false;
  return head[1] == 0 ||
         s.sendWithin(lines.text.data(), head[1], bytes, root, tag, s.communicator) == 0;
}

// The root's side for one process: what it sent, checked before it is read.
bool receiveLines(GridServiceTable& s, int32_t from, Lines& lines) {
  void* integers = uvcGridTypeHandle(&s, kGridTypeInt32);
  void* bytes = uvcGridTypeHandle(&s, kGridTypeByte);
  const int32_t tag = kUvcNodeMessagesTag;
  int32_t head[2] = {-1, -1};
  if (s.receiveWithin(head, 2, integers, from, tag, s.communicator) != 0) return false;
  const int32_t count = head[0], total = head[1];
  if (count < 0 || count > kUvcGatherLineLimit || total < 0 || total > kTextLimit) return false;
  lines.lengths.assign(size_t(count), 0);
  lines.nodes.assign(size_t(count), -1);
  lines.text.assign(size_t(total), '\0');
  if (count > 0 &&
      (s.receiveWithin(lines.lengths.data(), count, integers, from, tag, s.communicator) != 0 ||
       s.receiveWithin(lines.nodes.data(), count, integers, from, tag, s.communicator) != 0))
    return false;
  if (total > 0 && s.receiveWithin(lines.text.data(), total, bytes, from, tag, s.communicator) != 0)
    return false;
  int64_t sum = 0;
  for (int32_t length : lines.lengths) {
    if (length < 0) return false;
    sum += length;
  }
  return sum == total;
}

int32_t gather(UvcNodeRecord& record, GridServiceTable& s) {
  int32_t rank = -1, size = 0;
  if (s.rank == nullptr || s.size == nullptr || s.rank(s.communicator, &rank) != 0 ||
      s.size(s.communicator, &size) != 0)
    return failed(record);
  if (size <= 1) return 0;  // the process alone: its sink is where its lines already are
  // The gathering is point to point and bounded in time, not the service's collective gather:
  // a collective would wait for good for a process that has gone.
  if (s.sendWithin == nullptr || s.receiveWithin == nullptr) return failed(record);
  const int32_t root = s.defaultRoot;
  if (rank != root) return sendLines(s, pendingLines(record, rank), root) ? 0 : failed(record);
  HostMessageSink* sink = uvcRecordSink(&record);
  int32_t status = 0;
  for (int32_t from = 0; from < size; ++from) {
    if (from == root) continue;
    Lines lines;
    if (!receiveLines(s, from, lines)) {
      status = failed(record);  // the next process is still heard
      continue;
    }
    size_t at = 0;
    for (size_t i = 0; i < lines.lengths.size(); ++i) {
      printLine(sink, std::string_view(lines.text).substr(at, size_t(lines.lengths[i])),
                lines.nodes[i]);
      at += size_t(lines.lengths[i]);
    }
  }
  return status;
}

// A master's process posts its sink's lines to the root; the sink is its own (the host's log
// is printed where it is).
int32_t post(UvcNodeRecord& record, GridServiceTable& s) {
  const int32_t rank = rankOf(s);
  // Text posted to itself would reach no one: the root's lines stay in its sink.
  if (record.sink == nullptr || s.postText == nullptr || rank == s.defaultRoot) return 0;
  const Lines lines = pendingLines(record, rank);
  size_t at = 0;
  int32_t status = 0;
  for (size_t i = 0; i < lines.lengths.size(); ++i) {
    const size_t length = size_t(lines.lengths[i]);
    if (status == 0 && s.postText(s.communicator, s.defaultRoot, lines.nodes[i],
                                  lines.text.data() + at, int64_t(length)) != 0)
      status = failed(record);
    at += length;
  }
  return status;
}

// A node's process prints what was posted to it, a chunk at a time.
int32_t print(UvcNodeRecord& record, GridServiceTable& s) {
  if (s.pendingText == nullptr) return 0;
  HostMessageSink* sink = uvcRecordSink(&record);
  char chunk[kUvcPendingTextChunk];
  for (int piece = 0; piece < kDrainPieceLimit; ++piece) {
    int64_t length = -1;
    int32_t node = -1;
    if (s.pendingText(s.communicator, chunk, kUvcPendingTextChunk, &length, &node) != 0)
      return failed(record);
    if (length < 0) return 0;
    printLine(sink, std::string_view(chunk, size_t(length)), node);
  }
  return 0;
}

}  // namespace

int32_t uvcGatherNodeMessages(UvcNodeRecord* record) {
  if (record == nullptr) return 0;
  GridServiceTable* s = uvcGridService();
  if (s == nullptr) return failed(*record);
  try {
    return gather(*record, *s);
  } catch (const std::bad_alloc&) {
    return failed(*record);
  }
}

int32_t uvcDrainPendingOutput(UvcNodeRecord* record) {
  GridServiceTable* s = uvcGridService();
  if (record == nullptr || s == nullptr) return 0;
  try {
    if (record->role == kUvcRoleMaster) return post(*record, *s);
    if (record->role == kUvcRoleNode) return print(*record, *s);
  } catch (const std::bad_alloc&) {
    return failed(*record);
  }
  return 0;
}
