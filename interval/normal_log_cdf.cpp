// ln Phi(x) and the inverse Mills ratio phi(x) / Phi(x) from one evaluation of erf or erfc where
// |x| < 5, one value at a time or a batch side by side. The batch takes the rational forms of
// erf and erfc, e^(-y^2), the density's exponential, the logarithm and the ratio's division in
// plain loops over the batch's lanes, every lane through each range that a lane of the batch
// takes and its own range chosen by a selection, so that the compiler makes vector instructions
// of them. Both forms take the same inline steps in the same order (ivl_detail, rtExpNormalRange
// and rtLogOfSum), so a value's results are the same bits in either.
#include <cmath>
#include <cstdint>

#include "interval/erf_rational.h"
#include "interval/probability.h"
#include "runtime/log_kernel.h"
#include "runtime/trap_math.h"

namespace {

constexpr double kSqrtHalf = 0.7071067811865476;
// Below this |x| one erf or erfc evaluation gives both tails; from it on (and for NaN) the
// continued fractions of the far tails.
constexpr double kNearLimit = 5.0;

// The far tails (and NaN): the continued fraction of the two routines themselves.
int32_t farTails(double x, double* logCdf, double* inverseMills) {
  double lower = 0.0, upper = 0.0, logDensity = 0.0;
  const int32_t status = ivlNormalLogTail(x, &lower, &upper, &logDensity);
  if (status == kIvlMillsOk) *logCdf = lower;
  if (inverseMills != nullptr) ivlInverseMillsRatio(x, inverseMills);
  return status;
}

// e^(-y^2) for y = |x| / sqrt 2 with |x| < 5 (the argument lies in [-12.5, 0]): rtExp's value.
inline double gaussianFactorNear(double y) { return rtExpNormalRange(-y * y); }

// Both tails from a = erf(y) in the first range or e = erfc(y) in the second, y = |x| / sqrt 2:
// the tail beyond |x| is (1 - a) / 2 or e / 2 and Phi(x) for x > 0 is (1 + a) / 2 or (2 - e) / 2,
// the expressions of ivlNormalLogTail and ivlNormalCdf, so that the values are theirs.
struct Tails {
  double upper = 0, cdf = 0;
};

inline Tails tailsOf(double x, bool small, double a, double e) {
  // Every value is formed before it is selected, so that the selections are branch-free.
  const double tailSmall = 1.0 - a;
  const double upper = (small ? tailSmall : e) / 2.0;
  const double cdfSmall = (1.0 + a) / 2.0, cdfMiddle = (2.0 - e) / 2.0;
  const double cdfAbove = small ? cdfSmall : cdfMiddle;
  return {upper, x <= 0 ? upper : cdfAbove};
}

// ln Phi(x) from the tail beyond |x|: ln of it for x <= 0, ln(1 - it) otherwise, as
// ivlNormalLogTail takes them (rtLogNormalRange(upper), rtLog1pUnitRange(-upper)): the argument
// and the correction of the one logarithm are selected, w = upper with e = 0 or w = 1 - upper
// with e its rounding error, so that a lane of either sign takes one rtLogOfSum.
inline double logCdfOf(double x, double upper) {
  const double w = x <= 0 ? upper : 1.0 - upper;
  const double e = x <= 0 ? 0.0 : -upper - (w - 1.0);
  return rtLogOfSum(w, e);
}

}  // namespace

int32_t ivlNormalLogCdfInverseMills(double x, double* logCdf, double* inverseMills) {
  if (!(std::fabs(x) < kNearLimit)) return farTails(x, logCdf, inverseMills);
  const double y = kSqrtHalf * std::fabs(x);
  const bool small = y <= ivl_detail::kErfSmallLimit;
  const double a = small ? ivl_detail::erfSmallRange(y) : 0.0;
  const double e = small ? 0.0 : ivl_detail::erfcMiddleRange(y, gaussianFactorNear(y));
  const Tails tails = tailsOf(x, small, a, e);
  *logCdf = logCdfOf(x, tails.upper);
  if (inverseMills != nullptr) *inverseMills = ivl_detail::normalDensityNear(x) / tails.cdf;
  return kIvlMillsOk;
}

int32_t ivlNormalLogCdfInverseMillsBatch(const double* x, int32_t count, double* logCdf,
                                         double* inverseMills) {
  constexpr int kWidth = kIvlNormalBatch;
  // The lanes' arguments: a far value's lane (and each lane past the count) computes at 0, its
  // results come from the far tails' routines.
  double near[kWidth];
  bool isNear[kWidth];
  for (int i = 0; i < kWidth; ++i) {
    const double v = i < count ? x[i] : 0.0;
    isNear[i] = std::fabs(v) < kNearLimit;
    near[i] = isNear[i] ? v : 0.0;
  }
  // Each range is evaluated in every lane where any lane takes it (a batch whose lanes all
  // take one range, as where |x| is small throughout, skips the other's work).
  double y[kWidth];
  for (int i = 0; i < kWidth; ++i) y[i] = kSqrtHalf * std::fabs(near[i]);
  bool anySmall = false, anyMiddle = false;
  for (int i = 0; i < kWidth; ++i) {
    anySmall |= y[i] <= ivl_detail::kErfSmallLimit;
    anyMiddle |= !(y[i] <= ivl_detail::kErfSmallLimit);
  }
  double a[kWidth] = {}, e[kWidth] = {};
  if (anySmall)
    for (int i = 0; i < kWidth; ++i) a[i] = ivl_detail::erfSmallRange(y[i]);
  if (anyMiddle)
    for (int i = 0; i < kWidth; ++i)
      e[i] = ivl_detail::erfcMiddleRange(y[i], gaussianFactorNear(y[i]));
  double upper[kWidth], cdf[kWidth];
  for (int i = 0; i < kWidth; ++i) {
    const Tails tails = tailsOf(near[i], y[i] <= ivl_detail::kErfSmallLimit, a[i], e[i]);
    upper[i] = tails.upper;
    cdf[i] = tails.cdf;
  }
  double logs[kWidth];
  for (int i = 0; i < kWidth; ++i) logs[i] = logCdfOf(near[i], upper[i]);
  for (int i = 0; i < count; ++i)
    if (isNear[i]) logCdf[i] = logs[i];
  if (inverseMills != nullptr) {
    double ratio[kWidth];
    for (int i = 0; i < kWidth; ++i) ratio[i] = ivl_detail::normalDensityNear(near[i]) / cdf[i];
    for (int i = 0; i < count; ++i)
      if (isNear[i]) inverseMills[i] = ratio[i];
  }
  int32_t status = kIvlMillsOk;
  for (int i = 0; i < count; ++i) {
    if (isNear[i]) continue;
    const int32_t own =
        farTails(x[i], &logCdf[i], inverseMills != nullptr ? &inverseMills[i] : nullptr);
    if (status == kIvlMillsOk) status = own;
  }
  return status;
}

int32_t ivlNormalLogCdfInverseMillsGrouped(const double* x, int32_t count, double* logCdf,
                                           double* inverseMills, const void* next, size_t ahead) {
  constexpr int kGroup = kIvlNormalGroup;
  constexpr int kKinds = 5;
  count = count < 0 ? 0 : count > kGroup ? kGroup : count;
  // Each value's kind: the range it takes (as the batch decides it) and its sign (ln or
  // ln(1 + .)), the far tails and NaN last. A counting sort orders the values by kind, each kind
  // in the values' order.
  uint8_t kind[kGroup];
  int32_t first[kKinds + 1] = {};
  for (int i = 0; i < count; ++i) {
    const double v = x[i];
    // In arithmetic, not branches: the kinds come at random.
    const int near = std::fabs(v) < kNearLimit;
    const int small = kSqrtHalf * std::fabs(v) <= ivl_detail::kErfSmallLimit;
    const int k = near * (2 * (1 - small) + int{v > 0}) + (1 - near) * 4;
    kind[i] = static_cast<uint8_t>(k);
    ++first[k + 1];
  }
  for (int k = 0; k < kKinds; ++k) first[k + 1] += first[k];
  const int32_t far = first[kKinds - 1];
  int32_t order[kGroup];
  {
    int32_t next[kKinds];
    for (int k = 0; k < kKinds; ++k) next[k] = first[k];
    for (int i = 0; i < count; ++i) order[next[kind[i]]++] = i;
  }
  // The values in that order; for the far tails also the destinations' present contents (a
  // value whose status is not kIvlMillsOk leaves its logCdf[i] as it was; every other value's
  // is written).
  double in[kGroup], lc[kGroup], ratio[kGroup];
  for (int j = 0; j < count; ++j) in[j] = x[order[j]];
  for (int j = far; j < count; ++j) lc[j] = logCdf[order[j]];
  // The cache lines of the caller's next data, a share after each batch.
  const auto* line = static_cast<const char*>(next);
  const char* const end = line != nullptr ? line + ahead : nullptr;
  const int batches = (count + kIvlNormalBatch - 1) / kIvlNormalBatch;
  const size_t share = batches > 0 ? (ahead / 64 + batches) / batches : 0;
  int32_t status = kIvlMillsOk;
  for (int j = 0; j < count; j += kIvlNormalBatch) {
    const int width = count - j < kIvlNormalBatch ? count - j : kIvlNormalBatch;
    const int32_t own = ivlNormalLogCdfInverseMillsBatch(
        in + j, width, lc + j, inverseMills != nullptr ? ratio + j : nullptr);
    if (status == kIvlMillsOk) status = own;
    for (size_t k = 0; k < share && line < end; ++k, line += 64) __builtin_prefetch(line);
  }
  for (int j = 0; j < count; ++j) logCdf[order[j]] = lc[j];
  if (inverseMills != nullptr)
    for (int j = 0; j < count; ++j) inverseMills[order[j]] = ratio[j];
  return status;
}
