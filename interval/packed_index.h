// Position of element (i, j) of a symmetric matrix stored as its packed lower triangle, row by
// row: the one definition of that convention, header-only so that every folder that addresses
// packed storage (engines, diagnosis, procedures, the state-space kernels) can use it.
#pragma once

#include <cstdint>

// Packed position of (i, j), 0-based, symmetric in its arguments: min(i, j) + max (max + 1) / 2,
// the product halved by an arithmetic shift.
constexpr int32_t ivlPackedIndex(int32_t i, int32_t j) {
  const int32_t high = i > j ? i : j;
  const int32_t low = i > j ? j : i;
  return low + ((high * (high + 1)) >> 1);
}
