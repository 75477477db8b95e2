// The pre-collapse residual q - s'S^- s by rotations, against the weighted least squares
// residual in exact rational arithmetic (tiny_noise_reference.py), and against the normal
// equations where those keep their digits; its derivative against mpmath's.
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

// The rows moved by a parameter theta: E + theta G, v + theta w, F (1 + theta c), at theta = 0.
struct RowMove {
  double g0, g1, w, c;
};
const RowMove kMoves[] = {{0.3, 0.5, 2.0, 0.5},
                          {0.2, -0.1, -3.0, -0.2},
                          {0.0, 0.4, 5.0, 0.1},
                          {-0.5, 0.25, 1.0, 0.3},
                          {0.1, 0.0, -4.0, 0.0}};
// d rho / d theta (tiny_noise_reference.py: mpmath's derivative of the residual in 60 digits).
constexpr double kExactResidualDerivative = -65.680878401960227;

// The derivatives of the sums, and the normal equations' d(q - s'S^-1 s) = dq - 2 g'ds + g'dS g
// with g = S^-1 s, as the derivative filter forms them.
struct SumDerivatives {
  std::vector<double> dS = std::vector<double>(3, 0.0);
  std::vector<double> ds = std::vector<double>(2, 0.0);
  double dq = 0.0;
  // The row's term of dq: 2 v dv / F - v^2 dF / F^2.
  static double term(const Row& r, const RowMove& m) {
    const double dF = r.F * m.c;
    return 2.0 * r.v * m.w / r.F - r.v * r.v * dF / (r.F * r.F);
  }
  void add(const Row& r, const RowMove& m) {
    const double f = 1.0 / r.F, dF = r.F * m.c, df = -dF * f * f;
    dS[0] += 2.0 * r.e0 * m.g0 * f + r.e0 * r.e0 * df;
    dS[1] += (r.e1 * m.g0 + m.g1 * r.e0) * f + r.e1 * r.e0 * df;
    dS[2] += 2.0 * r.e1 * m.g1 * f + r.e1 * r.e1 * df;
    ds[0] += (m.g0 * r.v + r.e0 * m.w) * f + r.e0 * r.v * df;
    ds[1] += (m.g1 * r.v + r.e1 * m.w) * f + r.e1 * r.v * df;
    dq += term(r, m);
  }
  double residualDerivative(const Sums& sums) const {
    const std::vector<double>& S = sums.S;
    const double det = S[0] * S[2] - S[1] * S[1];
    const double g0 = (S[2] * sums.s[0] - S[1] * sums.s[1]) / det;
    const double g1 = (S[0] * sums.s[1] - S[1] * sums.s[0]) / det;
    return dq - 2.0 * (g0 * ds[0] + g1 * ds[1]) +
           (g0 * g0 * dS[0] + 2.0 * g0 * g1 * dS[1] + g1 * g1 * dS[2]);
  }
};

// The derivative of the residual through the rotations, started where the filter may start them
// and fed as the filter feeds them: a step's rows first rotated in, then their derivatives
// replayed (steps of one and of two rows). The rows before the start count their own dq.
TEST(DiffuseResidualRotation, DifferentiatesTheResidualThatTheNormalEquationsLose) {
  for (int first = 0; first < 3; ++first) {
    for (int perStep : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "first " << first << " rows per step " << perStep);
      std::vector<Row> rows(std::begin(kRows), std::end(kRows));
      std::vector<RowMove> moves(std::begin(kMoves), std::end(kMoves));
      std::rotate(rows.begin(), rows.begin() + 1, rows.begin() + 1 + first);
      std::rotate(moves.begin(), moves.begin() + 1, moves.begin() + 1 + first);
      Sums sums;
      SumDerivatives derivatives;
      double before = 0.0;
      for (int t = 0; t < first; ++t) {
        sums.add(rows[t]);
        derivatives.add(rows[t], moves[t]);
        before += SumDerivatives::term(rows[t], moves[t]);
      }
      DiffuseResidualRotation rotation;
      rotation.setElementCount(1);
      FilterTotals totals = sums.totals();
      const int32_t n = static_cast<int32_t>(rows.size());
      for (int32_t from = first; from < n; from += perStep) {
        const int32_t to = std::min(n, from + perStep);
        const int32_t time = from;  // one time per step, its rows numbered from 0
        for (int32_t t = from; t < to; ++t) {
          const double E[2] = {rows[t].e0, rows[t].e1};
          if (t == first) rotation.startAt(time, t - from, 2, totals);
          rotation.addAt(time, t - from, E, rows[t].v, rows[t].F);
        }
        for (int32_t t = from; t < to; ++t) {
          ASSERT_TRUE(rotation.rotated(time, t - from));
          if (rotation.startedAt(time, t - from))
            rotation.startDerivative(0, derivatives.dS.data(), derivatives.ds.data());
          const double E[2] = {rows[t].e0, rows[t].e1};
          const double dE[2] = {moves[t].g0, moves[t].g1};
          const double term = SumDerivatives::term(rows[t], moves[t]);
          rotation.addDerivative(0, E, rows[t].v, rows[t].F, dE, moves[t].w, rows[t].F * moves[t].c,
                                 term);
          derivatives.add(rows[t], moves[t]);
        }
        for (int32_t t = from; t < to; ++t) sums.add(rows[t]);
      }
      EXPECT_FALSE(rotation.rotated(n, 0));
      ASSERT_TRUE(rotation.derivativeHolds(0));
      EXPECT_NEAR(before + rotation.residualDerivative(0), kExactResidualDerivative,
                  1e-8 * std::fabs(kExactResidualDerivative));
      // The rotated rows' own terms give back the sums' dq, which holds 2e13 from the tiny row.
      EXPECT_NEAR(before + rotation.rotatedRowsTerm(0), derivatives.dq,
                  1e-12 * std::fabs(derivatives.dq));
      EXPECT_GT(std::fabs(derivatives.residualDerivative(sums) - kExactResidualDerivative), 1e-5);
    }
  }
}

// Where the derivative does not exist it says so (the filter then keeps the sums'): a row whose
// first entry is 0 while its derivative is not, against a column no row has determined yet.
TEST(DiffuseResidualRotation, SaysWhenTheDerivativeDoesNotExist) {
  const double E[2] = {0.0, 1.0}, dE[2] = {0.5, 0.0};
  Sums sums;
  SumDerivatives derivatives;
  FilterTotals totals = sums.totals();
  DiffuseResidualRotation rotation;
  rotation.setElementCount(1);
  rotation.startAt(0, 0, 2, totals);
  rotation.addAt(0, 0, E, 1120.0, 2.8e-8);
  rotation.startDerivative(0, derivatives.dS.data(), derivatives.ds.data());
  EXPECT_TRUE(rotation.derivativeHolds(0));
  rotation.addDerivative(0, E, 1120.0, 2.8e-8, dE, 1.0, 0.0, 0.0);
  EXPECT_FALSE(rotation.derivativeHolds(0));
}

TEST(DiffuseResidualRotation, StartsOnlyForAnObservationTheDiffusePartExplains) {
  const double E[2] = {0.8, 0.0}, none[2] = {0.0, 0.0};
  EXPECT_TRUE(DiffuseResidualRotation::calledFor(E, 2, 1120.0, 2.8e-8, 1.0));
  EXPECT_FALSE(DiffuseResidualRotation::calledFor(E, 2, 1120.0, 15099.0, 1.0));
  // A large error of an observation that sees no diffuse column is no cancellation.
  EXPECT_FALSE(DiffuseResidualRotation::calledFor(none, 2, 1120.0, 2.8e-8, 1.0));
  // With variances that are ratios to an unknown scale, v^2/F is measured in the unit the run
  // gives: 1120^2 / 2.8e-8 = 4.48e13 is 2^26 = 6.7e7 times a unit of 6.68e5, so a unit of 1e6
  // no longer calls for the rotations and one of 1e5 does; the data times c (v times c, the
  // unit times c^2) decide the same.
  EXPECT_FALSE(DiffuseResidualRotation::calledFor(E, 2, 1120.0, 2.8e-8, 1e6));
  EXPECT_TRUE(DiffuseResidualRotation::calledFor(E, 2, 1120.0, 2.8e-8, 1e5));
  for (const double c : {1e-3, 1e3}) {
    EXPECT_FALSE(DiffuseResidualRotation::calledFor(E, 2, 1120.0 * c, 2.8e-8, 1e6 * c * c)) << c;
    EXPECT_TRUE(DiffuseResidualRotation::calledFor(E, 2, 1120.0 * c, 2.8e-8, 1e5 * c * c)) << c;
  }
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
