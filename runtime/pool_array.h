// Zero-filled arrays from a host pool: the byte size is checked for overflow and a negative
// count is refused, so a bad count gives null (out of memory to the caller) instead of a
// wrapped size. Used by the engines' model libraries and objects for everything they keep in
// their pools.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// `count` zero-filled elements of T (at least 8 bytes are asked for, so an empty array is a
// valid pointer); null when the count is negative, the size overflows or the pool is full.
template <typename T>
T* rtPoolArray(HostPool* pool, int64_t count) {
  int64_t bytes = 0;
  if (pool == nullptr || count < 0 ||
      __builtin_mul_overflow(count, static_cast<int64_t>(sizeof(T)), &bytes)) {
    return nullptr;
  }
  return static_cast<T*>(pool->allocate(pool, bytes < 8 ? 8 : bytes, kPoolZeroFill));
}
