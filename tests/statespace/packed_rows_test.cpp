// The packed-row kernels that the filter and the gradient filter take with the state order as a
// constant (withStateOrder): for every order the constant form unrolls, the values to the bit of
// each element's own formula, computed here one element at a time over unpacked indices, with
// zeros of both signs among the inputs (a -0 that a kernel lost or made would show in the bits).
// And the subnormal scan against std::fpclassify, and the settled test of a covariance against
// the comparison of its largest change with the bound.
#include "statespace/packed_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "statespace/filter_pass_support.h"
#include "statespace/small_kernels.h"
#include "support/same_bits.h"

namespace {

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

// The rank-one update written from another matrix: each element in + (alpha x_i) x_j, what the
// update in place gives after a copy, whatever the output held (NaNs here); with an infinity
// and a NaN among the inputs too.
TEST(PackedRows, RankOneFromAnotherMatrixIsEachElementsFormula) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const int32_t n : kOrders) {
    SCOPED_TRACE(testing::Message() << "order " << n);
    std::vector<double> x = vectorOf(n, 3);
    std::vector<double> in = packedOf(n, 5);
    for (const bool finite : {true, false}) {
      if (!finite) {
        x[n / 2] = inf;
        in[at(n - 1, 0)] = std::numeric_limits<double>::quiet_NaN();
      }
      for (const double alpha : {-0.75, 0.0, -0.0}) {
        std::vector<double> out(in.size(), std::numeric_limits<double>::quiet_NaN());
        ssn_detail::withStateOrder(n, [&](auto order) {
          ssn_detail::addRank1RowsFrom(out.data(), in.data(), x.data(), order, alpha);
        });
        for (int32_t i = 0; i < n; ++i)
          for (int32_t j = 0; j <= i; ++j)
            EXPECT_TRUE(sameBits(out[at(i, j)], in[at(i, j)] + (alpha * x[i]) * x[j]))
                << finite << " " << alpha << " " << i << " " << j;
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

// The settled test as the filter first formed it: one pass, a non-finite `after` ending it, the
// largest change and the largest magnitude by std::max (which passes over a NaN second operand).
bool settledByLargestChange(const std::vector<double>& before, const std::vector<double>& after,
                            double relative) {
  double change = 0.0;
  double largest = 0.0;
  for (size_t k = 0; k < after.size(); ++k) {
    if (!std::isfinite(after[k])) return false;
    change = std::max(change, std::fabs(after[k] - before[k]));
    largest = std::max(largest, std::fabs(before[k]));
  }
  return change <= relative * largest;
}

TEST(PackedRows, SettledTestIsTheLargestChangeAgainstTheBound) {
  constexpr double kRelative = 0x1p-50;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const int32_t n : {1, 3, 4, 7, 91}) {
    SCOPED_TRACE(testing::Message() << "values " << n);
    std::vector<double> before(n);
    for (int32_t k = 0; k < n; ++k) before[k] = k % 3 == 1 ? -0.0 : std::cos(0.4 * k) * (k + 2);
    double largest = 0.0;
    for (double v : before) largest = std::max(largest, std::fabs(v));
    const double bound = kRelative * largest;
    // (position, new value) changes to `after`, starting from `before`.
    struct Change {
      int32_t at;  // from the end when negative
      double value;
      bool relativeToBefore;  // value added to before[at]
    };
    const std::vector<std::vector<Change>> cases = {
        {},                         // unchanged
        {{0, bound, true}},         // at the bound
        {{-1, 2.0 * bound, true}},  // above it, last
        {{0, 0.5 * bound, true}, {-1, 3.0 * bound, true}},
        {{0, 1e-300, false}},  // zero to tiny
        {{-1, inf, false}},    // not finite after
        {{0, nan, false}},
        {{0, -0.0, false}, {-1, 0.0, false}},  // zeros of the other sign
    };
    for (size_t c = 0; c < cases.size(); ++c) {
      std::vector<double> after = before;
      for (const Change& change : cases[c]) {
        const int32_t k = change.at < 0 ? n + change.at : change.at;
        after[k] = change.relativeToBefore ? before[k] + change.value : change.value;
      }
      EXPECT_EQ(ssn_detail::settledWithin(before.data(), after.data(), n, kRelative),
                settledByLargestChange(before, after, kRelative))
          << "case " << c;
    }
    // A NaN or an infinity in `before`: the two pass over it alike.
    for (const double odd : {nan, inf, -inf}) {
      std::vector<double> withOdd = before;
      withOdd[n / 2] = odd;
      std::vector<double> after = before;
      for (double& v : after) v = v * (1.0 + 1e-17);
      EXPECT_EQ(ssn_detail::settledWithin(withOdd.data(), after.data(), n, kRelative),
                settledByLargestChange(withOdd, after, kRelative))
          << odd;
      EXPECT_EQ(ssn_detail::settledWithin(withOdd.data(), withOdd.data(), n, kRelative),
                settledByLargestChange(withOdd, withOdd, kRelative))
          << odd;
    }
  }
}

}  // namespace
