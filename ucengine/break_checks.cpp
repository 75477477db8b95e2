// The state blocks of break checks and the chi-square statistic of one block at one time.
#include "ucengine/break_checks.h"

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"
#include "statespace/shock_chi_square.h"

namespace {

// Index of element (i, j) of a symmetric matrix stored row by row as its lower triangle. The two
// indices may come in either order: (2, 1) and (1, 2) both give 2 * 3 / 2 + 1 = 4.
int64_t packedAt(int64_t i, int64_t j) {
  return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
}

bool usable(double value) { return !rtIsMissing(value) && std::isfinite(value); }

// The first state of spline season `season` and its coefficient count (0 when the design has
// no block of it). Random spline seasons follow the random inputs and the random spline
// regressors; fixed ones follow the fixed inputs and the fixed spline regressors after all
// random states. Spline regressors keep their basis columns but the last.
UvcBreakBlock splineSeasonBlock(const UcmRegressionDesign& d, const WorkModel& m, int32_t season) {
  // A spline regressor with c basis columns occupies c - 1 states, so two of them with 5 and 4
  // columns move the following block by 4 + 3 = 7 states.
  auto keptColumns = [](int32_t count, const int32_t* columns) {
    int32_t total = 0;
    for (int32_t k = 0; k < count; ++k) total += columns[k] - 1;
    return total;
  };
  int32_t state = m.firstInputState + d.randomInputCount +
                  keptColumns(d.randomSplineInputCount, d.randomSplineInputColumns);
  // The offset runs along with the loop: a season that is not the wanted one is stepped over by
  // its full column count, with no column taken off, unlike the regressors before it.
  for (int32_t k = 0; k < d.randomSplineSeasonCount; ++k) {
    if (d.randomSplineSeasonIndex[k] == season)
      return {kUvcBreakSplineSeason, season, state, d.randomSplineSeasonColumns[k]};
    state += d.randomSplineSeasonColumns[k];
  }
  state = m.firstInputState + m.stateInputCount + d.fixedInputCount +
          keptColumns(d.splineInputCount, d.splineInputColumns);
  for (int32_t k = 0; k < d.splineSeasonCount; ++k) {
    if (d.splineSeasonIndex[k] == season)
      return {kUvcBreakSplineSeason, season, state, d.splineSeasonColumns[k]};
    state += d.splineSeasonColumns[k];
  }
  // Neither group holds the season. The zero dimension is what makes forEachBlock leave it out;
  // the zero state is no position.
  return {kUvcBreakSplineSeason, season, 0, 0};
}

// Calls `add` for every marked block in the documented order.
template <class Add>
void forEachBlock(const uv_ucm& u, const WorkModel& m, const UvcRegressionLayout& r, Add add) {
  // A component counts only when the model carries it and the description both has it and marks
  // its check. The loops below keep the same rule by stopping at the smaller of the two counts.
  if (m.level.present && u.levelPresent && u.Level.checkBreak)
    add(UvcBreakBlock{2, 0, m.level.stateIndex, 1});
  if (m.slope.present && u.slopePresent && u.Slope.checkBreak)
    add(UvcBreakBlock{3, 0, m.slope.stateIndex, 1});
  if (m.autoreg.present && u.autoregPresent && u.Autoreg.checkBreak)
    add(UvcBreakBlock{10, 0, m.autoreg.stateIndex, 1});
  for (int32_t i = 0; i < m.seasonCount && i < u.nseason; ++i)
    if (u.Season[i].checkBreak && m.seasons[i].stateCount > 0)
      add(UvcBreakBlock{4, u.Season[i].sindex, m.seasons[i].stateIndex, m.seasons[i].stateCount});
  for (int32_t i = 0; i < m.harmonicSeasonCount && i < u.ntrseason; ++i)
    if (u.TrSeason[i].checkBreak && m.harmonicSeasons[i].stateCount > 0)
      add(UvcBreakBlock{4, u.TrSeason[i].sindex, m.harmonicSeasons[i].stateIndex,
                        m.harmonicSeasons[i].stateCount});
  // A block season of length s has s - 1 states: length 4 gives three, and length 1 leaves nothing
  // to test.
  for (int32_t i = 0; i < m.blockSeasonCount && i < u.nbseason; ++i)
    if (u.BlockSeason[i].checkBreak && u.BlockSeason[i].slength > 1)
      add(UvcBreakBlock{11, i, m.blockSeasons[i].stateIndex, u.BlockSeason[i].slength - 1});
  for (int32_t i = 0; r.design != nullptr && i < u.nsplseason; ++i) {
    if (!u.SplineSeason[i].checkBreak) continue;
    const UvcBreakBlock block = splineSeasonBlock(*r.design, m, i);
    if (block.dimension > 0) add(block);
  }
  for (int32_t i = 0; i < m.cycleCount && i < u.ncycle; ++i)
    if (u.Cycle[i].checkBreak && m.cycles[i].order > 0)
      add(UvcBreakBlock{5, i, m.cycles[i].stateIndex, 2 * m.cycles[i].order});
  // The regressors: random ones one coefficient each, spline ones their kept coefficients.
  for (int32_t spline = 0; spline <= 1; ++spline) {
    for (int32_t k = 0; k < r.placeCount; ++k) {
      const UvcCoefficientPlace& place = r.places[k];
      if (place.spline != spline || place.count < 1 || place.input < 0 || place.input >= u.nindep ||
          !u.inputInfo[place.input].checkBreak)
        continue;
      // Inputs are numbered fixed ones first, then random, then spline, so taking off `first`
      // gives the number within the kind. With nx = 2 and nrand = 3, spline input 6 becomes
      // instance 1.
      const int32_t first = u.nx + (spline != 0 ? u.nrand : 0);
      add(UvcBreakBlock{spline != 0 ? kUvcBreakSplineRegressor : kUvcBreakRandomRegressor,
                        place.input - first, place.firstState, place.count});
    }
  }
}

}  // namespace

int32_t uvcBreakBlockCount(const uv_ucm& u, const WorkModel& m, const UvcRegressionLayout& r) {
  int32_t count = 0;
  forEachBlock(u, m, r, [&count](const UvcBreakBlock&) { ++count; });
  return count;
}

void uvcBreakBlocks(const uv_ucm& u, const WorkModel& m, const UvcRegressionLayout& r,
                    UvcBreakBlock* blocks) {
  // This is the same walk as in uvcBreakBlockCount, so the writes fit an array of that size as
  // long as u, m and r are unchanged since the count.
  int32_t k = 0;
  forEachBlock(u, m, r, [&](const UvcBreakBlock& b) { blocks[k++] = b; });
}

void uvcBlockBreakStatistic(const UvcBreakBlock& block, const double* r, const double* N,
                            double tolerance, double* statistics, double* variances, double* work,
                            char* flags) {
  const int32_t d = block.dimension;
  // Everything starts as missing, so an early return below leaves a wholly missing result and not
  // part of one.
  for (int32_t i = 0; i <= d; ++i) statistics[i] = kRtMissing;
  for (int32_t i = 0; i < d; ++i) variances[i] = kRtMissing;
  bool finite = true;
  for (int32_t i = 0; i < d; ++i) {
    finite = finite && usable(r[block.first + i]);
    for (int32_t j = 0; j <= i; ++j)
      finite = finite && usable(N[packedAt(block.first + i, block.first + j)]);
  }
  if (!finite) return;
  if (d == 1) {
    const double x = r[block.first];
    const double m = N[packedAt(block.first, block.first)];
    // With x = 3 and m = 4 the shift is 0.75, its chi-square 2.25 and its variance 0.25.
    // `tolerance` plays no part for a single element; uvcClearUninformedShifts makes that test
    // later, over the whole record.
    if (!(m > 0.0)) return;
    statistics[0] = x / m;
    statistics[1] = x * x / m;
    variances[0] = 1.0 / m;
    return;
  }
  // The estimate G x, its chi-square x'G x and the variances diag(G); unswept pivots leave zero
  // rows and columns in the generalised inverse G.
  double* estimate = work;
  // For d = 3 the estimate takes work[0] to work[2], the packed inverse work[3] to work[8], and
  // the factorization's own space starts at work[9].
  double* inverse = estimate + d;
  double* blockWork = inverse + int64_t{d} * (d + 1) / 2;
  const ShockChiSquare test = ssnBlockChiSquare({r, N, block.first, d}, tolerance,
                                                PivotOrder::InOrder,
                                                {inverse, estimate, blockWork, flags});
  if (test.rank < 1) return;
  for (int32_t i = 0; i < d; ++i) {
    statistics[i] = estimate[i];
    variances[i] = inverse[packedAt(i, i)];
  }
  statistics[d] = test.statistic;
}

void uvcClearUninformedShifts(UvcBreakRecord& record, double tolerance) {
  if (record.dimensionPlusOne != 2 || record.points <= 0) return;
  // Two passes are needed because the threshold rests on the largest information in the record.
  // With tolerance 1e-8 and variances 0.25 and 1e9, the largest is 4, and the second point's 1e-9
  // is below 4e-8, so that point is cleared.
  double largest = 0.0;
  for (int32_t t = 0; t < record.points; ++t) {
    const double v = record.variances[t];
    if (usable(v) && v > 0.0) largest = std::max(largest, 1.0 / v);
  }
  for (int32_t t = 0; t < record.points; ++t) {
    const double v = record.variances[t];
    if (!usable(v) || !(v > 0.0) || 1.0 / v > tolerance * largest) continue;
    // A one-element block keeps two statistics per time point, the estimate and the chi-square,
    // hence the stride of 2.
    record.statistics[2 * int64_t{t}] = kRtMissing;
    record.statistics[2 * int64_t{t} + 1] = kRtMissing;
    record.variances[t] = kRtMissing;
  }
}
