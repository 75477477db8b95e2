// The host's item-store service (group 383 of the host vector): a store named LIB.MEMBER is the
// folder MEMBER.ssmstore of the library's folder; directories of a store are its sub-folders
// and entries their files. Names of directories and entries are checked (letters, digits, '_'
// and '-', 1 to 32 characters, not starting with '-'), so no name reaches outside the store.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr int kSvcGroupStore = 383;
inline constexpr int kSvcSlotStoreOpen = 2;
inline constexpr int kSvcSlotStoreWriteEntry = 7;
inline constexpr int kSvcSlotStoreReadEntry = 8;
inline constexpr int kSvcSlotStoreClose = 9;

// Kinds and modes of hostStoreOpen.
enum : int32_t {
  kHostStoreKindStore = 1,      // parent null: the store LIB.MEMBER (or MEMBER in WORK)
  kHostStoreKindDirectory = 4,  // parent a store
  kHostStoreKindEntry = 16,     // parent a directory
  kHostStoreModeRead = 1,       // must exist
  kHostStoreModeUpdate = 2,     // a store that must exist, whose entries may also be written
  kHostStoreModeWrite = 8,      // created; a store opened so starts empty
};

// Statuses of the service.
enum : uint32_t {
  kHostStoreNotFound = 0x80bfe80du,  // no store, directory or entry of that name
  kHostStoreBadName = 0x803fc009u,   // a name outside the rules above, or a wrong kind or mode
  kHostStoreFailed = 0x80bfe808u,    // the file system refused
};

// Opens `name` (8-bit, `length` bytes) under `parent` into *handle: 0, or a status (no handle).
using HostStoreOpenFn = int32_t (*)(void* parent, void** handle, const char* name, int32_t length,
                                    int32_t zero, int32_t kind, int32_t mode, int64_t extra);
// Closes a handle. An entry opened for writing takes its bytes only when closed with flag 0
// (written to a scratch file and renamed); a store or directory is closed with flag 1.
using HostStoreCloseFn = int32_t (*)(void* handle, int32_t flag);
// Puts `count` bytes into an entry opened for writing (format "*b").
using HostStoreWriteEntryFn = int32_t (*)(void* entry, const char* format, int64_t count,
                                          const void* bytes);
// Format "i": *size receives the entry's size. Format "*b": reads *size bytes from the entry's
// start into `buffer`; kHostStoreFailed when the entry holds fewer.
using HostStoreReadEntryFn = int32_t (*)(void* entry, const char* format, int64_t* size,
                                         void* buffer);

}  // extern "C"
