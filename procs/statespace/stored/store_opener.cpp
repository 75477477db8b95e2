// Opening the scoring store of a step through the host's item-store service.
#include "procs/statespace/stored/store_opener.h"

#include <cstring>
#include <string_view>

#include "procs/statespace/stored/scoring_store.h"
#include "tidemark/host/host_store_abi.h"

namespace ssm {
namespace {

// The directory every scoring store holds its model record in.
constexpr std::string_view kModelDirectory = "SSMScModInfo";

int32_t openStore(void* context, const char* name, int32_t length, int32_t forOutput,
                  void** handle, uint8_t* tag, int32_t* tagLength) {
  SspStoreHost host;
  if (!sspStoreHostFrom(static_cast<HostVector*>(context), nullptr, host)) return -1;
  *handle = nullptr;
  void* store = nullptr;
  // A scoring run writes each group's updated record back into its input store.
  const int32_t mode = forOutput != 0 ? kHostStoreModeWrite : kHostStoreModeUpdate;
  const int32_t status = host.open(nullptr, &store, name, length, 0, kHostStoreKindStore, mode, 0);
  if (status != 0 || store == nullptr) {
    return forOutput == 0 && static_cast<uint32_t>(status) == kHostStoreNotFound ? kSspStoreNotFound
                                                                                : status;
  }
  if (forOutput == 0) {
    // A store of another kind has no model record: its tag stays empty and the check refuses it.
    void* directory = nullptr;
    if (host.open(store, &directory, kModelDirectory.data(),
                  static_cast<int32_t>(kModelDirectory.size()), 0, kHostStoreKindDirectory,
                  kHostStoreModeRead, 0) == 0 &&
        directory != nullptr) {
      host.close(directory, 1);
      std::memcpy(tag, kSspScoringStoreTag, sizeof kSspScoringStoreTag);
      *tagLength = static_cast<int32_t>(sizeof kSspScoringStoreTag);
    }
  }
  *handle = store;
  return 0;
}

void closeStore(void* context, void* handle) {
  SspStoreHost host;
  if (handle != nullptr && sspStoreHostFrom(static_cast<HostVector*>(context), nullptr, host))
    host.close(handle, 1);
}

}  // namespace

SspStoreOpener sspHostStoreOpener(HostVector* vector) {
  SspStoreHost host;
  if (!sspStoreHostFrom(vector, nullptr, host)) return SspStoreOpener{nullptr, nullptr, nullptr};
  return SspStoreOpener{vector, openStore, closeStore};
}

void sspCloseOpenedStore(HostVector* vector, void*& handle) {
  if (handle == nullptr) return;
  SspStoreHost host;
  if (sspStoreHostFrom(vector, nullptr, host)) host.close(handle, 1);
  handle = nullptr;
}

}  // namespace ssm
