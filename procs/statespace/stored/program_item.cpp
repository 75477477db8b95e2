// The hand-over of the compiled program through an item of `vxmarrow`.
#include "procs/statespace/stored/program_item.h"

#include <string_view>

#include "procs/statespace/frame/host_service_calls.h"
#include "procs/statespace/stored/run_pools.h"
#include "tidemark/host/program_compiler_abi.h"
#include "tidemark/host/service_loading.h"

namespace ssm {
namespace {

// The write and the read in sspHandProgramOver must open the same stream name, so both take it
// from here.
constexpr std::u16string_view kProgramStream = u"program";

ItemStoreStream* streamOf(void* item) { return static_cast<ItemStoreStream*>(item); }

int32_t streamSize(void* item, int64_t* size) {
  // Returns 0 on success and 1 on failure, and a negative remaining count is also a failure. An
  // empty stream succeeds with size 0.
  if (item == nullptr || size == nullptr) return 1;
  *size = streamOf(item)->remaining(streamOf(item));
  return *size >= 0 ? 0 : 1;
}

int32_t streamRead(void* item, int64_t size, void* buffer) {
  if (item == nullptr) return 1;
  // Describes the elements as bytes, so `size` is a byte count. The local status word is dropped;
  // the caller sees only the call's return value.
  const uint32_t bytes[2] = {itemTypeWord(kItemTypeByte, 0), 0};
  int32_t status = 0;
  return streamOf(item)->read(streamOf(item), buffer, size, bytes, &status);
}

int32_t streamWrite(void* item, int64_t size, const void* buffer) {
  if (item == nullptr) return 1;
  int32_t status = 0;
  return streamOf(item)->write(streamOf(item), buffer, size, &status);
}

// Has static storage, so the pointer sspProgramStreamAccess returns stays valid for the whole run
// and needs no release.
constexpr ProgramItemAccess kStreamAccess = {streamSize, streamRead, streamWrite};

}  // namespace

const ProgramItemAccess* sspProgramStreamAccess() { return &kStreamAccess; }

int32_t sspHandProgramOver(SspRunModel& run, HostServices* services, HostVector* vector,
                           HostCompiler* compiler, const char16_t* itemName) {
  if (compiler == nullptr || itemName == nullptr) return kSspRunSetupFailed;
  auto* store = hostLoadService<ItemStoreService>(services, kHostItemStoreService, nullptr);
  if (store == nullptr) return kSspRunSetupFailed;
  const std::u16string_view name(itemName);
  int32_t status = 0;
  ItemStoreItem* item = store->createItem(
      store, nullptr, name.data(), static_cast<int64_t>(name.size()), kItemCreateMode, &status);
  // Starts as failure and becomes 0 only after a successful load, so every failed step below falls
  // through to the same closing code.
  int32_t result = kSspRunSetupFailed;
  if (item != nullptr) {
    ItemStoreStream* out =
        store->openStream(store, item, kProgramStream.data(),
                          static_cast<int64_t>(kProgramStream.size()), kStreamWrite, &status);
    // The host's program-saving service writes the step's compiled program into the entry.
    const bool saved =
        out != nullptr && hostCmpSaveProgram(vector, compiler, 0, store, out, 1) == 0;
    // The writer is closed before the item's stream is opened for reading, and also when the save
    // failed.
    if (out != nullptr) out->close(out);
    ItemStoreStream* in =
        saved ? store->openStream(store, item, kProgramStream.data(),
                                  static_cast<int64_t>(kProgramStream.size()), kStreamRead, &status)
              : nullptr;
    if (in != nullptr) {
      // The stream itself is passed as the `item` argument of the access table, so it must stay
      // open until the load returns.
      if (sspLoadProgram(run, &kStreamAccess, in) == 0) result = 0;
      in->close(in);
    }
    item->close(item);
  }
  // Released last, after the streams and the item that came from this store are closed.
  if (store->release != nullptr) store->release(store);
  return result;
}

}  // namespace ssm
