// Cross products of the Gauss-Newton columns: each entry against the sum of its products taken
// position by position in plain double arithmetic (the definition, summed in the same order, so
// the entries must agree to the bit), with missing values, a mask and the overflow guard.
#include "engines/arima/cross_products.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "runtime/missing.h"

namespace {

struct Case {
  const char* name;
  int32_t n;
  int32_t k;
  bool masked;
  int32_t missingColumn;  // -1: none; else a missing value at position n / 2 of that column
  double hugeValue;       // 0: none; else placed at position 3 of columns 0 and 1
};

// The entry (r, c) by its definition: e is index k, D_j index j - 1; skipped positions are those
// masked or missing in either column; a running sum that would pass the largest double is
// pinned there with its sign.
double definition(const std::vector<std::vector<double>>& col, const std::vector<uint8_t>& mask,
                  bool masked, int32_t k, int32_t r, int32_t c) {
  const auto& x = col[r == k ? 0 : r + 1];
  const auto& y = col[c == k ? 0 : c + 1];
  double sum = 0.0;
  for (size_t t = 0; t < x.size(); ++t) {
    if (masked && mask[t] != 1) continue;
    if (rtIsMissing(x[t]) || rtIsMissing(y[t])) continue;
    const double p = x[t] * y[t];
    if (std::fabs(sum) >= DBL_MAX - std::fabs(p)) return sum > 0.0 ? DBL_MAX : -DBL_MAX;
    sum += p;
  }
  return sum;
}

TEST(CrossProducts, EveryEntryIsItsPositionOrderSum) {
  const Case cases[] = {
      {"plain, one full group of four and a rest", 5000, 6, false, -1, 0.0},
      {"single column", 17, 0, false, -1, 0.0},
      {"a missing value in one derivative column", 3001, 5, false, 2, 0.0},
      {"a missing residual", 3001, 3, false, 0, 0.0},
      {"masked positions", 2000, 4, true, -1, 0.0},
      {"values whose products overflow", 100, 3, false, -1, 1e200},
      {"values whose sum overflows", 100, 3, false, -1, 1.2e154},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::mt19937_64 random(99);
    std::normal_distribution<double> draw(0.0, 1.0);
    std::vector<std::vector<double>> col(test.k + 1, std::vector<double>(test.n));
    for (auto& column : col) {
      for (double& v : column) v = draw(random) * 37.0;
    }
    std::vector<uint8_t> mask(test.n, 1);
    if (test.masked) {
      for (int32_t t = 0; t < test.n; t += 7) mask[t] = 0;
    }
    if (test.missingColumn >= 0) col[test.missingColumn][test.n / 2] = kRtMissing;
    if (test.hugeValue != 0.0) {
      for (int32_t t = 3; t < 6; ++t) col[0][t] = col[1][t] = test.hugeValue;
      col[1][4] = -test.hugeValue;
    }
    std::vector<double> flat;
    for (const auto& column : col) flat.insert(flat.end(), column.begin(), column.end());
    std::vector<double> work(armCrossProductsWorkDoubles(test.k));
    std::vector<double> packed((test.k + 1) * (test.k + 2) / 2, -7.0);
    armCrossProducts(flat.data(), test.n, test.k, test.masked ? mask.data() : nullptr, work.data(),
                     packed.data());
    int64_t index = 0;
    for (int32_t r = 0; r <= test.k; ++r) {
      for (int32_t c = 0; c <= r; ++c, ++index) {
        const double expected = definition(col, mask, test.masked, test.k, r, c);
        EXPECT_EQ(std::bit_cast<uint64_t>(packed[index]), std::bit_cast<uint64_t>(expected))
            << "entry (" << r << ", " << c << "): " << packed[index] << " against " << expected;
      }
    }
  }
}

}  // namespace
