// Zero-filled record arrays for tests that build declaration records by hand, outside a step:
// they live as long as the arena (the procedure itself takes them from the step pool).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "procs/statespace/statements/declaration_records.h"

namespace ssm_test {

class TestArena {
 public:
  template <class T>
  T* make(int64_t count = 1) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count <= 0) return nullptr;
    auto block = std::make_unique<std::byte[]>(sizeof(T) * static_cast<size_t>(count));
    T* objects = new (block.get()) T[static_cast<size_t>(count)]();
    blocks_.push_back(std::move(block));
    return objects;
  }
  template <class T>
  T* copy(const T* values, int64_t count) {
    T* target = make<T>(count);
    for (int64_t i = 0; i < count; ++i) target[i] = values[i];
    return target;
  }

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace ssm_test
