// The task runner's object store: named blocks of bytes that a computation's writer fills on
// the master and its node entry reads on a grid node (and the other way round for results).
// Between processes a store travels as one message: a versioned header, then every object as
// its name and length followed by its bytes; a message that is short, of another version or
// whose lengths do not add up is refused whole and never read past its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidemark/host/task_runner_abi.h"

namespace host {

class ObjectStore {
 public:
  ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // The binary table handed to writers and readers (its data word is this store).
  TaskRunnerStore* table() { return &table_; }

  int32_t put(const char* name, const void* bytes, int64_t length);
  const void* get(const char* name, int32_t index, int64_t* length) const;
  size_t size() const { return objects_.size(); }
  void clear() { objects_.clear(); }
  // Moves every object of `other` to the end of this store.
  void adopt(ObjectStore& other);

  // The store as one message.
  std::vector<uint8_t> serialize() const;
  // Adds the objects of a message made by serialize. 0, or kObjectStoreRefused (the store is
  // then unchanged) for a message that is short, of another version or inconsistent.
  int32_t parse(const uint8_t* message, int64_t length);

 private:
  struct Object {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  TaskRunnerStore table_{};
  std::vector<Object> objects_;
};

// Status of a message the store refuses.
inline constexpr int32_t kObjectStoreRefused = -1132;
// The message header: magic, version, object count, reserved (4 bytes each).
inline constexpr uint32_t kObjectStoreMagic = 0x534F4D54u;  // "TMOS"
inline constexpr uint32_t kObjectStoreVersion = 1;
// The longest object name a message may carry.
inline constexpr uint32_t kObjectStoreNameLimit = 64;

}  // namespace host
