// The memory of one BY group: the named pool "VXBYPOOL" that holds the group's stored
// observation rows and an anonymous pool for the group's design copy and its level lists. Both
// are made through the host when the group starts and released when the record goes, so nothing
// of one group outlives it or reaches the next. A vector allocator lets the group's row buffer
// live in the named pool.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "procs/limdep/frame/allocation_failure.h"
#include "tidemark/host/abi.h"

namespace limdep {

struct ProcedureContext;

inline constexpr char kLdvGroupPoolName[] = "VXBYPOOL";

class LdvGroupPools {
 public:
  // Makes both pools; when the host gives none: message 2006, and the step ends with status 1016.
  explicit LdvGroupPools(ProcedureContext& context);
  ~LdvGroupPools();
  LdvGroupPools(const LdvGroupPools&) = delete;
  LdvGroupPools& operator=(const LdvGroupPools&) = delete;

  HostPool* named() const { return named_; }
  HostPool* anonymous() const { return anonymous_; }

 private:
  void release();
  HostPool* named_ = nullptr;
  HostPool* anonymous_ = nullptr;
};

// Storage of a standard container from a host pool (plain blocks, given back one by one); with
// no pool the ordinary heap. A block that cannot be had throws LdvAllocationFailure (a
// std::bad_alloc with the bytes asked for), which the caller or the step's handler turns into
// message 2006.
template <class T>
struct LdvPoolAllocator {
  using value_type = T;
  // A buffer assigned from one made in a pool stays in that pool.
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  HostPool* pool = nullptr;

  LdvPoolAllocator() = default;
  explicit LdvPoolAllocator(HostPool* from) : pool(from) {}
  template <class U>
  LdvPoolAllocator(const LdvPoolAllocator<U>& other) : pool(other.pool) {}  // NOLINT

  T* allocate(size_t n) {
    const auto bytes = static_cast<int64_t>(n * sizeof(T));
    if (pool == nullptr) {
      try {
        return std::allocator<T>{}.allocate(n);
      } catch (const std::bad_alloc&) {
        throw LdvAllocationFailure(bytes);
      }
    }
    void* block = pool->allocate(pool, bytes, 0x2000);
    if (block == nullptr) throw LdvAllocationFailure(bytes);
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t n) {
    if (pool == nullptr) {
      std::allocator<T>{}.deallocate(block, n);
    } else if (pool->free != nullptr) {
      pool->free(pool, block);
    }
  }
  template <class U>
  bool operator==(const LdvPoolAllocator<U>& other) const {
    return pool == other.pool;
  }
};

// The stored observation rows of a group.
using LdvRowBuffer = std::vector<double, LdvPoolAllocator<double>>;

}  // namespace limdep
