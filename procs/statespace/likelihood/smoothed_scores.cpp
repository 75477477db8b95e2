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

double packedAt(const double* packed, int64_t i, int64_t j) {
  return i >= j ? packed[i * (i + 1) / 2 + j] : packed[j * (j + 1) / 2 + i];
}

}  // namespace

// The orders whose score step runs as one loop (the small systems the passes take with the
// order as a constant).
constexpr int32_t kInlineOrder = 8;

const double* sspSmoothedScoreStep(const SmoothedStateRecord& smoothed, int32_t m, double* work) {
  if (m <= 0 || smoothed.scoreCumulant == nullptr || smoothed.scoreCumulantVariance == nullptr ||
      work == nullptr)
    return nullptr;
  const auto packed = static_cast<int32_t>(int64_t{m} * (m + 1) / 2);
  double* outer = work;
  double* score = work + packed;
  if (m == 1) {
    // The kernels' one product and sum, without the calls at every smoothing step.
    outer[0] = ssnVecDot(smoothed.scoreCumulant, smoothed.scoreCumulant, 1);
    score[0] = outer[0] + -1.0 * smoothed.scoreCumulantVariance[0];
    return score;
  }
  if (m <= kInlineOrder) {
    // ssnMatMulABtSquare(outer, r, r, m, 1) and ssnAxpyCopy(score, outer, N, packed, -1) in
    // one loop: the same products and sums, without the calls at every smoothing step.
    const double* r = smoothed.scoreCumulant;
    const double* N = smoothed.scoreCumulantVariance;
    int32_t k = 0;
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j <= i; ++j, ++k) {
        outer[k] = ssnVecDot(r + i, r + j, 1);
        score[k] = outer[k] + -1.0 * N[k];
      }
    return score;
  }
  ssnMatMulABtSquare(outer, smoothed.scoreCumulant, smoothed.scoreCumulant, m, 1);
  ssnAxpyCopy(score, outer, smoothed.scoreCumulantVariance, packed, -1.0);
  return score;
}

void sspAddSmoothedScore(const SmoothedStateRecord& smoothed, int32_t t, int32_t timeCount,
                         int32_t m, double* work, double* sum) {
  if (t <= 0 || t >= timeCount || sum == nullptr) return;
  const double* score = sspSmoothedScoreStep(smoothed, m, work);
  if (score == nullptr) return;
  ssnVecAdd(sum, sum, score, static_cast<int32_t>(int64_t{m} * (m + 1) / 2));
}

const double* sspAddAdjointStep(const SmoothedStateRecord& smoothed, int32_t t, int32_t m,
                                double* work, double* disturbance, double* initial) {
  const double* score = sspSmoothedScoreStep(smoothed, m, work);
  if (score == nullptr) return nullptr;
  const auto packed = static_cast<int32_t>(int64_t{m} * (m + 1) / 2);
  if (t == 0) {
    if (initial != nullptr) std::copy(score, score + packed, initial);
    return nullptr;
  }
  if (disturbance == nullptr) return score;
  // ssnVecAdd's sums in place by the checked loop (a scale of 1: its bits at every length;
  // sums that are not finite take the guarded call, which raises what it raised); the smoother
  // keeps the flags once around the pass.
  if (packed == 1)
    disturbance[0] += score[0];  // ssnVecAdd's one sum in place
  else
    ssn_detail::addScaledShort(disturbance, score, packed, 1.0,
                               [&] { ssnVecAdd(disturbance, disturbance, score, packed); });
  return score;
}

void sspAddCovTraces(const SspCovTraceRows& rows, const double* S, int32_t initial, double gap,
                     int32_t from, double* g) {
  if (S == nullptr || rows.derivative == nullptr) return;
  for (int32_t j = rows.first; j < rows.last; ++j) {
    if ((rows.active != nullptr && rows.active[j] == 1) || !rows.traced(rows.model, j)) continue;
    if (rows.derive(rows.model, j, initial, gap, from) != 0) continue;
    g[j] += 0.5 * ssnPackedTraceProduct(S, rows.derivative, rows.stateDim);
  }
}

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

void sspLoadingScore(const SmoothedStateRecord& smoothed, const double* z, const double* x,
                     int32_t d, double H, double u, int32_t m, double* score) {
  ssnSymTimesMatT(score, smoothed.V, z, m, 1);
  if (d > 0 && x != nullptr && smoothed.cross != nullptr)
    for (int32_t a = 0; a < m; ++a) score[a] += ssnVecDot(smoothed.cross + int64_t{a} * d, x, d);
  ssnVecScale(score, score, m, -1.0 / H);
  ssnAxpyContiguous(score, smoothed.x, m, u);
}

void sspSmoothedCovEntry(const SspSmoothedCovTrace& trace, int32_t j, int64_t first, int64_t width,
                         int32_t form, double* g) {
  if (form != kSspFormFull && form != kSspFormDiagonal) return;
  if (first < 0 || width <= 0 || first + width > trace.stateDim) return;
  if (trace.derive(trace.model, j) != 0) return;
  g[j] = -sspCovBlockTrace(trace.sum, trace.derivative, first, width, form == kSspFormDiagonal);
}

namespace {

bool keepsRecursions(const SspObservationScoreRows& rows, int32_t j) {
  return rows.active != nullptr && rows.active[j] == 1;
}

}  // namespace

void sspAddNoiseScores(const SspObservationScoreRows& rows, const FilterObsData& obs,
                       const ObservationDisturbances& d, int64_t first, int32_t count, double* g) {
  if (d.u == nullptr || d.D == nullptr || rows.noiseDerivatives == nullptr) return;
  for (int32_t i = 0; i < count && i < d.seriesCount; ++i) {
    if (obs.y != nullptr && rtIsMissing(obs.y[first + i])) continue;
    if (rows.responseSkipsNoise != nullptr && rows.responseSkipsNoise[i] != 0) continue;
    const double u = d.u[i], D = d.D[i];
    if (u == 0.0 && D == 0.0) continue;
    const double score = 0.5 * (u * u - D);
    for (int32_t j = 0; j < rows.parmCount; ++j) {
      const double* derivative = rows.noiseDerivatives[j];
      if (derivative == nullptr || keepsRecursions(rows, j)) continue;
      // A variance the parameter does not move adds nothing.
      if (const double dH = derivative[first + i]; dH != 0.0) g[j] += dH * score;
    }
  }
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
    const int64_t row = (obs.rowsVary != 0 ? k : i) * m;
    sspLoadingScore(smoothed, obs.rows + row,
                    obs.regressors != nullptr ? obs.regressors + k * d : nullptr, d, H, o->u[i], m,
                    score);
    for (int32_t j = 0; j < rows.loadingParmCount && j < obs.derivativeItemCount; ++j) {
      if (obs.derivativeRows[j] == nullptr || keepsRecursions(rows, j)) continue;
      g[j] += ssnVecDot(score, obs.derivativeRows[j] + row, m);
    }
  }
}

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
    k += count;
  }
  return false;
}

}  // namespace ssm
