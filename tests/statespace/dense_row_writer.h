// A row writer (statespace/rotation_block.h) into a dense row-major matrix, for the tests of the
// component blocks: it records what the blocks write and how many rows and entries they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ssn_test {

// A row writer into a dense n by n matrix, row-major; counts the rows and entries it gets.
struct DenseRows {
  explicit DenseRows(int32_t n) : n(n), a(static_cast<size_t>(n) * n, 0.0) {}
  void row(int32_t i) {
    open = i;
    ++rows;
  }
  void add(int32_t column, double value) {
    a[static_cast<size_t>(open) * n + column] = value;
    ++entries;
  }
  double at(int32_t i, int32_t j) const { return a[static_cast<size_t>(i) * n + j]; }
  int32_t n;
  std::vector<double> a;
  int32_t open = -1;
  int32_t rows = 0;
  int32_t entries = 0;
};

}  // namespace ssn_test
