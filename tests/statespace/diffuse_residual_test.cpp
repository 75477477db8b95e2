// The pre-collapse residual q - s'S^- s by rotations, against the weighted least squares
// residual in exact rational arithmetic (tiny_noise_reference.py), and against the normal
// equations where those keep their digits.
#include "statespace/diffuse_residual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "statespace/filter_records.h"

namespace {

struct Row {
  double e0, e1, v, F;
};

// The first row's variance is 1e-8 of the others: v^2/F = 4.5e13 there.
const Row kRows[] = {{0.8, 0.0, 1120.0, 2.8e-8},
                     {1.0, 1.0, 1160.0, 1469.0},
                     {1.0, 2.0, 963.0, 1469.0},
                     {1.0, 3.0, 1210.0, 2000.0},
                     {1.0, 4.0, 1160.0, 1469.0}};
constexpr double kExactResidual = 73.279538092136567;

// The sums of the rows [first, last) into packed S, s and q, as the filter forms them.
struct Sums {
  std::vector<double> S = std::vector<double>(3, 0.0);
  std::vector<double> s = std::vector<double>(2, 0.0);
  double q = 0.0;
  void add(const Row& r) {
    const double f = 1.0 / r.F;
    S[0] += r.e0 * r.e0 * f;
    S[1] += r.e1 * r.e0 * f;
    S[2] += r.e1 * r.e1 * f;
    s[0] += r.e0 * r.v * f;
    s[1] += r.e1 * r.v * f;
    q += r.v * r.v * f;
  }
  FilterTotals totals() {
    FilterTotals t{};
    t.b = 2;
    t.s = s.data();
    t.S = S.data();
    t.sumSquaresBefore = q;
    return t;
  }
  // q - s'S^-1 s by the normal equations.
  double residual() const {
    const double det = S[0] * S[2] - S[1] * S[1];
    const double b0 = (S[2] * s[0] - S[1] * s[1]) / det;
    const double b1 = (S[0] * s[1] - S[1] * s[0]) / det;
    return q - b0 * s[0] - b1 * s[1];
  }
};

TEST(DiffuseResidualRotation, KeepsTheResidualThatTheNormalEquationsLose) {
  // Started wherever the filter may start them: before any row (S = 0, no column determined
  // yet), or after ordinary rows, from the Cholesky factor of their sums.
  for (int first = 0; first < 3; ++first) {
    SCOPED_TRACE(first);
    Sums sums;
    // The tiny-variance row comes after the ordinary rows the rotations start from.
    std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    std::rotate(rows.begin(), rows.begin() + 1, rows.begin() + 1 + first);
    for (int t = 0; t < first; ++t) sums.add(rows[t]);
    DiffuseResidualRotation rotation;
    FilterTotals totals = sums.totals();
    rotation.start(2, totals);
    ASSERT_TRUE(rotation.active());
    for (size_t t = first; t < rows.size(); ++t) {
      const double E[2] = {rows[t].e0, rows[t].e1};
      rotation.add(E, rows[t].v, rows[t].F);
      sums.add(rows[t]);
    }
    EXPECT_NEAR(rotation.residual(), kExactResidual, 1e-9 * kExactResidual);
    // The normal equations hold q = 4.5e13 and keep about eps q of the residual's digits.
    EXPECT_GT(std::fabs(sums.residual() - kExactResidual), 1e-5);
  }
}

TEST(DiffuseResidualRotation, AgreesWithTheNormalEquationsOnOrdinaryRows) {
  Sums sums;
  DiffuseResidualRotation rotation;
  FilterTotals totals = sums.totals();
  rotation.start(2, totals);
  for (size_t t = 1; t < std::size(kRows); ++t) {
    const double E[2] = {kRows[t].e0, kRows[t].e1};
    rotation.add(E, kRows[t].v, kRows[t].F);
    sums.add(kRows[t]);
  }
  EXPECT_NEAR(rotation.residual(), sums.residual(), 1e-12 * sums.residual());
}

TEST(DiffuseResidualRotation, StartsOnlyForAnObservationTheDiffusePartExplains) {
  const double E[2] = {0.8, 0.0}, none[2] = {0.0, 0.0};
  EXPECT_TRUE(DiffuseResidualRotation::calledFor(E, 2, 1120.0, 2.8e-8));
  EXPECT_FALSE(DiffuseResidualRotation::calledFor(E, 2, 1120.0, 15099.0));
  // A large error of an observation that sees no diffuse column is no cancellation.
  EXPECT_FALSE(DiffuseResidualRotation::calledFor(none, 2, 1120.0, 2.8e-8));
  DiffuseResidualRotation rotation;
  rotation.abandon();
  EXPECT_FALSE(rotation.abandoned());  // only started rotations can be abandoned
  Sums sums;
  FilterTotals totals = sums.totals();
  rotation.start(2, totals);
  rotation.abandon();
  EXPECT_TRUE(rotation.abandoned());
  EXPECT_FALSE(rotation.active());
}

}  // namespace
