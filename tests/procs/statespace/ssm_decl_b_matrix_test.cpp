// Packed and dense matrix routines: trapezoid packing, packed blocks and sums, and the covariance
// of a k-fold integrated Wiener process checked against numerical integration of its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fake_compiler_decl_b.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/matrix_routines.h"

namespace {

using namespace ssm;

int64_t packed(int64_t i, int64_t j) { return i * (i + 1) / 2 + j; }

TEST(SspDeclBMatrixTest, LowerTrapezoidPackAndUnpack) {
  // c = 3 rows, n = 2 columns: rows of 1, 2 and 2 values.
  const std::vector<double> rows = {1, 2, 3, 4, 5};
  std::vector<double> dense(6, -1.0);
  sspUnpackLowerRows(rows.data(), dense.data(), 3, 2, true);
  EXPECT_EQ(dense, (std::vector<double>{1, 0, 2, 3, 4, 5}));
  std::vector<double> back(6, -1.0);
  sspPackLowerRows(dense.data(), back.data(), 3, 2);
  EXPECT_EQ(back, (std::vector<double>{1, 2, 3, 4, 5, -1}));
  // Without zeroing, the upper part is left alone.
  std::vector<double> kept(6, 9.0);
  sspUnpackLowerRows(rows.data(), kept.data(), 3, 2, false);
  EXPECT_EQ(kept, (std::vector<double>{1, 9, 2, 3, 4, 5}));
  // c < n, or no columns: nothing happens.
  std::vector<double> untouched(6, 7.0);
  sspUnpackLowerRows(rows.data(), untouched.data(), 2, 3, true);
  sspPackLowerRows(rows.data(), untouched.data(), 2, 3);
  sspUnpackLowerRows(rows.data(), untouched.data(), 3, 0, true);
  EXPECT_EQ(untouched, std::vector<double>(6, 7.0));

  // The current values of a 3 x 2 array of symbols, lower trapezoid row by row.
  decl_b::FakeCompiler fake;
  std::vector<HostProgramSymbol*> symbols;
  for (int k = 0; k < 6; ++k) {
    symbols.push_back(fake.symbol("m" + std::to_string(k)));
    *symbols.back()->value = 10 + k;
  }
  std::vector<double> gathered(5, 0.0);
  sspGatherItemValues(symbols.data(), gathered.data(), 3, 2);
  EXPECT_EQ(gathered, (std::vector<double>{10, 12, 13, 14, 15}));
}

TEST(SspDeclBMatrixTest, PackedBlocksAndSums) {
  // The packed symmetric matrix of order 4 with element (i, j) = 10 i + j for j <= i.
  std::vector<double> s(10);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) s[static_cast<size_t>(packed(i, j))] = 10 * i + j;
  std::vector<double> block(3);
  sspPackedSubBlock(block.data(), 2, s.data(), 2);
  EXPECT_EQ(block, (std::vector<double>{22, 32, 33}));
  // Inserting the block back at another position touches only that block.
  std::vector<double> inserted(10, -1.0);
  sspPackedInsertBlock(inserted.data(), 1, block.data(), 2);
  EXPECT_EQ(inserted, (std::vector<double>{-1, -1, 22, -1, 32, 33, -1, -1, -1, -1}));
  sspPackedInsertBlock(inserted.data(), 0, block.data(), 0);
  EXPECT_EQ(inserted[0], -1.0);

  std::vector<double> full(16);
  sspPackedToFull(s.data(), 4, full.data());
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(full[static_cast<size_t>(4 * i + j)], 10 * std::max(i, j) + std::min(i, j));

  // (1 2; 3 4) + its transpose, packed: (2, 5, 8).
  const std::vector<double> dense = {1, 2, 3, 4};
  std::vector<double> sum(3);
  sspPackedSymSum(sum.data(), dense.data(), 2);
  EXPECT_EQ(sum, (std::vector<double>{2, 5, 8}));

  // n = 1 writes element (1, 0) of the order-2 target only.
  std::vector<double> target(3, 0.0);
  const double one = 6;
  sspPackedSetLowerBlock(target.data(), 1, &one);
  EXPECT_EQ(target, (std::vector<double>{0, 6, 0}));
  // n = 2: rows 2 and 3, columns 0 and 1 of the order-4 target.
  std::vector<double> four(10, 0.0);
  sspPackedSetLowerBlock(four.data(), 2, dense.data());
  EXPECT_EQ(four[packed(2, 0)], 1);
  EXPECT_EQ(four[packed(2, 1)], 2);
  EXPECT_EQ(four[packed(3, 0)], 3);
  EXPECT_EQ(four[packed(3, 1)], 4);
  EXPECT_EQ(four[packed(2, 2)] + four[packed(3, 2)] + four[packed(3, 3)], 0);
}

TEST(SspDeclBMatrixTest, IntegratedWienerCovariance) {
  // k = 2, x = 2, s = 1: s x^3/3, s x^2/2, s x.
  std::vector<double> two(3, 0.0);
  sspIntegratedWienerCov(two.data(), 0, 2, 2.0, 1.0);
  EXPECT_NEAR(two[0], 8.0 / 3.0, 1e-15);
  EXPECT_NEAR(two[1], 2.0, 1e-15);
  EXPECT_NEAR(two[2], 2.0, 1e-15);

  // The state (u^(k-1)/(k-1)!, ..., u, 1) of a k-fold integrated Wiener process has covariance
  // s * integral over [0, x] of u^(k-1-i)/(k-1-i)! * u^(k-1-j)/(k-1-j)! du; here by Simpson's rule
  // on 2000 intervals, exact for these polynomials up to rounding.
  const int k = 4;
  const double x = 1.7, scale = 0.3;
  std::vector<double> target(static_cast<size_t>(packed(k + 1, 0)), -1.0);
  sspIntegratedWienerCov(target.data(), 1, k, x, scale);
  const auto integrand = [&](int i, int j, double u) {
    const auto term = [&](int m) { return std::pow(u, m) / std::tgamma(m + 1.0); };
    return term(k - 1 - i) * term(k - 1 - j);
  };
  for (int i = 0; i < k; ++i)
    for (int j = 0; j <= i; ++j) {
      const int steps = 2000;
      const double h = x / steps;
      double sum = integrand(i, j, 0) + integrand(i, j, x);
      for (int m = 1; m < steps; ++m) sum += (m % 2 == 1 ? 4 : 2) * integrand(i, j, m * h);
      const double expected = scale * sum * h / 3;
      EXPECT_NEAR(target[static_cast<size_t>(packed(1 + i, 1 + j))], expected, 1e-12 * expected)
          << i << " " << j;
    }
  // Elements outside the block are untouched.
  EXPECT_EQ(target[0], -1.0);
  EXPECT_EQ(target[static_cast<size_t>(packed(1, 0))], -1.0);
}

}  // namespace
