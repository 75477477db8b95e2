// Tests of the trend blocks' rows against their closed forms: per series [[1, 1], [0, b]] for
// the level and slope (b = 1, or a damping), the identity of random walks.
#include "statespace/trend_block.h"

#include <gtest/gtest.h>

#include "statespace/dense_row_writer.h"

namespace {

using ssn_test::DenseRows;

TEST(TrendBlock, LevelAndSlope) {
  struct Case {
    int32_t k;
    double damping;
  };
  for (const Case& c : {Case{1, 1.0}, Case{3, 1.0}, Case{2, 0.8}}) {
    const int32_t n = 2 * c.k + 1;
    DenseRows w(n);
    ssnLevelSlopeRows(w, 1, c.k, c.damping);
    EXPECT_EQ(w.rows, 2 * c.k);
    // Per series [[1, 1], [0, b]] over (level 1 + i, slope 1 + k + i).
    for (int32_t i = 1; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        const bool level = i <= c.k;
        const double expected =
            level ? (j == i || j == i + c.k ? 1.0 : 0.0) : (j == i ? c.damping : 0.0);
        EXPECT_EQ(w.at(i, j), expected) << c.k << " " << i << " " << j;
      }
  }
  DenseRows walk(3);
  ssnRandomWalkRows(walk, 0, 3);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(walk.at(i, j), i == j ? 1.0 : 0.0);
}

}  // namespace
