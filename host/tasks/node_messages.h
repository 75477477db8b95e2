// The messages a grid node issued while it ran its share of a request: they travel back with
// the node's answer as one object of its result store, and the master prints each in its own
// log at the level it was issued with, followed by the node's number ("... [Node 2]"). The
// object is versioned and length-checked like every other object of the grid; a message list
// that is short, of another version or whose lengths disagree is refused whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/abi.h"

namespace host {

struct NodeMessage {
  int32_t level = 0;  // the print level or the severity it was issued with
  std::u16string text;
};

// The name of the object that carries a node's messages in its result store.
inline constexpr char kNodeMessagesObject[] = "TASKRUNNER.MESSAGES";
inline constexpr uint32_t kNodeMessagesMagic = 0x4D4E4D54u;  // "TMNM"
inline constexpr uint32_t kNodeMessagesVersion = 1;

std::vector<uint8_t> encodeNodeMessages(const std::vector<NodeMessage>& messages);
// 0, or kObjectStoreRefused (and `messages` unchanged) for a list that does not parse.
int32_t decodeNodeMessages(const uint8_t* bytes, int64_t length,
                           std::vector<NodeMessage>& messages);

// Prints every message of `node` through `sink`: its text, then " [Node n]".
void printNodeMessages(HostMessageSink* sink, int32_t node,
                       const std::vector<NodeMessage>& messages);

}  // namespace host
