// Tests of the real FFT against a direct O(n^2) evaluation of the cosine and sine sums in long
// double (angles reduced exactly through jk mod n), over every length up to 700 and a set of
// long ones, with the factor tables, the failure statuses and the small cases written out by hand.
#include "statespace/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr long double kTwoPiLong = 6.283185307179586476925286766559005768L;

// cos and sin of 2 pi m / n for m < n in long double.
struct RootTable {
  std::vector<long double> cosines, sines;
  explicit RootTable(int64_t n) : cosines(n), sines(n) {
    for (int64_t m = 0; m < n; ++m) {
      cosines[m] = cosl(kTwoPiLong * m / n);
      sines[m] = sinl(kTwoPiLong * m / n);
    }
  }
};

// C_k and S_k of x by direct sums in long double.
void directSums(const std::vector<double>& x, const RootTable& roots, int64_t k, long double* c,
                long double* s) {
  const int64_t n = static_cast<int64_t>(x.size());
  long double sumC = 0.0L;
  long double sumS = 0.0L;
  for (int64_t j = 0; j < n; ++j) {
    const int64_t m = (j * k) % n;
    sumC += x[j] * roots.cosines[m];
    sumS += x[j] * roots.sines[m];
  }
  *c = sumC;
  *s = sumS;
}

// Whether a length can be transformed, from its prime factorisation: every prime at most 23,
// and the square-free part (primes of odd exponent, after squares are taken out) of n or, for
// even n, of n/2 at most 209, with a factor table of at most 11 entries.
bool tableFits(int64_t n) {
  int64_t squareFree = 1;
  int entries = 0;
  int squares = 0;
  int64_t rest = n;
  for (int64_t p = 2; p <= rest; ++p) {
    int exponent = 0;
    while (rest % p == 0) {
      rest /= p;
      ++exponent;
    }
    if (exponent == 0) continue;
    if (p > 23) return false;
    if (p == 2) {
      squares += exponent / 4 + (exponent % 4 >= 2 ? 1 : 0);  // entries 4 (from 16) and 2 (from 4)
    } else {
      squares += exponent / 2;
    }
    if (exponent % 2 == 1) {
      squareFree *= p;
      ++entries;
    }
  }
  entries += 2 * squares;
  return squareFree <= 209 && entries <= 11 && n >= 2;
}

bool transformable(int64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0 && tableFits(n / 2)) return true;
  return tableFits(n);
}

std::vector<double> randomSequence(int64_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = uniform(random);
  return x;
}

struct FftResult {
  int32_t status;
  std::vector<double> data;
  std::vector<double> work;
};

FftResult fft(const std::vector<double>& x, int32_t sign = 1) {
  FftResult r{0, x, std::vector<double>(x.size(), 99.0)};
  r.status = ssnFftReal(r.data.data(), r.work.data(), static_cast<int32_t>(x.size()), sign);
  return r;
}

// Largest error of C_0..C_h and S_1..S_(n-h-1) at the given k (all when `ks` is empty), relative
// to the 2-norm of x (the typical size of C_k and S_k is that norm over sqrt 2).
double worstError(const std::vector<double>& x, const std::vector<double>& result, int32_t sign,
                  std::vector<int64_t> ks = {}) {
  const int64_t n = static_cast<int64_t>(x.size());
  const int64_t h = n / 2;
  if (ks.empty()) {
    for (int64_t k = 0; k <= h; ++k) ks.push_back(k);
  }
  const RootTable roots(n);
  double scale = 0.0;
  for (const double v : x) scale += v * v;
  scale = std::sqrt(scale);
  double worst = 0.0;
  for (const int64_t k : ks) {
    long double c = 0.0L;
    long double s = 0.0L;
    directSums(x, roots, k, &c, &s);
    worst = std::max(worst, static_cast<double>(fabsl(result[k] - c)) / scale);
    if (k >= 1 && k <= n - h - 1) {
      worst = std::max(worst, static_cast<double>(fabsl(result[h + k] - sign * s)) / scale);
    }
  }
  return worst;
}

TEST(FftFactor, TablesOfTheExamples) {
  struct Case {
    int32_t n;
    std::vector<int32_t> table;
    int32_t squareCount, largest, product;
  };
  const Case cases[] = {
      {12, {2, 3, 2}, 1, 3, 3},
      {16, {4, 4}, 1, 4, 1},
      {32, {4, 2, 4}, 1, 4, 1},
      {8, {2, 2, 2}, 1, 2, 2},
      {420, {2, 3, 5, 7, 2}, 1, 7, 105},
      {2 * 2 * 9 * 5 * 7, {3, 2, 5, 7, 2, 3}, 2, 7, 35},
      {23 * 23 * 2, {23, 2, 23}, 1, 23, 1},
      {65536, {4, 4, 4, 4, 4, 4, 4, 4}, 4, 4, 1},
      {11 * 19, {11, 19}, 0, 19, 209},
      {7, {7}, 0, 7, 7},
      {2, {2}, 0, 2, 1},
  };
  for (const Case& c : cases) {
    int32_t table[kSsnFftTableSize] = {};
    int32_t count = -1;
    int32_t squares = -1;
    int32_t largest = kSsnFftMaxFactor;
    int32_t product = kSsnFftMaxSquareFreeProduct;
    ssnFftFactor(c.n, table, &count, &squares, &largest, &product);
    ASSERT_EQ(count, static_cast<int32_t>(c.table.size())) << c.n;
    EXPECT_EQ(std::vector<int32_t>(table, table + count), c.table) << c.n;
    EXPECT_EQ(squares, c.squareCount) << c.n;
    EXPECT_EQ(largest, c.largest) << c.n;
    EXPECT_EQ(product, c.product) << c.n;
  }
  // 47 (a prime above 23), 210 = 2 3 5 7 (square-free product above 209), 29^2, 3^12 (a table
  // of 12 entries) and lengths below 1 fail with count 0.
  for (const int32_t n : {47, 210, 29 * 29, 531441, 0, -4, 2147483647}) {
    int32_t table[kSsnFftTableSize];
    int32_t count = -1;
    int32_t squares = -1;
    int32_t largest = kSsnFftMaxFactor;
    int32_t product = kSsnFftMaxSquareFreeProduct;
    ssnFftFactor(n, table, &count, &squares, &largest, &product);
    EXPECT_EQ(count, 0) << n;
  }
}

TEST(FftReal, SmallCasesByHand) {
  FftResult r = fft({3.0, 5.0});
  ASSERT_EQ(r.status, kSsnFftOk);
  EXPECT_EQ(r.data, (std::vector<double>{8.0, -2.0}));

  // [x0 + x1 + x2 + x3, x0 - x2, x0 - x1 + x2 - x3, x1 - x3]: the last is S_1 with a positive
  // sine.
  r = fft({1.0, 2.0, 4.0, 8.0});
  ASSERT_EQ(r.status, kSsnFftOk);
  EXPECT_NEAR(r.data[0], 15.0, 1e-14);
  EXPECT_NEAR(r.data[1], -3.0, 1e-14);
  EXPECT_NEAR(r.data[2], -5.0, 1e-14);
  EXPECT_NEAR(r.data[3], -6.0, 1e-14);
  r = fft({1.0, 2.0, 4.0, 8.0}, -1);
  EXPECT_NEAR(r.data[3], 6.0, 1e-14);

  // n = 3: C_0, C_1, S_1 = (x0 + x1 + x2, x0 - (x1 + x2)/2, sqrt(3)/2 (x1 - x2)).
  r = fft({1.0, 2.0, 4.0});
  ASSERT_EQ(r.status, kSsnFftOk);
  EXPECT_NEAR(r.data[0], 7.0, 1e-14);
  EXPECT_NEAR(r.data[1], -2.0, 1e-14);
  EXPECT_NEAR(r.data[2], -std::sqrt(3.0), 1e-14);

  // A constant sequence has all its weight in C_0.
  r = fft(std::vector<double>(360, 2.5));
  ASSERT_EQ(r.status, kSsnFftOk);
  EXPECT_NEAR(r.data[0], 900.0, 1e-12);
  for (size_t k = 1; k < r.data.size(); ++k) EXPECT_NEAR(r.data[k], 0.0, 1e-12) << k;
}

// Every length from 1 to 700: transformable ones agree with the direct sums, the rest return 1
// with the data unchanged and the work array cleared. Measured: errors up to 4.2e-15 of the
// 2-norm of x (n = 585 = 9 5 13: the general odd butterflies sum f terms with roots built by
// rotation).
TEST(FftReal, EveryLengthAgainstDirectSums) {
  double worst = 0.0;
  for (int32_t n = 1; n <= 700; ++n) {
    const std::vector<double> x = randomSequence(n, 1000 + n);
    const FftResult r = fft(x, n % 3 == 0 ? -1 : 1);
    if (!transformable(n)) {
      ASSERT_EQ(r.status, kSsnFftBadLength) << n;
      EXPECT_EQ(r.data, x) << n;
      EXPECT_EQ(r.work, std::vector<double>(n, 0.0)) << n;
      continue;
    }
    ASSERT_EQ(r.status, kSsnFftOk) << n;
    const double error = worstError(x, r.data, n % 3 == 0 ? -1 : 1);
    ASSERT_LE(error, 8e-15) << "n = " << n;
    worst = std::max(worst, error);
  }
  EXPECT_GE(worst, 1e-17);  // the comparison is live: some error is seen
}

// Lengths that fail (29, 94 = 2 47, 2310 = 2 3 5 7 11) and long ones, with factors up to 23 and
// large prime factors, checked at 40 frequencies against the direct sums. 420 goes through the
// whole-sequence path (its half 210 has a square-free product above 209). The rotation factors
// come from a recurrence over up to n/4 steps whose drift grows linearly with n: measured
// 1.5e-14 of the 2-norm at 2^16 and 2.5e-13 at 2^20, about 2.4e-19 n; up to 6.3e-15 at the
// shorter mixed lengths.
TEST(FftReal, LongAndSpecialLengths) {
  for (const int32_t n : {29, 94, 2310, 47 * 2 * 2}) {
    EXPECT_EQ(fft(randomSequence(n, n)).status, kSsnFftBadLength) << n;
  }
  std::mt19937_64 random(7);
  for (const int32_t n :
       {420, 23 * 9 * 2, 2 * 23 * 23, 17 * 17 * 19 * 4, 13 * 13 * 11 * 2, 65536, 131072,
        3 * 3 * 5 * 5 * 7 * 7 * 2, 23 * 23 * 19 * 19, 3 * 5 * 7 * 4 * 16, 1 << 20, 59049 * 2}) {
    ASSERT_TRUE(transformable(n)) << n;
    const std::vector<double> x = randomSequence(n, n);
    const FftResult r = fft(x);
    ASSERT_EQ(r.status, kSsnFftOk) << n;
    std::vector<int64_t> ks = {0, 1, 2, n / 2 - 1, n / 2, n / 3};
    std::uniform_int_distribution<int64_t> pick(0, n / 2);
    while (ks.size() < 40) ks.push_back(pick(random));
    EXPECT_LE(worstError(x, r.data, 1, ks), 1e-14 + 4e-19 * n) << "n = " << n;
  }
}

// The complex transform on its own, against direct complex sums, with both signs.
TEST(FftComplex, AgreesWithDirectSums) {
  for (const int32_t n : {2, 3, 5, 7, 11, 12, 13, 17, 19, 23, 30, 36, 64, 100, 210 / 2, 342, 529}) {
    const std::vector<double> re0 = randomSequence(n, 11 * n);
    const std::vector<double> im0 = randomSequence(n, 13 * n);
    for (const int32_t sign : {1, -1}) {
      std::vector<double> re = re0;
      std::vector<double> im = im0;
      ASSERT_EQ(ssnFftComplex(re.data(), im.data(), n, sign), kSsnFftOk) << n;
      for (int64_t k = 0; k < n; ++k) {
        long double sumRe = 0.0L;
        long double sumIm = 0.0L;
        for (int64_t j = 0; j < n; ++j) {
          const long double angle = sign * kTwoPiLong * static_cast<long double>((j * k) % n) / n;
          sumRe += re0[j] * cosl(angle) - im0[j] * sinl(angle);
          sumIm += re0[j] * sinl(angle) + im0[j] * cosl(angle);
        }
        EXPECT_NEAR(re[k], sumRe, 1e-14 * n) << n << " " << k;
        EXPECT_NEAR(im[k], sumIm, 1e-14 * n) << n << " " << k;
      }
    }
  }
}

TEST(FftReal, BadArguments) {
  std::vector<double> data = {1.0, 2.0, 3.0};
  std::vector<double> work = {7.0, 7.0, 7.0};
  EXPECT_EQ(ssnFftReal(data.data(), work.data(), 3, 0), kSsnFftBadArguments);
  EXPECT_EQ(ssnFftReal(data.data(), work.data(), 3, 2), kSsnFftBadArguments);
  EXPECT_EQ(ssnFftReal(nullptr, work.data(), 3, 1), kSsnFftBadArguments);
  EXPECT_EQ(work, (std::vector<double>{7.0, 7.0, 7.0}));
  EXPECT_EQ(ssnFftReal(data.data(), work.data(), 1, 1), kSsnFftBadLength);
  EXPECT_EQ(ssnFftReal(data.data(), work.data(), 0, 1), kSsnFftBadLength);
  EXPECT_EQ(ssnFftReal(data.data(), work.data(), -5, 1), kSsnFftBadLength);
  EXPECT_EQ(data, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(ssnFftComplex(data.data(), work.data(), 1, 1), kSsnFftBadLength);
  EXPECT_EQ(ssnFftComplex(data.data(), nullptr, 3, 1), kSsnFftBadArguments);
}

}  // namespace
