// Cross products of the Gauss-Newton columns of the ARIMA fit (see cross_products.h). On a
// long series they cost as much as the residual filters: pairs whose columns hold no missing
// value and are too small to overflow are summed up to eight at a time in one pass over the
// positions (independent running sums instead of one dependent chain); the others keep the
// guarded position-by-position sum.
#include "engines/arima/cross_products.h"

#include <cmath>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

int64_t packedIndex(int32_t r, int32_t c) { return int64_t{r} * (r + 1) / 2 + c; }

// The guarded sum: missing values and masked positions are skipped, and a product that would
// overflow the running sum pins it at the largest double with the sum's sign.
double guardedProduct(const double* x, const double* y, int32_t n, const uint8_t* mask) {
  double sum = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    if (mask != nullptr && mask[t] != 1) continue;
    if (rtIsMissing(x[t]) || rtIsMissing(y[t])) continue;
    const double product = x[t] * y[t];
    if (kRtLargestDouble - std::fabs(product) <= std::fabs(sum)) {
      return sum > 0.0 ? kRtLargestDouble : -kRtLargestDouble;
    }
    sum += product;
  }
  return sum;
}

// The largest magnitude of a column, or -1 when it holds a missing value or a value that is no
// finite number (such a column takes the guarded sum).
double columnBound(const double* x, int32_t n) {
  double bound = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    if (rtIsMissing(x[t])) return -1.0;
    const double magnitude = std::fabs(x[t]);
    if (!(magnitude <= bound)) bound = magnitude;
  }
  return std::isfinite(bound) ? bound : -1.0;
}

// Whether no running sum of the pair can come near the overflow guard: every product is at
// most a b and every partial sum at most n a b, so (n + 1) a b below half the largest double
// keeps the guard's test false at every position.
bool cannotOverflow(double a, double b, int32_t n) {
  if (a < 0.0 || b < 0.0) return false;
  return a * b * (static_cast<double>(n) + 1.0) < 0.5 * kRtLargestDouble;
}

constexpr int32_t kMostChunk = 64;

// Entries (r, c[0]) .. (r, c[W - 1]) in one pass over the positions: W running sums, each
// in position order.
template <int W, typename Column>
void chunkSums(const double* x, int32_t n, const int32_t* c, Column column, int32_t r,
               double* packed) {
  const double* y[W];
  double sum[W];
  for (int g = 0; g < W; ++g) {
    y[g] = column(c[g]);
    sum[g] = 0.0;
  }
  for (int32_t t = 0; t < n; ++t) {
    const double v = x[t];
    for (int g = 0; g < W; ++g) sum[g] += v * y[g][t];
  }
  for (int g = 0; g < W; ++g) packed[packedIndex(r, c[g])] = sum[g];
}

}  // namespace

void armCrossProducts(const double* columns, int32_t n, int32_t k, const uint8_t* mask,
                      double* work, double* packed) {
  auto column = [&](int32_t index) { return columns + int64_t{index == k ? 0 : index + 1} * n; };
  double* bound = work;
  for (int32_t index = 0; index <= k; ++index) {
    bound[index] = mask == nullptr ? columnBound(column(index), n) : -1.0;
  }
  for (int32_t r = 0; r <= k; ++r) {
    const double* x = column(r);
    // The pairs of row r that take the fast sum, in chunks of eight, four, two and one.
    int32_t fast[kMostChunk];
    int32_t count = 0;
    auto flush = [&]() {
      int32_t done = 0;
      while (done < count) {
        const int32_t left = count - done;
        const int32_t* c = fast + done;
        if (left >= 8) {
          chunkSums<8>(x, n, c, column, r, packed);
          done += 8;
        } else if (left >= 4) {
          chunkSums<4>(x, n, c, column, r, packed);
          done += 4;
        } else if (left >= 2) {
          chunkSums<2>(x, n, c, column, r, packed);
          done += 2;
        } else {
          chunkSums<1>(x, n, c, column, r, packed);
          done += 1;
        }
      }
      count = 0;
    };
    for (int32_t c = 0; c <= r; ++c) {
      if (!cannotOverflow(bound[r], bound[c], n)) {
        packed[packedIndex(r, c)] = guardedProduct(x, column(c), n, mask);
        continue;
      }
      fast[count++] = c;
      if (count == kMostChunk) flush();
    }
    flush();
  }
}
