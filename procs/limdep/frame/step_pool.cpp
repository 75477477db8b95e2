// The step's memory pools.
#include "procs/limdep/frame/step_pool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace limdep {

// Hands out zeroed blocks that the pool keeps until it is destroyed; reallocation and the host's
// view of the pool both rest on allocate.
void* LdvPool::allocate(int64_t bytes) {
  // Subtracting from the budget avoids the overflow that used_ + bytes could meet.
  if (bytes < 0 || bytes > budget_ - used_) return nullptr;
  // The extra unit gives even a zero-byte request a block of its own; used_ counts only the bytes
  // asked for.
  const auto units =
      static_cast<size_t>((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) + 1;
  std::unique_ptr<std::max_align_t[]> block(new (std::nothrow) std::max_align_t[units]);
  if (block == nullptr) return nullptr;
  std::memset(block.get(), 0, units * sizeof(std::max_align_t));
  void* at = block.get();
  blocks_.push_back(std::move(block));
  used_ += bytes;
  return at;
}

void* LdvPool::reallocate(void* old, int64_t oldBytes, int64_t newBytes) {
  void* fresh = allocate(newBytes);
  if (fresh != nullptr && old != nullptr && oldBytes > 0)
    std::memcpy(fresh, old, static_cast<size_t>(std::min(oldBytes, newBytes)));
  return fresh;
}

HostPool* LdvPool::hostPool() {
  view_.owner = this;
  view_.allocate = [](HostPool* pool, int64_t size, uint32_t) -> void* {
    return static_cast<HostPoolView*>(pool)->owner->allocate(size);
  };
  view_.free = [](HostPool*, void*) {};
  view_.release = [](HostPool*) {};
  return &view_;
}

}  // namespace limdep
