// How much more memory this process may take: the bound that a model's size is checked against
// before its large arrays are allocated.
#pragma once

#include <cstdint>

// The least of: the memory the system reports available (MemAvailable), what the process's
// address-space limit (`ulimit -v`) leaves beside its present size, and what its control
// group's limit leaves beside its present use; in bytes, read afresh at each call. INT64_MAX
// when none can be read.
int64_t rtMemoryHeadroomBytes();
