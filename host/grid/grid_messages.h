// The two messages between the master and a node: the work of one request (its sequence
// number, the node's place in the grid, its thread count, the extension that runs it and the
// request's objects) and a node's answer (the sequence number it answers, its status and its
// result objects). Both begin with a magic word and a version, and a message that is short, of
// another version or whose lengths disagree is refused and never read past its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/tasks/object_store.h"

namespace host::grid {

struct WorkMessage {
  uint64_t sequence = 0;
  int32_t node = 0;
  int32_t nodeCount = 0;
  int32_t threads = 1;
  std::string extension;
};

struct AnswerMessage {
  uint64_t sequence = 0;
  int32_t status = 0;
};

inline constexpr uint32_t kWorkMagic = 0x57474D54u;    // "TMGW"
inline constexpr uint32_t kAnswerMagic = 0x41474D54u;  // "TMGA"
inline constexpr uint32_t kGridMessageVersion = 1;
inline constexpr uint32_t kExtensionNameLimit = 64;

std::vector<uint8_t> encodeWork(const WorkMessage& work, const std::vector<uint8_t>& objects);
std::vector<uint8_t> encodeAnswer(const AnswerMessage& answer, const std::vector<uint8_t>& objects);

// Each fills its record and adds the message's objects to `objects`: 0 or kObjectStoreRefused.
int32_t decodeWork(const uint8_t* message, int64_t length, WorkMessage& work, ObjectStore& objects);
int32_t decodeAnswer(const uint8_t* message, int64_t length, AnswerMessage& answer,
                     ObjectStore& objects);

}  // namespace host::grid
