/*
 * Turns a list of messages, each a level and a UTF-16 text, into one block of bytes, reads such a
 * block back, and prints a list under a node's number. The encoder and the decoder must agree
 * field by field: magic, version and count, then for each message its level, its text length and
 * the text. The three functions share no state; a caller decodes into a list and passes that list
 * on to be printed.
 */
#include "host/tasks/node_messages.h"

#include "host/platform/host_impl.h"
#include "host/tasks/object_store.h"
#include "host/tasks/wire_bytes.h"

namespace host {

using wire::append;
using wire::take;

std::vector<uint8_t> encodeNodeMessages(const std::vector<NodeMessage>& messages) {
  std::vector<uint8_t> out;
  append(out, kNodeMessagesMagic);
  append(out, kNodeMessagesVersion);
  append(out, static_cast<uint32_t>(messages.size()));
  for (const NodeMessage& message : messages) {
    append(out, message.level);
    // The length counts char16_t units and not bytes: "Hi" is stored as 2, followed by 4 bytes of
    // text. The decoder multiplies by the unit size in the same way.
    append(out, static_cast<uint32_t>(message.text.size()));
    wire::appendBytes(out, message.text.data(), message.text.size() * sizeof(char16_t));
  }
  return out;
}

int32_t decodeNodeMessages(const uint8_t* bytes, int64_t length,
                           std::vector<NodeMessage>& messages) {
  if (bytes == nullptr || length < 0) return kObjectStoreRefused;
  int64_t at = 0;
  uint32_t magic = 0, version = 0, count = 0;
  if (!take(bytes, length, at, magic) || !take(bytes, length, at, version) ||
      !take(bytes, length, at, count) || magic != kNodeMessagesMagic ||
      version != kNodeMessagesVersion)
    return kObjectStoreRefused;
  // Messages collect here first, so a refusal halfway through leaves the caller's list as it was.
  std::vector<NodeMessage> read;
  for (uint32_t i = 0; i < count; ++i) {
    NodeMessage message;
    uint32_t units = 0;
    // Dividing the bytes left, instead of multiplying the claimed units, keeps a huge count from
    // overflowing, and the test comes before the resize so that such a count allocates nothing.
    // With 7 bytes left there is room for 3 whole units, so a claim of 4 is refused.
    if (!take(bytes, length, at, message.level) || !take(bytes, length, at, units) ||
        static_cast<uint64_t>(length - at) / sizeof(char16_t) < units)
      return kObjectStoreRefused;
    message.text.resize(units);
    std::memcpy(message.text.data(), bytes + at, units * sizeof(char16_t));
    at += static_cast<int64_t>(units * sizeof(char16_t));
    read.push_back(std::move(message));
  }
  // Bytes left over after the last message mean that the count and the contents disagree.
  if (at != length) return kObjectStoreRefused;
  for (NodeMessage& message : read) messages.push_back(std::move(message));
  return 0;
}

void printNodeMessages(HostMessageSink* sink, int32_t node,
                       const std::vector<NodeMessage>& messages) {
  for (const NodeMessage& message : messages) {
    // Works on a copy because the list is const. Trailing newlines are dropped so that the node
    // number stays on the text's last line: "Done\n" from node 2 prints as "Done [Node 2]".
    std::u16string text = message.text;
    while (!text.empty() && text.back() == u'\n') text.pop_back();
    sinkPrint(sink, message.level, u"%.*s [Node %i]", static_cast<int>(text.size()), text.c_str(),
              static_cast<int>(node));
  }
}

}  // namespace host
