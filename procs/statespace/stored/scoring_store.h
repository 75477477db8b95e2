// The scoring store: the host item store that keeps, for a later scoring run, one model record
// (directory "SSMScModInfo", entry "ModInfo") and one record per BY group (directory
// "SSMBySc<hash>", entry "ByVXEIS", further entries "ByVXEIS-2", ... for other groups whose
// keys hash alike). Each entry is the image of an item-store item. A group's item carries its
// BY key length-prefixed per variable beside its record, and a group is found by comparing
// that key by value, so two groups never share an entry through a hash collision.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/stored/scoring_records.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/host_store_abi.h"
#include "tidemark/host/output_abi.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace ssm {

// The host's store routines (group 383) and the services the store loads by name.
struct SspStoreHost {
  HostStoreOpenFn open = nullptr;
  HostStoreCloseFn close = nullptr;
  HostStoreWriteEntryFn writeEntry = nullptr;
  HostStoreReadEntryFn readEntry = nullptr;
  HostServices* services = nullptr;
};
// The routines from the host vector (marking the group used); false when it lacks them.
bool sspStoreHostFrom(HostVector* vector, HostServices* services, SspStoreHost& out);

// The procedure step's side of the store: the open store (null: no scoring store, and every
// operation does nothing) and the pool of BY-group images.
struct SspScoreStore {
  void* handle = nullptr;
  HostPool* pool = nullptr;
  SspStoreHost host;
};

// What the store needs of the run model. The model record's stream is written and read by
// the run model's own routines (they take the item store and the item); the BY header is the
// tail of the run model, checked against the model's dimensions when it is read back.
struct SspScoreRun {
  void* model = nullptr;
  HostPool* pool = nullptr;  // model-record image and everything the readers restore
  int32_t (*writeModelInfo)(void* model, ItemStoreService* store, ItemStoreItem* item) = nullptr;
  int32_t (*readModelInfo)(void* model, ItemStoreService* store, ItemStoreItem* item) = nullptr;
  SspByScoreHeader* byHeader = nullptr;
  SspByScoreLimits limits;
};

// Statuses beside the host's and the item store's.
inline constexpr int32_t kSspStoreNothingStored = 1;
inline constexpr int32_t kSspStoreNoService = static_cast<int32_t>(0x803fc009u);
inline constexpr int32_t kSspStoreImageFailed = static_cast<int32_t>(0x80bfe808u);
inline constexpr int32_t kSspStoreNoImageMemory = static_cast<int32_t>(0x803fc002u);
// No entry of the store holds the current group's key (that group fails; the store stays).
inline constexpr int32_t kSspStoreGroupMissing = static_cast<int32_t>(0x80bfe80du);
// The most groups whose keys share one hash that a directory keeps.
inline constexpr int32_t kSspStoreCollisionLimit = 64;

// Jenkins' one-at-a-time hash of the BY key: per variable its text bytes when its text length
// is above 0, else the 8 bytes of its numeric value. An empty key hashes to 0.
uint32_t sspByKeyHash(const SspByValue* values, int32_t count);
// The key as it is stored and compared: per variable a kind byte (1 text, 0 number), a 32-bit
// length and the bytes the hash takes, so that keys differing in where one value ends differ.
std::string sspByKey(const SspByValue* values, int32_t count);
// "SSMBySc%-d" of the hash taken as a signed 32-bit integer.
std::string sspByDirectoryName(uint32_t hash);

int32_t sspStoreModelInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run);
int32_t sspLoadModelInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run);
// Writes the run's BY header under the key of its BY values.
int32_t sspStoreByInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run);
// Reads the group whose key equals that of `values` into the run's BY header. The header is
// cleared first, so a group that fails never scores with an earlier group's record.
int32_t sspLoadByInfo(SspScoreStore& store, ItemStoreService* items, const SspScoreRun& run,
                      const SspByValue* values, int32_t count);
// Closes the store (flag 1), clears the handle and gives `code` back.
int32_t sspCloseStore(SspScoreStore& store, int32_t code);

// The byte image of an item from `pool` (memory image, else its backing file read through
// `vxbrant`). The item is closed on every path; 0 with nothing for no item, or for an item
// with neither an image nor a backing file.
int32_t sspItemBytes(const SspStoreHost& host, HostPool* pool, ItemStoreItem* item, uint8_t** bytes,
                     int64_t* length);
// An item over bytes in memory ("MemStore"); `items` null loads `vxmarrow`.
int32_t sspOpenMemStore(const SspStoreHost& host, ItemStoreService* items, const uint8_t* bytes,
                        int64_t length, ItemStoreItem** item);

}  // namespace ssm
