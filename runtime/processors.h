// How many processors this process may run on.
#pragma once

#include <cstdint>

// The processors of the process's affinity mask (a process started under taskset, or in a
// container's cpuset, runs on those alone), or the machine's when the mask cannot be read; at
// least 1. The default size of every pool of worker threads.
int32_t rtAvailableProcessors();
