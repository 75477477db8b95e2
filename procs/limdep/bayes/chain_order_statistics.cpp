// Order statistics by multi-target selection, percentile brackets and autocorrelations.
#include "procs/limdep/bayes/chain_order_statistics.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace limdep {

namespace {

constexpr double kEpsilon = 1.110223024625157e-13;
constexpr double kTiny = kRtSqrtSmallestRounded;
constexpr double kHuge = 1.3407807929942596e154;
constexpr int64_t kInsertionSortLimit = 10;
constexpr int64_t kNintherLimit = 40;

// Exponent bits all ones: an infinity, a NaN or one of the host's missing values.
bool isMissing(double x) { return !std::isfinite(x); }

void insertionSort(double* a, int64_t lo, int64_t hi) {
  for (int64_t i = lo + 1; i <= hi; ++i) {
    const double v = a[i];
    int64_t j = i - 1;
    for (; j >= lo && a[j] > v; --j) a[j + 1] = a[j];
    a[j + 1] = v;
  }
}

int64_t medianOfThree(const double* a, int64_t i, int64_t j, int64_t k) {
  return a[i] < a[j] ? (a[j] < a[k] ? j : (a[i] < a[k] ? k : i))
                     : (a[k] < a[j] ? j : (a[k] < a[i] ? k : i));
}

// Tukey's ninther for long ranges, the median of the ends and the middle for shorter ones.
int64_t pivotIndex(const double* a, int64_t lo, int64_t hi) {
  const int64_t length = hi - lo + 1;
  const int64_t mid = lo + length / 2;
  if (length <= kNintherLimit) return medianOfThree(a, lo, mid, hi);
  const int64_t eighth = length / 8;
  const int64_t first = medianOfThree(a, lo, lo + eighth, lo + 2 * eighth);
  const int64_t middle = medianOfThree(a, mid - eighth, mid, mid + eighth);
  const int64_t last = medianOfThree(a, hi - 2 * eighth, hi - eighth, hi);
  return medianOfThree(a, first, middle, last);
}

// Three-way partition of a[lo..hi] around a[pivot]: elements equal to the pivot go to the two
// ends while the range is scanned, then to the middle. Afterwards a[lo..*below] < v,
// a[*below + 1..*above - 1] == v and a[*above..hi] > v.
double partitionThreeWay(double* a, int64_t lo, int64_t hi, int64_t pivot, int64_t* below,
                         int64_t* above) {
  std::swap(a[lo], a[pivot]);
  const double v = a[lo];
  int64_t i = lo, j = hi + 1, p = lo, q = hi + 1;
  for (;;) {
    while (a[++i] < v)
      if (i == hi) break;
    while (v < a[--j])
      if (j == lo) break;
    if (i == j && a[i] == v) std::swap(a[++p], a[i]);
    if (i >= j) break;
    std::swap(a[i], a[j]);
    if (a[i] == v) std::swap(a[++p], a[i]);
    if (a[j] == v) std::swap(a[--q], a[j]);
  }
  i = j + 1;
  for (int64_t k = lo; k <= p; ++k) std::swap(a[k], a[j--]);
  for (int64_t k = hi; k >= q; --k) std::swap(a[k], a[i++]);
  *below = j;
  *above = i;
  return v;
}

// Moves the smallest values of a[lo..hi] to its front and the largest to its back; gives the
// number of each. A constant range is all "smallest".
void gatherExtremes(double* a, int64_t lo, int64_t hi, int64_t* lowCount, int64_t* highCount) {
  double smallest = a[lo], largest = a[lo];
  for (int64_t k = lo + 1; k <= hi; ++k) {
    smallest = std::min(smallest, a[k]);
    largest = std::max(largest, a[k]);
  }
  int64_t front = lo, back = hi;
  for (int64_t k = lo; k <= back;) {
    if (a[k] == smallest) {
      std::swap(a[k++], a[front++]);
    } else if (a[k] == largest) {
      std::swap(a[k], a[back--]);
    } else {
      ++k;
    }
  }
  *lowCount = front - lo;
  *highCount = smallest == largest ? 0 : hi - back;
}

struct Pending {
  int64_t lo, hi;
  size_t firstTarget, endTarget;  // targets[firstTarget..endTarget) fall inside [lo, hi]
};

// Puts the order statistic of every target position at that position of `a`.
void selectTargets(double* a, int64_t n, const std::vector<int64_t>& targets) {
  int64_t lo = 0, hi = n - 1;
  size_t first = 0, end = targets.size();
  // Targets at either end of the sample: gather the extremes while a target waits there.
  while (first < end && lo <= hi && (targets[first] == lo || targets[end - 1] == hi)) {
    int64_t lowCount = 0, highCount = 0;
    gatherExtremes(a, lo, hi, &lowCount, &highCount);
    lo += lowCount;
    hi -= highCount;
    while (first < end && targets[first] < lo) ++first;
    while (end > first && targets[end - 1] > hi) --end;
  }
  std::vector<Pending> stack;
  if (first < end) stack.push_back({lo, hi, first, end});
  while (!stack.empty()) {
    const Pending range = stack.back();
    stack.pop_back();
    if (range.hi - range.lo + 1 <= kInsertionSortLimit) {
      insertionSort(a, range.lo, range.hi);
      continue;
    }
    int64_t below = 0, above = 0;
    partitionThreeWay(a, range.lo, range.hi, pivotIndex(a, range.lo, range.hi), &below, &above);
    size_t split = range.firstTarget;
    while (split < range.endTarget && targets[split] <= below) ++split;
    size_t upper = split;
    while (upper < range.endTarget && targets[upper] < above) ++upper;
    const Pending left{range.lo, below, range.firstTarget, split};
    const Pending right{above, range.hi, upper, range.endTarget};
    // The larger part first on the stack, so that the smaller is done first and the stack
    // stays within the logarithm of n.
    const bool leftLarger = below - range.lo > range.hi - above;
    const Pending& larger = leftLarger ? left : right;
    const Pending& smaller = leftLarger ? right : left;
    if (larger.firstTarget < larger.endTarget) stack.push_back(larger);
    if (smaller.firstTarget < smaller.endTarget) stack.push_back(smaller);
  }
}

}  // namespace

double ldvQuantileBracket(int32_t definition, double n, double p, double* lower, double* upper) {
  double c = n * p;
  const double fuzz = std::min(1e-6, kEpsilon * n);
  if (definition == 6) {
    *lower = c - fuzz;
    *upper = c + fuzz;
    return 0.5;
  }
  if (definition == 4) c = (n + 1) * p;
  const double j = std::floor(c + fuzz);
  double g = c - j;
  if (g <= fuzz) g = 0;
  double low = j, high = j + 1, weight = g;
  switch (definition) {
    case 2: {
      const double rank = std::fabs(c - (j + 0.5)) <= fuzz ? (std::fmod(j, 2.0) == 0 ? j : j + 1)
                                                           : std::floor(c + 0.5);
      low = high = rank;
      weight = 0;
      break;
    }
    case 3:
      weight = g > fuzz ? 1 : 0;
      break;
    case 5:
      weight = g > fuzz ? 1 : 0.5;
      break;
    default:  // 1 and 4
      break;
  }
  *lower = std::max(std::min(low, n) - 1, 0.0);
  *upper = std::max(std::min(high, n) - 1, 0.0);
  return weight;
}

int32_t ldvQuantiles(int32_t n, double* values, int32_t count, const double* positions,
                     double* valueAt, double* nextAfter) {
  if (n <= 0 || count <= 0 || positions[0] < -1 || positions[count - 1] > n - 1) return -1;
  for (int32_t i = 1; i < count; ++i)
    if (positions[i] < positions[i - 1]) return -1;
  // Rank ceil(p + 1), zero-based; the next rank too, for nextAfter.
  const auto index = [n](double position) {
    return std::clamp<int64_t>(static_cast<int64_t>(std::ceil(position)), 0, n - 1);
  };
  std::vector<int64_t> targets;
  targets.reserve(2 * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t k = index(positions[i]);
    if (targets.empty() || targets.back() < k) targets.push_back(k);
    if (nextAfter != nullptr && k + 1 < n && targets.back() < k + 1) targets.push_back(k + 1);
  }
  selectTargets(values, n, targets);
  for (int32_t i = 0; i < count; ++i) {
    const int64_t k = index(positions[i]);
    valueAt[i] = values[k];
    if (nextAfter != nullptr) nextAfter[i] = values[std::min<int64_t>(k + 1, n - 1)];
  }
  return 0;
}

int32_t ldvAutocovariances(double* x, int32_t n, int32_t maxLag, double* mean, double* gamma,
                           int32_t* pairs) {
  int32_t present = 0;
  double sum = 0;
  for (int32_t t = 0; t < n; ++t)
    if (!isMissing(x[t])) {
      ++present;
      sum += x[t];
    }
  if (mean != nullptr) {
    if (present < 2) return present;
    *mean = sum / present;
    for (int32_t t = 0; t < n; ++t)
      if (!isMissing(x[t])) x[t] -= *mean;
  }
  for (int32_t k = 0; k <= maxLag; ++k) {
    const int32_t all = std::max(n - k, 0);
    int32_t incomplete = 0;
    double products = 0;
    for (int32_t t = 0; t + k < n; ++t) {
      if (isMissing(x[t]) || isMissing(x[t + k])) {
        ++incomplete;
        continue;
      }
      products += x[t] * x[t + k];
    }
    if (all > incomplete) {
      gamma[k] = incomplete > 0 ? products / (all - incomplete) : products / n;
      pairs[k] = all - incomplete;
    } else {
      gamma[k] = kRtMissing;
      pairs[k] = 0;
    }
  }
  return isMissing(gamma[0]) ? 0 : present;
}

int32_t ldvAutocorrelations(double* x, int32_t n, int32_t maxLag, double* mean, double* gamma,
                            int32_t* pairs, double* rho, double* standardErrors) {
  // Fewer than two usable values (the count comes back at once, with nothing computed) or a
  // missing lag-0 autocovariance (0): nothing to correlate.
  if (ldvAutocovariances(x, n, maxLag, mean, gamma, pairs) < 2) return -10;
  rho[0] = 1;
  if (standardErrors != nullptr) standardErrors[0] = 0;
  if (gamma[0] < kTiny) return -12;
  for (int32_t k = 1; k <= maxLag; ++k) {
    if (isMissing(gamma[k])) {
      rho[k] = kRtMissing;
    } else if (std::fabs(gamma[0]) < 1 && std::fabs(gamma[k]) >= std::fabs(gamma[0]) * kHuge) {
      rho[k] = (gamma[k] < 0) != (gamma[0] < 0) ? -kHuge : kHuge;
    } else {
      rho[k] = gamma[k] / gamma[0];
    }
  }
  if (standardErrors == nullptr || maxLag < 1) return 0;
  const double c = 1 / std::sqrt(static_cast<double>(n));
  standardErrors[1] = c;
  double s = 1;
  for (int32_t k = 1; k < maxLag; ++k) {
    if (!isMissing(rho[k])) s += 2 * rho[k] * rho[k];
    standardErrors[k + 1] =
        isMissing(rho[k + 1]) ? kRtMissing : (s <= kTiny ? 0 : std::sqrt(s) * c);
  }
  return 0;
}

}  // namespace limdep
