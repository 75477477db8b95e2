// The estimation driver of the UCM engine: search, retry, estimates and their covariance.
#include "engines/ucm/estimation_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engines/ucm/init_values.h"
#include "engines/ucm/lag_filter.h"
#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/param_jacobian.h"
#include "engines/ucm/start_vector.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/transfer_denominator.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/time_limit.h"
#include "statespace/filter_likelihood.h"
#include "statespace/filter_workspace.h"
#include "statespace/packed_symmetric.h"

namespace {

// A variance below this fraction of the largest estimated one counts as zero: on its bound.
constexpr double kNegligibleVariance = 1e-6;

// Near a zero variance the filter's likelihood is only good to a few hundredths (a search that
// stopped there may seem that much higher than the maximum on the bound; the basic structural
// model of the passengers from their 13th month: 0.026).
constexpr double kLikelihoodAccuracy = 0.1;

template <typename T>
T* allocate(HostPool* pool, int64_t count) {
  return static_cast<T*>(
      pool->allocate(pool, int64_t(sizeof(T)) * std::max<int64_t>(count, 1), kPoolZeroFill));
}

int32_t usableCount(const UcmSpan& span) {
  int32_t usable = 0;
  for (int32_t t = 0; t < span.n; ++t)
    if (!rtIsMissing(span.y[t]) && !std::isnan(span.y[t])) ++usable;
  return usable;
}

// A fresh working copy of the description (the build fills its missing start values).
UcmDescription* copyOf(HostPool* pool, const UcmDescription& description) {
  UcmDescription* copy = nullptr;
  if (ucmSpecToEngine(pool, &description, -1, nullptr, &copy) != 0) return nullptr;
  return copy;
}

// The estimation's time limit (MAXTIME= of the search options) holds for its searches
// together: a retry or restart starts only while time is left, and is given what is left.
// Without a limit the caller's options pass through unchanged.
class EstimationClock {
 public:
  explicit EstimationClock(const OptimizerOptions* options)
      : given_(options),
        deadline_(options != nullptr ? rtDeadlineAfter(options->maxSeconds)
                                     : std::chrono::steady_clock::time_point::max()) {
    if (bounded()) std::memcpy(&remaining_, options, sizeof remaining_);
  }

  bool timeLeft() const { return !bounded() || std::chrono::steady_clock::now() < deadline_; }

  // The options of a search that starts now.
  const OptimizerOptions* options() {
    if (!bounded()) return given_;
    const std::chrono::duration<double> left = deadline_ - std::chrono::steady_clock::now();
    remaining_.maxSeconds = std::max(left.count(), 1e-9);
    return &remaining_;
  }

 private:
  bool bounded() const { return deadline_ != std::chrono::steady_clock::time_point::max(); }

  const OptimizerOptions* given_;
  std::chrono::steady_clock::time_point deadline_;
  OptimizerOptions remaining_{};
};

struct SearchResult {
  UcmStateSpace* stateSpace = nullptr;
  UcmDescription* working = nullptr;
  UcmDescription* start = nullptr;  // the description with its start values filled
  UcmOptimizerRun run{};
  int32_t status = 0;
};

// What a build is for: a search from the description's values; the model evaluated there (its
// derivatives) without a search; or the model built there alone.
enum class Pass { kSearch, kEvaluate, kBuild };

// One build and search: retry 1 builds without profiling the scale. `pass` says whether the
// model is searched, evaluated or only built at the description's values. `furtherPass` asks
// for the further optimization pass around the search. `exactFitPassed`: an earlier build of
// the description's components over the span passed the exact-fit check (every build after the
// estimation's first one builds the same components again).
SearchResult search(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                    OptimizerObject* optimizer, const OptimizerOptions* options, int32_t retry,
                    Pass pass = Pass::kSearch, int32_t userStart = 0, int32_t furtherPass = 0,
                    bool exactFitPassed = false) {
  SearchResult r;
  r.working = copyOf(pool, description);
  r.stateSpace = allocate<UcmStateSpace>(pool, 1);
  if (r.working == nullptr || r.stateSpace == nullptr) {
    r.status = kUcmNoMemory;
    return r;
  }
  uv_ucm& u = r.working->ucm;
  UcmStateSpace& s = *r.stateSpace;
  s.refuseUnresolvableDiffuse = 1;
  s.exactFitPassed = exactFitPassed ? 1 : 0;
  r.status = ucmBuildStateSpace(span, u, pool, s, retry);
  if (r.status != 0) return r;
  r.start = copyOf(pool, *r.working);
  WorkModel& m = s.model;
  // Without a profiled scale the objective is the whole diffuse likelihood: the form over the
  // observations after the collapse alone leaves out every observation before a late
  // collapse (a regressor that is zero for most of the sample), and so the information they
  // carry about the variances.
  if (!m.scaleProfiled) m.depLagProfile = 1;
  // Each diffuse element takes one observation before the likelihood says anything about the
  // parameters, and the observations after them must be at least as many as the parameters
  // (the profiled scale among them): with fewer, the search runs along a likelihood that has
  // no maximum inside the bounds and stops on them (five observations of an irregular, level,
  // slope and cycle: six parameters beside three observations after the diffuse start).
  const int32_t usable = usableCount(span);
  const int32_t parameters = m.paramCount + (m.scaleProfiled != 0 ? 1 : 0);
  if (m.diffuseCount > usable || usable - m.diffuseCount < parameters) {
    r.status = kUcmMoreDiffuseThanObservations;
    return r;
  }
  if (m.paramCount == 0) return r;
  // The further pass's work arrays; without them (no memory) the pass is skipped and the
  // estimation goes on.
  if (furtherPass != 0 && pass == Pass::kSearch) {
    s.furtherPass.requested = 1;
    ucmAllocFurtherPass(s.furtherPass, m.paramCount, pool);
  }
  if (pass == Pass::kBuild) {
    ucmRefreshSystem(m);
    return r;
  }
  r.status = pass == Pass::kEvaluate
                 ? ucmEvaluateAtOptimum(s, u, optimizer, pool, &r.run, options)
                 : ucmRunOptimizer(s, u, optimizer, options, userStart, pool, &r.run);
  if (r.status == 0) ucmRefreshSystem(m);
  return r;
}

// Whether a profiled search is to be redone without profiling.
bool needsRetry(const SearchResult& r, const uv_ucm& u) {
  const WorkModel& m = r.stateSpace->model;
  if (m.paramCount == 0 || !m.scaleProfiled || u.syntaxPROFILE != 0) return false;
  return !(m.scaleValue > 0.0) || r.run.convergenceClass == 1 || r.run.convergenceClass == 3 ||
         r.status != 0;
}

// Reported value of a stationary-form variance: the build carries it divided by 1 - rho^2.
double stationaryFactor(int32_t stationary, double rho) {
  return stationary ? (1.0 - rho) * (1.0 + rho) : 1.0;
}

void copyCoefficients(const FactorPolynomial& from, FactorPolynomial* to) {
  if (to == nullptr || to->coefficients == nullptr) return;
  const int32_t n = std::min(from.termCount, to->termCount);
  for (int32_t j = 0; j < n; ++j) to->coefficients[j] = from.coefficients[j];
}

// The scale the search ended with. Every variance of a profiled fit is its ratio times the
// scale, so the scale is taken as the search left it even when the profiled variance is
// negligible (on its bound 0): raising it to a floor multiplied every other variance by the
// floor over the scale, off the maximum (the lynx trappings with an irregular, level and cycle:
// every variance 23.5 times too large and log L -1054.08 for the maximum's -929.79). Only a scale
// that is not positive is replaced, by a bound relative to the series' size (2e-4 times the
// tolerance of it, 2e-12 of it without a tolerance), so that the variances stay unit free.
double profiledScale(UcmStateSpace& s, const UcmSpan& span) {
  WorkModel& m = s.model;
  if (m.paramCount == 0) {
    double objective = 0.0;
    ucmLikelihood(m, &objective);
  }
  if (m.scaleValue > 0.0 && std::isfinite(m.scaleValue)) return m.scaleValue;
  const double relative = s.tolerance > 0.0 ? 2e-4 * s.tolerance : 2e-12;
  return relative * ucmSeriesSize(span);
}

// The covariance of the final model's estimates on the model scale; 0 or kUcmInversionFailed.
// The variances on their bound 0 (out->onBound) are held there: out of the information matrix,
// with no standard error, the others' covariance that of the parameters left free. Their
// information through the log coordinate, and its couplings to the others, depend on how near 0
// the search stopped, and so on the data's units.
int32_t covariance(const UcmOptimizerRun& run, const WorkModel& m, HostPool* pool,
                   UcmEstimates* out) {
  const int32_t k = m.paramCount;
  const int64_t packed = int64_t{k} * (k + 1) / 2;
  double* P = allocate<double>(pool, packed);
  double* work = allocate<double>(pool, 2 * k + packed + ssnParamJacobianWorkDoubles(k));
  char* pivots = allocate<char>(pool, k + 1);
  if (P == nullptr || work == nullptr || pivots == nullptr) return kUcmNoMemory;
  if ((m.irregular.present && m.irregular.armaDimension > 0) || ucmHasFreeTransferDenominator(m)) {
    if (ssnParamJacobian(&m, k, m.freeParams, run.secondDerivatives, m.paramTransforms, work, P) !=
        0)
      return kUcmInversionFailed;
    out->maxGradient = kRtMissing;
  } else {
    out->maxGradient = ucmTransformInformation(k, m.freeParams, run.secondDerivatives, run.gradient,
                                               m.paramTransforms, P);
  }
  // The singular directions the fit reports are those of the information as the search left
  // it, the bound variances in it (their information there is next to none).
  const bool holding =
      std::any_of(out->onBound, out->onBound + k, [](uint8_t b) { return b != 0; });
  std::vector<double> unheld(holding ? size_t(packed) : 0);
  if (holding) std::copy(P, P + packed, unheld.begin());
  const int32_t deficiency =
      ucmSymInverseInPlace(holding ? unheld.data() : P, k, work, 1e-12, pivots);
  if (deficiency < 0) return kUcmInversionFailed;
  out->rankDeficiency = deficiency;
  if (holding) {
    for (int32_t i = 0; i < k; ++i)
      if (out->onBound[i] != 0) ssnHoldPackedParameter(P, k, i);
    if (ucmSymInverseInPlace(P, k, work, 1e-12, pivots) < 0) return kUcmInversionFailed;
  }
  out->covariance = P;
  for (int32_t i = 0; i < k; ++i) {
    const double v = P[int64_t{i} * (i + 1) / 2 + i];
    out->standardErrors[i] = v > 0.0 ? std::sqrt(v) : kRtMissing;
  }
  return 0;
}

// A copy of search `r`'s description that carries its model's values (variances at `scale`,
// the profiled scale or 1); null when the pool is out of memory.
UcmDescription* descriptionAt(HostPool* pool, const SearchResult& r, double scale) {
  UcmDescription* at = copyOf(pool, *r.working);
  if (at == nullptr) return nullptr;
  const WorkModel& m = r.stateSpace->model;
  ucmStoreModelValues(m, scale, at->ucm);
  ucmStoreRandomInputVariances(r.stateSpace->design, m, scale, at->ucm);
  return at;
}

// The search without profiling from the point a profiled search `r` reached; its start values
// shown are those of the first search.
SearchResult searchUnprofiledFrom(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                                  const OptimizerOptions* options, int32_t userStart,
                                  const SearchResult& r) {
  UcmDescription* reached = descriptionAt(pool, r, profiledScale(*r.stateSpace, span));
  if (reached == nullptr) {
    SearchResult failed;
    failed.status = kUcmNoMemory;
    return failed;
  }
  SearchResult restart = search(span, *reached, pool, optimizer, options, 1, Pass::kSearch,
                                userStart, 0, r.stateSpace->exactFitPassed != 0);
  restart.start = r.start;
  return restart;
}

// The objective of the model that carries every variance itself at the point of the profiled
// search `r` (the objective of a search from there without profiling); missing when it cannot
// be had.
double unprofiledObjectiveAt(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                             const SearchResult& r) {
  UcmDescription* at = descriptionAt(pool, r, profiledScale(*r.stateSpace, span));
  if (at == nullptr) return kRtMissing;
  SearchResult built = search(span, *at, pool, optimizer, nullptr, 1, Pass::kBuild, 0, 0,
                              r.stateSpace->exactFitPassed != 0);
  if (built.status != 0 || built.stateSpace == nullptr) return kRtMissing;
  double objective = 0.0;
  if (ucmLikelihood(built.stateSpace->model, &objective) != 0 || !std::isfinite(objective))
    return kRtMissing;
  return objective;
}

// A profiled search that ended in rounding or a failed line search has often followed the
// profiled variance towards 0: the other variances, carried as ratios to it, then grow
// without bound along a ridge the search cannot finish. The search is restarted from where it
// stopped with every variance carried itself, so that the profiled one can reach its lower
// bound. The restart replaces the first search when it ends no worse (converged, or again in
// rounding); its own start is the point reached, never the original start values, whose
// unprofiled search may end on another, lower, maximum.
int32_t restartUnprofiled(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                          const OptimizerOptions* options, int32_t userStart, SearchResult& r) {
  WorkModel& m = r.stateSpace->model;
  if (m.paramCount == 0 || !m.scaleProfiled || r.run.convergenceClass != 2 ||
      r.working->ucm.syntaxPROFILE != 0 || !(m.scaleValue > 0.0))
    return 0;
  SearchResult restart = searchUnprofiledFrom(span, pool, optimizer, options, userStart, r);
  if (restart.status == kUcmNoMemory) return kUcmNoMemory;
  if (restart.status != 0 || restart.run.convergenceClass > 2) return 0;
  r = restart;
  return 0;
}

// A variance held near 0 is moved inward to kInward of the largest variance when that lowers the
// objective by more than kWorthwhile (by its derivative with respect to the variance itself).
constexpr double kInward = 1e-2, kWorthwhile = 1e-4;

// Whether free value i of a search's model is a variance (carried as exp(2 theta)).
bool isSearchedVariance(const WorkModel& m, int32_t i) {
  return m.paramTransforms[i].kind == static_cast<uint8_t>(ParamTransformKind::kExponential);
}

// The derivative of the objective with respect to variance i, from the objective itself: one
// step of `step` along the variance from the point whose objective is `objective`. The
// theta-gradient of a variance is its derivative times 2 v, below the objective's rounding once
// v is near 0 (the season of the driver deaths with the law through a denominator: 7e-9 of the
// wrong sign at a ratio of 3e-13, where the derivative is -1519); a step of 1e-6 of the largest
// variance along the variance changes the objective far above its rounding.
double objectiveSlope(WorkModel& m, int32_t i, double step, double objective) {
  const double kept = m.freeParams[i];
  const double value = ucmApplyToModel(m.paramTransforms[i], kept);
  m.freeParams[i] = ucmApplyToFree(m.paramTransforms[i], value + step);
  ucmRefreshSystem(m);
  double stepped = 0.0;
  const int32_t status = ucmLikelihood(m, &stepped);
  m.freeParams[i] = kept;
  ucmRefreshSystem(m);
  return status == 0 && std::isfinite(stepped) ? (stepped - objective) / step : 0.0;
}

// The variances of a converged search `r` that sit below 1e-6 of the largest one (`largest`)
// while the objective falls as they grow: by more than kWorthwhile over kInward of the largest.
std::vector<int32_t> trappedVariances(SearchResult& r, double largest) {
  WorkModel& m = r.stateSpace->model;
  const int32_t k = m.paramCount;
  std::vector<int32_t> trapped, unseen;
  for (int32_t i = 0; i < k; ++i) {
    if (!isSearchedVariance(m, i) || !(m.modelParams[i] < kNegligibleVariance * largest)) continue;
    const double dxdTheta = ucmApplyToModelDeriv(m.paramTransforms[i], m.freeParams[i]);
    if (!(dxdTheta > 0.0)) continue;
    const double slope = r.run.gradient[i] / dxdTheta;  // d objective / d variance
    (slope * kInward * largest < -kWorthwhile ? trapped : unseen).push_back(i);
  }
  if (!unseen.empty()) {
    // The objective at the search's point, and the scale it profiles there, as they were.
    const double keptScale = m.scaleValue;
    double objective = 0.0;
    ucmRefreshSystem(m);
    if (ucmLikelihood(m, &objective) == 0 && std::isfinite(objective)) {
      for (int32_t i : unseen)
        if (objectiveSlope(m, i, kNegligibleVariance * largest, objective) * kInward * largest <
            -kWorthwhile)
          trapped.push_back(i);
    }
    m.scaleValue = keptScale;
  }
  return trapped;
}

// The largest variance of a search's model (a profiled model's ratios are to 1); 0 without a
// variance.
double largestVariance(const WorkModel& m) {
  double largest = m.scaleProfiled ? 1.0 : 0.0;
  for (int32_t i = 0; i < m.paramCount; ++i)
    if (isSearchedVariance(m, i)) largest = std::max(largest, m.modelParams[i]);
  return largest;
}

// The objective of model `m` with variance i set to `value`, the others as they are (a failed
// pass counts as no improvement).
double objectiveWithVariance(WorkModel& m, int32_t i, double value) {
  m.freeParams[i] = ucmApplyToFree(m.paramTransforms[i], value);
  ucmRefreshSystem(m);
  double objective = 0.0;
  return ucmLikelihood(m, &objective) == 0 && std::isfinite(objective) ? objective
                                                                        : kRtLargestDouble;
}

// The value of variance i below `from` where the objective along that variance alone is least:
// the best of the points from / 4^j down to the negligible level `floor`, then the vertex of the
// parabola in the variance through it and its two neighbours when that lies between them and
// lowers the objective. The model keeps its other values; variance i is left at the value
// returned, its likelihood evaluated there last.
double leastAlongVariance(WorkModel& m, int32_t i, double from, double floor) {
  std::vector<double> values, objectives;
  for (double v = from; v >= floor; v *= 0.25) {
    values.push_back(v);
    objectives.push_back(objectiveWithVariance(m, i, v));
  }
  const auto best = size_t(std::min_element(objectives.begin(), objectives.end()) -
                           objectives.begin());
  double chosen = values[best];
  if (best > 0 && best + 1 < values.size()) {
    // Values fall with the index: the neighbours a = larger, c = smaller.
    const double a = values[best - 1], b = values[best], c = values[best + 1];
    const double fa = objectives[best - 1], fb = objectives[best], fc = objectives[best + 1];
    const double numerator = (b - a) * (b - a) * (fb - fc) - (b - c) * (b - c) * (fb - fa);
    const double denominator = (b - a) * (fb - fc) - (b - c) * (fb - fa);
    const double vertex = denominator != 0.0 ? b - 0.5 * numerator / denominator : b;
    if (vertex > c && vertex < a && objectiveWithVariance(m, i, vertex) < fb) chosen = vertex;
  }
  objectiveWithVariance(m, i, chosen);
  return chosen;
}

// The search made again from the point of search `r` with the variances `moved` set by `place`
// (called with the model and the variance's index, it sets the variance's free value and may
// evaluate the model there); the other values and the scale as the model holds them after
// `place`. Replaces r when it converges to a lower objective.
template <typename Place>
int32_t searchAgainFrom(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                        const OptimizerOptions* options, int32_t userStart, SearchResult& r,
                        const std::vector<int32_t>& moved, Place place) {
  WorkModel& m = r.stateSpace->model;
  const int32_t k = m.paramCount;
  const std::vector<double> kept(m.freeParams, m.freeParams + k);
  const double keptScale = m.scaleValue;
  for (int32_t i : moved) place(m, i);
  ucmRefreshSystem(m);
  UcmDescription* inward =
      descriptionAt(pool, r, m.scaleProfiled ? profiledScale(*r.stateSpace, span) : 1.0);
  if (inward == nullptr) return kUcmNoMemory;
  std::copy(kept.begin(), kept.end(), m.freeParams);
  m.scaleValue = keptScale;
  ucmRefreshSystem(m);
  SearchResult restart = search(span, *inward, pool, optimizer, options, m.scaleProfiled ? 0 : 1,
                                Pass::kSearch, userStart, 0, r.stateSpace->exactFitPassed != 0);
  if (restart.status == kUcmNoMemory) return kUcmNoMemory;
  if (restart.status != 0 || restart.run.convergenceClass != 0) return 0;
  const WorkModel& rm = restart.stateSpace->model;
  if (rm.scaleProfiled != m.scaleProfiled || !(restart.run.objective < r.run.objective)) return 0;
  restart.start = r.start;
  r = restart;
  return 0;
}

// A variance carried as exp(2 theta) has a vanishing theta-gradient as it approaches 0, so a
// search can stop there on its gradient criterion although the likelihood still rises when the
// variance grows: a boundary point is a maximum only when the objective's derivative with
// respect to the variance itself is not negative there. Variances below 1e-6 of the largest
// one whose derivative says that growing them to 1% of the largest would lower the objective
// by more than 1e-4 are moved there, and the search restarts from that point; the restart
// replaces the first search when it converges to a lower objective.
//
// The restart's first step can carry such a variance past its maximum back to near 0, where it
// is held again (the driver deaths with the law, an irregular, level, trigonometric season and a
// damped cycle: the season's ratio from 1e-2 to 6e-8 in one step, its maximum at 7e-5, log L
// 0.0049 below the maximum). A point still so held is searched once more from the least
// objective along each held variance (the others as the search left them), found in the
// variance itself below 1% of the largest, where the theta-gradient is no longer small beside
// the variance's effect; that search replaces the point when it converges lower.
int32_t restartFromZeroVariances(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                                 const OptimizerOptions* options, int32_t userStart,
                                 SearchResult& r) {
  {
    const WorkModel& m = r.stateSpace->model;
    if (m.paramCount == 0 || r.run.convergenceClass != 0 || r.run.gradient == nullptr) return 0;
  }
  const double largest = largestVariance(r.stateSpace->model);
  if (!(largest > 0.0)) return 0;
  std::vector<int32_t> trapped = trappedVariances(r, largest);
  if (trapped.empty()) return 0;
  const UcmStateSpace* before = r.stateSpace;
  const double inward = kInward * largest;
  if (int32_t st = searchAgainFrom(span, pool, optimizer, options, userStart, r, trapped,
                                   [inward](WorkModel& m, int32_t i) {
                                     m.freeParams[i] = ucmApplyToFree(m.paramTransforms[i], inward);
                                   });
      st != 0)
    return st;
  if (r.stateSpace != before) {
    const double restarted = largestVariance(r.stateSpace->model);
    if (!(restarted > 0.0)) return 0;
    trapped = trappedVariances(r, restarted);
    if (trapped.empty()) return 0;
  }
  const double now = largestVariance(r.stateSpace->model);
  const double from = kInward * now, negligible = kNegligibleVariance * now;
  return searchAgainFrom(span, pool, optimizer, options, userStart, r, trapped,
                         [from, negligible](WorkModel& m, int32_t i) {
                           leastAlongVariance(m, i, from, negligible);
                         });
}

// Whether a search stopped where the likelihood is far from stationary: it did not converge
// and its projected gradient has a component above 1 (a variance whose log changes by 0.01 moves
// the objective by 0.01). Such a point is no maximum, whatever the likelihood there says; near a
// zero variance the filter's value can be far off (the block-season model of the driver deaths
// with an irregular variance of 1e-4: 108 above the true value).
bool stalled(const SearchResult& r) {
  constexpr double kFarFromStationary = 1.0;
  const WorkModel& m = r.stateSpace->model;
  if (r.run.convergenceClass == 0 || r.run.gradient == nullptr) return false;
  for (int32_t i = 0; i < m.paramCount; ++i) {
    const double g = r.run.gradient[i];
    const ParamTransform& t = m.paramTransforms[i];
    if ((m.freeParams[i] <= t.freeLower && g > 0.0) || (m.freeParams[i] >= t.freeUpper && g < 0.0))
      continue;  // held by its bound
    if (std::fabs(g) > kFarFromStationary) return true;
  }
  return false;
}

// A search that stopped on a failed line search (or in rounding) has often been drawn to a
// ridge or a lower maximum by its start: the moment rule's start gives every component a
// large share of the variance, and a likelihood with several maxima is then climbed towards
// the one nearest that mix. The search is made once more, every variance carried itself, from
// a start that leaves the largest start variance as it is and gives the others a tenth of
// theirs (a fresh quasi-Newton approximation from another region); the restart is kept when it
// converges to a higher likelihood, or converges where the first search stalled. Given start
// values are the user's choice and are not replaced. With `kept` a variance's index, that
// variance is the one left as it is in place of the largest (nothing is searched when it is
// the largest or not a positive variance).
int32_t restartFromSmallerShares(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                                 const OptimizerOptions* options, int32_t userStart,
                                 SearchResult& r, int32_t kept = -1) {
  constexpr double kShare = 0.1;
  if (userStart != 0 || r.start == nullptr || r.stateSpace == nullptr) return 0;
  const WorkModel& m = r.stateSpace->model;
  if (m.paramCount == 0 || r.run.convergenceClass > 2) return 0;
  UcmDescription* other = copyOf(pool, *r.start);
  auto* built = allocate<UcmStateSpace>(pool, 1);
  if (other == nullptr || built == nullptr) return kUcmNoMemory;
  built->exactFitPassed = r.stateSpace->exactFitPassed;
  if (ucmBuildStateSpace(span, other->ucm, pool, *built, 1) != 0) return 0;
  WorkModel& s = built->model;
  const int32_t k = s.paramCount;
  auto isVariance = [&](int32_t i) {
    return s.paramTransforms[i].kind == static_cast<uint8_t>(ParamTransformKind::kExponential);
  };
  int32_t largest = -1, variances = 0;
  for (int32_t i = 0; i < k; ++i) {
    if (!isVariance(i)) continue;
    ++variances;
    if (largest < 0 || s.modelParams[i] > s.modelParams[largest]) largest = i;
  }
  if (variances < 2 || !(s.modelParams[largest] > 0.0)) return 0;
  if (kept >= 0) {
    if (kept >= k || kept == largest || !isVariance(kept) || !(s.modelParams[kept] > 0.0)) return 0;
    largest = kept;
  }
  for (int32_t i = 0; i < k; ++i)
    if (isVariance(i) && i != largest)
      s.freeParams[i] = ucmApplyToFree(s.paramTransforms[i], kShare * s.modelParams[i]);
  ucmRefreshSystem(s);
  ucmStoreModelValues(s, 1.0, other->ucm);
  ucmStoreRandomInputVariances(built->design, s, 1.0, other->ucm);
  SearchResult restart = search(span, *other, pool, optimizer, options, 1, Pass::kSearch, 0, 0,
                                built->exactFitPassed != 0);
  if (restart.status == kUcmNoMemory) return kUcmNoMemory;
  if (restart.status != 0 || restart.run.convergenceClass != 0) return 0;
  // The objectives of two searches that carry every variance compare directly; a profiled
  // search's does not, and its point is given up only when it did not converge. A stalled
  // search gives way to the converged restart.
  if (!stalled(r) &&
      (m.scaleProfiled ? r.run.convergenceClass == 0 : !(restart.run.objective < r.run.objective)))
    return 0;
  restart.start = r.start;
  r = restart;
  return 0;
}

// A profiled search can also converge on the ridge where the profiled variance goes to 0 (below
// 1e-3 of the largest variance): the ratios of the others to it grow while the likelihood
// hardly changes, and the gradient criterion holds there. Such a point is often the top of a
// lower maximum that lies on the profiled variance's bound (the log passengers with an
// irregular, level, slope and a quarterly block season, in thousands or millionths of
// passengers: log L 139.509 without an irregular against 141.387 inside; the lynx trappings
// with an irregular, level and slope: -963.226 against -954.651). A search that stopped there
// in rounding or a failed line search is restarted without profiling from the point reached,
// then from the smaller shares; a converged one gets the same two searches, and the second
// replaces the profiled search only when it converges to a likelihood higher than the first
// restart's (the likelihood on the ridge, the profiled variance now free to reach 0) by more
// than the filter's accuracy near a zero variance. Otherwise the profiled search stands.
int32_t restartOffTheRidge(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                           const OptimizerOptions* options, int32_t userStart, SearchResult& r) {
  // The profiled variance below this fraction of the largest ratio: on the ridge.
  constexpr double kOnRidge = 1e-3;
  const WorkModel& m = r.stateSpace->model;
  if (userStart != 0 || m.paramCount == 0 || !m.scaleProfiled || r.run.convergenceClass != 0 ||
      r.working->ucm.syntaxPROFILE != 0 || !(m.scaleValue > 0.0))
    return 0;
  double largest = 0.0;
  for (int32_t i = 0; i < m.paramCount; ++i)
    if (m.paramTransforms[i].kind == static_cast<uint8_t>(ParamTransformKind::kExponential))
      largest = std::max(largest, m.modelParams[i]);
  if (!(largest * kOnRidge > 1.0)) return 0;
  SearchResult reached = searchUnprofiledFrom(span, pool, optimizer, options, userStart, r);
  if (reached.status == kUcmNoMemory) return kUcmNoMemory;
  if (reached.status != 0 || reached.run.convergenceClass != 0) return 0;
  SearchResult other = reached;
  if (int32_t st = restartFromSmallerShares(span, pool, optimizer, options, userStart, other);
      st != 0)
    return st;
  // The same start with each other variance left as it is in place of the largest: which
  // component keeps its share decides which maximum the search climbs to (the lynx trappings
  // with an irregular, level and slope reach the maximum, the level alone, only from the start
  // that keeps the level's share). The best converged of these searches is the one kept.
  for (int32_t i = 0; i < reached.stateSpace->model.paramCount; ++i) {
    SearchResult alternative = reached;
    if (int32_t st =
            restartFromSmallerShares(span, pool, optimizer, options, userStart, alternative, i);
        st != 0)
      return st;
    if (alternative.stateSpace != reached.stateSpace &&
        (other.stateSpace == reached.stateSpace || alternative.run.objective < other.run.objective))
      other = alternative;
  }
  if (other.stateSpace != reached.stateSpace &&
      other.run.objective < reached.run.objective - kLikelihoodAccuracy) {
    r = other;
    return 0;
  }
  // The first restart can also leave the ridge: it replaces the profiled search when it
  // converges to a likelihood higher than the one at the profiled search's point by more than
  // the filter's accuracy (the CO2 series' local linear trend in thousandths: the profiled search
  // converged on the ridge, the irregular 6e-20, its likelihood 22.0 below the maximum that the
  // restart from its point reaches, with the irregular and level at 0).
  const double here = unprofiledObjectiveAt(span, pool, optimizer, r);
  if (!rtIsMissing(here) && reached.run.objective < here - kLikelihoodAccuracy) r = reached;
  return 0;
}

// A variance carried as exp(2 theta) approaches 0 ever more slowly: a search whose maximum
// lies on a variance's bound 0 crawls towards it along a likelihood that hardly changes, until
// a line search fails or rounding stops it short of the bound. When a search ended so with
// variances below 1e-3 of the largest one that the likelihood still pulls towards 0 (their
// derivative says that shrinking them raises it), they are put on their bound and the search
// is made again from there; the restart replaces the first search when it converges to a
// likelihood no lower (to the accuracy below).
int32_t restartOnZeroBounds(const UcmSpan& span, HostPool* pool, OptimizerObject* optimizer,
                            const OptimizerOptions* options, int32_t userStart, SearchResult& r) {
  constexpr double kSmall = 1e-3;
  // Within the filter's accuracy near a zero variance the converged point is kept.
  WorkModel& m = r.stateSpace->model;
  const int32_t k = m.paramCount;
  if (k == 0 || m.scaleProfiled || r.run.convergenceClass != 2 || r.run.gradient == nullptr)
    return 0;
  const double largest = largestVariance(m);  // the model is not profiled here
  if (!(largest > 0.0)) return 0;
  std::vector<int32_t> moved;
  for (int32_t i = 0; i < k; ++i)
    if (isSearchedVariance(m, i) && m.modelParams[i] < kSmall * largest && r.run.gradient[i] > 0.0)
      moved.push_back(i);
  if (moved.empty()) return 0;
  const std::vector<double> kept(m.freeParams, m.freeParams + k);
  for (int32_t i : moved) m.freeParams[i] = m.paramTransforms[i].freeLower;
  ucmRefreshSystem(m);
  UcmDescription* bounded = descriptionAt(pool, r, 1.0);
  if (bounded == nullptr) return kUcmNoMemory;
  std::copy(kept.begin(), kept.end(), m.freeParams);
  ucmRefreshSystem(m);
  SearchResult restart = search(span, *bounded, pool, optimizer, options, 1, Pass::kSearch,
                                userStart, 0, r.stateSpace->exactFitPassed != 0);
  if (restart.status == kUcmNoMemory) return kUcmNoMemory;
  if (restart.status != 0 || restart.run.convergenceClass != 0) return 0;
  if (!(restart.run.objective <= r.run.objective + kLikelihoodAccuracy)) return 0;
  restart.start = r.start;
  r = restart;
  return 0;
}

// The reported estimate of free value i of the final model, and the factor its standard error
// takes (stationary-form variances are reported as marginal ones).
double reportedValue(const WorkModel& m, int32_t i, double* seFactor) {
  *seFactor = ucmReportedFactor(m, i);
  return m.modelParams[i] * *seFactor;
}

// The start values in the layout of the final model: a model built without profiling from the
// description whose values are the start values, read as the estimates are read. Missing when
// the caller gave the start coordinates or the build fails.
int32_t fillStartValues(const UcmSpan& span, const SearchResult& r, int32_t k, HostPool* pool,
                        double* out) {
  for (int32_t i = 0; i < k; ++i) out[i] = kRtMissing;
  const uv_ucm& given = r.working->ucm;
  if (r.start == nullptr || given.estimation.startValuesGiven != 0) return 0;
  UcmDescription* copy = copyOf(pool, *r.start);
  auto* s = allocate<UcmStateSpace>(pool, 1);
  if (copy == nullptr || s == nullptr) return kUcmNoMemory;
  s->exactFitPassed = r.stateSpace->exactFitPassed;
  if (ucmBuildStateSpace(span, copy->ucm, pool, *s, 1) != 0 || s->model.paramCount != k) return 0;
  for (int32_t i = 0; i < k; ++i) {
    double factor = 1.0;
    out[i] = reportedValue(s->model, i, &factor);
  }
  return 0;
}

// The marginal likelihood at the estimates, from a filter pass that also sums the cross
// products of the diffuse elements' design rows (the second augmentation): the diffuse log
// likelihood plus half their log determinant. Missing values when not asked for.
int32_t marginalLikelihood(WorkModel& m, bool wanted, UcmEstimates* out) {
  out->marginalLogLikelihood = out->marginalAic = out->marginalAicc = out->marginalBic =
      out->marginalHqic = out->marginalCaic = kRtMissing;
  out->logDetDiffuseInformation = out->logDetDiffuseCrossProducts = kRtMissing;
  if (!wanted) return 0;
  FilterRun& run = m.filterRun;
  const int32_t kept = run.secondAugmentation;
  run.secondAugmentation = 1;
  double objective = 0.0;
  const int32_t status = ucmLikelihood(m, &objective);
  run.secondAugmentation = kept;
  if (status != 0) return status;
  const FilterTotals& totals = m.workspace->totals;
  int32_t code = 0;
  const double deviance =
      ssnProfileLogLikelihood(&totals, kDevianceSecondAug, 1, kUcmDropDeficientColumns, &code);
  out->marginalLogLikelihood = rtIsMissing(deviance) ? kRtMissing : -0.5 * deviance;
  out->logDetDiffuseInformation = totals.logDetS;
  out->logDetDiffuseCrossProducts = totals.logDetS2;
  const UcmCriteria c =
      ucmInformationCriteria(out->marginalLogLikelihood, out->paramCount, out->effective);
  out->marginalAic = c.aic;
  out->marginalAicc = c.aicc;
  out->marginalBic = c.bic;
  out->marginalHqic = c.hqic;
  out->marginalCaic = c.caic;
  return 0;
}

// The covariance of the estimates and what follows it. It comes from a model that carries
// every variance itself: for a profiled search one built at the estimates (the optimum of the
// profile likelihood is the optimum of the likelihood) and differentiated there with the second
// derivatives `options` ask for; else the search's own model `s` and its second derivatives.
// out->run, fitted and profiled are the search's; the start values are filled from the search
// `r`, or kept (null r: the same estimates evaluated again). With `deferred` a profiled search's
// model is built at the estimates but not differentiated: the estimates, start values,
// likelihood and criteria are there, the covariance, the component tests and the marginal
// likelihood wait for ucmEstimateCentral (an unprofiled search's second derivatives are its own,
// so nothing waits for it).
int32_t evaluateEstimates(const UcmSpan& span, const UcmDescription& start, HostPool* pool,
                          OptimizerObject* optimizer, const OptimizerOptions* options,
                          UcmStateSpace& s, const SearchResult* r, UcmEstimates* out,
                          bool deferred = false) {
  const double* startValues = out->startValues;
  // The covariance comes from a model that carries every variance itself, built at the
  // estimates of a profiled search (the optimum of the profile likelihood is the optimum of
  // the likelihood) and differentiated there.
  UcmStateSpace* final = &s;
  UcmOptimizerRun finalRun = out->run;
  const bool pending = deferred && out->profiled != 0;
  out->evaluationPending = pending ? 1 : 0;
  if (out->profiled != 0) {
    SearchResult full =
        search(span, *out->fitted, pool, optimizer, options, 1,
               pending ? Pass::kBuild : Pass::kEvaluate, 0, 0, s.exactFitPassed != 0);
    if (full.status != 0) return full.status;
    final = full.stateSpace;
    finalRun = full.run;
  }
  out->finalModel = final;
  WorkModel& fm = final->model;
  const int32_t k = fm.paramCount;
  out->paramCount = k;
  out->info = fm.paramInfo;
  out->estimates = allocate<double>(pool, k);
  out->standardErrors = allocate<double>(pool, k);
  out->startValues = allocate<double>(pool, k);
  out->onBound = allocate<uint8_t>(pool, k);
  if (out->estimates == nullptr || out->standardErrors == nullptr || out->startValues == nullptr ||
      out->onBound == nullptr)
    return kUcmNoMemory;
  if (r == nullptr) {
    std::memcpy(out->startValues, startValues, sizeof(double) * size_t(k));
  } else if (int32_t st = fillStartValues(span, *r, k, pool, out->startValues); st != 0) {
    return st;
  }
  std::vector<double> factors(size_t(std::max(k, 1)), 1.0);
  for (int32_t i = 0; i < k; ++i) out->estimates[i] = reportedValue(fm, i, &factors[size_t(i)]);
  ucmVariancesOnBound(k, fm.paramInfo, out->estimates, out->onBound);
  if (pending) {
    for (int32_t i = 0; i < k; ++i) out->standardErrors[i] = kRtMissing;
  } else if (k > 0) {
    if (int32_t st = covariance(finalRun, fm, pool, out); st != 0) return st;
  }
  for (int32_t i = 0; i < k; ++i)
    if (!rtIsMissing(out->standardErrors[i])) out->standardErrors[i] *= factors[size_t(i)];

  double objective = 0.0;
  if (int32_t st = ucmLikelihood(fm, &objective); st != 0) return st;
  out->logLikelihood = ucmLastLogLikelihood(fm);
  const FilterTotals& totals = fm.workspace->totals;
  out->observations = totals.observations;
  out->diffuseCount = ucmIdentifiedDiffuseCount(totals);
  out->unidentifiedDiffuse = totals.b - out->diffuseCount;
  const double diffuseQuadratic = totals.sumSquaresBefore - totals.diffuseAdjustment;
  out->diffuseLogLikelihood = -0.5 * (totals.logDetBefore + totals.logDetS + diffuseQuadratic);
  out->quadraticFormTotal = totals.sumSquaresAfter + diffuseQuadratic;
  out->effective = out->diffuseCount < totals.observations ? totals.observations - out->diffuseCount
                                                           : totals.observations;
  const UcmCriteria c = ucmInformationCriteria(out->logLikelihood, k, out->effective);
  out->aic = c.aic;
  out->aicc = c.aicc;
  out->bic = c.bic;
  out->hqic = c.hqic;
  out->caic = c.caic;
  if (pending) return 0;
  if (int32_t st = marginalLikelihood(fm, start.ucm.estimation.marginalLikelihood != 0, out);
      st != 0)
    return st;
  return ucmFinalStateTests(fm, pool, &out->componentTests);
}

}  // namespace

bool ucmIsVarianceKind(int32_t kind) {
  switch (kind) {
    case kParamIrregularVariance:
    case kParamLevelVariance:
    case kParamSlopeVariance:
    case kParamSeasonVariance:
    case kParamBlockSeasonVariance:
    case kParamRandomInputVariance:
    case kParamCycleVariance:
    case kParamAutoregVariance:
    case kParamHarmonicSeasonVariance:
    case kParamRandomSplineVariance:
    case kParamRandomSeasonSplineVariance:
      return true;
    default:
      return false;
  }
}

void ucmVariancesOnBound(int32_t k, const ParamDescriptor* info, const double* estimates,
                         uint8_t* out) {
  double largest = 0.0;
  for (int32_t i = 0; i < k; ++i)
    if (ucmIsVarianceKind(info[i].kind) && !rtIsMissing(estimates[i]))
      largest = std::max(largest, estimates[i]);
  for (int32_t i = 0; i < k; ++i)
    out[i] = largest > 0.0 && ucmIsVarianceKind(info[i].kind) && !rtIsMissing(estimates[i]) &&
                     estimates[i] < kNegligibleVariance * largest
                 ? 1
                 : 0;
}

double ucmReportedFactor(const WorkModel& m, int32_t i) {
  const ParamDescriptor& d = m.paramInfo[i];
  if (d.kind == kParamAutoregVariance && m.autoreg.stationary)
    return stationaryFactor(1, m.autoreg.phi);
  if (d.kind == kParamCycleVariance) {
    const UcmCycleTerm& c = m.cycles[d.group];
    return stationaryFactor(c.order == 1 && c.stationary, c.rho);
  }
  return 1.0;
}

void ucmStoreRandomInputVariances(const UcmRegressionDesign& design, const WorkModel& m,
                                  double scale, uv_ucm& u) {
  int32_t g = 0;
  if (u.inputInfo != nullptr && design.randomInputCount > 0 && design.randomInputIndex != nullptr) {
    int32_t input = design.randomInputIndex[0];
    for (; g < design.randomGroupCount && g < m.groupCount; ++g) {
      for (int32_t j = 0; j < design.randomGroupSizes[g]; ++j, ++input) {
        if (input < u.nindep) u.inputInfo[input].variance = m.groups[g].variance * scale;
      }
    }
  }
  // The variance groups go on with one group per random spline regressor, then one per random
  // spline season (the design's order).
  g = design.randomGroupCount;
  for (int32_t k = 0; k < design.randomSplineInputCount && g < m.groupCount; ++k, ++g) {
    const int32_t input = design.randomSplineInputIndex[k];
    if (u.inputInfo != nullptr && input >= 0 && input < u.nindep)
      u.inputInfo[input].variance = m.groups[g].variance * scale;
  }
  for (int32_t k = 0; k < design.randomSplineSeasonCount && g < m.groupCount; ++k, ++g) {
    const int32_t season = design.randomSplineSeasonIndex[k];
    if (u.SplineSeason != nullptr && season >= 0 && season < u.nsplseason)
      u.SplineSeason[season].variance = m.groups[g].variance * scale;
  }
}

double ucmTransformInformation(int32_t m, const double* theta, const double* C, const double* g,
                               const ParamTransform* transforms, double* P) {
  double largest = -kRtLargestDouble;
  for (int32_t i = 0; i < m; ++i) {
    const double vi = ucmApplyToModel(transforms[i], theta[i]);
    const double di = ucmApplyToFreeDeriv(transforms[i], vi);
    if (g != nullptr) {
      const double scaled = std::fabs(g[i] / ucmApplyToModelDeriv(transforms[i], theta[i]));
      if (scaled >= largest) largest = scaled;
    }
    for (int32_t j = 0; j <= i; ++j) {
      const double vj = ucmApplyToModel(transforms[j], theta[j]);
      const double dj = ucmApplyToFreeDeriv(transforms[j], vj);
      const int64_t at = int64_t{i} * (i + 1) / 2 + j;
      P[at] = di * dj * C[at];
      if (i == j && g != nullptr && transforms[i].toFreeDeriv2 != nullptr)
        P[at] += g[i] * transforms[i].toFreeDeriv2(vi);
    }
  }
  return g != nullptr ? largest : kRtMissing;
}

UcmCriteria ucmInformationCriteria(double L, int32_t k, int32_t e) {
  if (rtIsMissing(L)) return {kRtMissing, kRtMissing, kRtMissing, kRtMissing, kRtMissing};
  const double f = e;
  const double A = f > 1.0 ? std::log(f) : 0.0;
  const double base = -2.0 * L;
  UcmCriteria c;
  c.aic = base + 2.0 * k;
  c.bic = base + k * A;
  c.aicc = f > k + 1 ? base + 2.0 * f * k / (f - k - 1) : base + 2.0 * f * k;
  c.hqic = A > 0.0 ? base + 2.0 * k * std::log(A) : base;
  c.caic = base + k * (1.0 + A);
  return c;
}

void ucmStoreModelValues(const WorkModel& m, double scale, uv_ucm& u) {
  if (m.irregular.present) {
    u.Irregular.variance = m.irregular.variance * scale;
    const UvIrregular& r = u.Irregular;
    if (m.irregular.armaDimension > 0) {
      if (r.p > 0) copyCoefficients(m.irregular.arFactors[0], &r.arPoly[0]);
      if (r.sp > 0) copyCoefficients(m.irregular.arFactors[1], &r.arPoly[r.p > 0 ? 1 : 0]);
      if (r.q > 0) copyCoefficients(m.irregular.maFactors[0], &r.maPoly[0]);
      if (r.sq > 0) copyCoefficients(m.irregular.maFactors[1], &r.maPoly[r.q > 0 ? 1 : 0]);
    }
  }
  if (m.autoreg.present) {
    u.Autoreg.rho = m.autoreg.phi;
    u.Autoreg.variance =
        m.autoreg.variance * scale * stationaryFactor(m.autoreg.stationary, m.autoreg.phi);
  }
  if (m.level.present) u.Level.variance = m.level.variance * scale;
  if (m.slope.present) u.Slope.variance = m.slope.variance * scale;
  for (int32_t i = 0; i < m.seasonCount && i < u.nseason; ++i)
    u.Season[i].variance = m.seasons[i].variance * scale;
  for (int32_t i = 0; i < m.harmonicSeasonCount && i < u.ntrseason; ++i)
    u.TrSeason[i].variance = m.harmonicSeasons[i].variance * scale;
  for (int32_t i = 0; i < m.blockSeasonCount && i < u.nbseason; ++i)
    u.BlockSeason[i].variance = m.blockSeasons[i].variance * scale;
  for (int32_t i = 0; i < m.cycleCount && i < u.ncycle; ++i) {
    const UcmCycleTerm& c = m.cycles[i];
    u.Cycle[i].rho = c.rho;
    u.Cycle[i].lambda = c.lambda;
    u.Cycle[i].variance =
        c.variance * scale * stationaryFactor(c.order == 1 && c.stationary, c.rho);
  }
  if (m.depLags.present) {
    for (int32_t g = 0; g < m.depLags.groupCount && g < u.Deplags.nfactor; ++g)
      copyCoefficients(m.depLags.groups[g], &u.Deplags.filt[g]);
  }
  ucmStoreTransferDenominators(m, u);
}

int32_t ucmEstimate(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                    OptimizerObject* optimizer, const OptimizerOptions* options,
                    UcmEstimates* out) {
  return ucmEstimate(span, description, pool, optimizer, options, UcmEstimateRequest{}, out);
}

int32_t ucmEstimate(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                    OptimizerObject* optimizer, const OptimizerOptions* options,
                    const UcmEstimateRequest& request, UcmEstimates* out) {
  *out = UcmEstimates{};
  out->scale = kRtMissing;
  // A start vector becomes the description's own values, so that the search and the start
  // values it reports treat them as any given start value.
  UcmDescription* applied = nullptr;
  if (int32_t st = ucmApplyStartVector(span, description, pool, &applied); st != 0) return st;
  const UcmDescription& start = applied != nullptr ? *applied : description;
  const int32_t userStart = applied != nullptr ? 1 : 0;
  EstimationClock clock(options);
  SearchResult r = search(span, start, pool, optimizer, clock.options(), 0, Pass::kSearch,
                          userStart, request.furtherPass);
  if (r.stateSpace != nullptr && r.status != kUcmNoMemory && r.working != nullptr &&
      r.status != kUcmMoreDiffuseThanObservations && r.stateSpace->model.stateDim > 0 &&
      needsRetry(r, r.working->ucm) && clock.timeLeft()) {
    r = search(span, start, pool, optimizer, clock.options(), 1, Pass::kSearch, userStart,
               request.furtherPass, r.stateSpace->exactFitPassed != 0);
  }
  // Too few observations for the diffuse elements and the parameters: their numbers are what
  // the caller's message needs.
  if (r.status == kUcmMoreDiffuseThanObservations && r.stateSpace != nullptr) {
    const WorkModel& refused = r.stateSpace->model;
    out->diffuseCount = refused.diffuseCount;
    out->paramCount = refused.paramCount + (refused.scaleProfiled != 0 ? 1 : 0);
  }
  if (r.status != 0) return r.status;
  const bool lineSearchFailed = r.run.convergenceClass == 2;
  if (clock.timeLeft())
    if (int32_t st = restartUnprofiled(span, pool, optimizer, clock.options(), userStart, r);
        st != 0)
      return st;
  if (!lineSearchFailed && clock.timeLeft())
    if (int32_t st = restartOffTheRidge(span, pool, optimizer, clock.options(), userStart, r);
        st != 0)
      return st;
  if ((lineSearchFailed || r.run.convergenceClass == 2) && clock.timeLeft()) {
    if (int32_t st = restartFromSmallerShares(span, pool, optimizer, clock.options(), userStart, r);
        st != 0)
      return st;
  }
  if (clock.timeLeft())
    if (int32_t st = restartOnZeroBounds(span, pool, optimizer, clock.options(), userStart, r);
        st != 0)
      return st;
  if (clock.timeLeft())
    if (int32_t st = restartFromZeroVariances(span, pool, optimizer, clock.options(), userStart, r);
        st != 0)
      return st;
  UcmStateSpace& s = *r.stateSpace;
  WorkModel& m = s.model;
  out->run = r.run;
  out->furtherPass = &s.furtherPass;
  double scale = 1.0;
  if (m.scaleProfiled) {
    out->profiled = 1;
    scale = profiledScale(s, span);
    out->scale = scale;
  }
  ucmStoreModelValues(m, scale, r.working->ucm);
  ucmStoreRandomInputVariances(s.design, m, scale, r.working->ucm);
  out->fitted = r.working;

  return evaluateEstimates(span, start, pool, optimizer, options, s, &r, out,
                           request.deferEvaluation != 0);
}

int32_t ucmEstimateCentral(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                           OptimizerObject* optimizer, UcmEstimates* e) {
  if (e->profiled == 0) return 0;
  return evaluateEstimates(span, description, pool, optimizer, nullptr, *e->finalModel, nullptr, e);
}
