// What a module reports of itself across the boundary: the host interface version it was built
// for (answered by vxextver and the extension header's version query) and the layout of the
// 208-byte version stamp that vxvercn1 copies out. The loader reads both; modules write them.
#pragma once

#include <cstdint>

// Host interface version the modules are built for.
inline constexpr uint64_t kModuleInterfaceMajor = 7;
inline constexpr uint64_t kModuleInterfaceMinor = 1;
inline constexpr uint64_t kModuleInterfaceLevel = 1;

// The version stamp: twenty-six 64-bit words. Words 0-2 and 4-16 point to constant texts,
// word 3 is the build time in seconds since 1970, words 17-25 are zero.
inline constexpr int kVersionStampWords = 26;
inline constexpr int kVersionStampBytes = 8 * kVersionStampWords;

// Fixed places of the texts in the stamp.
enum VersionStampWord : int {
  kStampInterfaceRelease = 0,  // "7.1": the host interface release the module was built for
  kStampProductRelease = 1,    // "Tidemark 0.1.0"
  kStampModuleName = 2,
  kStampBuildTime = 3,
  kStampBuildDateText = 4,
  kStampBuildPath = 5,
  kStampHotfix = 6,  // "HOTFIX=" followed by blanks and the hot-fix number (none yet)
  kStampImage = 7,   // "IMAGE=" followed by blanks and the module's description
};
