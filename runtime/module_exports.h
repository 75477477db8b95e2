// Defines the exported entry points every module carries: the version stamp (vxvercn1) and,
// for extensions, the two host-binding exports. Include it in exactly one file of a module.
#pragma once

#include "runtime/host_binding.h"

// Every module: vxvercn1 copies the 208-byte version stamp and gives 0.
#define TM_DEFINE_VERSION_STAMP(moduleName, imageText)                         \
  TM_EXPORT int32_t vxvercn1(void* buffer) {                                   \
    if (buffer != nullptr) rtWriteVersionStamp(buffer, moduleName, imageText); \
    return 0;                                                                  \
  }

// Extensions: vxextent keeps the host table; vxextver keeps it and reports interface 7.1.
#define TM_DEFINE_EXTENSION_BINDING()                                                \
  TM_EXPORT int32_t vxextent(HostServices* host) {                                   \
    rtBindHost(host);                                                                \
    return 0;                                                                        \
  }                                                                                  \
  TM_EXPORT int32_t vxextver(HostServices* host, uint64_t* major, uint64_t* minor) { \
    if (major != nullptr) *major = kModuleInterfaceMajor;                            \
    if (minor != nullptr) *minor = kModuleInterfaceMinor;                            \
    rtBindHost(host);                                                                \
    return 0;                                                                        \
  }
