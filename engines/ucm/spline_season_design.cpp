// The constrained basis of a spline season is computed once on the season positions: the
// B-spline basis B (P by S), the constraints C (the column sums of B, and B[p0] - B[pk] for
// every further position pk of a tied group p0, pk, ...), the null space N of C from the right
// singular vectors of C'C whose singular values vanish, and R = B N. The span's rows then copy
// rows of R.
#include "engines/ucm/spline_season_design.h"

#include <algorithm>
#include <cstring>

#include "engines/ucm/ucm_status.h"
#include "runtime/numeric_limits.h"
#include "statespace/dense_algebra.h"
#include "statespace/pool_slices.h"
#include "statespace/svd.h"
#include "statespace/vector_kernels.h"

using ssn_detail::allocateZeroed;

namespace {

// Knot margin below position 1 and above position P.
constexpr double kPositionMargin = kRtSqrtHalfEpsilonRounded;
// Singular values of C'C below this mark null directions.
constexpr double kNullSingularValue = 1e-12;

bool isFixed(const UvSplineSeason& s) { return s.noest != 0 && s.variance == 0.0; }

int32_t constraintRows(const UvSplineSeason& s) {
  int32_t c = 1;
  for (int32_t g = 0; g < s.nGroups; ++g) c += std::max(s.knotGroups[g].nknots - 1, 0);
  return c;
}

// The work area of one season, in its layout order.
struct SeasonLayout {
  int32_t P, d, K, S, L, c;
  double* R;
  double* knots;
  double* B;
  double* nullVectors;
  double* last;  // basis scratch, then C and G = C'C, w and the decomposition scratch; then N

  SeasonLayout(const UvSplineSeason& s, double* work)
      : P(s.slength),
        d(s.degree),
        K(s.knotSpace->nknots),
        S(d + K + 1),
        L(2 * d + K),
        c(constraintRows(s)) {
    double* at = work;
    auto take = [&at](int64_t count) {
      double* slice = at;
      if (slice != nullptr) at += count;
      return slice;
    };
    R = take(int64_t{P} * S);
    take(P);  // the evaluation points are the positions 1..P themselves
    knots = take(L);
    B = take(int64_t{P} * S);
    nullVectors = take(int64_t{S} * S);
    last = at;
  }
  int64_t doubles() const {
    const int64_t lastRegion =
        std::max<int64_t>(3 * int64_t{d} + 1, int64_t{c} * S + int64_t{S} * S + 2 * int64_t{S});
    return 2 * int64_t{P} * S + P + L + int64_t{S} * S + lastRegion;
  }
};

// R = B N for the season; returns the number r of free coefficients, with *status 0, or 0 with
// the failing status.
int32_t constrainedPattern(UvSplineSeason& s, SeasonLayout& a, int32_t* status) {
  ucmSortInts(s.knotSpace->knots, a.K);
  if (s.knotSpace->knots[0] <= 1 || s.knotSpace->knots[a.K - 1] >= a.P) {
    *status = kUcmSplineSeasonKnots;
    return 0;
  }
  for (int32_t j = 0; j < a.d; ++j) {
    a.knots[j] = 1.0 - kPositionMargin;
    a.knots[a.d + a.K + j] = a.P + kPositionMargin;
  }
  for (int32_t k = 0; k < a.K; ++k) a.knots[a.d + k] = s.knotSpace->knots[k];
  std::fill(a.B, a.B + int64_t{a.P} * a.S, 0.0);
  for (int32_t p = 1; p <= a.P; ++p)
    ucmBasisRow(p, a.d, a.L, a.knots, a.B + int64_t{p - 1} * a.S, a.last);

  double* C = a.last;
  double* G = C + int64_t{a.c} * a.S;
  double* w = G + int64_t{a.S} * a.S;
  double* e = w + a.S;
  for (int32_t k = 0; k < a.S; ++k) C[k] = ssnVecSumStrided(a.B + k, a.S, a.P);
  int32_t row = 1;
  for (int32_t g = 0; g < s.nGroups; ++g) {
    UvKnotList& group = s.knotGroups[g];
    ucmSortInts(group.knots, group.nknots);
    const double* base = a.B + int64_t{group.knots[0] - 1} * a.S;
    for (int32_t k = 1; k < group.nknots; ++k, ++row) {
      ssnAxpyCopy(C + int64_t{row} * a.S, base, a.B + int64_t{group.knots[k] - 1} * a.S, a.S, -1.0);
    }
  }
  ssnMatMulAtB(G, C, C, a.S, a.c, a.S);
  if (const int32_t s2 = ssnLeastSquaresSolve(a.S, a.S, G, G, w, e); s2 != 0) {
    *status = s2;
    return 0;
  }
  // The right singular vectors of vanishing singular values, in the decomposition's order.
  std::fill(a.nullVectors, a.nullVectors + int64_t{a.S} * a.S, 0.0);
  int32_t r = 0;
  for (int32_t j = 0; j < a.S; ++j) {
    if (!(w[j] < kNullSingularValue)) continue;
    ssnCopyStrided(a.nullVectors + r, a.S, G + j, a.S, a.S);
    ++r;
  }
  double* N = a.last;
  std::fill(N, N + int64_t{a.S} * a.S, 0.0);
  for (int32_t i = 0; i < a.S; ++i)
    std::memcpy(N + int64_t{i} * r, a.nullVectors + int64_t{i} * a.S, sizeof(double) * r);
  ssnMatMul(a.R, a.B, N, a.P, a.S, r);
  *status = 0;
  return r;
}

}  // namespace

SplineSeasonNeeds ucmCountSplineSeasons(const uv_ucm& u, UcmRegressionDesign& design) {
  SplineSeasonNeeds needs{0, 0};
  for (int32_t i = 0; i < u.nsplseason; ++i) {
    const UvSplineSeason& s = u.SplineSeason[i];
    (isFixed(s) ? design.splineSeasonCount : design.randomSplineSeasonCount) += 1;
    needs.maxDegree = std::max(needs.maxDegree, s.degree);
    needs.workDoubles = std::max(needs.workDoubles, SeasonLayout(s, nullptr).doubles());
  }
  return needs;
}

int32_t ucmBuildSplineSeasons(uv_ucm& u, int32_t rows, HostPool* pool, double* work,
                              UcmRegressionDesign& design) {
  if (u.nsplseason <= 0) return 0;
  const int32_t fixedCount = design.splineSeasonCount;
  const int32_t randomCount = design.randomSplineSeasonCount;
  if (fixedCount > 0) {
    design.splineSeasonIndex = allocateZeroed<int32_t>(pool, 2 * int64_t{fixedCount});
    design.splineSeasonColumns = allocateZeroed<int32_t>(pool, fixedCount);
    design.splineSeasonBlocks = allocateZeroed<double*>(pool, fixedCount);
    if (design.splineSeasonIndex == nullptr || design.splineSeasonColumns == nullptr ||
        design.splineSeasonBlocks == nullptr)
      return kUcmNoMemory;
    design.splineSeasonSlot = design.splineSeasonIndex + fixedCount;
  }
  if (randomCount > 0) {
    design.randomSplineSeasonIndex = allocateZeroed<int32_t>(pool, randomCount);
    design.randomSplineSeasonColumns = allocateZeroed<int32_t>(pool, randomCount);
    design.randomSplineSeasonBlocks = allocateZeroed<double*>(pool, randomCount);
    design.randomSplineSeasonVariance = allocateZeroed<double>(pool, randomCount);
    design.randomSplineSeasonEstimate = allocateZeroed<int32_t>(pool, 2 * int64_t{randomCount});
    if (design.randomSplineSeasonIndex == nullptr || design.randomSplineSeasonColumns == nullptr ||
        design.randomSplineSeasonBlocks == nullptr ||
        design.randomSplineSeasonVariance == nullptr ||
        design.randomSplineSeasonEstimate == nullptr)
      return kUcmNoMemory;
    design.randomSplineSeasonSlot = design.randomSplineSeasonEstimate + randomCount;
  }
  int32_t fixedAt = 0;
  int32_t randomAt = 0;
  for (int32_t j = 0; j < u.nsplseason; ++j) {
    UvSplineSeason& s = u.SplineSeason[j];
    SeasonLayout layout(s, work);
    int32_t status = 0;
    const int32_t r = constrainedPattern(s, layout, &status);
    if (status != 0) return status;
    double* block = allocateZeroed<double>(pool, int64_t{rows} * r);
    if (block == nullptr) return kUcmNoMemory;
    for (int32_t t = 0; t < rows; ++t) {
      const int64_t position = (int64_t{s.offset} - 1 + t) % s.slength;
      std::memcpy(block + int64_t{t} * r, layout.R + position * r, sizeof(double) * r);
    }
    if (isFixed(s)) {
      design.splineSeasonIndex[fixedAt] = j;
      design.splineSeasonColumns[fixedAt] = r;
      design.splineSeasonBlocks[fixedAt++] = block;
    } else {
      design.randomSplineSeasonIndex[randomAt] = j;
      design.randomSplineSeasonColumns[randomAt] = r;
      design.randomSplineSeasonBlocks[randomAt] = block;
      design.randomSplineSeasonVariance[randomAt] = s.variance;
      design.randomSplineSeasonEstimate[randomAt++] = s.noest ? 0 : 1;
    }
  }
  return 0;
}
