// The packed-row kernels that the filter and the gradient filter take with the state order as a
// constant (withStateOrder): for every order the constant form unrolls, the values to the bit of
// each element's own formula, computed here one element at a time over unpacked indices, with
// zeros of both signs among the inputs (a -0 that a kernel lost or made would show in the bits).
// And the subnormal scan against std::fpclassify.
#include "statespace/packed_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "statespace/filter_pass_support.h"
#include "statespace/small_kernels.h"

namespace {

testing::AssertionResult sameBits(double got, double want) {
  if (std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << got << " (sign " << std::signbit(got) << ") instead of "
                                     << want << " (sign " << std::signbit(want) << ")";
}

int64_t at(int32_t i, int32_t j) { return int64_t{i} * (i + 1) / 2 + j; }

// n values with zeros of both signs, ones and values of several sizes and signs.
std::vector<double> vectorOf(int32_t n, int32_t seed) {
  std::vector<double> v(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = (i + seed) % 6;
    v[i] = k == 0 ? 0.0 : k == 1 ? -0.0 : k == 2 ? 1.0 : std::sin(1.0 + 0.7 * i + seed) * (k + 1);
  }
  return v;
}

std::vector<double> packedOf(int32_t n, int32_t seed) {
  std::vector<double> P(at(n, 0));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      const int32_t k = (3 * i + j + seed) % 7;
      P[at(i, j)] = k == 0 ? -0.0 : k == 1 ? 0.0 : std::cos(0.3 * i - 1.1 * j + seed) * (i + 1);
    }
  return P;
}

// The orders that withStateOrder makes constants, and orders past them (the plain loops).
const int32_t kOrders[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 17};

TEST(PackedRows, RankUpdatesAreEachElementsFormula) {
  for (const int32_t n : kOrders) {
    SCOPED_TRACE(testing::Message() << "order " << n);
    const std::vector<double> x = vectorOf(n, 1);
    const std::vector<double> y = vectorOf(n, 2);
    const std::vector<double> z = vectorOf(n, 4);
    const std::vector<double> start = packedOf(n, 0);
    for (const double alpha : {-0.75, 0.0, -0.0}) {
      const double beta = 1.5;
      std::vector<double> rank2 = start;
      std::vector<double> rank1 = start;
      ssn_detail::withStateOrder(n, [&](auto order) {
        ssn_detail::addRank2ThenRank1Rows(rank2.data(), x.data(), y.data(), alpha, z.data(), beta,
                                          order);
        ssn_detail::addRank1Rows(rank1.data(), x.data(), order, alpha);
      });
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= i; ++j) {
          const double s = start[at(i, j)];
          const double afterRank2 = s + alpha * (x[i] * y[j] + y[i] * x[j]);
          EXPECT_TRUE(sameBits(rank2[at(i, j)], afterRank2 + (beta * z[i]) * z[j]))
              << i << " " << j;
          EXPECT_TRUE(sameBits(rank1[at(i, j)], s + (alpha * x[i]) * x[j])) << i << " " << j;
        }
    }
  }
}

TEST(PackedRows, SelectionRowProductIsEachElementsSum) {
  for (const int32_t n : kOrders) {
    SCOPED_TRACE(testing::Message() << "order " << n);
    const std::vector<double> S = packedOf(n, 3);
    // Rows of zeros and ones (a trend and a season observed), with other values and a -0.
    std::vector<std::vector<double>> rows;
    rows.push_back(std::vector<double>(n, 0.0));
    std::vector<double> alternate(n, 0.0);
    for (int32_t j = 0; j < n; j += 2) alternate[j] = 1.0;
    rows.push_back(alternate);
    std::vector<double> mixed = vectorOf(n, 5);
    rows.push_back(mixed);
    for (const std::vector<double>& z : rows) {
      std::vector<double> out(n, 7.0);
      ssn_detail::withStateOrder(n, [&](auto order) {
        ssn_detail::symTimesSelectionRow(out.data(), S.data(), z.data(), order);
      });
      for (int32_t i = 0; i < n; ++i) {
        // From +0, the columns in order: those with z_j = 0 left out, z_j = 1 added as they
        // stand, the others scaled.
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j) {
          const double s = i >= j ? S[at(i, j)] : S[at(j, i)];
          if (z[j] == 0.0) continue;
          sum += z[j] == 1.0 ? s : z[j] * s;
        }
        EXPECT_TRUE(sameBits(out[i], sum)) << i;
      }
    }
  }
}

TEST(PackedRows, SubnormalsAreClearedAndNothingElse) {
  constexpr double kMin = std::numeric_limits<double>::min();
  constexpr double kTrue = std::numeric_limits<double>::denorm_min();
  const double values[] = {0.0,
                           -0.0,
                           kTrue,
                           -kTrue,
                           kMin,
                           -kMin,
                           std::nextafter(kMin, 0.0),
                           -std::nextafter(kMin, 0.0),
                           kMin / 3.0,
                           1.0,
                           -2.5e-300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::max()};
  std::vector<double> x(std::begin(values), std::end(values));
  ssn_detail::clearSubnormals(x.data(), static_cast<int64_t>(x.size()));
  for (size_t i = 0; i < x.size(); ++i) {
    const double want = std::fpclassify(values[i]) == FP_SUBNORMAL ? 0.0 : values[i];
    EXPECT_TRUE(sameBits(x[i], want)) << i;
  }
}

}  // namespace
