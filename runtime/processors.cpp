/*
 * Counts the processors in the affinity mask, falling back to the hardware thread count, which may
 * be reported as 0.
 */
#include "runtime/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int32_t rtAvailableProcessors() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return count;
  }
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}
