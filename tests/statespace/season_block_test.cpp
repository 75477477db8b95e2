// Tests of the season blocks against their closed forms: the harmonics' states, the
// trigonometric season's rotations by 2 pi j / s, the dummy season's sum-to-zero row, the
// loading. The season blocks' eigenvalues are the s-th roots of unity other than 1
// (season_block_reference.py beside this file finds them by numpy), so T^s = I and
// I + T + ... + T^(s-1) = 0: the tests check both identities.
#include "statespace/season_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "statespace/dense_row_writer.h"

namespace {

using ssn_test::DenseRows;

std::vector<double> multiply(const std::vector<double>& x, const std::vector<double>& y,
                             int32_t n) {
  std::vector<double> z(static_cast<size_t>(n) * n, 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < n; ++k)
      for (int32_t j = 0; j < n; ++j) z[i * n + j] += x[i * n + k] * y[k * n + j];
  return z;
}

// Largest |T^s - I| and largest |I + T + ... + T^(s-1)|.
struct RootsOfUnity {
  double powerFromIdentity = 0.0;
  double sumFromZero = 0.0;
};

RootsOfUnity rootsOfUnity(const std::vector<double>& T, int32_t n, int32_t s) {
  std::vector<double> power(static_cast<size_t>(n) * n, 0.0), sum(power.size(), 0.0);
  for (int32_t i = 0; i < n; ++i) power[i * n + i] = 1.0;
  for (int32_t q = 0; q < s; ++q) {
    for (size_t e = 0; e < sum.size(); ++e) sum[e] += power[e];
    power = multiply(power, T, n);
  }
  RootsOfUnity r;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      r.powerFromIdentity =
          std::max(r.powerFromIdentity, std::abs(power[i * n + j] - (i == j ? 1.0 : 0.0)));
      r.sumFromZero = std::max(r.sumFromZero, std::abs(sum[i * n + j]));
    }
  return r;
}

TEST(SeasonBlock, HarmonicsAndStates) {
  EXPECT_EQ(ssnHighestHarmonic(12), 6);
  EXPECT_EQ(ssnHighestHarmonic(7), 3);
  EXPECT_TRUE(ssnIsNyquistHarmonic(6, 12));
  EXPECT_FALSE(ssnIsNyquistHarmonic(3, 7));
  EXPECT_FALSE(ssnIsNyquistHarmonic(5, 12));
  // All harmonics: s - 1 states, as many as a dummy season's.
  for (int32_t s : {2, 3, 4, 7, 12, 52})
    EXPECT_EQ(ssnTrigSeasonStates(s, ssnAllHarmonics(s)), s - 1);
  const int32_t some[] = {1, 3, 6};
  EXPECT_EQ(ssnTrigSeasonStates(12, {3, some}), 5);
  // A list, or all the harmonics without one.
  const SeasonHarmonics listed = ssnSeasonHarmonics(12, 3, some);
  EXPECT_EQ(listed.count, 3);
  EXPECT_EQ(listed.at(2), 6);
  for (const SeasonHarmonics all :
       {ssnSeasonHarmonics(12, 0, some), ssnSeasonHarmonics(12, 3, nullptr)}) {
    EXPECT_EQ(all.count, 6);
    EXPECT_EQ(all.at(0), 1);
    EXPECT_EQ(all.at(5), 6);
  }
  EXPECT_EQ(ssnTrigSeasonStates(14, {3, some}), 6);
  EXPECT_EQ(ssnSeasonDisturbedStates(true, 11), 11);
  EXPECT_EQ(ssnSeasonDisturbedStates(false, 11), 1);
  EXPECT_EQ(ssnSeasonDisturbedStates(false, 0), 0);
}

TEST(SeasonBlock, TrigonometricRowsRotateByTheHarmonicsAngles) {
  // Harmonics 1, 3 and the Nyquist 6 of a season of 12, for two series from state 1.
  const int32_t some[] = {1, 3, 6};
  const int32_t k = 2, first = 1, n = first + 5 * k;
  DenseRows w(n);
  EXPECT_EQ(ssnTrigSeasonRows(w, first, k, 12, {3, some}), 5 * k);
  EXPECT_EQ(w.rows, 5 * k);
  EXPECT_EQ(w.entries, 4 * 2 * k + k);
  for (int32_t i = 0; i < k; ++i) {
    // Harmonic j: [cos, sin; -sin, cos] of 2 pi j / 12 over the states (o + i, o + k + i).
    for (int32_t h = 0; h < 2; ++h) {
      const double angle = 2.0 * std::numbers::pi * some[h] / 12.0;
      const int32_t o = first + 2 * k * h;
      EXPECT_NEAR(w.at(o + i, o + i), std::cos(angle), 1e-15);
      EXPECT_NEAR(w.at(o + i, o + k + i), std::sin(angle), 1e-15);
      EXPECT_NEAR(w.at(o + k + i, o + i), -std::sin(angle), 1e-15);
      EXPECT_NEAR(w.at(o + k + i, o + k + i), std::cos(angle), 1e-15);
    }
    EXPECT_EQ(w.at(first + 4 * k + i, first + 4 * k + i), -1.0);
  }
  // Nothing else (the counts above) and nothing on the state before the block.
  double elsewhere = 0.0;
  for (int32_t j = 0; j < n; ++j) elsewhere += std::abs(w.at(0, j)) + std::abs(w.at(j, 0));
  EXPECT_EQ(elsewhere, 0.0);
  // The Nyquist harmonic's angle pi at the first harmonic rotation of a season of 2.
  DenseRows two(1);
  EXPECT_EQ(ssnTrigSeasonRows(two, 0, 1, 2, ssnAllHarmonics(2)), 1);
  EXPECT_EQ(two.at(0, 0), -1.0);
}

TEST(SeasonBlock, DummyRowSumsToZeroAndShifts) {
  const int32_t s = 5, n = s - 1;
  DenseRows w(n);
  ssnDummySeasonRows(w, 0, s);
  EXPECT_EQ(w.rows, n);
  for (int32_t j = 0; j < n; ++j) EXPECT_EQ(w.at(0, j), -1.0);
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) EXPECT_EQ(w.at(i, j), j == i - 1 ? 1.0 : 0.0);
  // Without disturbances any s consecutive values of the first state sum to zero.
  std::vector<double> x = {0.3, -1.7, 2.5, 0.4}, path;
  for (int32_t t = 0; t < 3 * s; ++t) {
    std::vector<double> next(n, 0.0);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) next[i] += w.at(i, j) * x[j];
    x = next;
    path.push_back(x[0]);
  }
  for (size_t t = 0; t + s <= path.size(); ++t) {
    double sum = 0.0;
    for (int32_t q = 0; q < s; ++q) sum += path[t + q];
    EXPECT_NEAR(sum, 0.0, 1e-14) << t;
  }
}

TEST(SeasonBlock, EigenvaluesAreTheRootsOfUnityOtherThanOne) {
  for (int32_t s : {2, 4, 7, 12}) {
    const int32_t n = s - 1;
    DenseRows dummy(n), trig(n);
    ssnDummySeasonRows(dummy, 0, s);
    ssnTrigSeasonRows(trig, 0, 1, s, ssnAllHarmonics(s));
    for (const DenseRows* w : {&dummy, &trig}) {
      const RootsOfUnity r = rootsOfUnity(w->a, n, s);
      EXPECT_LT(r.powerFromIdentity, 1e-12) << s;
      EXPECT_LT(r.sumFromZero, 1e-12) << s;
    }
  }
}

TEST(SeasonBlock, LoadingOnTheFirstStateOfEachHarmonic) {
  // A season of 12 (states 2..12 after two others): ones at 2, 4, 6, 8, 10 and the Nyquist 12.
  std::vector<double> row(13, 0.0);
  ssnTrigSeasonLoading(row.data(), 2, 12, ssnAllHarmonics(12));
  for (int32_t j = 0; j < 13; ++j) EXPECT_EQ(row[j], j >= 2 && j % 2 == 0 ? 1.0 : 0.0) << j;
  // Harmonics 2 and 3 of a season of 7: states 0..3, ones at 0 and 2.
  const int32_t some[] = {2, 3};
  std::vector<double> odd(4, 0.0);
  ssnTrigSeasonLoading(odd.data(), 0, 7, {2, some});
  EXPECT_EQ(odd, (std::vector<double>{1.0, 0.0, 1.0, 0.0}));
}

}  // namespace
