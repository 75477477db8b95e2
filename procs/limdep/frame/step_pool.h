// The step's memory pools: blocks are handed out zero-filled and live until the pool goes (they
// are never freed one by one). A pool may be given a byte budget, past which it hands out
// nothing, so that the out-of-memory paths of the procedure can be exercised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "tidemark/host/abi.h"

namespace limdep {

class LdvPool {
 public:
  explicit LdvPool(int64_t budget = std::numeric_limits<int64_t>::max()) : budget_(budget) {}
  // A zero-filled block of `bytes`, or null when the budget is spent.
  void* allocate(int64_t bytes);
  // A block of `newBytes` holding the first `oldBytes` of `old` (the rest zero), or null (then
  // `old` is kept as it was).
  void* reallocate(void* old, int64_t oldBytes, int64_t newBytes);
  int64_t used() const { return used_; }
  // The pool seen through the host's pool interface, for code written against it (allocation
  // only: freeing a block or releasing the view does nothing, the blocks go with the pool).
  HostPool* hostPool();

 private:
  struct HostPoolView : HostPool {
    LdvPool* owner = nullptr;
  };
  HostPoolView view_{};
  int64_t budget_;
  int64_t used_ = 0;
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
};

}  // namespace limdep
