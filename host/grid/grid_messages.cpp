/*
 * Turns work requests and answers into flat byte messages and back. The encoders write fields one
 * after another and put the already serialized objects last; the decoders take them in that same
 * order through a shared cursor, so a change of field on one side needs the same change on the
 * other. The object bytes carry no length of their own here: whatever follows the fixed fields
 * goes to ObjectStore::parse.
 */
#include "host/grid/grid_messages.h"

#include <cstring>

#include "host/tasks/wire_bytes.h"

namespace host::grid {
namespace {

using wire::append;
using wire::take;

// Magic and version of a message; false when it has none or the wrong ones.
bool takeHead(const uint8_t* message, int64_t length, int64_t& at, uint32_t magic) {
  uint32_t seen = 0, version = 0;
  // On success `at` is left just past the version, where the caller's own fields begin.
  return message != nullptr && take(message, length, at, seen) &&
         take(message, length, at, version) && seen == magic && version == kGridMessageVersion;
}

}  // namespace

std::vector<uint8_t> encodeWork(const WorkMessage& work, const std::vector<uint8_t>& objects) {
  std::vector<uint8_t> out;
  append(out, kWorkMagic);
  append(out, kGridMessageVersion);
  append(out, work.sequence);
  append(out, work.node);
  append(out, work.nodeCount);
  append(out, work.threads);
  // Neither an empty name nor one over kExtensionNameLimit is stopped here; decodeWork refuses
  // both.
  append(out, static_cast<uint32_t>(work.extension.size()));
  wire::appendBytes(out, work.extension.data(), work.extension.size());
  wire::appendBytes(out, objects.data(), objects.size());
  return out;
}

std::vector<uint8_t> encodeAnswer(const AnswerMessage& answer,
                                  const std::vector<uint8_t>& objects) {
  std::vector<uint8_t> out;
  append(out, kAnswerMagic);
  append(out, kGridMessageVersion);
  append(out, answer.sequence);
  append(out, answer.status);
  // decodeAnswer takes this word and ignores its value, but it still fixes where the objects
  // start.
  append(out, uint32_t{0});
  wire::appendBytes(out, objects.data(), objects.size());
  return out;
}

int32_t decodeWork(const uint8_t* message, int64_t length, WorkMessage& work,
                   ObjectStore& objects) {
  int64_t at = 0;
  uint32_t nameLength = 0;
  if (!takeHead(message, length, at, kWorkMagic) || !take(message, length, at, work.sequence) ||
      !take(message, length, at, work.node) || !take(message, length, at, work.nodeCount) ||
      !take(message, length, at, work.threads) || !take(message, length, at, nameLength))
    return kObjectStoreRefused;
  // Must precede the assign below, which reads nameLength bytes from the message.
  if (nameLength == 0 || nameLength > kExtensionNameLimit || length - at < nameLength)
    return kObjectStoreRefused;
  // Node 0 is the master, so with nodeCount 4 only nodes 1 to 3 pass.
  if (work.node < 1 || work.node >= work.nodeCount || work.threads < 1) return kObjectStoreRefused;
  work.extension.assign(reinterpret_cast<const char*>(message + at), nameLength);
  at += nameLength;
  // A refusal here leaves `work` already filled, so the status decides whether it may be used.
  return objects.parse(message + at, length - at);
}

int32_t decodeAnswer(const uint8_t* message, int64_t length, AnswerMessage& answer,
                     ObjectStore& objects) {
  int64_t at = 0;
  uint32_t reserved = 0;
  if (!takeHead(message, length, at, kAnswerMagic) || !take(message, length, at, answer.sequence) ||
      !take(message, length, at, answer.status) || !take(message, length, at, reserved))
    return kObjectStoreRefused;
  return objects.parse(message + at, length - at);
}

}  // namespace host::grid
