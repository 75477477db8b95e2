// ln Phi(x) and the inverse Mills ratio phi(x) / Phi(x) from one evaluation of erf or erfc where
// |x| < 5, one value at a time or a batch side by side. The batch takes the rational forms of
// erf and erfc, e^(-y^2), the density's exponential, the logarithm and the ratio's division in
// plain loops over the batch's lanes, every lane through each range that a lane of the batch
// takes and its own range chosen by a selection, so that the compiler makes vector instructions
// of them; the grouped form parts its values by range and takes each range's run in such loops.
// Every form takes the same inline steps in the same order (ivl_detail, rtExpNormalRange and
// rtLogOfSum), so a value's results are the same bits in each.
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

// ln Phi(x) and phi(x) / Phi(x) for |x| < 5 in erf's first range (kSmall) or erfc's second:
// the scalar form's steps with its range fixed, so that a loop over values of one range
// vectorises without the other range's work and gives the scalar form's bits.
struct Near {
  double logCdf = 0, ratio = 0;
};

template <bool kSmall>
inline Near nearOf(double x) {
  const double y = kSqrtHalf * std::fabs(x);
  const double a = kSmall ? ivl_detail::erfSmallRange(y) : 0.0;
  const double e = kSmall ? 0.0 : ivl_detail::erfcMiddleRange(y, gaussianFactorNear(y));
  const Tails tails = tailsOf(x, kSmall, a, e);
  return {logCdfOf(x, tails.upper), ivl_detail::normalDensityNear(x) / tails.cdf};
}

// nearOf<kSmall> of in[0], ..., in[count - 1] (count at most kIvlNormalGroup) into logCdf[] and,
// when not null, ratio[]: its steps in three loops (the tails, their logarithm, the ratio), each
// short enough for the registers, so that the chains of successive values overlap.
template <bool kSmall>
inline __attribute__((always_inline)) void nearRun(const double* in, int count, double* logCdf,
                                                   double* ratio) {
  double upper[kIvlNormalGroup], cdf[kIvlNormalGroup];
  for (int i = 0; i < count; ++i) {
    const double x = in[i];
    const double y = kSqrtHalf * std::fabs(x);
    const double a = kSmall ? ivl_detail::erfSmallRange(y) : 0.0;
    const double e = kSmall ? 0.0 : ivl_detail::erfcMiddleRange(y, gaussianFactorNear(y));
    const Tails tails = tailsOf(x, kSmall, a, e);
    upper[i] = tails.upper;
    cdf[i] = tails.cdf;
  }
  for (int i = 0; i < count; ++i) logCdf[i] = logCdfOf(in[i], upper[i]);
  if (ratio != nullptr)
    for (int i = 0; i < count; ++i) ratio[i] = ivl_detail::normalDensityNear(in[i]) / cdf[i];
}

// The runs of each range built twice: for SSE2, every x86-64's, and for AVX2, taken where the
// processor has it, whose four lanes to a vector halve the instructions. Without FMA in the
// target no multiply and add are contracted into one, so each lane's operations are SSE2's and
// the results the same bits on every machine.
template <bool kSmall>
__attribute__((target("avx2"))) void nearRunWithAvx2(const double* in, int count, double* logCdf,
                                                     double* ratio) {
  nearRun<kSmall>(in, count, logCdf, ratio);
}

template <bool kSmall>
void nearRunOf(const double* in, int count, double* logCdf, double* ratio) {
  if (__builtin_cpu_supports("avx2"))
    nearRunWithAvx2<kSmall>(in, count, logCdf, ratio);
  else
    nearRun<kSmall>(in, count, logCdf, ratio);
}

}  // namespace

int32_t ivlNormalLogCdfInverseMills(double x, double* logCdf, double* inverseMills) {
  if (!(std::fabs(x) < kNearLimit)) return farTails(x, logCdf, inverseMills);
  const Near v =
      kSqrtHalf * std::fabs(x) <= ivl_detail::kErfSmallLimit ? nearOf<true>(x) : nearOf<false>(x);
  *logCdf = v.logCdf;
  if (inverseMills != nullptr) *inverseMills = v.ratio;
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
  count = count < 0 ? 0 : count > kGroup ? kGroup : count;
  // The values parted by the range they take (as the batch decides it), each with its position:
  // erf's first range from the front of `in`, erfc's second from the back, the far tails and NaN
  // apart. Every value is written to all three places and the counts advance by its kind, so
  // that no branch depends on the values (their kinds come at random); a front and a back write
  // to the same slot store the same value.
  double in[kGroup], farIn[kGroup];
  int32_t at[kGroup], farAt[kGroup];
  int32_t front = 0, back = count, far = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double v = x[i];
    const int32_t near = std::fabs(v) < kNearLimit;
    const int32_t small = kSqrtHalf * std::fabs(v) <= ivl_detail::kErfSmallLimit;
    in[front] = v;
    at[front] = i;
    in[back - 1] = v;
    at[back - 1] = i;
    farIn[far] = v;
    farAt[far] = i;
    front += near & small;
    back -= near & (1 - small);
    far += 1 - near;
  }
  // Each range's run in chunks, the cache lines of the caller's next data a share after each.
  constexpr int32_t kChunk = 32;
  double lc[kGroup], ratio[kGroup];
  double* const ratios = inverseMills != nullptr ? ratio : nullptr;
  const auto* line = static_cast<const char*>(next);
  const char* const end = line != nullptr ? line + ahead : nullptr;
  const int32_t chunks = (front + kChunk - 1) / kChunk + (count - back + kChunk - 1) / kChunk;
  const size_t share = chunks > 0 ? (ahead / 64 + size_t(chunks)) / size_t(chunks) : 0;
  const auto prefetch = [&] {
    for (size_t k = 0; k < share && line < end; ++k, line += 64) __builtin_prefetch(line);
  };
  for (int32_t j = 0; j < front; j += kChunk) {
    const int32_t n = front - j < kChunk ? front - j : kChunk;
    nearRunOf<true>(in + j, n, lc + j, ratios != nullptr ? ratios + j : nullptr);
    prefetch();
  }
  for (int32_t j = back; j < count; j += kChunk) {
    const int32_t n = count - j < kChunk ? count - j : kChunk;
    nearRunOf<false>(in + j, n, lc + j, ratios != nullptr ? ratios + j : nullptr);
    prefetch();
  }
  for (int32_t j = 0; j < front; ++j) logCdf[at[j]] = lc[j];
  for (int32_t j = back; j < count; ++j) logCdf[at[j]] = lc[j];
  if (inverseMills != nullptr) {
    for (int32_t j = 0; j < front; ++j) inverseMills[at[j]] = ratio[j];
    for (int32_t j = back; j < count; ++j) inverseMills[at[j]] = ratio[j];
  }
  // The far tails one at a time, into the caller's places (a value whose status is not
  // kIvlMillsOk leaves its logCdf[i] as it was).
  int32_t status = kIvlMillsOk;
  for (int32_t j = 0; j < far; ++j) {
    const int32_t i = farAt[j];
    const int32_t own =
        farTails(farIn[j], &logCdf[i], inverseMills != nullptr ? &inverseMills[i] : nullptr);
    if (status == kIvlMillsOk) status = own;
  }
  return status;
}
