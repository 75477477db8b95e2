// Tests of the Gram-Schmidt basis: the basis and triangle of fixed vectors against scipy's
// Householder QR, dependent and zero vectors, the orthogonal complement against scipy's null
// space (orthonormal_basis_reference.py prints every reference value), each dependence rule on
// both sides of its bound, reorthogonalisation on nearly dependent vectors, and the scaled length.
#include "statespace/orthonormal_basis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Matrix = std::vector<std::vector<double>>;

// X (6 x 4) of the reference script, row by row.
const Matrix kX = {{2, -1, 0, 3}, {1, 3, -2, 0}, {0, 1, 4, -1},
                   {-1, 2, 1, 2}, {3, 0, -1, 1}, {1, -2, 2, 0}};

// scipy.linalg.qr(X, mode="economic") with R's diagonal made positive.
const Matrix kQ = {{0.5, -0.14555562743489547, 0.069519415373539978, 0.63510329177580704},
                   {0.25, 0.74233369991796716, -0.19048319812349945, -0.20370767981573129},
                   {0, 0.23288900389583281, 0.87316385709166144, -0.26419765887302987},
                   {-0.25, 0.42211131956119702, 0.24957470119100844, 0.68534565435357697},
                   {0.75, 0.13100006469140596, -0.021551018765797354, -0.10376230289595595},
                   {0.25, -0.42211131956119702, 0.36567212486481998, -0.069866340694438159}};
const Matrix kR = {{4, -0.74999999999999978, -1, 1.75},
                   {0, 4.2938910093294167, -1.1062227685052062, 0.30566681761328074},
                   {0, 0, 4.8760917943000903, -0.18700722735482189},
                   {0, 0, 0, 3.4364365400116483}};

// The vectors of a matrix as its columns (row-major: an entry stride of the column count) or,
// transposed, as rows of a matrix of its own; either layout gives the same numbers.
struct Laid {
  std::vector<double> storage;
  SsnOrthonormalOptions options;
  double at(int32_t vector, int32_t entry) const {
    return storage[size_t(vector * options.vectorStride + entry * options.entryStride)];
  }
};

Laid layColumns(const Matrix& m, bool asRows, int32_t spare = 0) {
  const auto n = int32_t(m.size()), p = int32_t(m[0].size());
  Laid l;
  l.options.length = n;
  if (asRows) {
    l.options.entryStride = 1;
    l.options.vectorStride = n;
    l.storage.assign(size_t(n) * size_t(p + spare), -9.0);
  } else {
    l.options.entryStride = p + spare;
    l.options.vectorStride = 1;
    l.storage.assign(size_t(n) * size_t(p + spare), -9.0);
  }
  for (int32_t j = 0; j < p; ++j)
    for (int32_t i = 0; i < n; ++i)
      l.storage[size_t(j * l.options.vectorStride + i * l.options.entryStride)] = m[size_t(i)][j];
  return l;
}

double lowerAt(const std::vector<double>& lower, int32_t j, int32_t i) {
  return lower[size_t(j * (j + 1) / 2 + i)];
}

TEST(OrthonormalBasis, MatchesHouseholderQrUnderEveryOption) {
  struct Case {
    bool asRows;
    int32_t passes;
    SsnLengthMeasure measure;
    SsnNormalisation normalisation;
  };
  const Case cases[] = {
      {false, 1, SsnLengthMeasure::kSumOfSquares, SsnNormalisation::kDivideByLength},
      {true, 1, SsnLengthMeasure::kSumOfSquares, SsnNormalisation::kDivideByLength},
      {false, 2, SsnLengthMeasure::kSumOfSquares, SsnNormalisation::kMultiplyByReciprocal},
      {true, 2, SsnLengthMeasure::kScaled, SsnNormalisation::kDivideByLength},
      {false, 1, SsnLengthMeasure::kScaled, SsnNormalisation::kMultiplyByReciprocal},
  };
  for (const Case& c : cases) {
    Laid l = layColumns(kX, c.asRows);
    l.options.passes = c.passes;
    l.options.measure = c.measure;
    l.options.normalisation = c.normalisation;
    l.options.rule = SsnDependenceRule::kSquaredShare;
    l.options.tolerance = 1e-12;
    bool kept[4];
    std::vector<double> lower(10, -9.0);
    EXPECT_EQ(ssnOrthonormalBasis(l.options, 4, l.storage.data(), kept, lower.data()), 4);
    const std::string what = "rows " + std::to_string(c.asRows) + " passes " +
                             std::to_string(c.passes) + " measure " +
                             std::to_string(int(c.measure));
    for (int32_t j = 0; j < 4; ++j) {
      EXPECT_TRUE(kept[j]) << what;
      for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(l.at(j, i), kQ[i][j], 1e-15) << what;
      // lower(j, i) = R(i, j): the coefficients of x_j on q_0 .. q_j.
      for (int32_t i = 0; i <= j; ++i)
        EXPECT_NEAR(lowerAt(lower, j, i), kR[i][j], 4e-15) << what << " " << j << "," << i;
    }
  }
}

TEST(OrthonormalBasis, DropsDependentAndZeroVectors) {
  // Columns x0, x1, x0 + 2 x1, 0, x3: the third is a combination, the fourth is nothing.
  Matrix d = kX;
  for (auto& row : d) row = {row[0], row[1], row[0] + 2 * row[1], 0.0, row[3]};
  // scipy: the Q of the kept columns 0, 1, 4 and the coefficients q_i . x_j.
  const Matrix q = {{0.5, -0.14555562743489547, 0.63038738788689697},
                    {0.25, 0.74233369991796716, -0.19305613754036233},
                    {0, 0.23288900389583281, -0.31125377276915522},
                    {-0.25, 0.42211131956119702, 0.67077157992340131},
                    {0.75, 0.13100006469140596, -0.10243795053162075},
                    {0.25, -0.42211131956119702, -0.089633206715168112}};
  const Matrix lowerExpected = {{4, 0, 0, 0, 0},
                                {-0.75, 4.2938910093294167, 0, 0, 0},
                                {2.5, 8.5877820186588352, 0, 0, 0},
                                {0, 0, 0, 0, 0},
                                {1.75, 0.30566681761328074, 0, 0, 3.4415211457450279}};
  for (SsnDependenceRule rule :
       {SsnDependenceRule::kSquaredShare, SsnDependenceRule::kLengthAbove,
        SsnDependenceRule::kLengthNotBelow, SsnDependenceRule::kLengthNotBelowUnitScale}) {
    Laid l = layColumns(d, false);
    l.options.passes = 1;
    l.options.rule = rule;
    l.options.tolerance = 1e-10;
    bool kept[5];
    std::vector<double> lower(15, -9.0);
    EXPECT_EQ(ssnOrthonormalBasis(l.options, 5, l.storage.data(), kept, lower.data()), 3);
    const bool expected[5] = {true, true, false, false, true};
    const int32_t slot[5] = {0, 1, -1, -1, 2};
    for (int32_t j = 0; j < 5; ++j) {
      EXPECT_EQ(kept[j], expected[j]) << int(rule) << " vector " << j;
      for (int32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(l.at(j, i), slot[j] < 0 ? 0.0 : q[i][size_t(slot[j])], 1e-15);
      for (int32_t i = 0; i <= j; ++i)
        EXPECT_NEAR(lowerAt(lower, j, i), lowerExpected[j][i], 1e-14) << j << "," << i;
      // A dropped vector is exactly 0.
      for (int32_t i = 0; i < 6 && !expected[j]; ++i) EXPECT_EQ(l.at(j, i), 0.0);
    }
  }
}

TEST(OrthonormalBasis, CompletesTheBasisWithTheComplement) {
  // The rows of A, then the same with a third row a0 - a1 that depends on them.
  const std::vector<double> a0 = {1, 2, 0, -1, 3}, a1 = {0, 1, 1, 2, -1};
  std::vector<double> a2(5);
  for (int32_t i = 0; i < 5; ++i) a2[size_t(i)] = a0[size_t(i)] - a1[size_t(i)];
  // scipy: N N' for N = null_space(A).
  const Matrix projector = {{0.92708333333333359, -0.1770833333333332, -0.031250000000000035,
                             0.010416666666666579, -0.18749999999999992},
                            {-0.1770833333333332, 0.42708333333333337, -0.21875000000000006,
                             -0.26041666666666669, -0.31250000000000011},
                            {-0.031250000000000035, -0.21875000000000006, 0.84375000000000011,
                             -0.28125000000000006, 0.062499999999999965},
                            {0.010416666666666579, -0.26041666666666669, -0.28125000000000006,
                             0.42708333333333331, 0.3125},
                            {-0.18749999999999992, -0.31250000000000011, 0.062499999999999965,
                             0.3125, 0.37499999999999994}};
  for (const Matrix& rows : {Matrix{a0, a1}, Matrix{a0, a1, a2}}) {
    const auto count = int32_t(rows.size());
    std::vector<double> v(size_t(count + 5) * 5, -9.0);
    for (int32_t j = 0; j < count; ++j)
      for (int32_t i = 0; i < 5; ++i) v[size_t(j * 5 + i)] = rows[size_t(j)][size_t(i)];
    SsnOrthonormalOptions o;
    o.length = 5;
    o.vectorStride = 5;
    o.rule = SsnDependenceRule::kLengthNotBelowUnitScale;
    o.tolerance = 1e-10;
    o.completeWithComplement = true;
    auto kept = std::make_unique<bool[]>(size_t(count + 5));
    EXPECT_EQ(ssnOrthonormalBasis(o, count, v.data(), kept.get(), nullptr), 5);
    int32_t complement = 0;
    for (int32_t j = count; j < count + 5; ++j) complement += kept[size_t(j)] ? 1 : 0;
    EXPECT_EQ(complement, 3) << count;
    // The kept vectors are orthonormal; the complement's projector is scipy's.
    for (int32_t r = 0; r < count + 5; ++r)
      for (int32_t s = 0; s < count + 5; ++s) {
        if (!kept[size_t(r)] || !kept[size_t(s)]) continue;
        double dot = 0.0;
        for (int32_t i = 0; i < 5; ++i) dot += v[size_t(r * 5 + i)] * v[size_t(s * 5 + i)];
        EXPECT_NEAR(dot, r == s ? 1.0 : 0.0, 1e-15) << r << "," << s;
      }
    for (int32_t i = 0; i < 5; ++i)
      for (int32_t k = 0; k < 5; ++k) {
        double p = 0.0;
        for (int32_t j = count; j < count + 5; ++j)
          if (kept[size_t(j)]) p += v[size_t(j * 5 + i)] * v[size_t(j * 5 + k)];
        EXPECT_NEAR(p, projector[size_t(i)][size_t(k)], 1e-15) << count << ": " << i << "," << k;
      }
    // A unit vector that the full basis left unoffered is 0.
    for (int32_t j = count; j < count + 5; ++j)
      for (int32_t i = 0; i < 5 && !kept[size_t(j)]; ++i) EXPECT_EQ(v[size_t(j * 5 + i)], 0.0);
  }
}

TEST(OrthonormalBasis, EachDependenceRuleOnBothSidesOfItsBound) {
  // v0 = e0, v1 = (a, b): the residual of v1 is (0, b), |r| = |b|, |v1|^2 = a^2 + b^2.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    SsnDependenceRule rule;
    double tolerance, a, b;
    bool kept;
  };
  const Case cases[] = {
      // |r|^2 = 1e-10 > 1e-12 (1 + 1e-10); |r|^2 = 1e-14 < 1e-12 (1 + 1e-14).
      {SsnDependenceRule::kSquaredShare, 1e-12, 1.0, 1e-5, true},
      {SsnDependenceRule::kSquaredShare, 1e-12, 1.0, 1e-7, false},
      // The share is of |v1|^2: at |v1|^2 = 1e12 + 1 the same residual is 1e-22 of it.
      {SsnDependenceRule::kSquaredShare, 1e-12, 1e6, 1e-5, false},
      {SsnDependenceRule::kSquaredShare, 1e-12, 1.0, nan, false},
      {SsnDependenceRule::kLengthAbove, 1e-10, 1.0, 1e-9, true},
      {SsnDependenceRule::kLengthAbove, 1e-10, 1.0, 1e-11, false},
      {SsnDependenceRule::kLengthAbove, 1e-10, 1.0, nan, false},
      {SsnDependenceRule::kLengthNotBelow, 1e-10, 1e6, 5e-5, true},
      {SsnDependenceRule::kLengthNotBelow, 1e-10, 1.0, 1e-11, false},
      {SsnDependenceRule::kLengthNotBelow, 1e-10, 1.0, nan, true},
      // max(1, |v1|) = 1e6 scales the bound to 1e-4.
      {SsnDependenceRule::kLengthNotBelowUnitScale, 1e-10, 1e6, 5e-5, false},
      {SsnDependenceRule::kLengthNotBelowUnitScale, 1e-10, 1e6, 2e-4, true},
      {SsnDependenceRule::kLengthNotBelowUnitScale, 1e-10, 0.5, 2e-10, true},
      {SsnDependenceRule::kLengthNotBelowUnitScale, 1e-10, 0.5, 5e-11, false},
      {SsnDependenceRule::kLengthNotBelowUnitScale, 1e-10, 1.0, nan, true},
  };
  for (const Case& c : cases) {
    double v[4] = {1.0, 0.0, c.a, c.b};
    SsnOrthonormalOptions o;
    o.length = 2;
    o.vectorStride = 2;
    o.rule = c.rule;
    o.tolerance = c.tolerance;
    bool kept[2];
    ssnOrthonormalBasis(o, 2, v, kept, nullptr);
    EXPECT_TRUE(kept[0]);
    EXPECT_EQ(kept[1], c.kept) << int(c.rule) << " a " << c.a << " b " << c.b;
    if (c.kept && !std::isnan(c.b)) {
      EXPECT_EQ(v[2], 0.0);
      EXPECT_EQ(v[3], std::copysign(1.0, c.b));
    }
  }
}

TEST(OrthonormalBasis, TwoPassesKeepNearlyDependentVectorsOrthogonal) {
  // Laeuchli's columns (1, e, 0, 0), (1, 0, e, 0), (1, 0, 0, e) with e = 1e-7: one pass of
  // modified Gram-Schmidt leaves |q_i . q_j| near kappa u ~ 1e-9 (Bjorck 1967); a second pass
  // restores orthogonality to rounding.
  const double e = 1e-7;
  double worst[2] = {0.0, 0.0};
  for (int32_t passes = 1; passes <= 2; ++passes) {
    double v[12] = {1, e, 0, 0, 1, 0, e, 0, 1, 0, 0, e};
    SsnOrthonormalOptions o;
    o.length = 4;
    o.vectorStride = 4;
    o.passes = passes;
    o.rule = SsnDependenceRule::kSquaredShare;
    o.tolerance = 1e-20;
    bool kept[3];
    EXPECT_EQ(ssnOrthonormalBasis(o, 3, v, kept, nullptr), 3);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t s = 0; s < r; ++s) {
        double dot = 0.0;
        for (int32_t i = 0; i < 4; ++i) dot += v[r * 4 + i] * v[s * 4 + i];
        worst[passes - 1] = std::max(worst[passes - 1], std::fabs(dot));
      }
  }
  EXPECT_GT(worst[0], 1e-12);
  EXPECT_LT(worst[1], 1e-15);
}

TEST(OrthonormalBasis, ScaledLengthNeitherOverflowsNorUnderflows) {
  const double big[3] = {3e200, 0.0, 4e200}, small[3] = {-3e-200, 0.0, 4e-200};
  EXPECT_DOUBLE_EQ(ssnScaledLength(big, 1, 3), 5e200);
  EXPECT_DOUBLE_EQ(ssnScaledLength(small, 1, 3), 5e-200);
  EXPECT_DOUBLE_EQ(ssnScaledLength(big, 2, 2), 5e200);  // every second entry
  EXPECT_EQ(ssnScaledLength(big, 1, 0), 0.0);
  // Vectors of entries near the largest double keep their direction under the scaled measure.
  double v[4] = {1e300, 1e300, 1e300, -1e300};
  SsnOrthonormalOptions o;
  o.length = 2;
  o.vectorStride = 2;
  o.measure = SsnLengthMeasure::kScaled;
  o.rule = SsnDependenceRule::kLengthAbove;
  o.tolerance = 1e-10;
  o.passes = 1;
  bool kept[2];
  EXPECT_EQ(ssnOrthonormalBasis(o, 2, v, kept, nullptr), 2);
  const double h = std::sqrt(0.5);
  const double expected[4] = {h, h, h, -h};
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(v[i], expected[i], 4e-16) << i;
}

}  // namespace
