// The module's binding to its host: the kept HostServices pointer set by the binding exports,
// the version stamp every module exports, and the version queries an extension header carries.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/version_stamp_abi.h"

// The HostServices table this module was bound to (null until vxextent or vxextver ran).
HostServices* rtHost();
// Keeps the table as the module's host pointer; a second call replaces it.
void rtBindHost(HostServices* host);
// The kept host's language service (host word 27); null without a host or a service.
HostLanguageService* rtLanguageService();

// Header version queries: the header is not used and may be null.
extern "C" int32_t rtInterfaceVersion(ExtensionHeader* header, uint64_t* major, uint64_t* minor,
                                      uint64_t* level);
extern "C" int32_t rtComponentVersion(ExtensionHeader* header, uint64_t* major, uint64_t* minor,
                                      uint64_t* level);

// Copies the stamp of module `name` into buffer (kVersionStampBytes). The texts must be constants.
void rtWriteVersionStamp(void* buffer, const char* moduleName, const char* imageText);
