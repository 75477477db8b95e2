// A host pool for tests that runs out of memory on purpose: it passes allocations on to a real
// host pool until its budget of allocations is spent, then gives null, as a pool with no
// memory left would. Frees and reallocations within the budget go to the real pool.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

class BudgetPool {
 public:
  // `inner` is borrowed; the budget counts allocations and reallocations (-1: no limit).
  explicit BudgetPool(HostPool* inner, int64_t budget = -1) : inner_(inner), budget_(budget) {
    block_.owner = this;
    block_.table.allocate = allocate;
    block_.table.free = release;
    block_.table.reallocate = reallocate;
  }
  BudgetPool(const BudgetPool&) = delete;
  BudgetPool& operator=(const BudgetPool&) = delete;

  HostPool* pool() { return &block_.table; }
  void setBudget(int64_t budget) { budget_ = budget; }
  int64_t frees() const { return frees_; }

 private:
  struct Block {
    HostPool table{};
    BudgetPool* owner = nullptr;
  };
  static BudgetPool* of(HostPool* table) { return reinterpret_cast<Block*>(table)->owner; }
  bool spend() {
    if (budget_ == 0) return false;
    if (budget_ > 0) --budget_;
    return true;
  }
  static void* allocate(HostPool* table, int64_t size, uint32_t flags) {
    BudgetPool* self = of(table);
    return self->spend() ? self->inner_->allocate(self->inner_, size, flags) : nullptr;
  }
  static void release(HostPool* table, void* block) {
    BudgetPool* self = of(table);
    ++self->frees_;
    self->inner_->free(self->inner_, block);
  }
  static void* reallocate(HostPool* table, void* block, int64_t size, uint32_t flags) {
    BudgetPool* self = of(table);
    return self->spend() ? self->inner_->reallocate(self->inner_, block, size, flags) : nullptr;
  }

  Block block_;
  HostPool* inner_;
  int64_t budget_;
  int64_t frees_ = 0;
};
