/*
 * Packs named objects into one run of bytes, moves it between a master's process and a node's, and
 * lets it be searched at the other end. uvcSendObjects has the writer append to a utility file
 * through filePut, reads the file back and gives it to sendBytes, which sends the length first;
 * uvcReceiveObjects takes both in that order and runs the reader over a memory store. filePut and
 * memoryGet must agree on the layout to the byte, and sendBytes and receiveBytes choose their
 * route by the record's role.
 */
#include "ucengine/grid_object_exchange.h"

#include <algorithm>
#include <cstring>

#include "runtime/pool_array.h"
#include "ucengine/grid_utility_file.h"

namespace {

// Both ends use this limit: filePut refuses a longer name, and memoryGet takes a longer one as
// damage and stops the search.
constexpr uint32_t kNameLimit = 64;
// An object's head: name length (4 bytes), 4 zero bytes, length (8).
constexpr int64_t kHeadBytes = 16;

// Names and objects are padded to multiples of 8 bytes, so that every object starts on an
// 8-byte boundary of the receiver's buffer and can be read in place.
int64_t padding(int64_t length) { return (8 - length % 8) % 8; }

// The writer's store: every object goes to the end of the utility file.
struct FileStore {
  TaskRunnerStore table;  // first
  UvcUtilityFile* file;
};

// Appends one object: a 5-byte name with a 12-byte object takes 16 + 8 + 16 = 40 bytes. The table
// pointer is cast back to the store, so the table must stay its first member.
int32_t filePut(TaskRunnerStore* table, const char* name, const void* bytes, int64_t length) {
  auto* store = reinterpret_cast<FileStore*>(table);
  const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
  // Checked before the first write, so a refused object adds nothing to the file. An empty object
  // may have null bytes.
  if (name == nullptr || nameLength > kNameLimit || length < 0 || (length > 0 && bytes == nullptr))
    return kUvcObjectExchangeFailed;
  const uint32_t head[2] = {static_cast<uint32_t>(nameLength), 0};
  const uint64_t size = static_cast<uint64_t>(length);
  const uint8_t zeros[8] = {};
  int32_t status = uvcWriteUtilityFile(store->file, head, sizeof head);
  if (status == 0) status = uvcWriteUtilityFile(store->file, &size, sizeof size);
  if (status == 0) status = uvcWriteUtilityFile(store->file, name, int64_t(nameLength));
  if (status == 0) status = uvcWriteUtilityFile(store->file, zeros, padding(int64_t(nameLength)));
  if (status == 0) status = uvcWriteUtilityFile(store->file, bytes, length);
  if (status == 0) status = uvcWriteUtilityFile(store->file, zeros, padding(length));
  return status;
}

const void* noGet(TaskRunnerStore*, const char*, int32_t, int64_t* length) {
  if (length != nullptr) *length = 0;
  return nullptr;
}

int32_t noPut(TaskRunnerStore*, const char*, const void*, int64_t) {
  return kUvcObjectExchangeFailed;
}

// Walks the objects from the start and returns the one with this name that has `index` matches
// before it. The result points into the store's buffer; an empty object gives length 0 and a
// non-null pointer, while null means that none was found.
const void* memoryGet(TaskRunnerStore* table, const char* name, int32_t index, int64_t* length) {
  const auto* store = reinterpret_cast<UvcMemoryStore*>(table);
  if (length != nullptr) *length = 0;
  if (name == nullptr || index < 0) return nullptr;
  const size_t wanted = std::strlen(name);
  int64_t at = 0;
  while (store->length - at >= kHeadBytes) {
    uint32_t nameLength = 0;
    uint64_t size = 0;
    std::memcpy(&nameLength, store->bytes + at, sizeof nameLength);
    std::memcpy(&size, store->bytes + at + 8, sizeof size);
    at += kHeadBytes;
    if (nameLength > kNameLimit) return nullptr;
    const int64_t room = nameLength + padding(nameLength);
    // The name's room is compared before it is subtracted, as the unsigned difference would
    // otherwise wrap round and let a huge size pass.
    const uint64_t left = static_cast<uint64_t>(store->length - at);
    // The last object's padding may be missing; its bytes may not.
    if (static_cast<uint64_t>(room) > left || size > left - static_cast<uint64_t>(room))
      return nullptr;
    const uint8_t* objectName = store->bytes + at;
    const uint8_t* object = objectName + room;
    at += room + static_cast<int64_t>(size);
    at += std::min<int64_t>(padding(static_cast<int64_t>(size)), store->length - at);
    // The index falls only when the name matches, because the tests before it end the condition
    // early: index 1 passes over the first match and takes the second.
    if (nameLength != wanted || std::memcmp(objectName, name, wanted) != 0 || index-- > 0) continue;
    if (length != nullptr) *length = static_cast<int64_t>(size);
    return object;
  }
  return nullptr;
}

// Null sends the callers to the peer calls. A master without a bound service gets null too, and
// fails there when the service is asked for again.
GridServiceTable* serviceFor(const UvcNodeRecord& record) {
  return record.role == kUvcRoleMaster ? uvcGridService() : nullptr;
}

// The 8-byte length and then the bytes, to the record's peer.
int32_t sendBytes(UvcNodeRecord& record, int64_t length, const uint8_t* bytes) {
  GridServiceTable* service = serviceFor(record);
  GridPeer* peer = record.communicator;
  if (peer == nullptr) return kUvcObjectExchangeFailed;
  if (service != nullptr) {
    // The master's process with its own communicator goes through the service.
    void* byte = uvcGridTypeHandle(service, kGridTypeByte);
    if (service->send(&length, 8, byte, peer->peer, peer->tag, peer->communicator) != 0)
      return kUvcObjectExchangeFailed;
    if (length > 0 && service->send(bytes, static_cast<int32_t>(length), byte, peer->peer,
                                    peer->tag, peer->communicator) != 0)
      return kUvcObjectExchangeFailed;
    return 0;
  }
  GridServiceTable* bound = uvcGridService();
  if (bound == nullptr) return kUvcObjectExchangeFailed;
  int64_t sent = 0;
  if (bound->peerSend(peer, &length, 8, &sent) != 0) return kUvcObjectExchangeFailed;
  if (length > 0 && bound->peerSend(peer, bytes, length, &sent) != 0)
    return kUvcObjectExchangeFailed;
  return 0;
}

// The sign of a failure tells the route: -1129 from the service, 1129 from the peer calls or a
// missing peer.
int32_t receiveBytes(UvcNodeRecord& record, void* into, int64_t length) {
  GridServiceTable* service = serviceFor(record);
  GridPeer* peer = record.communicator;
  if (peer == nullptr) return kUvcObjectExchangeFailed;
  if (service != nullptr) {
    void* byte = uvcGridTypeHandle(service, kGridTypeByte);
    return service->receive(into, static_cast<int32_t>(length), byte, peer->peer, peer->tag,
                            peer->communicator, nullptr) == 0
               ? 0
               : -kUvcObjectExchangeFailed;
  }
  GridServiceTable* bound = uvcGridService();
  return bound != nullptr && bound->peerReceive(peer, into, length) == 0 ? 0
                                                                         : kUvcObjectExchangeFailed;
}

}  // namespace

// The table's data points at the store itself, so initialise the store where it will stay. Null
// bytes or a negative length give an empty store.
void uvcMemoryStoreInit(UvcMemoryStore& store, const uint8_t* bytes, int64_t length) {
  store.table.data = &store;
  store.table.put = noPut;
  store.table.get = memoryGet;
  store.bytes = bytes;
  store.length = bytes != nullptr && length > 0 ? length : 0;
}

int32_t uvcSendObjects(UvcNodeRecord* record, void* user, UvcObjectCallback writer) {
  if (record == nullptr || writer == nullptr) return kUvcObjectExchangeFailed;
  UvcUtilityFile* file = nullptr;
  int32_t status = uvcOpenUtilityFile(record, nullptr, 0, kUvcUtilityWriteMode, &file);
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  if (status == 0) {
    FileStore store{{nullptr, filePut, noGet}, file};
    store.table.data = &store;
    status = writer(user, &store.table);
    // Read back (and remove) whatever the writer wrote, even after a failure.
    const int32_t read = uvcReadUtilityFile(record, file, &bytes, &length, 1);
    // The first failure is the one returned; a failed read counts only if the writer succeeded.
    if (status == 0) status = read;
  }
  uvcCloseUtilityFile(file);
  // sendBytes hands the service the length as an int32_t, so a longer run must become a failure
  // before it gets there.
  if (status == 0 && length > kUvcObjectLimit) status = kUvcObjectTooLarge;
  // A failure still tells the peer, which would otherwise wait for a length.
  const int32_t sent = sendBytes(*record, status == 0 ? length : -1, bytes);
  if (sent != 0) {
    uvcReport(&record->relay, 4, kUvcExchangeFailedMessage);
    if (status == 0) status = kUvcObjectExchangeFailed;
  }
  return status;
}

int32_t uvcReceiveObjects(UvcNodeRecord* record, void* user, UvcObjectCallback reader) {
  if (record == nullptr || reader == nullptr) return kUvcObjectExchangeFailed;
  int64_t length = 0;
  if (const int32_t status = receiveBytes(*record, &length, 8); status != 0) {
    uvcReport(&record->relay, 4, kUvcExchangeFailedMessage);
    return status;
  }
  // A sender that failed ends here: no bytes follow its -1, and nothing is reported to the relay.
  if (length < 0) return kUvcObjectNegativeLength;
  if (length > kUvcObjectLimit) return kUvcObjectTooLarge;
  // Rounds up to 8 and adds 8 more: 20 bytes take 32, and an empty set still gets a buffer.
  auto* bytes = rtPoolArray<uint8_t>(record->pool, (length + 7) / 8 * 8 + 8);
  if (bytes == nullptr) return kUvcUtilityNoMemory;
  if (length > 0) {
    if (const int32_t status = receiveBytes(*record, bytes, length); status != 0) {
      uvcReport(&record->relay, 4, kUvcExchangeFailedMessage);
      return status;
    }
  }
  // The store lives only for the reader's call, so the reader must not keep the table; the bytes
  // lie in the record's pool.
  UvcMemoryStore store{};
  uvcMemoryStoreInit(store, bytes, length);
  return reader(user, &store.table);
}
