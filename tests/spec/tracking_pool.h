// A pool for reader tests that wraps a host pool: it counts the blocks still held, so a test can
// show that a free operation (or a failed read) gave every part back, and it can refuse every
// allocation from a chosen one on, to drive the readers' no-memory paths.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace spec_test {

class TrackingPool {
 public:
  explicit TrackingPool(HostPool* inner) : inner_(inner) {
    table_.allocate = [](HostPool* pool, int64_t size, uint32_t flags) -> void* {
      TrackingPool* self = of(pool);
      ++self->allocations_;
      if (self->failFrom_ > 0 && self->allocations_ >= self->failFrom_) return nullptr;
      void* block = self->inner_->allocate(self->inner_, size, flags);
      if (block != nullptr) ++self->live_;
      return block;
    };
    table_.free = [](HostPool* pool, void* block) {
      TrackingPool* self = of(pool);
      if (block == nullptr) return;
      --self->live_;
      self->inner_->free(self->inner_, block);
    };
    table_.reallocate = [](HostPool* pool, void* block, int64_t size, uint32_t flags) -> void* {
      TrackingPool* self = of(pool);
      ++self->allocations_;
      if (self->failFrom_ > 0 && self->allocations_ >= self->failFrom_) return nullptr;
      void* moved = self->inner_->reallocate(self->inner_, block, size, flags);
      if (block == nullptr && moved != nullptr) ++self->live_;
      return moved;
    };
  }
  TrackingPool(const TrackingPool&) = delete;
  TrackingPool& operator=(const TrackingPool&) = delete;

  HostPool* pool() { return &table_; }
  int64_t live() const { return live_; }                // blocks allocated and not yet freed
  int64_t allocations() const { return allocations_; }  // allocation requests so far
  // Refuses the n-th allocation request (counting from 1) and every later one; 0 refuses none.
  void failFrom(int64_t n) {
    failFrom_ = n;
    allocations_ = 0;
  }

 private:
  static TrackingPool* of(HostPool* pool) { return reinterpret_cast<TrackingPool*>(pool); }

  HostPool table_{};  // first: the table pointer is the pool
  HostPool* inner_;
  int64_t live_ = 0;
  int64_t allocations_ = 0;
  int64_t failFrom_ = 0;
};

}  // namespace spec_test
