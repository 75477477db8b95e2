// An extension's object made in a pool of its own: the pool is created, the object allocated in
// it zero-filled, and releasing the pool later frees the object with it. On failure the
// no-memory status goes to the sink and nothing is left behind.
#pragma once

#include <cstdint>
#include <type_traits>

#include "tidemark/host/abi.h"

// The zero-filled block of `bytes` in a new pool named `poolName`, the pool in `*pool`; null
// (and `*pool` null) when either cannot be made.
void* rtAllocateInOwnPool(HostServices* host, const char* poolName, int64_t bytes,
                          HostMessageSink* sink, HostPool** pool);

template <class Object>
Object* rtCreateInOwnPool(HostServices* host, const char* poolName, HostMessageSink* sink,
                          HostPool** pool) {
  // Zero-filled bytes are a valid object only for a record without constructors of its own.
  static_assert(std::is_trivially_default_constructible_v<Object> &&
                std::is_trivially_destructible_v<Object>);
  return static_cast<Object*>(
      rtAllocateInOwnPool(host, poolName, static_cast<int64_t>(sizeof(Object)), sink, pool));
}
