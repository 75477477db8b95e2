#include "diagnose/outlier_scan.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engines/arima/arma_kernels.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/lag_polynomial.h"
#include "runtime/missing.h"
#include "runtime/rounding_level.h"
#include "statespace/companion_transition.h"
#include "statespace/filter_records.h"
#include "statespace/small_kernels.h"
#include "statespace/smoother.h"

namespace {

constexpr double kTiny = 1e-37;
constexpr double kHuge = 3.4028234663852886e38;
// 1.49^2: the median of e^2/f over the median of a chi-square(1) variable is about 1 / 0.455.
constexpr double kRobustFactor = 2.2201;

bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// y = T x and y = T' x for the companion transition of the AR row (phi_1 .. phi_m).
SsnCompanion transition(const OutlierWork& w) { return {w.phi.data() + 1, w.m, w.arDegree}; }

void transitionTimes(const OutlierWork& w, const double* x, double* y) {
  ssnCompanionTimes(y, transition(w), x, 1);
}

void transitionTransposeTimes(const OutlierWork& w, const double* x, double* y) {
  ssnCompanionTransposeTimes(y, transition(w), x, 1);
}

// x'y and y = S x for a dense m x m S as the dense kernel ssnMatMul forms them (its inline form):
// each sum in index order from 0.
double dot(const double* x, const double* y, int32_t m) {
  double s = 0.0;
  ssn_detail::matrixTimesVector(&s, x, y, 1, m);
  return s;
}

void symmetricTimes(const double* S, const double* x, double* y, int32_t m) {
  ssn_detail::matrixTimesVector(y, S, x, m, m);
}

// The dense symmetric G (m x m) from the packed N, and back.
void unpack(const double* N, double* G, int32_t m) {
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j <= i; ++j)
      G[static_cast<int64_t>(i) * m + j] = G[static_cast<int64_t>(j) * m + i] =
          N[static_cast<int64_t>(i) * (i + 1) / 2 + j];
}

void pack(const double* G, double* N, int32_t m) {
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j <= i; ++j)
      N[static_cast<int64_t>(i) * (i + 1) / 2 + j] = G[static_cast<int64_t>(i) * m + j];
}

// G_k from G_{k+1} by the shared smoother's own steps, so that a recomputed cost matrix holds the
// bits the smoother handed out for it: N = T' G_{k+1} T (the filter's propagateTransposed), then
// at an observed position the observation's update of N with the filter's P z and f. Scratch:
// m (m + 1) + m doubles.
void costStep(const OutlierWork& w, int32_t k, const double* Gnext, double* G, double* scratch) {
  const int32_t m = w.m;
  const int64_t packed = static_cast<int64_t>(m) * (m + 1) / 2;
  double* next = scratch;
  double* N = next + packed;
  double* work = N + packed;
  pack(Gnext, next, m);
  const StateSpaceSystemOps& ops = w.filter.ops;
  ops.propagateTransposed(&ops, next, N, 0);
  const double f = w.variances[k];
  if (f > 0.0)
    ssnSmootherCumulantStep(N, w.z.data(), w.filter.workspace->gains + static_cast<int64_t>(k) * m,
                            f, m, work);
  unpack(N, G, m);
}

// The checkpoint slot of G_k: every costStride-th position, and a slot of its own for G_n.
double* costCheckpoint(OutlierWork& w, int32_t k) {
  const int64_t mm = static_cast<int64_t>(w.m) * w.m;
  const int64_t slot = k == w.n ? w.n / w.costStride + 1 : k / w.costStride;
  return w.costCheckpoints.data() + slot * mm;
}

// G_k for 0 <= k <= n: a checkpoint, or its block recomputed backwards from the checkpoint
// above it (the reads move forwards, so each block is recomputed once per scan).
const double* costAt(OutlierWork& w, int32_t k) {
  if (k == w.n || k % w.costStride == 0) return costCheckpoint(w, k);
  const int64_t mm = static_cast<int64_t>(w.m) * w.m;
  const int32_t start = k / w.costStride * w.costStride;
  if (w.costBlockStart != start) {
    double* scratch = w.work.data() + (w.length + 1) + 6 * w.m;
    const int32_t top = std::min(start + w.costStride, w.n);
    const double* next = costCheckpoint(w, top);
    for (int32_t j = top - 1; j > start; --j) {
      double* G = w.costBlock.data() + (j - start) * mm;
      costStep(w, j, next, G, scratch);
      next = G;
    }
    w.costBlockStart = start;
  }
  return w.costBlock.data() + (k - start) * mm;
}

// Autocovariances gamma(0..m-1) of phi(B) w = eta, Var(eta) = 1; false when not stationary.
bool arCovariances(OutlierWork* w, const double* ar, std::vector<double>* gamma) {
  const int32_t p = w->arDegree;
  gamma->assign(static_cast<size_t>(std::max(w->m, p + 1)), 0.0);
  std::vector<double> work(static_cast<size_t>(armArmaCovariancesWorkDoubles(p)) + 4, 0.0);
  std::vector<double> dense(static_cast<size_t>(p) + 1, 0.0);
  for (int32_t l = 1; l <= p; ++l) dense[l] = ar[l];
  double ma0 = 1.0;
  double maCov = 0.0;
  double cross = 0.0;
  armArmaCovariances(p, 0, &ma0, dense.data(), gamma->data(), &maCov, &cross, work.data());
  if (!present((*gamma)[0]) || (*gamma)[0] <= 0.0) return false;
  for (size_t k = static_cast<size_t>(p) + 1; k < gamma->size(); ++k) {
    double s = 0.0;
    for (int32_t l = 1; l <= p; ++l) s -= dense[l] * (*gamma)[k - l];
    (*gamma)[k] = s;
  }
  return true;
}

// Value of the raw pattern of the kind record at series position j.
struct Pattern {
  int32_t begin;
  int32_t end;  // one past the last 1 (the series length for a level shift)
  double at(int32_t j) const { return j >= begin && j < end ? 1.0 : 0.0; }
};

Pattern rawPattern(uint8_t kind, int32_t duration, int32_t i, int32_t length) {
  if (kind == kOutlierAdditive) return {i, i + 1};
  if (kind == kOutlierLevelShift) return {i, length};
  return {i, std::min(i + duration, length)};
}

// The pattern as the filter sees it: differenced by the work's lags over the series positions
// [first, last) (outside, it is 0 apart from the level-shift tail of an undifferenced series,
// which *tail reports). Values go into w->work from index 0.
void patternOnFilter(OutlierWork* w, uint8_t kind, int32_t duration, int32_t i, int32_t* first,
                     int32_t* last, bool* tail) {
  const Pattern x = rawPattern(kind, duration, i, w->length);
  *tail = false;
  if (w->differenceDegree == 0) {
    if (kind == kOutlierLevelShift) {
      *first = *last = std::max(i, w->start);
      *tail = true;
      return;
    }
    *first = std::max(x.begin, w->start);
    *last = std::max(*first, std::min(x.end, w->length));
    for (int32_t t = *first; t < *last; ++t) w->work[t - *first] = 1.0;
    return;
  }
  // A differenced step is 0 from D positions after it on; a pulse or block D positions after
  // its end.
  const int32_t reach = kind == kOutlierLevelShift ? i : x.end;
  *first = std::max(i, w->start);
  *last = std::max(*first, std::min(w->length, reach + w->differenceDegree));
  for (int32_t t = *first; t < *last; ++t) {
    double v = x.at(t);
    for (int32_t l = 1; l <= w->differenceDegree; ++l)
      if (w->delta[l] != 0.0) v += w->delta[l] * x.at(t - l);
    w->work[t - *first] = v;
  }
}

// g = x'u and V = x'Omega^-1 x for the pattern in w->work over filter positions [first, last)
// (series positions) with the given tail. V comes from the pattern run through the filter's
// gains and the smoother's costs after it.
void patternMoments(OutlierWork* w, int32_t first, int32_t last, bool tail, double* g, double* V) {
  const int32_t m = w->m;
  double* a = w->work.data() + (w->length + 1);
  double* next = a + m;
  double* ga = next + m;
  std::fill(a, a + m, 0.0);
  double gs = 0.0;
  double vs = 0.0;
  for (int32_t t = first; t < last; ++t) {
    const int32_t k = t - w->start;
    const double x = w->work[t - first];
    const double f = w->variances[k];
    transitionTimes(*w, a, next);
    if (f > 0.0) {
      gs += x * w->residuals[k];
      const double innovation = x - dot(w->z.data(), a, m);
      vs += innovation * innovation / f;
      const double* K = w->gains.data() + static_cast<int64_t>(k) * m;
      for (int32_t i = 0; i < m; ++i) next[i] += K[i] * innovation;
    }
    std::copy(next, next + m, a);
  }
  const int32_t k = last - w->start;
  const double* G = costAt(*w, k);
  symmetricTimes(G, a, ga, m);
  vs += dot(a, ga, m);
  if (tail) {
    gs += w->residualSums[k];
    vs += w->stepConstant[k] - 2.0 * dot(w->stepLinear.data() + static_cast<int64_t>(k) * m, a, m);
  }
  *g = gs;
  *V = vs;
}

bool scannedPosition(const OutlierWork& w, uint8_t kind, int32_t i) {
  if (w.differenceDegree == 0) {
    const int32_t k = i - w.start;
    if (k < 0) return false;
    if (kind == kOutlierAdditive) return k < w.n;
    if (kind == kOutlierLevelShift) return k >= 1 && k <= w.n - 2;
    return k <= w.n - 2;
  }
  if (kind == kOutlierAdditive) return true;
  if (kind == kOutlierLevelShift) return i >= 1 && i <= w.length - 2;
  return i <= w.length - 2;
}

// Subtracts effect times the (differenced) pattern from the working series.
void removeOutlier(OutlierWork* w, uint8_t kind, int32_t duration, int32_t i, double effect) {
  int32_t first = 0;
  int32_t last = 0;
  bool tail = false;
  patternOnFilter(w, kind, duration, i, &first, &last, &tail);
  if (tail) last = w->length;
  for (int32_t t = first; t < last; ++t) {
    double& y = w->series[t];
    if (rtIsMissing(y)) continue;
    y -= effect * (tail ? 1.0 : w->work[t - first]);
  }
}

}  // namespace

void DiagOutlierList::clear() {
  positions.clear();
  durations.clear();
  kinds.clear();
  effects.clear();
  pValues.clear();
  statistics.clear();
}

bool DiagOutlierList::append(int32_t position, int32_t duration, uint8_t kind, double effect,
                             double pValue, double statistic) {
  const size_t n = positions.size();
  try {
    positions.push_back(position);
    durations.push_back(kind == kOutlierTemporaryShift ? duration : 0);
    kinds.push_back(kind);
    effects.push_back(effect);
    pValues.push_back(pValue);
    statistics.push_back(statistic);
  } catch (const std::bad_alloc&) {
    positions.resize(n);
    durations.resize(std::min(durations.size(), n));
    kinds.resize(std::min(kinds.size(), n));
    effects.resize(std::min(effects.size(), n));
    pValues.resize(std::min(pValues.size(), n));
    statistics.resize(std::min(statistics.size(), n));
    return false;
  }
  return true;
}

bool DiagOutlierList::appendFrom(const DiagOutlierList& from, int32_t index) {
  return append(from.positions[index], from.durations[index], from.kinds[index],
                from.effects[index], from.pValues[index], from.statistics[index]);
}

int32_t dgsArgMax(const double* values, int32_t count) {
  int32_t best = 0;
  for (int32_t i = 1; i < count; ++i)
    if (values[i] > values[best]) best = i;
  return best;
}

int32_t dgsOutlierWorkCreate(int32_t arDegree, int32_t maDegree, int32_t length, int32_t start,
                             const OutlierSearchOptions& options, HostPool* pool,
                             OutlierWork* work) {
  if (!options.additive && !options.levelShift && !options.temporaryShift) return -1;
  if (arDegree < 0 || maDegree < 0 || length < 1 || start < 0 || start >= length) return -1;
  OutlierWork& w = *work;
  try {
    w.options = options;
    w.arDegree = arDegree;
    w.maDegree = maDegree;
    w.m = std::max(arDegree, maDegree + 1);
    w.length = length;
    w.start = start;
    w.n = length - start;
    const size_t m = static_cast<size_t>(w.m);
    const size_t n = static_cast<size_t>(w.n);
    w.phi.assign(m + 1, 0.0);
    w.z.assign(m, 0.0);
    w.initial.assign(m * m, 0.0);
    w.original.assign(static_cast<size_t>(length), 0.0);
    w.series.assign(static_cast<size_t>(length), 0.0);
    w.innovations.assign(n, 0.0);
    w.variances.assign(n, 0.0);
    w.gains.assign(n * m, 0.0);
    // Every G_k is kept while they fit in the limit: none is then recomputed, which halves the
    // cost recursion's work.
    const bool keepAll = static_cast<int64_t>((n + 2) * m * m) <= options.keptCostLimit;
    w.costStride =
        keepAll ? 1 : std::max<int32_t>(1, static_cast<int32_t>(std::ceil(std::sqrt(n + 1.0))));
    const size_t stride = static_cast<size_t>(w.costStride);
    w.costCheckpoints.assign((n / stride + 2) * m * m, 0.0);
    w.costBlock.assign(std::max<size_t>(stride, 2) * m * m, 0.0);
    w.costBlockStart = -1;
    w.stepLinear.assign((n + 1) * m, 0.0);
    w.stepConstant.assign(n + 1, 0.0);
    w.residuals.assign(n, 0.0);
    w.residualVariances.assign(n, 0.0);
    w.residualSums.assign(n + 1, 0.0);
    w.work.assign(static_cast<size_t>(length) + 1 + 6 * m + m * (m + 1) + m, 0.0);
    const uint8_t kinds[3] = {kOutlierAdditive, kOutlierLevelShift, kOutlierTemporaryShift};
    for (int32_t k = 0; k < 3; ++k) {
      w.kinds[k].kind = kinds[k];
      w.kinds[k].statistics.assign(static_cast<size_t>(length), 0.0);
      w.kinds[k].pValues.assign(static_cast<size_t>(length), 1.0);
      w.kinds[k].effects.assign(static_cast<size_t>(length), 0.0);
    }
    w.durationScan = w.kinds[2];
    if (dgsOutlierFilterCreate(w.m, w.n, pool, &w.filter) != 0) return -991;
  } catch (const std::bad_alloc&) {
    return -991;
  }
  return 0;
}

int32_t dgsOutlierFilter(OutlierWork* work) {
  OutlierWork& w = *work;
  if (dgsOutlierFilterRun(&w.filter, w.series.data() + w.start, w.innovations.data(),
                          w.variances.data(), w.gains.data()) != 0)
    return 1;
  w.missingCount = 0;
  double sumSquares = 0.0;
  double lambda = 0.0;
  for (int32_t k = 0; k < w.n; ++k) {
    const double f = w.variances[k];
    if (!(f > 0.0)) {
      ++w.missingCount;
      continue;
    }
    const double e = w.innovations[k];
    sumSquares += e * e / f;
    lambda += std::log(f) + e * e / f;
  }
  if (w.missingCount == w.n) return 1;
  w.logLikelihood = -0.5 * lambda;
  w.filterSigma2 = sumSquares / (w.n - w.missingCount);
  return 0;
}

namespace {

// The shared smoother's pass over the scan's filter output: at position k it gives the auxiliary
// residual u_k = e_k / f_k - K_k' rho_{k+1} with its variance D_k = 1/f_k + K_k' G_{k+1} K_k,
// and the cumulant N of the predicted state, which is the cost matrix G_k of a state deviation
// from k on. The step costs h_k, c_k and the suffix sums of u follow from them here.
struct SmootherPass {
  OutlierWork* work = nullptr;
  int32_t time = 0;
  double* G = nullptr;      // G_k
  double* Gnext = nullptr;  // G_{k+1}
};

SmootherPass& passOf(FilterRun* run) { return *static_cast<SmootherPass*>(run->userContext); }

void smootherTime(FilterRun* run, int32_t time, const double*, const double*, double,
                  const SmootherCumulants*) {
  passOf(run).time = time;
}

void storeResidual(FilterRun* run, const ObservationDisturbances* record) {
  SmootherPass& pass = passOf(run);
  OutlierWork& w = *pass.work;
  const int32_t k = pass.time;
  const bool observed = w.variances[k] > 0.0;
  w.residuals[k] = observed ? record->u[0] : 0.0;
  w.residualVariances[k] = observed ? record->D[0] : 0.0;
}

void storeCosts(FilterRun* run, const SmootherStoredState*, const SmootherCumulants* cumulants,
                const SmoothedStateRecord*) {
  SmootherPass& pass = passOf(run);
  OutlierWork& w = *pass.work;
  const int32_t m = w.m;
  const int64_t mm = static_cast<int64_t>(m) * m;
  const int32_t k = pass.time;
  // G_{k+1} and G_k alternate between two slots of the block; the checkpoints take copies.
  if (k + 1 < w.n) std::swap(pass.G, pass.Gnext);
  double* G = pass.G;
  const double* Gnext = pass.Gnext;
  unpack(cumulants->N, G, m);
  if (k % w.costStride == 0) std::copy(G, G + mm, costCheckpoint(w, k));
  const double* hNext = w.stepLinear.data() + static_cast<int64_t>(k + 1) * m;
  double* h = w.stepLinear.data() + static_cast<int64_t>(k) * m;
  const double f = w.variances[k];
  if (!(f > 0.0)) {
    transitionTransposeTimes(w, hNext, h);
    w.stepConstant[k] = w.stepConstant[k + 1];
    w.residualSums[k] = w.residualSums[k + 1];
    return;
  }
  const double* K = w.gains.data() + static_cast<int64_t>(k) * m;
  double* v = w.work.data() + (w.length + 1);
  double* d = v + m;
  symmetricTimes(Gnext, K, v, m);  // G_{k+1} K
  const double kgk = dot(K, v, m);
  w.residualSums[k] = w.residualSums[k + 1] + w.residuals[k];
  // h_k = z / f - L'(G K) + L' h_{k+1}, L'x = T'x - z (K'x); c_k = 1/f + K'GK - 2 h'K + c.
  for (int32_t i = 0; i < m; ++i) d[i] = hNext[i] - v[i];
  transitionTransposeTimes(w, d, h);
  const double kd = dot(K, d, m);
  for (int32_t i = 0; i < m; ++i) h[i] += w.z[i] * (1.0 / f - kd);
  w.stepConstant[k] = w.stepConstant[k + 1] + 1.0 / f + kgk - 2.0 * dot(hNext, K, m);
}

}  // namespace

int32_t dgsOutlierSmoother(OutlierWork* work) {
  OutlierWork& w = *work;
  const int64_t mm = static_cast<int64_t>(w.m) * w.m;
  SmootherPass pass;
  pass.work = &w;
  pass.G = w.costBlock.data();
  pass.Gnext = w.costBlock.data() + mm;
  w.costBlockStart = -1;
  std::fill(pass.Gnext, pass.Gnext + mm, 0.0);
  std::fill(costCheckpoint(w, w.n), costCheckpoint(w, w.n) + mm, 0.0);
  std::fill(w.stepLinear.begin() + static_cast<int64_t>(w.n) * w.m, w.stepLinear.end(), 0.0);
  w.stepConstant[w.n] = 0.0;
  w.residualSums[w.n] = 0.0;
  FilterRun& run = w.filter.run;
  run.userContext = &pass;
  run.keepSmoothingErrors = 1;
  run.smootherPreStep = smootherTime;
  run.disturbanceOutput = storeResidual;
  run.smootherOutput = storeCosts;
  const int32_t status = ssnSmoother(&w.filter.system, &w.filter.data, &run);
  run.smootherPreStep = nullptr;
  run.disturbanceOutput = nullptr;
  run.smootherOutput = nullptr;
  run.userContext = nullptr;
  return status == kSsnOk ? 0 : 1;
}

void dgsOutlierScale(OutlierWork* work) {
  OutlierWork& w = *work;
  if (!w.options.robustScale) {
    w.sigma2 = w.filterSigma2;
    return;
  }
  std::vector<double>& ratios = w.durationScan.effects;  // free between statistics
  int32_t d = 0;
  for (int32_t k = 0; k < w.n; ++k) {
    const double f = w.variances[k];
    if (f > 0.0) ratios[d++] = w.innovations[k] * w.innovations[k] / f;
  }
  if (d == 0) {
    w.sigma2 = 0.0;
    return;
  }
  std::nth_element(ratios.begin(), ratios.begin() + d / 2, ratios.begin() + d);
  w.sigma2 = kRobustFactor * ratios[d / 2];
}

void dgsOutlierStatistics(OutlierWork* work, OutlierKindScan* scan) {
  OutlierWork& w = *work;
  for (int32_t i = 0; i < w.length; ++i) {
    double statistic = 0.0;
    double pValue = 1.0;
    double effect = 0.0;
    if (scannedPosition(w, scan->kind, i)) {
      int32_t first = 0;
      int32_t last = 0;
      bool tail = false;
      patternOnFilter(&w, scan->kind, scan->duration, i, &first, &last, &tail);
      double g = 0.0;
      double V = 0.0;
      patternMoments(&w, first, last, tail, &g, &V);
      const double absG = std::fabs(g);
      if (V > kTiny && absG > kTiny && absG < kHuge && w.sigma2 > kTiny) {
        statistic = g * g / (w.sigma2 * V);
        const double p = armChiSquareProb(statistic, 1.0);
        pValue = present(p) ? p : 1.0;
        effect = g / V;
      }
    }
    scan->statistics[i] = statistic;
    scan->pValues[i] = pValue;
    scan->effects[i] = effect;
  }
  scan->best = dgsArgMax(scan->statistics.data(), w.length);
}

int32_t dgsOutlierScan(const double* ar, const double* ma, const std::vector<int32_t>& lags,
                       const double* series, OutlierWork* work, DiagOutlierList* found) {
  OutlierWork& w = *work;
  found->clear();
  std::fill(w.phi.begin(), w.phi.end(), 0.0);
  for (int32_t l = 1; l <= w.arDegree; ++l) w.phi[l] = -ar[l];
  std::fill(w.z.begin(), w.z.end(), 0.0);
  w.z[0] = 1.0;
  for (int32_t l = 1; l <= w.maDegree; ++l) w.z[l] = ma[l];
  // The differencing operator as one dense polynomial delta(B) = 1 + sum delta_l B^l.
  int32_t degree = 0;
  for (int32_t lag : lags) degree += std::max(lag, 0);
  w.differenceDegree = degree;
  std::vector<double> gamma;
  try {
    w.delta.assign(static_cast<size_t>(degree) + 1, 0.0);
    w.delta[0] = 1.0;
    for (int32_t lag : lags) {
      if (lag <= 0) continue;
      for (int32_t l = degree; l >= lag; --l) w.delta[l] -= w.delta[l - lag];
    }
    if (!arCovariances(&w, ar, &gamma)) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int32_t i = 0; i < w.m; ++i)
    for (int32_t j = 0; j < w.m; ++j) w.initial[i * w.m + j] = gamma[std::abs(i - j)];
  dgsOutlierFilterSetModel(w.phi, w.z, w.initial, &w.filter);
  std::copy(series, series + w.length, w.original.begin());
  std::copy(series, series + w.length, w.series.begin());
  if (dgsOutlierFilter(&w) != 0 || dgsOutlierSmoother(&w) != 0) return -1;
  dgsOutlierScale(&w);
  const bool on[3] = {w.options.additive, w.options.levelShift, w.options.temporaryShift};
  // The scan stops once the residual variance is down to the rounding of the series' values.
  const double magnitude = rtLargestMagnitude(series, w.length);
  while (found->count() < w.options.report && !rtVarianceIsRounding(w.sigma2, magnitude)) {
    double statistics[3] = {0.0, 0.0, 0.0};
    int32_t positions[3] = {0, 0, 0};
    double pValues[3] = {1.0, 1.0, 1.0};
    double effects[3] = {0.0, 0.0, 0.0};
    int32_t bestDuration = 0;
    for (int32_t k = 0; k < 2; ++k) {
      if (!on[k]) continue;
      OutlierKindScan& scan = w.kinds[k];
      dgsOutlierStatistics(&w, &scan);
      statistics[k] = scan.statistics[scan.best];
      positions[k] = scan.best;
      pValues[k] = scan.pValues[scan.best];
      effects[k] = scan.effects[scan.best];
    }
    if (on[2]) {
      OutlierKindScan& scan = w.durationScan;
      for (int32_t duration : w.options.durations) {
        scan.duration = duration;
        dgsOutlierStatistics(&w, &scan);
        if (scan.statistics[scan.best] > statistics[2]) {
          statistics[2] = scan.statistics[scan.best];
          positions[2] = scan.best;
          pValues[2] = scan.pValues[scan.best];
          effects[2] = scan.effects[scan.best];
          bestDuration = duration;
        }
      }
    }
    const int32_t kind = dgsArgMax(statistics, 3);
    const int32_t b = positions[kind];
    double p = pValues[kind];
    if (std::find(found->positions.begin(), found->positions.end(), b) != found->positions.end())
      p = 1.0;
    if (!(p < w.options.significance)) break;
    const uint8_t kindCode = static_cast<uint8_t>(kind + 1);
    const int32_t duration = kindCode == kOutlierTemporaryShift ? bestDuration : 0;
    if (!found->append(b, duration, kindCode, effects[kind], p, statistics[kind])) break;
    removeOutlier(&w, kindCode, duration, b, effects[kind]);
    dgsOutlierFilter(&w);
    dgsOutlierSmoother(&w);
    dgsOutlierScale(&w);
  }
  return found->count();
}
