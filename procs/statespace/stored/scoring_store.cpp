// The scoring store's operations: model and BY-group records written as item images into
// entries of the host store and found again, a group by its key compared by value.
#include "procs/statespace/stored/scoring_store.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "procs/statespace/stored/by_score_info.h"
#include "procs/statespace/stored/scoring_stream.h"
#include "runtime/pool_array.h"
#include "tidemark/host/file_abi.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

// Saves one model record and one record per BY group in the host store and reads them back. Going
// out, a record is written into an item, the item is turned into a byte image, and the image
// becomes one entry of a directory; coming in, the entry's bytes are opened as a memory item and
// passed to the record's reader. The store and load calls share the open handle in SspScoreStore
// and return 0 when it is null. A group's directory comes from a hash of its BY values and its
// entry from probing in index order, so storing and loading must build key, hash and names alike.
constexpr std::u16string_view kModelItemName = u"SSMScModelInfo";
constexpr std::u16string_view kByItemName = u"SSMScByInfo";
constexpr std::u16string_view kByKeyStream = u"ByKey_S";
// The directory, entry and key stream names are used both for writing and for lookup, so changing
// one puts records already stored under the old name out of reach.
constexpr char kModelDirectory[] = "SSMScModInfo";
constexpr char kModelEntry[] = "ModInfo";
constexpr char kByEntry[] = "ByVXEIS";

// An open handle of the host store, closed with its flag when the guard goes.
class StoreHandle {
 public:
  StoreHandle(const SspStoreHost& host, int32_t flag) : host_(host), flag_(flag) {}
  ~StoreHandle() { close(); }
  StoreHandle(const StoreHandle&) = delete;
  StoreHandle& operator=(const StoreHandle&) = delete;
  int32_t open(void* parent, const std::string& name, int32_t kind, int32_t mode) {
    return host_.open(parent, &handle_, name.data(), static_cast<int32_t>(name.size()), 0, kind,
                      mode, 0);
  }
  // Closes now (flag 0 commits an entry being written); the close status.
  int32_t close() {
    if (handle_ == nullptr) return 0;
    void* h = handle_;
    // Cleared before the host call, so a later close or the destructor finds nothing left to
    // close, even when the host reports a failure.
    handle_ = nullptr;
    return host_.close(h, flag_);
  }
  void* get() const { return handle_; }
  // Call this only after the write has succeeded: until then the flag from the constructor stands,
  // and an early return closes the entry without committing it.
  void commitOnClose() { flag_ = 0; }

 private:
  // Held by reference, so the SspStoreHost must outlive the handle.
  const SspStoreHost& host_;
  void* handle_ = nullptr;
  int32_t flag_;
};

// An item of the item store, closed when the guard goes unless it was handed on.
class ItemGuard {
 public:
  ItemGuard() = default;
  ~ItemGuard() {
    if (item_ != nullptr) item_->close(item_);
  }
  ItemGuard(const ItemGuard&) = delete;
  ItemGuard& operator=(const ItemGuard&) = delete;
  // Gives creators the pointer itself to fill. Use it on an empty guard, because an item already
  // held would be overwritten without being closed.
  ItemStoreItem*& ref() { return item_; }
  ItemStoreItem* get() const { return item_; }
  void release() { item_ = nullptr; }

 private:
  ItemStoreItem* item_ = nullptr;
};

// A block of a pool, given back when the guard goes.
struct PoolBlock {
  // Must be the pool that `bytes` came from, since the destructor frees into it.
  HostPool* pool;
  uint8_t* bytes = nullptr;
  int64_t length = 0;
  ~PoolBlock() {
    if (bytes != nullptr && pool != nullptr) pool->free(pool, bytes);
  }
};

// Tests only the four routines. `services` is left out because sspItemBytes reports a file service
// it cannot load by its own status.
bool usable(const SspStoreHost& host) {
  return host.open != nullptr && host.close != nullptr && host.writeEntry != nullptr &&
         host.readEntry != nullptr;
}

// Indexes start at 1 and the first entry has no suffix: 1 gives "ByVXEIS", 2 gives "ByVXEIS-2".
std::string entryName(int32_t index) {
  return index == 1 ? std::string(kByEntry) : std::string(kByEntry) + "-" + std::to_string(index);
}

int32_t createItem(ItemStoreService* items, std::u16string_view name, ItemGuard& item) {
  if (items == nullptr) return kSspStoreNoService;
  int32_t status = 0;
  item.ref() = items->createItem(items, nullptr, name.data(), static_cast<int64_t>(name.size()),
                                 kItemCreateMode, &status);
  // The pointer decides whether creation worked. A null item with status 0 still has to fail, or
  // the caller would go on to write into nothing.
  if (item.get() == nullptr) return status != 0 ? status : kSspStoreMalformed;
  return 0;
}

// Puts an item's image into entry `name` of the open directory.
int32_t putItem(SspScoreStore& store, HostPool* pool, void* directory, const std::string& name,
                ItemGuard& item) {
  PoolBlock image{pool};
  if (const int32_t st = sspItemBytes(store.host, pool, item.get(), &image.bytes, &image.length))
    return st;
  item.release();  // sspItemBytes closed it
  // An item with neither an image nor a backing file yields status 0 and no bytes. That is a
  // failure here, because getItem treats an empty entry as missing.
  if (image.bytes == nullptr) return kSspStoreImageFailed;
  StoreHandle entry(store.host, 1);
  if (const int32_t st = entry.open(directory, name, kHostStoreKindEntry, kHostStoreModeWrite))
    return st;
  if (const int32_t st = store.host.writeEntry(entry.get(), "*b", image.length, image.bytes))
    return st;
  entry.commitOnClose();
  // The commit happens in this close, so its status is the result of the whole write.
  return entry.close();
}

// Reads entry `name` of the open directory into a memory item. `missing` tells a missing or
// empty entry apart from other failures.
int32_t getItem(SspScoreStore& store, HostPool* pool, ItemStoreService* items, void* directory,
                const std::string& name, ItemGuard& item, bool& missing) {
  missing = false;
  StoreHandle entry(store.host, 0);
  // Any failure to open counts as missing, whatever the host's status; that status is still
  // returned for callers that report it.
  if (const int32_t st = entry.open(directory, name, kHostStoreKindEntry, kHostStoreModeRead)) {
    missing = true;
    return st;
  }
  int64_t size = 0;
  // The entry is read in two steps: "i" with no buffer fetches the size, then "*b" fills a block
  // of that size.
  if (const int32_t st = store.host.readEntry(entry.get(), "i", &size, nullptr)) return st;
  if (size < 1) {
    missing = true;
    return kSspStoreNothingStored;
  }
  PoolBlock bytes{pool};
  bytes.bytes = rtPoolArray<uint8_t>(pool, size);
  if (bytes.bytes == nullptr) return kSspStoreMalformed;
  bytes.length = size;
  if (const int32_t st = store.host.readEntry(entry.get(), "*b", &size, bytes.bytes)) return st;
  entry.close();
  return sspOpenMemStore(store.host, items, bytes.bytes, bytes.length, &item.ref());
}

int32_t writeKey(ItemStoreService* items, ItemStoreItem* item, const std::string& key) {
  ItemStoreStream* s = nullptr;
  if (const int32_t st = sspOpenStream(items, item, kByKeyStream, kStreamWrite, &s)) return st;
  // The stream is a 4-byte length followed by the key bytes, so a 7-byte key takes 11 bytes.
  // readKey relies on this layout.
  const uint32_t length = static_cast<uint32_t>(key.size());
  int32_t status = sspStreamWrite(s, &length, 4);
  if (status == 0) status = sspStreamWrite(s, key.data(), static_cast<int64_t>(key.size()));
  s->close(s);
  return status;
}

// The key an item was stored under; -1 for a key stream that is short or carries more.
int32_t readKey(ItemStoreService* items, ItemStoreItem* item, std::string& key) {
  ItemStoreStream* s = nullptr;
  if (const int32_t st = sspOpenStream(items, item, kByKeyStream, kStreamRead, &s)) return st;
  uint32_t length = 0;
  int32_t status = sspStreamReadWord(s, &length, 4, itemTypeWord(kItemTypeUInt32, 1));
  // Compared before the string is sized, so a damaged length cannot cause a huge allocation, and
  // trailing bytes are refused as well.
  if (status == 0 && s->remaining(s) != static_cast<int64_t>(length)) status = kSspStoreMalformed;
  if (status == 0) {
    key.assign(length, '\0');
    status = sspStreamReadWord(s, key.data(), length, itemTypeWord(kItemTypeByte, 0));
  }
  s->close(s);
  return status;
}

}  // namespace

bool sspStoreHostFrom(HostVector* vector, HostServices* services, SspStoreHost& out) {
  // Reset first, so a false return leaves no routines from an earlier call in `out`; only
  // `services` is set in that case.
  out = SspStoreHost{};
  out.services = services;
  if (vector == nullptr || vector->groups == nullptr || vector->groupCount <= kSvcGroupStore ||
      vector->groups[kSvcGroupStore] == nullptr)
    return false;
  void* const* table = vector->groups[kSvcGroupStore];
  // The group is marked used as soon as its table is found, even if one of the four slots then
  // turns out to be null.
  if (vector->used != nullptr) vector->used[kSvcGroupStore] = 1;
  out.open = reinterpret_cast<HostStoreOpenFn>(table[kSvcSlotStoreOpen]);
  out.writeEntry = reinterpret_cast<HostStoreWriteEntryFn>(table[kSvcSlotStoreWriteEntry]);
  out.readEntry = reinterpret_cast<HostStoreReadEntryFn>(table[kSvcSlotStoreReadEntry]);
  out.close = reinterpret_cast<HostStoreCloseFn>(table[kSvcSlotStoreClose]);
  return usable(out);
}

// Jenkins' one-at-a-time hash.
uint32_t sspByKeyHash(const SspByValue* values, int32_t count) {
  // Value boundaries do not enter the hash: the texts "AB", "C" and "A", "BC" feed the same bytes
  // and share a directory. The lengths in sspByKey tell such groups apart.
  uint32_t h = 0;
  auto add = [&h](const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) {
      h += p[i];
      h += h << 10;
      h ^= h >> 6;
    }
  };
  for (int32_t i = 0; values != nullptr && i < count; ++i) {
    // This choice between text and number must stay the same as in sspByKey. Otherwise equal keys
    // could hash to different directories and a stored group would not be found.
    if (values[i].textLength > 0 && values[i].text != nullptr)
      add(values[i].text, static_cast<size_t>(values[i].textLength));
    else
      add(&values[i].number, 8);
  }
  // The final mixing leaves 0 at 0, so a group without BY values lands in directory "SSMBySc0".
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

std::string sspByKey(const SspByValue* values, int32_t count) {
  std::string key;
  for (int32_t i = 0; values != nullptr && i < count; ++i) {
    const bool text = values[i].textLength > 0 && values[i].text != nullptr;
    const uint32_t length = text ? static_cast<uint32_t>(values[i].textLength) : 8u;
    // Text "AB" gives 7 bytes: kind 1, length 2 in four bytes, then the two characters. A number
    // gives 13: kind 0, length 8 in four bytes, then the eight bytes of the double. Numbers are
    // therefore matched bit for bit, not by numeric equality.
    key.push_back(text ? 1 : 0);
    key.append(reinterpret_cast<const char*>(&length), 4);
    if (text)
      key.append(values[i].text, length);
    else
      key.append(reinterpret_cast<const char*>(&values[i].number), 8);
  }
  return key;
}

std::string sspByDirectoryName(uint32_t hash) {
  char name[32];
  // The signed form is part of the stored name: hash 0xFFFFFFFF gives "SSMBySc-1". The longest
  // result, "SSMBySc-2147483648", has 18 characters and fits the buffer.
  std::snprintf(name, sizeof name, "SSMBySc%-d", static_cast<int32_t>(hash));
  return name;
}

int32_t sspCloseStore(SspScoreStore& store, int32_t code) {
  if (store.handle != nullptr && store.host.close != nullptr) store.host.close(store.handle, 1);
  // With the handle null, a second close does nothing and the store and load operations return 0.
  // The host's close status is dropped in favour of `code`.
  store.handle = nullptr;
  return code;
}

int32_t sspItemBytes(const SspStoreHost& host, HostPool* pool, ItemStoreItem* item, uint8_t** bytes,
                     int64_t* length) {
  if (item == nullptr || bytes == nullptr || length == nullptr) return 0;
  *bytes = nullptr;
  // Loaded before the memory image is tried, so without the file service the call fails even for
  // an item that could give its image directly.
  auto* files = hostLoadService<FileService>(host.services, kHostFileService, nullptr);
  if (files == nullptr) {
    item->close(item);
    return kSspStoreNoService;
  }
  // Gives the file service back on every return below. The file handle is closed explicitly before
  // that, while the service is still held.
  struct Release {
    FileService* f;
    ~Release() { f->release(f); }
  } releaseFiles{files};
  // The image is requested with the caller's pool, which is why putItem can free it there. It has
  // to be taken before the item is closed.
  if (void* image = item->memoryImage(item, length, pool); image != nullptr) {
    *bytes = static_cast<uint8_t*>(image);
    item->close(item);
    return 0;
  }
  char16_t path[1024];
  int64_t pathLength = 1024;
  // The path must be asked for while the item is still open. `pathLength` goes in as the capacity
  // of `path` and comes back as the length used.
  const bool backed = item->backingFile(item, path, &pathLength) == 0 && pathLength > 0;
  item->close(item);  // completes the file
  if (!backed) return 0;
  FileOpenSettings settings{};
  settings.access = kFileAccessRead;
  int32_t status = 0;
  FileHandle* file =
      files->open(files, path, pathLength, &settings, 0, 0, "isFile", &status, nullptr);
  if (file == nullptr) return kSspStoreImageFailed;
  int64_t size = 0;
  int32_t result = 0;
  if (file->seek(file, 0, 2) != 0 || file->tell(file, &size) != 0 || size < 0) {
    result = kSspStoreImageFailed;
  } else if (uint8_t* buffer = rtPoolArray<uint8_t>(pool, size); buffer == nullptr) {
    result = kSspStoreNoImageMemory;
  } else {
    void* target = buffer;
    int64_t wanted = size;
    if (file->seek(file, 0, 1) != 0 || file->read(file, &target, &wanted, 0, 0, nullptr) != 0) {
      // `*bytes` is set only after a successful read, so a failed one frees the buffer here and
      // the caller never receives a partly filled block.
      pool->free(pool, buffer);
      result = kSspStoreImageFailed;
    } else {
      *bytes = buffer;
      *length = size;
    }
  }
  file->close(file);
  return result;
}

int32_t sspOpenMemStore(const SspStoreHost&, ItemStoreService* items, const uint8_t* bytes,
                        int64_t length, ItemStoreItem** item) {
  *item = nullptr;
  // No bytes gives status 0 with a null item, so a caller that may pass an empty image must test
  // the item as well as the status.
  if (bytes == nullptr || length <= 0) return 0;
  if (items == nullptr) return kSspStoreNoService;
  constexpr std::u16string_view kind = u"MemStore";
  int32_t status = 0;
  *item = items->openMemory(items, bytes, length, kind.data(), static_cast<int64_t>(kind.size()), 1,
                            &status);
  // An item returned together with a nonzero status is closed and dropped, so a failure never
  // leaves the caller with an item to close.
  if (*item == nullptr || status != 0) {
    if (*item != nullptr) (*item)->close(*item);
    *item = nullptr;
    return kSspStoreImageFailed;
  }
  return 0;
}

int32_t sspStoreModelInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run) {
  if (store.handle == nullptr) return 0;
  if (!usable(store.host) || run.writeModelInfo == nullptr) return kSspStoreNoService;
  ItemGuard item;
  if (const int32_t st = createItem(items, kModelItemName, item)) return st;
  StoreHandle directory(store.host, 1);
  if (const int32_t st = directory.open(store.handle, kModelDirectory, kHostStoreKindDirectory,
                                        kHostStoreModeWrite))
    return st;
  // The record is written into the item before putItem opens the entry, so a failing writer leaves
  // the stored entry untouched.
  if (const int32_t st = run.writeModelInfo(run.model, items, item.get())) return st;
  return putItem(store, run.pool, directory.get(), kModelEntry, item);
}

int32_t sspLoadModelInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run) {
  if (store.handle == nullptr) return 0;
  if (!usable(store.host) || run.readModelInfo == nullptr) return kSspStoreNoService;
  StoreHandle directory(store.host, 1);
  if (const int32_t st = directory.open(store.handle, kModelDirectory, kHostStoreKindDirectory,
                                        kHostStoreModeRead))
    return st;
  ItemGuard item;
  bool missing = false;
  if (const int32_t st =
          getItem(store, run.pool, items, directory.get(), kModelEntry, item, missing)) {
    if (missing) {
      // The directory was opened under the store handle, so it is closed first; its guard then has
      // nothing left to do.
      directory.close();
      // Without a model record the store is closed for good, and later operations see a null
      // handle and return 0. This call still returns the status that revealed the missing entry.
      sspCloseStore(store, 0);
    }
    return st;
  }
  return run.readModelInfo(run.model, items, item.get());
}

int32_t sspStoreByInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run) {
  if (store.handle == nullptr) return 0;
  if (!usable(store.host) || run.byHeader == nullptr) return kSspStoreNoService;
  const SspByScoreHeader& header = *run.byHeader;
  const std::string key = sspByKey(header.byValues, header.byValueCount);
  StoreHandle directory(store.host, 1);
  if (const int32_t st = directory.open(
          store.handle, sspByDirectoryName(sspByKeyHash(header.byValues, header.byValueCount)),
          kHostStoreKindDirectory, kHostStoreModeWrite))
    return st;
  // The first entry that is free or already holds this key.
  int32_t index = 1;
  for (; index <= kSspStoreCollisionLimit; ++index) {
    // Declared inside the loop so that each probed item is closed before the next probe, and
    // before the chosen entry is opened for writing.
    ItemGuard stored;
    bool missing = false;
    const int32_t st =
        getItem(store, store.pool, items, directory.get(), entryName(index), stored, missing);
    // Taking the first missing index keeps the entries without gaps, which sspLoadByInfo needs
    // because it stops at the first missing one. If entry 1 holds another key and entry 2 is
    // missing, the group goes into entry 2.
    if (missing) break;
    std::string storedKey;
    // A matching key means the group was stored before, and its entry is overwritten. An entry
    // that cannot be read is passed over, not reused.
    if (st == 0 && readKey(items, stored.get(), storedKey) == 0 && storedKey == key) break;
  }
  // The index reaches 65 only when all 64 entries are taken by other keys or unreadable; nothing
  // is written then.
  if (index > kSspStoreCollisionLimit) return kSspStoreMalformed;
  ItemGuard item;
  if (const int32_t st = createItem(items, kByItemName, item)) return st;
  if (const int32_t st = sspWriteByScoreInfo(items, item.get(), header)) return st;
  // The key travels in the same item as the record, so one commit stores both and an entry never
  // holds a record without its key.
  if (const int32_t st = writeKey(items, item.get(), key)) return st;
  return putItem(store, store.pool, directory.get(), entryName(index), item);
}

int32_t sspLoadByInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run,
                      const SspByValue* values, int32_t count) {
  // Done even when the store is closed. The header's own BY values are gone after this, so the
  // group to find comes in through `values`.
  if (run.byHeader != nullptr) *run.byHeader = SspByScoreHeader{};
  if (store.handle == nullptr) return 0;
  if (!usable(store.host) || run.byHeader == nullptr) return kSspStoreNoService;
  const std::string key = sspByKey(values, count);
  StoreHandle directory(store.host, 1);
  if (const int32_t st =
          directory.open(store.handle, sspByDirectoryName(sspByKeyHash(values, count)),
                         kHostStoreKindDirectory, kHostStoreModeRead))
    return st;
  // An entry that cannot be read may belong to another group: the search goes on past it, and
  // its status is the result when no entry holds the key.
  int32_t unreadable = 0;
  for (int32_t index = 1; index <= kSspStoreCollisionLimit; ++index) {
    ItemGuard item;
    bool missing = false;
    int32_t st =
        getItem(store, store.pool, items, directory.get(), entryName(index), item, missing);
    // Entries are filled from index 1 without gaps, so no later entry can hold the key.
    if (missing) break;
    std::string storedKey;
    if (st == 0) st = readKey(items, item.get(), storedKey);
    if (st != 0) {
      // Only the first failure is kept; a later entry that matches still wins over it.
      if (unreadable == 0) unreadable = st;
      continue;
    }
    if (storedKey != key) continue;
    // The entry's image was read through store.pool, but the restored arrays come from run.pool.
    // The limits let the reader refuse a record whose dimensions differ from the model's.
    return sspReadByScoreInfo(items, item.get(), run.pool, run.limits, *run.byHeader);
  }
  return unreadable != 0 ? unreadable : kSspStoreGroupMissing;
}

}  // namespace ssm
