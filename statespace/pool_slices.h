// Sizing and slicing of work areas taken from a host pool: a count of doubles that remembers an
// overflow instead of wrapping, a carver that hands out consecutive slices of one area (a first
// pass with no area only counts), and the zero-filled allocation of a checked count of doubles.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tidemark/host/abi.h"

namespace ssn_detail {

class CheckedCount {
 public:
  CheckedCount() = default;
  CheckedCount(int64_t value) : value_(value), overflow_(value < 0) {}  // NOLINT: implicit

  friend CheckedCount operator+(CheckedCount x, CheckedCount y) {
    CheckedCount out;
    out.overflow_ =
        x.overflow_ || y.overflow_ || __builtin_add_overflow(x.value_, y.value_, &out.value_);
    return out;
  }
  friend CheckedCount operator*(CheckedCount x, CheckedCount y) {
    CheckedCount out;
    out.overflow_ =
        x.overflow_ || y.overflow_ || __builtin_mul_overflow(x.value_, y.value_, &out.value_);
    return out;
  }
  bool overflow() const { return overflow_; }
  int64_t value() const { return value_; }

 private:
  int64_t value_ = 0;
  bool overflow_ = false;
};

// Hands out consecutive slices of one area of T. Run once with a null area to count, then
// again over the allocated area with the same sequence of takes.
template <typename T>
class BasicSliceCarver {
 public:
  explicit BasicSliceCarver(T* area) : area_(area) {}

  void take(T*& slice, CheckedCount count) {
    slice = nullptr;
    if (area_ != nullptr && !count.overflow() && !used_.overflow()) slice = area_ + used_.value();
    used_ = used_ + count;
  }
  CheckedCount used() const { return used_; }

 private:
  T* area_;
  CheckedCount used_;
};
using SliceCarver = BasicSliceCarver<double>;

// A zero-filled block of `count` elements of T from the pool (at least 8 bytes); null when the
// count overflowed or the pool has no room.
template <typename T>
T* allocateZeroed(HostPool* pool, CheckedCount count) {
  const CheckedCount bytes = count * static_cast<int64_t>(sizeof(T));
  if (bytes.overflow()) return nullptr;
  return static_cast<T*>(pool->allocate(pool, std::max<int64_t>(bytes.value(), 8), kPoolZeroFill));
}

inline double* allocateDoubles(HostPool* pool, CheckedCount doubles) {
  return allocateZeroed<double>(pool, doubles);
}

}  // namespace ssn_detail
