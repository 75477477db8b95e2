// Stores of the host's item-store service as folders: LIB.MEMBER is MEMBER.ssmstore in the
// library's folder, a directory one of its sub-folders, an entry a file in that. Every name is
// checked before it becomes part of a path, symbolic links are never followed into or out of
// a store, and an entry being written reaches its file only when closed to commit.
#include "host/data/item_store_folders.h"

#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "host/platform/host_impl.h"
#include "tidemark/host/host_store_abi.h"

namespace host {
namespace {

namespace fs = std::filesystem;

thread_local const Libraries* currentLibraries = nullptr;

struct StoreHandle {
  int32_t kind = 0;
  int32_t mode = 0;
  fs::path path;
  std::vector<uint8_t> bytes;  // an entry: what was read, or what is being written
};

int32_t fail(uint32_t status) { return asStatus(status); }

bool isRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// A folder of the store for the mode: read needs it, write makes it.
int32_t openFolder(const fs::path& path, int32_t mode, bool startEmpty) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(path, ec).type();
  if (mode == kHostStoreModeRead)
    return type == fs::file_type::directory ? 0 : fail(kHostStoreNotFound);
  if (type != fs::file_type::not_found && type != fs::file_type::directory)
    return fail(kHostStoreFailed);  // a file or a link of that name is never replaced
  if (type == fs::file_type::directory && startEmpty) {
    fs::remove_all(path, ec);
    if (ec) return fail(kHostStoreFailed);
  }
  fs::create_directory(path, ec);
  return ec ? fail(kHostStoreFailed) : 0;
}

int32_t readWhole(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::regular)
    return fail(kHostStoreNotFound);
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(kHostStoreFailed);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? fail(kHostStoreFailed) : 0;
}

int32_t storeOpen(void* parent, void** handle, const char* name, int32_t length, int32_t,
                  int32_t kind, int32_t mode, int64_t) {
  if (handle == nullptr) return fail(kHostStoreBadName);
  *handle = nullptr;
  if (name == nullptr || length <= 0 ||
      (mode != kHostStoreModeRead && mode != kHostStoreModeWrite &&
       !(mode == kHostStoreModeUpdate && kind == kHostStoreKindStore)))
    return fail(kHostStoreBadName);
  return guardedWord(fail(kHostStoreFailed), [&]() -> int32_t {
    auto object = std::make_unique<StoreHandle>();
    object->kind = kind;
    object->mode = mode;
    const std::string text(name, static_cast<size_t>(length));
    const auto* up = static_cast<const StoreHandle*>(parent);
    if (kind == kHostStoreKindStore) {
      if (parent != nullptr || currentLibraries == nullptr) return fail(kHostStoreBadName);
      fs::path file;
      std::string message;
      // The store's own folders decide its spelling, not a data set's file of the same name.
      if (!currentLibraries->memberFile(text, true, file, message, ".ssmstore"))
        return fail(kHostStoreBadName);
      object->path = file;
      // An updated store must exist, as a read one; it is never emptied.
      const int32_t folderMode = mode == kHostStoreModeUpdate ? kHostStoreModeRead : mode;
      if (const int32_t status =
              openFolder(object->path, folderMode, mode == kHostStoreModeWrite))
        return status;
    } else if (kind == kHostStoreKindDirectory || kind == kHostStoreKindEntry) {
      const int32_t parentKind =
          kind == kHostStoreKindDirectory ? kHostStoreKindStore : kHostStoreKindDirectory;
      if (up == nullptr || up->kind != parentKind || !isStoreItemName(name, length))
        return fail(kHostStoreBadName);
      // Under a store opened for update, directories and entries may be written too.
      if (mode == kHostStoreModeWrite && up->mode != kHostStoreModeWrite &&
          up->mode != kHostStoreModeUpdate)
        return fail(kHostStoreBadName);
      object->path = up->path / text;
      if (kind == kHostStoreKindDirectory) {
        if (const int32_t status = openFolder(object->path, mode, false)) return status;
      } else if (mode == kHostStoreModeRead) {
        if (const int32_t status = readWhole(object->path, object->bytes)) return status;
      } else if (!isRealFolder(up->path)) {
        return fail(kHostStoreFailed);
      }
    } else {
      return fail(kHostStoreBadName);
    }
    *handle = object.release();
    return 0;
  });
}

// An entry's bytes go to a scratch file beside it, renamed over the entry once complete.
int32_t commitEntry(const StoreHandle& entry) {
  fs::path scratch = entry.path;
  scratch += ".partial";
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    if (!out) return fail(kHostStoreFailed);
    out.write(reinterpret_cast<const char*>(entry.bytes.data()),
              static_cast<std::streamsize>(entry.bytes.size()));
    if (!out.flush()) return fail(kHostStoreFailed);
  }
  std::error_code ec;
  fs::rename(scratch, entry.path, ec);
  if (ec) {
    fs::remove(scratch, ec);
    return fail(kHostStoreFailed);
  }
  return 0;
}

int32_t storeClose(void* handle, int32_t flag) {
  if (handle == nullptr) return fail(kHostStoreBadName);
  std::unique_ptr<StoreHandle> object(static_cast<StoreHandle*>(handle));
  if (object->kind == kHostStoreKindEntry && object->mode == kHostStoreModeWrite && flag == 0)
    return guardedWord(fail(kHostStoreFailed), [&] { return commitEntry(*object); });
  return 0;
}

int32_t storeWriteEntry(void* entry, const char* format, int64_t count, const void* bytes) {
  auto* object = static_cast<StoreHandle*>(entry);
  if (object == nullptr || object->kind != kHostStoreKindEntry ||
      object->mode != kHostStoreModeWrite || format == nullptr || std::strcmp(format, "*b") != 0 ||
      count < 0 || (bytes == nullptr && count > 0))
    return fail(kHostStoreBadName);
  return guardedWord(fail(kHostStatusNoMemory), [&] {
    const auto* p = static_cast<const uint8_t*>(bytes);
    object->bytes.insert(object->bytes.end(), p, p + count);
    return 0;
  });
}

int32_t storeReadEntry(void* entry, const char* format, int64_t* size, void* buffer) {
  auto* object = static_cast<StoreHandle*>(entry);
  if (object == nullptr || object->kind != kHostStoreKindEntry ||
      object->mode != kHostStoreModeRead || format == nullptr || size == nullptr)
    return fail(kHostStoreBadName);
  if (std::strcmp(format, "i") == 0) {
    *size = static_cast<int64_t>(object->bytes.size());
    return 0;
  }
  if (std::strcmp(format, "*b") != 0 || *size < 0 || (buffer == nullptr && *size > 0))
    return fail(kHostStoreBadName);
  if (static_cast<uint64_t>(*size) > object->bytes.size()) return fail(kHostStoreFailed);
  if (*size > 0) std::memcpy(buffer, object->bytes.data(), static_cast<size_t>(*size));
  return 0;
}

}  // namespace

bool isStoreItemName(const char* name, int32_t length) {
  if (name == nullptr || length <= 0 || length > 32 || name[0] == '-') return false;
  for (int32_t i = 0; i < length; ++i) {
    const char c = name[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void* const* hostStoreGroupTable() {
  static void* table[kSvcSlotStoreClose + 1] = {};
  table[kSvcSlotStoreOpen] = reinterpret_cast<void*>(static_cast<HostStoreOpenFn>(&storeOpen));
  table[kSvcSlotStoreWriteEntry] =
      reinterpret_cast<void*>(static_cast<HostStoreWriteEntryFn>(&storeWriteEntry));
  table[kSvcSlotStoreReadEntry] =
      reinterpret_cast<void*>(static_cast<HostStoreReadEntryFn>(&storeReadEntry));
  table[kSvcSlotStoreClose] = reinterpret_cast<void*>(static_cast<HostStoreCloseFn>(&storeClose));
  return table;
}

HostStoreScope::HostStoreScope(const Libraries* libraries) : previous_(currentLibraries) {
  currentLibraries = libraries;
}
HostStoreScope::~HostStoreScope() { currentLibraries = previous_; }

}  // namespace host
