// Zero-filled arrays and records of the run drivers, from the run's BY or parse pool: no array
// for an empty count, so that an array that is set always has elements.
#pragma once

#include <cstdint>
#include <new>

#include "runtime/pool_array.h"

namespace ssm {

// `count` zero-filled elements (the records and arrays made here are read before every member
// is written); null for a null pool, a count below 1 or a full pool.
template <typename T>
T* sspRunZeros(HostPool* pool, int64_t count) {
  return pool != nullptr && count > 0 ? rtPoolArray<T>(pool, count) : nullptr;
}

// One record with its members' own initial values; null when the pool is full.
template <typename T>
T* sspRunRecord(HostPool* pool) {
  void* memory = sspRunZeros<uint8_t>(pool, static_cast<int64_t>(sizeof(T)));
  return memory != nullptr ? new (memory) T{} : nullptr;
}

}  // namespace ssm
