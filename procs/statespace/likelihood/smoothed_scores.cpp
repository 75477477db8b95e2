// r r' - N of a smoothing step, the block trace of the covariance scores, the loading score and
// the observation scores of a step.
#include "procs/statespace/likelihood/smoothed_scores.h"

#include <algorithm>

#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/filter_pass_support.h"
#include "statespace/packed_symmetric.h"
#include "statespace/small_kernels.h"
#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

// Only the lower triangle is stored, row by row, so an index above the diagonal is read at its
// mirror: (1, 2) becomes (2, 1), which is entry 2 * 3 / 2 + 1 = 4.
double packedAt(const double* packed, int64_t i, int64_t j) {
  return i >= j ? packed[i * (i + 1) / 2 + j] : packed[j * (j + 1) / 2 + i];
}

}  // namespace

// Adds to what `sum` already holds, so the caller zeroes it before the pass. Time 0 adds nothing,
// which leaves at most timeCount - 1 terms.
void sspAddSmoothedScore(const SmoothedStateRecord& smoothed, int32_t t, int32_t timeCount,
                         int32_t m, double* work, double* sum) {
  if (t <= 0 || t >= timeCount || sum == nullptr) return;
  const double* score = sspSmoothedScoreStep(smoothed, m, work);
  if (score == nullptr) return;
  ssnVecAdd(sum, sum, score, static_cast<int32_t>(int64_t{m} * (m + 1) / 2));
}

// All rows share the one buffer `rows.derivative`: `derive` has to run for row j just before its
// trace is taken, and the next row replaces the contents.
void sspAddCovTraces(const SspCovTraceRows& rows, const double* S, int32_t initial, double gap,
                     int32_t from, double* g) {
  if (S == nullptr || rows.derivative == nullptr) return;
  for (int32_t j = rows.first; j < rows.last; ++j) {
    // A row marked 1 gets its gradient from the filter's derivative recursions; adding a trace as
    // well would count it twice.
    if ((rows.active != nullptr && rows.active[j] == 1) || !rows.traced(rows.model, j)) continue;
    // A nonzero result leaves g[j] as it was and the loop goes on; the caller is not told.
    if (rows.derive(rows.model, j, initial, gap, from) != 0) continue;
    g[j] += 0.5 * ssnPackedTraceProduct(S, rows.derivative, rows.stateDim);
  }
}

namespace {

void addFamily(const SspCovFamilyView& v, int32_t first, int32_t last, int32_t initial, double* g) {
  const double* sum = initial != 0 ? v.initialSum : v.disturbanceSum;
  const double* derivative = initial != 0 ? v.initialDerivative : v.disturbanceDerivative;
  if (sum == nullptr || derivative == nullptr || v.stateDim == 0 || g == nullptr) return;
  // Runs once ahead of the `derive` calls, and not at all for an empty row range.
  if (initial != 0 && first < last && v.beforeInitial != nullptr) v.beforeInitial(v.model);
  SspCovTraceRows rows;
  rows.model = v.model;
  rows.first = first;
  rows.last = last;
  rows.traced = initial != 0 ? v.initialTraced : v.disturbanceTraced;
  rows.derive = v.derive;
  rows.derivative = derivative;
  rows.stateDim = v.stateDim;
  sspAddCovTraces(rows, sum, initial, initial != 0 ? 1.0 : v.disturbanceGap, 1, g);
}

}  // namespace

// Rows split at componentFirst: with componentFirst 2 and rowCount 5 this takes rows 0 and 1, and
// sspAdjointCovComponents takes 2 to 4, so no row is added twice.
void sspAdjointCovParms(const SspCovFamilyView& view, double* g) {
  addFamily(view, 0, view.componentFirst, 0, g);
}

void sspAdjointCovComponents(const SspCovFamilyView& view, double* g) {
  addFamily(view, view.componentFirst, view.rowCount, 0, g);
}

void sspAdjointInitParms(const SspCovFamilyView& view, double* g) {
  addFamily(view, 0, view.componentFirst, 1, g);
}

void sspAdjointInitComponents(const SspCovFamilyView& view, double* g) {
  addFamily(view, view.componentFirst, view.rowCount, 1, g);
}

// For symmetric S and G the sum of elementwise products over the block equals the trace of their
// product. With S = [1 2; 2 3] and G = [4 5; 5 6] it is 4 + 10 + 10 + 18 = 42, or 22 with
// diagonalOnly.
double sspCovBlockTrace(const double* S, const double* G, int64_t first, int64_t order,
                        bool diagonalOnly) {
  double sum = 0.0;
  for (int64_t p = first; p < first + order; ++p) {
    if (diagonalOnly) {
      sum += packedAt(S, p, p) * packedAt(G, p, p);
      continue;
    }
    for (int64_t q = first; q < first + order; ++q) sum += packedAt(S, p, q) * packedAt(G, p, q);
  }
  return sum;
}

// Forms u * x_state - (V z + cross * x) / H in `score`, overwriting it. H must not be zero.
void sspLoadingScore(const SmoothedStateRecord& smoothed, const double* z, const double* x,
                     int32_t d, double H, double u, int32_t m, double* score) {
  ssnSymTimesMatT(score, smoothed.V, z, m, 1);
  if (d > 0 && x != nullptr && smoothed.cross != nullptr)
    for (int32_t a = 0; a < m; ++a) score[a] += ssnVecDot(smoothed.cross + int64_t{a} * d, x, d);
  // The scaling comes before the state term, which must not be divided by H. With m = 1, d = 0, V
  // = 2, z = 1, H = 4, u = 0.5 and state 3: 2, then -0.5, then 1.0.
  ssnVecScale(score, score, m, -1.0 / H);
  ssnAxpyContiguous(score, smoothed.x, m, u);
}

// Assigns g[j] instead of adding. The factor is -1, not -1/2, because the entry is on the deviance
// scale and is halved later. An unknown form, a block outside the state or a failed `derive`
// leaves the entry alone.
void sspSmoothedCovEntry(const SspSmoothedCovTrace& trace, int32_t j, int64_t first, int64_t width,
                         int32_t form, double* g) {
  if (form != kSspFormFull && form != kSspFormDiagonal) return;
  if (first < 0 || width <= 0 || first + width > trace.stateDim) return;
  if (trace.derive(trace.model, j) != 0) return;
  g[j] = -sspCovBlockTrace(trace.sum, trace.derivative, first, width, form == kSspFormDiagonal);
}

void sspAddLoadingScores(const SspObservationScoreRows& rows, const FilterObsData& obs,
                         const SmoothedStateRecord& smoothed, int64_t first, int32_t count,
                         int32_t m, int32_t d, double* g) {
  const ObservationDisturbances* o = smoothed.observationDisturbances;
  if (o == nullptr || o->u == nullptr || smoothed.x == nullptr || smoothed.V == nullptr ||
      obs.rows == nullptr || obs.y == nullptr || obs.noiseVariances == nullptr ||
      obs.derivativeRows == nullptr || m <= 0 || rows.loadingWork == nullptr)
    return;
  double* score = rows.loadingWork;
  for (int32_t i = 0; i < count && i < o->seriesCount; ++i) {
    const int64_t k = first + i;
    if (rtIsMissing(obs.y[k])) continue;
    const double H = obs.noiseVariances[obs.noiseVaries != 0 ? k : i];
    if (!sspLoadingScored(H, rows.loadingNoiseFloor)) continue;
    // The derivative rows share this offset with the loading rows: with m = 3, first = 6 and i = 1
    // it is 21 when rows vary, otherwise 3.
    const int64_t row = (obs.rowsVary != 0 ? k : i) * m;
    sspLoadingScore(smoothed, obs.rows + row,
                    obs.regressors != nullptr ? obs.regressors + k * d : nullptr, d, H, o->u[i], m,
                    score);
    for (int32_t j = 0; j < rows.loadingParmCount && j < obs.derivativeItemCount; ++j) {
      // The score was formed once for the value; parameters left to the recursions are passed over
      // here.
      if (obs.derivativeRows[j] == nullptr || sspRowKeepsRecursions(rows, j)) continue;
      g[j] += ssnVecDot(score, obs.derivativeRows[j] + row, m);
    }
  }
}

// Uses the same sspLoadingScored test as sspAddLoadingScores: a value skipped there for its
// variance still matters if parameter j moves its loading, so one nonzero derivative is enough to
// return true.
bool sspLoadingNeedsRecursions(const FilterObsData& obs, const FilterObsLayout& layout, int32_t j,
                               int32_t m, double floor) {
  if (obs.derivativeRows == nullptr || obs.y == nullptr || obs.noiseVariances == nullptr ||
      j < 0 || j >= obs.derivativeItemCount || obs.derivativeRows[j] == nullptr || m <= 0)
    return false;
  const double* rows = obs.derivativeRows[j];
  int64_t k = 0;  // the first value of time point t
  for (int64_t t = 0; t < layout.n; ++t) {
    const int32_t count = ssnSeriesCount(&layout, t);
    for (int32_t i = 0; i < count; ++i) {
      if (rtIsMissing(obs.y[k + i])) continue;
      if (sspLoadingScored(obs.noiseVariances[obs.noiseVaries != 0 ? k + i : i], floor)) continue;
      const double* row = rows + (obs.rowsVary != 0 ? k + i : i) * m;
      if (std::any_of(row, row + m, [](double e) { return e != 0.0; })) return true;
    }
    // Missing values keep their slots, so k advances by the full count.
    k += count;
  }
  return false;
}

}  // namespace ssm
