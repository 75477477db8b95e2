// How the process's allocator treats freed memory. The engines make and release pools for every
// model object and empty their scratch pools after every stage, so a default allocator hands
// the same pages back to the system and faults them in again many times a second; the host keeps
// freed memory in the process instead, up to a generous bound.
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host/platform/host_impl.h"

namespace host {

void keepFreedMemory() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    // Free memory at the top of a heap goes back to the system only past 64 MiB, and blocks up
    // to 4 MiB come from the heaps rather than from mappings of their own (both settings also
    // stop the allocator from moving the bounds as it goes, which is what makes it give back
    // memory that is about to be used again).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
  });
#endif
}

}  // namespace host
