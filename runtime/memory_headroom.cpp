// The memory headroom of the process, from the kernel's accounts: /proc/meminfo, the
// address-space limit against /proc/self/statm, and the cgroup v2 limit.
#include "runtime/memory_headroom.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Stands for a limit that is absent or unreadable; as the largest int64_t it drops out of the
// minimum as soon as one source gives a real figure.
constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

// The first number of the file, or -1 ("max" and unreadable files give -1).
int64_t firstNumber(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  long long value = -1;
  if (std::fscanf(file, "%lld", &value) != 1) value = -1;
  std::fclose(file);
  return value;
}

int64_t availableBytes() {
  FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return kUnbounded;
  char line[256];
  int64_t bytes = kUnbounded;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    long long kb = 0;
    // The literal text must match first, so other lines convert nothing and are passed over.
    // "MemAvailable: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
    if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
      bytes = static_cast<int64_t>(kb) * 1024;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

int64_t addressSpaceBytes() {
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return kUnbounded;
  // The first field of statm is the total virtual size in pages, the same quantity that RLIMIT_AS
  // bounds.
  const int64_t pages = firstNumber("/proc/self/statm");
  const long pageSize = sysconf(_SC_PAGESIZE);
  const int64_t used = pages > 0 && pageSize > 0 ? pages * pageSize : 0;
  // rlim_t is unsigned, so it is capped before the cast; a larger value would turn negative.
  const auto limit = static_cast<int64_t>(std::min<rlim_t>(space.rlim_cur, kUnbounded));
  return std::max<int64_t>(limit - used, 0);
}

int64_t controlGroupBytes() {
  const int64_t limit = firstNumber("/sys/fs/cgroup/memory.max");
  // The text "max" or an absent file arrives here as -1 and sets no bound.
  if (limit <= 0) return kUnbounded;
  // An unreadable use counts as 0, which leaves the whole limit as headroom.
  const int64_t used = std::max<int64_t>(firstNumber("/sys/fs/cgroup/memory.current"), 0);
  return std::max<int64_t>(limit - used, 0);
}

}  // namespace

int64_t rtMemoryHeadroomBytes() {
  return std::min({availableBytes(), addressSpaceBytes(), controlGroupBytes()});
}
