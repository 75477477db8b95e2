// The result arrays of the smoothing runs of both run paths, taken from a BY group's pool: each
// zero-filled or preset missing, the first refusal remembered so that the caller checks once,
// and the four arrays of an item's filtered and smoothed values.
#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "tidemark/host/abi.h"

namespace ssm {

// An item's values and variances per response value.
struct SspItemResultArrays {
  double* filteredValue = nullptr;
  double* filteredVariance = nullptr;
  double* smoothedValue = nullptr;
  double* smoothedVariance = nullptr;
};

struct SspResultArrays {
  HostPool* pool = nullptr;
  bool failed = false;  // some array was refused; later requests give null

  // `count` doubles, zero or (presetMissing) missing.
  double* values(int64_t count, bool presetMissing) {
    double* p = array<double>(count);
    if (p != nullptr && presetMissing) std::fill(p, p + count, kRtMissing);
    return p;
  }
  template <typename T>
  T* array(int64_t count) {
    if (failed) return nullptr;
    T* p = rtPoolArray<T>(pool, count);
    if (p == nullptr) failed = true;
    return p;
  }
  // The filtered pair preset missing (the filter shows none before its diffuse part
  // collapses), the smoothed pair zero.
  SspItemResultArrays itemValues(int64_t count) {
    SspItemResultArrays out;
    out.filteredValue = values(count, true);
    out.filteredVariance = values(count, true);
    out.smoothedValue = values(count, false);
    out.smoothedVariance = values(count, false);
    return out;
  }
};

}  // namespace ssm
