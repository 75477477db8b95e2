// The kept host pointer and the version stamp and queries of a module.
#include "runtime/host_binding.h"

#include <atomic>
#include <cstring>

#ifndef TM_BUILD_EPOCH
#define TM_BUILD_EPOCH 0
#endif
#ifndef TM_BUILD_DATE_TEXT
#define TM_BUILD_DATE_TEXT ""
#endif
#ifndef TM_SOURCE_DIR
#define TM_SOURCE_DIR ""
#endif
#ifndef TM_PRODUCT_RELEASE
#define TM_PRODUCT_RELEASE "Tidemark"
#endif

namespace {
// The one mutable global of a module: which host it runs in.
std::atomic<HostServices*> keptHost{nullptr};
}  // namespace

// The acquire load pairs with the release store in rtBindHost, so a thread that sees the pointer
// also sees what was written to the table before it was bound.
HostServices* rtHost() { return keptHost.load(std::memory_order_acquire); }

void rtBindHost(HostServices* host) { keptHost.store(host, std::memory_order_release); }

HostLanguageService* rtLanguageService() {
  HostServices* host = rtHost();
  if (host == nullptr || host->languageService == nullptr) return nullptr;
  return host->languageService(host);
}

// The three outputs are written without a null test, so each must point to storage.
extern "C" int32_t rtInterfaceVersion(ExtensionHeader*, uint64_t* major, uint64_t* minor,
                                      uint64_t* level) {
  *major = kModuleInterfaceMajor;
  *minor = kModuleInterfaceMinor;
  *level = kModuleInterfaceLevel;
  return 0;
}

extern "C" int32_t rtComponentVersion(ExtensionHeader*, uint64_t* major, uint64_t* minor,
                                      uint64_t* level) {
  *major = 1;
  *minor = 0;
  *level = 0;
  return 0;
}

void rtWriteVersionStamp(void* buffer, const char* moduleName, const char* imageText) {
  static const char kEmpty[] = "";
  const void* words[kVersionStampWords] = {};
  // Words 0 to 16 point to an empty text, so one that is not set below can still be read as a
  // string; the later words stay null unless they are set.
  for (int i = 0; i <= 16; ++i) words[i] = kEmpty;
  words[kStampInterfaceRelease] = "7.1";
  words[kStampProductRelease] = TM_PRODUCT_RELEASE;
  words[kStampModuleName] = moduleName;
  // The build time is the number itself held in a pointer-sized word, not an address to follow.
  words[kStampBuildTime] = reinterpret_cast<const void*>(static_cast<uintptr_t>(TM_BUILD_EPOCH));
  words[kStampBuildDateText] = TM_BUILD_DATE_TEXT;
  words[kStampBuildPath] = TM_SOURCE_DIR;
  words[kStampHotfix] = "HOTFIX=        ";
  words[kStampImage] = imageText;
  // Only the pointers are copied, so the texts must outlive every reader of the stamp.
  std::memcpy(buffer, words, sizeof words);
}
