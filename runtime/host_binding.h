// The module's binding to its host: the kept HostServices pointer set by the binding exports,
// the version stamp every module exports, and the version queries an extension header carries.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// The HostServices table this module was bound to (null until vxextent or vxextver ran).
HostServices* rtHost();
// Keeps the table as the module's host pointer; a second call replaces it.
void rtBindHost(HostServices* host);
// The kept host's language service (host word 27); null without a host or a service.
HostLanguageService* rtLanguageService();

// Host interface version the modules are built for.
inline constexpr uint64_t kRtInterfaceMajor = 7;
inline constexpr uint64_t kRtInterfaceMinor = 1;
inline constexpr uint64_t kRtInterfaceLevel = 1;

// Header version queries: the header is not used and may be null.
extern "C" int32_t rtInterfaceVersion(ExtensionHeader* header, uint64_t* major, uint64_t* minor,
                                      uint64_t* level);
extern "C" int32_t rtComponentVersion(ExtensionHeader* header, uint64_t* major, uint64_t* minor,
                                      uint64_t* level);

// The 208-byte version stamp: twenty-six 64-bit words. Words 0-2 and 4-16 point to constant
// texts, word 3 is the build time in seconds since 1970, words 17-25 are zero.
inline constexpr int kRtVersionStampWords = 26;
inline constexpr int kRtVersionStampBytes = 8 * kRtVersionStampWords;

// Fixed places of the texts in the stamp.
enum RtVersionStampWord : int {
  kStampInterfaceRelease = 0,  // "7.1": the host interface release the module was built for
  kStampProductRelease = 1,    // "Tidemark 0.1.0"
  kStampModuleName = 2,
  kStampBuildTime = 3,
  kStampBuildDateText = 4,
  kStampBuildPath = 5,
  kStampHotfix = 6,  // "HOTFIX=" followed by blanks and the hot-fix number (none yet)
  kStampImage = 7,   // "IMAGE=" followed by blanks and the module's description
};

// Copies the stamp of module `name` into buffer (208 bytes). The texts must be constants.
void rtWriteVersionStamp(void* buffer, const char* moduleName, const char* imageText);
