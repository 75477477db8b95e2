// The host's item-store service of group 383 (tidemark/host/host_store_abi.h): stores as
// folders of a library. The libraries that store names resolve against are those of the step
// that runs (a scope made by the procedure step, as the output system's is).
#pragma once

#include "host/data/library_folders.h"

namespace host {

// The slot table of group 383.
void* const* hostStoreGroupTable();

// Makes `libraries` the ones store names resolve against while the scope lives.
class HostStoreScope {
 public:
  explicit HostStoreScope(const Libraries* libraries);
  ~HostStoreScope();
  HostStoreScope(const HostStoreScope&) = delete;
  HostStoreScope& operator=(const HostStoreScope&) = delete;

 private:
  const Libraries* previous_;
};

// Letters, digits, '_' and '-', 1 to 32 characters, not starting with '-'.
bool isStoreItemName(const char* name, int32_t length);

}  // namespace host
