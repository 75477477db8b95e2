// Checks of a component description, component by component. Every array the set-up and the
// design routines will read is checked against its count here, so that they can trust them.
#include "engines/ucm/description_check.h"

#include <cmath>
#include <numbers>

#include "engines/ucm/transfer_design.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"

namespace {

// A zero count passes with a null array, so absent lists need no storage. A negative count fails
// both arms, so callers get the sign test as part of this one.
bool fits(int32_t count, const void* array) {
  return count == 0 || (count > 0 && array != nullptr);
}

bool given(double value) { return !rtIsMissing(value); }

// The largest lag of a filter whose lags increase (0 without terms).
int32_t lastLag(const UvFilter& filter) {
  // Reads only the last entry, which is the largest just because the lags increase. Call it after
  // ucmCheckLagFilters has accepted the filter; before that the array may be null or unordered.
  return filter.termCount > 0 ? filter.lags[filter.termCount - 1] : 0;
}

int32_t checkIrregular(const UvIrregular& irregular) {
  const UvIrregular& r = irregular;
  if (r.p < 0 || r.sp < 0 || r.q < 0 || r.sq < 0) return kUcmBadDescription;
  if ((r.sp > 0 || r.sq > 0) && r.smult < 1) return kUcmBadDescription;
  // One factor per nonzero order: p = 1 with sp = 1 needs two, sp = 1 alone needs one. Requiring
  // the exact count is what lets the code below find a factor by its index.
  const int32_t arFactors = (r.p > 0) + (r.sp > 0);
  const int32_t maFactors = (r.q > 0) + (r.sq > 0);
  if (r.narfact != arFactors || r.nmafact != maFactors) return kUcmBadDescription;
  if (!fits(r.narfact, r.arPoly) || !fits(r.nmafact, r.maPoly)) return kUcmBadDescription;
  // Has to come before the lastLag calls, which index the lag arrays without testing them.
  if (int32_t s = ucmCheckLagFilters(r.arPoly, r.narfact); s != 0) return s;
  if (int32_t s = ucmCheckLagFilters(r.maPoly, r.nmafact); s != 0) return s;
  // Each factor stays within its order: the nonseasonal one up to lag p, the seasonal one up to
  // lag P s (the state dimension is sized from the orders).
  const int64_t seasonalAr = int64_t{r.sp} * r.smult;
  // Widened before multiplying, so that large int32 orders and season lengths cannot overflow
  // ahead of the range test.
  const int64_t seasonalMa = int64_t{r.sq} * r.smult;
  if (r.p > 0 && lastLag(r.arPoly[0]) > r.p) return kUcmBadDescription;
  // The seasonal factor is the last one, at index 1 behind a nonseasonal factor and at index 0
  // without one; narfact - 1 covers both cases.
  if (r.sp > 0 && lastLag(r.arPoly[r.narfact - 1]) > seasonalAr) return kUcmBadDescription;
  if (r.q > 0 && lastLag(r.maPoly[0]) > r.q) return kUcmBadDescription;
  if (r.sq > 0 && lastLag(r.maPoly[r.nmafact - 1]) > seasonalMa) return kUcmBadDescription;
  // The limit applies to the degree of the product of both factors: p = 1, sp = 2 and smult = 12
  // give 24 + 1 = 25.
  if (seasonalAr + r.p > 46340 || seasonalMa + r.q > 46340) return kUcmBadDescription;
  return 0;
}

int32_t checkSeasons(const uv_ucm& u, bool openSeasons) {
  for (int32_t i = 0; i < u.nseason; ++i) {
    const int32_t length = u.Season[i].slength;
    // Only a length of exactly 0 is excused by openSeasons; 1 and negative lengths are refused
    // either way.
    if (length < 2 && !(openSeasons && length == 0)) return kUcmBadDescription;
  }
  for (int32_t i = 0; i < u.ntrseason; ++i) {
    const UvTrSeason& s = u.TrSeason[i];
    if (s.slength < 2 || s.nharm < 1 || s.harm == nullptr) return kUcmBadDescription;
    // Harmonics increase and stay within 1..s/2, so the half-length one can only be last.
    for (int32_t k = 0; k < s.nharm; ++k) {
      // Doubling the harmonic avoids rounding s/2 for odd lengths: length 12 admits harmonics up
      // to 6, length 7 up to 3 (2 * 4 = 8 exceeds 7). The product is 64-bit, so a huge harmonic
      // cannot wrap into range.
      if (s.harm[k] < 1 || 2 * int64_t{s.harm[k]} > s.slength) return kUcmBadDescription;
      if (k > 0 && s.harm[k] <= s.harm[k - 1]) return kUcmBadDescription;
    }
  }
  for (int32_t i = 0; i < u.nbseason; ++i) {
    const UvBlockSeason& s = u.BlockSeason[i];
    if (s.slength < 2 || s.blocksize < 1) return kUcmBadDescription;
  }
  return 0;
}

int32_t checkSplineSeason(const UvSplineSeason& s) {
  if (s.slength < 2 || s.degree < 0) return kUcmBadDescription;
  // Offsets and knots are 1-based positions within the season, so 0 is out of range and slength
  // itself is allowed.
  if (s.offset < 1 || s.offset > s.slength) return kUcmBadSplineLayout;
  if (s.knotSpace == nullptr || s.knotSpace->nknots < 1 || s.knotSpace->knots == nullptr)
    return kUcmBadSplineLayout;
  if (!fits(s.nGroups, s.knotGroups)) return kUcmBadSplineLayout;
  for (int32_t g = 0; g < s.nGroups; ++g) {
    const UvKnotList& group = s.knotGroups[g];
    // A group may be empty, and then its knot pointer may be null; the loop below does not run.
    if (!fits(group.nknots, group.knots)) return kUcmBadSplineLayout;
    for (int32_t k = 0; k < group.nknots; ++k)
      if (group.knots[k] < 1 || group.knots[k] > s.slength) return kUcmBadSplineLayout;
  }
  return 0;
}

int32_t checkInputs(const uv_ucm& u) {
  if (u.nx < 0 || u.nx > u.nindep || u.nrandGroupSize < 0) return kUcmBadDescription;
  if (!fits(u.nrandGroupSize, u.randGroupSize)) return kUcmBadDescription;
  // Summed in 64 bits, since many int32 group sizes could together overflow the comparison with
  // nindep.
  int64_t grouped = 0;
  for (int32_t g = 0; g < u.nrandGroupSize; ++g) {
    if (u.randGroupSize[g] < 1) return kUcmBadDescription;
    grouped += u.randGroupSize[g];
  }
  // An inequality, because spline inputs also count in nindep: with nindep = 5, nx = 2 and one
  // group of 2, one entry is left over.
  if (u.nx + grouped > u.nindep) return kUcmBadDescription;
  // Plain inputs stand in order: fixed ones first, then random ones (splines anywhere).
  bool randomSeen = false;
  // Random flags 0, 0, 1, 1 pass, while 0, 1, 0 fails at the third input. A spline entry neither
  // sets nor tests randomSeen, so it may stand between plain inputs without affecting their order.
  for (int32_t i = 0; i < u.nindep; ++i) {
    const UvInputInfo& input = u.inputInfo[i];
    if (input.splineType == 0) {
      if (input.Random != 0) randomSeen = true;
      if (input.Random == 0 && randomSeen) return kUcmBadDescription;
      continue;
    }
    if (input.degree < 0 || input.nKnots < 0) return kUcmBadSplineLayout;
    if (input.degree == 0 && input.nKnots == 0) return kUcmBadSplineLayout;
    // The pointer is required even when nKnots is 0, a case that fits would let through with null.
    if (input.knots == nullptr) return kUcmBadSplineLayout;
  }
  return 0;
}

int32_t checkCycles(const uv_ucm& u) {
  for (int32_t i = 0; i < u.ncycle; ++i) {
    const UvCycle& c = u.Cycle[i];
    // Both ends are excluded: a frequency of exactly 0 or pi is refused. The damping factor below
    // may equal either of its ends unless the cycle is stationary.
    if (given(c.lambda) && !(c.lambda > 0.0 && c.lambda < std::numbers::pi)) return kUcmBadCycle;
    if (given(c.rho) && !(c.rho >= 0.0 && c.rho <= 1.0)) return kUcmBadCycle;
    // A stationary cycle needs a damping factor below 1 (its marginal variance is finite).
    if (given(c.rho) && c.stationary != 0 && c.rho >= 1.0) return kUcmBadCycle;
    if (given(c.variance) && !(c.variance >= 0.0)) return kUcmBadDescription;
  }
  return 0;
}

int32_t checkVariances(const uv_ucm& u) {
  // Written as a negated comparison so that a NaN which counts as given is refused too; v < 0.0
  // would be false for it. Zero is a valid variance.
  auto bad = [](double v) { return given(v) && !(v >= 0.0); };
  if ((u.irregPresent && bad(u.Irregular.variance)) || (u.levelPresent && bad(u.Level.variance)) ||
      (u.slopePresent && bad(u.Slope.variance)))
    return kUcmBadDescription;
  // The slope acts through the level, so it cannot stand without one.
  if (u.slopePresent && !u.levelPresent) return kUcmBadDescription;
  if (u.autoregPresent) {
    const UvAutoreg& a = u.Autoreg;
    if (bad(a.variance)) return kUcmBadDescription;
    // The stationary form divides the variance by 1 - rho^2, which is zero at rho = 1 or -1.
    // Without the stationary flag, rho is not restricted here.
    if (given(a.rho) && a.stationary != 0 && !(std::fabs(a.rho) < 1.0)) return kUcmBadDescription;
  }
  for (int32_t i = 0; i < u.nseason; ++i)
    if (bad(u.Season[i].variance)) return kUcmBadDescription;
  for (int32_t i = 0; i < u.ntrseason; ++i)
    if (bad(u.TrSeason[i].variance)) return kUcmBadDescription;
  for (int32_t i = 0; i < u.nbseason; ++i)
    if (bad(u.BlockSeason[i].variance)) return kUcmBadDescription;
  return 0;
}

}  // namespace

// Coefficients are checked only for a non-null array, not for their values. A filter without terms
// passes; callers that need at least one term test that themselves.
int32_t ucmCheckLagFilters(const UvFilter* filters, int32_t count) {
  if (!fits(count, filters)) return kUcmBadDescription;
  for (int32_t f = 0; f < count; ++f) {
    const UvFilter& filter = filters[f];
    if (filter.termCount < 0) return kUcmBadDescription;
    if (filter.termCount > 0 && (filter.lags == nullptr || filter.coefficients == nullptr))
      return kUcmBadDescription;
    for (int32_t k = 0; k < filter.termCount; ++k) {
      if (filter.lags[k] < 1) return kUcmBadLagList;
      // Strict increase also rules out duplicates: lags 1, 12 pass, while 1, 1 and 12, 1 fail.
      if (k > 0 && filter.lags[k] <= filter.lags[k - 1]) return kUcmBadLagList;
    }
  }
  return 0;
}

// The order matters: counts and arrays are checked first because the component checks index those
// arrays without testing them again. The first fault found decides the status returned.
int32_t ucmCheckDescription(const uv_ucm& u, bool openSeasons) {
  if (u.nindep < 0 || u.nseason < 0 || u.ntrseason < 0 || u.nbseason < 0 || u.nsplseason < 0 ||
      u.ncycle < 0 || u.transferInputCount < 0)
    return kUcmBadDescription;
  if (!fits(u.nindep, u.inputInfo) || !fits(u.nseason, u.Season) ||
      !fits(u.ntrseason, u.TrSeason) || !fits(u.nbseason, u.BlockSeason) ||
      !fits(u.nsplseason, u.SplineSeason) || !fits(u.ncycle, u.Cycle))
    return kUcmBadDescription;
  // Transfer-function inputs enter as numerator columns of the regression design; the system
  // does not carry denominator blocks, so items with a denominator are refused.
  if (int32_t s = ucmCheckTransferInputs(u); s != 0) return s;
  if (int32_t s = checkVariances(u); s != 0) return s;
  // The irregular's orders and polynomials are examined only when it is present, so an absent one
  // may hold unset fields.
  if (u.irregPresent) {
    if (int32_t s = checkIrregular(u.Irregular); s != 0) return s;
  }
  if (u.deplagsPresent) {
    const UvDepLags& d = u.Deplags;
    if (d.nfactor < 1) return kUcmBadDescription;
    if (int32_t s = ucmCheckLagFilters(d.filt, d.nfactor); s != 0) return s;
    int64_t degree = 0;
    for (int32_t f = 0; f < d.nfactor; ++f) {
      // Unlike the irregular's factors, a lag group must have at least one term.
      if (d.filt[f].termCount < 1) return kUcmBadDescription;
      // The degree of a product of polynomials is the sum of their degrees: groups with lags {1,
      // 2} and {12} give 2 + 12 = 14, which maxdegree must equal.
      degree += lastLag(d.filt[f]);
    }
    if (degree != d.maxdegree || degree > 46340) return kUcmBadLagList;
  }
  if (int32_t s = checkSeasons(u, openSeasons); s != 0) return s;
  for (int32_t i = 0; i < u.nsplseason; ++i) {
    if (int32_t s = checkSplineSeason(u.SplineSeason[i]); s != 0) return s;
  }
  if (int32_t s = checkInputs(u); s != 0) return s;
  return checkCycles(u);
}
