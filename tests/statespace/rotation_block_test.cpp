// Tests of the rotation blocks' rows against their closed forms: k parallel rotations, the
// coupled cycle of order n, and the refresh of the values of rows laid out before (and their
// transpose).
#include "statespace/rotation_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "statespace/dense_row_writer.h"

namespace {

using ssn_test::DenseRows;

TEST(RotationBlock, ParallelPairsAndCoupledCycle) {
  const DampedRotation r = ssnDampedRotation(0.9, 2.0 * std::numbers::pi / 12.0);
  // Two series: states (0, 2) and (1, 3).
  DenseRows pairs(4);
  ssnRotationRows(pairs, 0, 2, r);
  const double c = r.c, s = r.s;
  const std::vector<double> expected = {c, 0, s, 0, 0, c, 0, s, -s, 0, c, 0, 0, -s, 0, c};
  EXPECT_EQ(pairs.a, expected);
  EXPECT_EQ(pairs.rows, 4);
  EXPECT_EQ(pairs.entries, 8);
  // rho (cos, sin) of the period 12: 0.9 (sqrt(3) / 2, 1 / 2).
  EXPECT_NEAR(c, 0.45 * std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(s, 0.45, 1e-15);
  // A cycle of order 3: R on the diagonal blocks, I on the blocks above them.
  DenseRows cycle(6);
  ssnCycleRows(cycle, 0, 3, r);
  for (int32_t p = 0; p < 3; ++p)
    for (int32_t q = 0; q < 3; ++q)
      for (int32_t a = 0; a < 2; ++a)
        for (int32_t b = 0; b < 2; ++b) {
          const double rotation = a == b ? r.c : (a == 0 ? r.s : -r.s);
          const double expected = p == q ? rotation : (q == p + 1 && a == b ? 1.0 : 0.0);
          EXPECT_EQ(cycle.at(2 * p + a, 2 * q + b), expected) << p << q << a << b;
        }
}

TEST(RotationBlock, StoreRefreshesLaidOutRowsAndTheirTranspose) {
  // T with one rotation pair at states (1, 2) laid out with placeholder values, its transpose,
  // and a short row 0 that the store must leave alone.
  SparseEntry entries[5] = {{0, 7.0}, {1, 0.0}, {2, 0.0}, {1, 0.0}, {2, 0.0}};
  SparseEntry transposed[5] = {{0, 7.0}, {1, 0.0}, {2, 0.0}, {1, 0.0}, {2, 0.0}};
  SparseRowSlot rows[3] = {{entries, 1}, {entries + 1, 2}, {entries + 3, 2}};
  SparseRowSlot rowsT[3] = {{transposed, 1}, {transposed + 1, 2}, {transposed + 3, 2}};
  SparseRows T{3, 3, 5, rows, entries}, Tt{3, 3, 5, rowsT, transposed};
  const DampedRotation r = ssnDampedRotation(0.5, 1.0);
  ssnStoreRotation(&T, 1, 1, r);
  ssnStoreRotation(&Tt, 1, 1, {r.c, -r.s});
  ssnStoreRotation(&T, 4, 1, r);  // past the last row: nothing
  EXPECT_EQ(entries[0].value, 7.0);
  const double expected[4] = {r.c, r.s, -r.s, r.c};
  for (int32_t e = 0; e < 4; ++e) EXPECT_EQ(entries[1 + e].value, expected[e]);
  // Row j of the transpose is column j of T.
  const double expectedT[4] = {r.c, -r.s, r.s, r.c};
  for (int32_t e = 0; e < 4; ++e) EXPECT_EQ(transposed[1 + e].value, expectedT[e]);
}

}  // namespace
