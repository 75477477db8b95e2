/*
 * Keeps named blocks of bytes in the order they were added, and packs them into one message or
 * unpacks them from one. Callers reach a store either through its methods or through a table of
 * plain functions, which find the store by the table's data word and forward to the same methods.
 * Names need not be unique: a repeated name adds another object, and a reader tells them apart by
 * index. Packing and unpacking must keep the same field order and the same name limit.
 */
#include "host/tasks/object_store.h"

#include <cstring>
#include <new>

#include "host/tasks/wire_bytes.h"

namespace host {
namespace {

using wire::append;
using wire::take;

ObjectStore* storeOf(TaskRunnerStore* table) { return static_cast<ObjectStore*>(table->data); }

int32_t storePut(TaskRunnerStore* table, const char* name, const void* bytes, int64_t length) {
  return storeOf(table)->put(name, bytes, length);
}

const void* storeGet(TaskRunnerStore* table, const char* name, int32_t index, int64_t* length) {
  return storeOf(table)->get(name, index, length);
}

}  // namespace

// The table holds this object's own address, so a store has to stay where it was built; a copied
// table would still lead to the first store.
ObjectStore::ObjectStore() {
  table_.data = this;
  table_.put = storePut;
  table_.get = storeGet;
}

int32_t ObjectStore::put(const char* name, const void* bytes, int64_t length) {
  // A null pointer is accepted only with length 0, which stores an empty object. The name limit is
  // the one parse applies, so a name accepted here is not refused for its length on the other
  // side.
  if (name == nullptr || length < 0 || (length > 0 && bytes == nullptr) ||
      std::strlen(name) > kObjectStoreNameLimit)
    return kObjectStoreRefused;
  try {
    const auto* begin = static_cast<const uint8_t*>(bytes);
    // The bytes are copied, so the caller's buffer may be reused at once. If memory runs out, the
    // store stays as it was and the caller gets a status in place of an exception.
    objects_.push_back(Object{name, std::vector<uint8_t>(begin, begin + length)});
  } catch (const std::bad_alloc&) {
    return static_cast<int32_t>(kHostStatusNoMemory);
  }
  return 0;
}

const void* ObjectStore::get(const char* name, int32_t index, int64_t* length) const {
  if (length != nullptr) *length = 0;
  if (name == nullptr) return nullptr;
  for (const Object& object : objects_) {
    // The index drops only on a name match, because the second test is skipped for other names.
    // With index 1, the first match lowers it to 0 and is passed over, and the second is returned.
    // Asking for 0, 1, 2 and so on until null visits every object of that name.
    if (object.name != name || index-- > 0) continue;
    if (length != nullptr) *length = static_cast<int64_t>(object.bytes.size());
    // An empty object is present all the same: point at something that is not null.
    return object.bytes.empty() ? static_cast<const void*>(&object) : object.bytes.data();
  }
  return nullptr;
}

// `other` must be a different store. It ends up empty but usable, and its objects keep their order
// behind those already here.
void ObjectStore::adopt(ObjectStore& other) {
  for (Object& object : other.objects_) objects_.push_back(std::move(object));
  other.objects_.clear();
}

std::vector<uint8_t> ObjectStore::serialize() const {
  std::vector<uint8_t> out;
  append(out, kObjectStoreMagic);
  append(out, kObjectStoreVersion);
  append(out, static_cast<uint32_t>(objects_.size()));
  // The reserved word is written as zero; parse reads past it without testing its value.
  append(out, uint32_t{0});
  for (const Object& object : objects_) {
    append(out, static_cast<uint32_t>(object.name.size()));
    append(out, static_cast<uint64_t>(object.bytes.size()));
    wire::appendBytes(out, object.name.data(), object.name.size());
    wire::appendBytes(out, object.bytes.data(), object.bytes.size());
  }
  return out;
}

int32_t ObjectStore::parse(const uint8_t* message, int64_t length) {
  if (message == nullptr || length < 0) return kObjectStoreRefused;
  int64_t at = 0;
  uint32_t magic = 0, version = 0, count = 0, reserved = 0;
  if (!take(message, length, at, magic) || !take(message, length, at, version) ||
      !take(message, length, at, count) || !take(message, length, at, reserved))
    return kObjectStoreRefused;
  if (magic != kObjectStoreMagic || version != kObjectStoreVersion) return kObjectStoreRefused;
  std::vector<Object> read;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameLength = 0;
    uint64_t size = 0;
    if (!take(message, length, at, nameLength) || !take(message, length, at, size))
      return kObjectStoreRefused;
    // The name length is tested first so that the subtraction in the last test cannot wrap below
    // zero. With 10 bytes left and a name of 4, 6 remain, so a size of 7 is refused. Comparing
    // with what is left also avoids adding up two claimed lengths, which could overflow.
    if (nameLength > kObjectStoreNameLimit || static_cast<uint64_t>(length - at) < nameLength ||
        static_cast<uint64_t>(length - at) - nameLength < size)
      return kObjectStoreRefused;
    Object object;
    object.name.assign(reinterpret_cast<const char*>(message + at), nameLength);
    at += nameLength;
    object.bytes.assign(message + at, message + at + size);
    at += static_cast<int64_t>(size);
    read.push_back(std::move(object));
  }
  if (at != length) return kObjectStoreRefused;  // bytes after the last object
  // The store is touched only now, after the whole message has passed. Objects already present
  // stay, and the new ones follow them.
  for (Object& object : read) objects_.push_back(std::move(object));
  return 0;
}

}  // namespace host
