// The one test pool: a host pool table that forwards to a real host pool, or allocates
// zero-filled blocks from the C heap when it has none, counts the blocks still held (so a test
// sees whether a free operation gave every part back) and can be told to refuse requests from
// a chosen one on (so each out-of-memory exit of a routine can be reached in turn).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "tidemark/host/abi.h"

namespace test_support {

class TrackingPool {
 public:
  // `inner` is borrowed; without one the blocks come from the C heap and those still held are
  // freed with the tracking pool. `budget`: requests allowed before refusals (-1: no limit).
  explicit TrackingPool(HostPool* inner = nullptr, int64_t budget = -1) : inner_(inner) {
    table_.allocate = [](HostPool* pool, int64_t size, uint32_t flags) -> void* {
      TrackingPool* self = of(pool);
      if (!self->grant()) return nullptr;
      self->bytes_ += size;
      void* block = self->inner_ != nullptr ? self->inner_->allocate(self->inner_, size, flags)
                                            : std::calloc(1, static_cast<size_t>(size));
      if (block != nullptr) self->held(block);
      return block;
    };
    table_.free = [](HostPool* pool, void* block) {
      TrackingPool* self = of(pool);
      if (block == nullptr) return;
      --self->live_;
      ++self->frees_;
      if (self->inner_ != nullptr) {
        self->inner_->free(self->inner_, block);
      } else {
        self->heapBlocks_.erase(block);
        std::free(block);
      }
    };
    table_.reallocate = [](HostPool* pool, void* block, int64_t size, uint32_t flags) -> void* {
      TrackingPool* self = of(pool);
      if (!self->grant()) return nullptr;
      self->bytes_ += size;
      if (self->inner_ != nullptr) {
        void* moved = self->inner_->reallocate(self->inner_, block, size, flags);
        if (block == nullptr && moved != nullptr) ++self->live_;
        return moved;
      }
      void* moved = std::realloc(block, static_cast<size_t>(size));
      if (moved != nullptr) {
        if (block != nullptr) self->heapBlocks_.erase(block);
        self->held(moved);
        if (block != nullptr) --self->live_;
      }
      return moved;
    };
    setBudget(budget);
  }
  ~TrackingPool() {
    for (void* block : heapBlocks_) std::free(block);
  }
  TrackingPool(const TrackingPool&) = delete;
  TrackingPool& operator=(const TrackingPool&) = delete;

  HostPool* pool() { return &table_; }
  int64_t live() const { return live_; }                // blocks allocated and not yet freed
  int64_t frees() const { return frees_; }              // blocks given back
  int64_t allocations() const { return allocations_; }  // requests since the last limit was set
  int64_t bytesRequested() const { return bytes_; }     // the sizes of all granted requests
  // Refuses the n-th request from now (counting from 1) and every later one; 0 refuses none.
  void failFrom(int64_t n) {
    failFrom_ = n;
    allocations_ = 0;
  }
  // Allows `allowed` more requests, then refuses (negative: no limit).
  void setBudget(int64_t allowed) { failFrom(allowed < 0 ? 0 : allowed + 1); }

 private:
  static TrackingPool* of(HostPool* pool) { return reinterpret_cast<TrackingPool*>(pool); }
  bool grant() {
    ++allocations_;
    return failFrom_ <= 0 || allocations_ < failFrom_;
  }
  void held(void* block) {
    ++live_;
    if (inner_ == nullptr) heapBlocks_.insert(block);
  }

  HostPool table_{};  // first: the table pointer is the pool
  HostPool* inner_;
  int64_t live_ = 0;
  int64_t frees_ = 0;
  int64_t bytes_ = 0;
  int64_t allocations_ = 0;
  int64_t failFrom_ = 0;
  std::unordered_set<void*> heapBlocks_;
};

}  // namespace test_support
