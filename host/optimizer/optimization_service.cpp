// The nonlinear optimization service `vxpirt`: by its technique code either the optimizer
// server's trust region, Newton-Raphson, double dogleg or quasi-Newton search
// (optimizer_server_search.cpp), or a bounded limited-memory quasi-Newton method on NLopt
// (L-BFGS), each on the caller's analytic gradient or on central finite-difference gradients of
// the caller's objective. After the search the service evaluates the gradient at
// the estimates, forms the matrix of second derivatives there by central differences of the
// gradient, and evaluates once more at the estimates, so that whatever the caller's callbacks
// left behind (filter totals, scale estimates) belongs to the point it is given back.
#include <nlopt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "host/optimizer/bounded_derivatives.h"
#include "host/platform/host_impl.h"
#include "host/optimizer/optimizer_server_search.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/dense_algebra.h"
#include "tidemark/host/optimizer_abi.h"

namespace host {
namespace {

constexpr double kHessianStep = kSecondDerivativeStep;
// The half-width of the box of one round of the search, relative to max(1, |x|), and the most
// rounds one search makes.
constexpr double kRoundRadius = 3.0;
constexpr int32_t kMaxRounds = 200;
// The fewest correction pairs the quasi-Newton update keeps when the caller names a number.
constexpr int32_t kFewestCorrectionPairs = 20;

struct OptimizerState {
  OptimizerObject object{};
  OptimizerMethods methods{};
  std::vector<double> gradient;
  std::vector<double> packed;
  std::vector<double> work;
  std::vector<double> shiftedGradient;
  std::vector<double> stepUnits;  // of the finite differences; empty: 1 (bounded_derivatives.h)
  double best = 0.0;
  bool haveBest = false;
  bool stoppedOnGradient = false;
  bool stoppedAtLimit = false;
  // The time the search must stop by (the options' maxSeconds from the run's start).
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  nlopt_opt opt = nullptr;  // the search in progress
};

OptimizerState* stateOf(OptimizerObject* object) {
  return object != nullptr ? static_cast<OptimizerState*>(object->implementation) : nullptr;
}

bool unset(double value) { return rtIsMissing(value) || std::isnan(value); }

// The units of the finite differences' steps for this run: with relative steps a coordinate
// bounded below by a positive number steps relative to its own value down to that bound;
// every other coordinate relative to max(1, |x|).
void setStepUnits(OptimizerObject* object) {
  std::vector<double>& units = stateOf(object)->stepUnits;
  units.clear();
  const OptimizerOptions& o = object->options;
  if ((o.flags & kOptimizerFlagRelativeSteps) == 0) return;
  units.assign(size_t(o.paramCount), 1.0);
  for (int32_t i = 0; i < o.paramCount; ++i)
    if (o.lower[i] > 0.0) units[size_t(i)] = std::min(1.0, o.lower[i]);
}

const double* stepUnitsOf(OptimizerObject* object) {
  const std::vector<double>& units = stateOf(object)->stepUnits;
  return units.empty() ? nullptr : units.data();
}

int32_t paramCountOf(const OptimizerObject* object) { return object->options.paramCount; }

// The caller's objective at its coordinate vector; 0 or the callback's failure.
int32_t callObjective(OptimizerObject* object, double* value) {
  double slot = 0.0;
  object->counters.currentObjective = value != nullptr ? value : &slot;
  const int32_t status = object->callbacks.objective(object);
  object->counters.currentObjective = &object->result.objective;
  if (value != nullptr && status == 0) object->result.objective = *value;
  return status;
}

bool hasAnalyticGradient(const OptimizerObject* object) {
  return object->options.technique == kOptimizerTechniqueGradient &&
         object->callbacks.gradient != nullptr;
}

// Objective and gradient at x (copied into the caller's coordinate vector); the gradient goes
// to `gradient` (k values). Returns 0 or the callbacks' failure.
int32_t evaluateAt(OptimizerObject* object, const double* x, double* value, double* gradient) {
  const int32_t k = paramCountOf(object);
  double* coordinates = object->options.coordinates;
  if (x != coordinates) std::memcpy(coordinates, x, sizeof(double) * size_t(k));
  OptimizerState* state = stateOf(object);
  if (gradient == nullptr) return callObjective(object, value);
  if (hasAnalyticGradient(object)) {
    double* resultGradient = object->result.gradient;
    object->counters.currentObjective = value;
    const int32_t status = object->callbacks.gradient(object);
    object->counters.currentObjective = &object->result.objective;
    if (status != 0) return status;
    object->result.objective = *value;
    if (gradient != resultGradient)
      std::memcpy(gradient, resultGradient, sizeof(double) * size_t(k));
    return 0;
  }
  // Finite differences at the coordinates, then the objective there last.
  const ObjectiveAt objective = [object, coordinates, k](const double* point, double* f) {
    std::memcpy(coordinates, point, sizeof(double) * size_t(k));
    return callObjective(object, f);
  };
  const std::vector<double> here(coordinates, coordinates + k);
  const int32_t differenced =
      differenceGradient(k, object->options.lower, object->options.upper, here.data(), objective,
                         state->work, gradient, stepUnitsOf(object));
  std::memcpy(coordinates, here.data(), sizeof(double) * size_t(k));
  if (differenced != 0) return differenced;
  const int32_t status = callObjective(object, value);
  if (status == 0) std::memcpy(object->result.gradient, gradient, sizeof(double) * size_t(k));
  return status;
}

double projectedGradientNorm(const OptimizerObject* object, const double* x, const double* g) {
  return host::projectedGradientNorm(paramCountOf(object), object->options.lower,
                                     object->options.upper, x, g);
}

// The time bound holds at every evaluation, whether it improves or not: past it the search
// stops as at its iteration limit.
void stopPastDeadline(OptimizerState* state) {
  if (std::chrono::steady_clock::now() < state->deadline) return;
  state->stoppedAtLimit = true;
  nlopt_force_stop(state->opt);
}

double nloptObjective(unsigned n, const double* x, double* grad, void* data) {
  auto* object = static_cast<OptimizerObject*>(data);
  OptimizerState* state = stateOf(object);
  double value = 0.0;
  std::vector<double>& g = state->gradient;
  const int32_t status = evaluateAt(object, x, &value, g.data());
  if (status != 0 || !std::isfinite(value)) {
    stopPastDeadline(state);
    // An unusable point: far above anything seen, so the line search steps back from it.
    if (grad != nullptr) std::fill(grad, grad + n, 0.0);
    const double base = state->haveBest ? state->best : 0.0;
    return base + 1e10 * (1.0 + std::fabs(base));
  }
  if (grad != nullptr) std::memcpy(grad, g.data(), sizeof(double) * n);
  const OptimizerOptions& options = object->options;
  if (!state->haveBest || value < state->best) {
    object->counters.lastObjectiveChange = state->haveBest ? state->best - value : 0.0;
    state->best = value;
    if (state->haveBest) {
      object->counters.iterations += 1.0;
      if (object->callbacks.iterationRecord != nullptr) object->callbacks.iterationRecord(object);
    }
    state->haveBest = true;
    if (!unset(options.gradientTolerance) && options.gradientTolerance > 0.0 &&
        projectedGradientNorm(object, x, g.data()) <= options.gradientTolerance) {
      state->stoppedOnGradient = true;
      nlopt_force_stop(state->opt);
    }
    if (!unset(options.maxIterations) && options.maxIterations > 0.0 &&
        object->counters.iterations >= options.maxIterations) {
      state->stoppedAtLimit = true;
      nlopt_force_stop(state->opt);
    }
  }
  stopPastDeadline(state);
  return value;
}

// How the second derivatives at the end of a run are differenced: forward where the caller
// asks for them roughly.
GradientDifferences differencesOf(const OptimizerObject* object) {
  return (object->options.flags & kOptimizerFlagForwardSecondDerivatives) != 0
             ? GradientDifferences::kForward
             : GradientDifferences::kCentral;
}

// The packed second derivatives at x: differences of the gradient, one-sided against a bound,
// symmetrised. With `haveGx`, *value and gx (k values) are the objective and gradient at x and
// x is not evaluated; without, x is evaluated last, into them. Returns 0 or a callback's
// failure.
int32_t packedHessianAt(OptimizerObject* object, const std::vector<double>& x,
                        GradientDifferences differences, bool haveGx, double* value, double* gx,
                        std::vector<double>& packed) {
  const GradientAt gradient = [object](const double* point, double* f, double* g) {
    return evaluateAt(object, point, f, g);
  };
  return secondDerivativesAroundX(paramCountOf(object), object->options.lower,
                                  object->options.upper, x.data(), kHessianStep, differences,
                                  gradient, packed, stepUnitsOf(object), haveGx, value, gx);
}

// A packed symmetric matrix in full (k by k, row-major).
void unpackSymmetric(int32_t k, const std::vector<double>& packed, std::vector<double>& full) {
  full.assign(static_cast<size_t>(k) * static_cast<size_t>(k), 0.0);
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j <= i; ++j)
      full[size_t(i) * k + j] = full[size_t(j) * k + i] = packed[size_t(i) * (i + 1) / 2 + j];
}

// The second derivatives at x for the caller, kept in the state, with x evaluated last into
// *value and gx. Returns 0 or a callback's failure.
int32_t secondDerivatives(OptimizerObject* object, const std::vector<double>& x, double* value,
                          double* gx) {
  OptimizerState* state = stateOf(object);
  const int32_t k = paramCountOf(object);
  if (int32_t status =
          packedHessianAt(object, x, differencesOf(object), false, value, gx, state->packed);
      status != 0)
    return status;
  object->secondDerivatives.order = k;
  object->secondDerivatives.packed = state->packed.data();
  return 0;
}

// How far the objective varies among points a rounding step apart around x: the largest
// change of f over steps of 1e-7 (relative) along each coordinate, less what the gradient
// explains. An objective computed through long recursions near a boundary of its domain is
// only resolved to this level; no search can lower it by less. Missing on a failed evaluation.
double objectiveResolution(OptimizerObject* object, const std::vector<double>& x, double f0,
                           const std::vector<double>& g) {
  constexpr double kResolutionStep = 1e-7;
  std::vector<double> point = x;
  double spread = 0.0;
  for (int32_t i = 0; i < paramCountOf(object); ++i) {
    const double h = kResolutionStep * std::max(1.0, std::fabs(x[i]));
    for (const double step : {h, -h}) {
      if (x[i] + step > object->options.upper[i] || x[i] + step < object->options.lower[i])
        continue;
      point[i] = x[i] + step;
      double value = 0.0;
      const int32_t status = evaluateAt(object, point.data(), &value, nullptr);
      point[i] = x[i];
      if (status != 0 || !std::isfinite(value)) return kRtMissing;
      spread = std::max(spread, std::fabs(value - f0) - std::fabs(g[i] * step));
    }
  }
  return spread;
}

// Half the Newton decrement g' H^-1 g over the coordinates that can still move (not on a
// bound that the gradient pushes against): the decrease of the objective that a Newton step
// would bring where the objective is quadratic. Missing when H is not positive definite there.
double predictedDecrease(const OptimizerObject* object, const std::vector<double>& x,
                         const std::vector<double>& g, const std::vector<double>& full) {
  const int32_t k = paramCountOf(object);
  std::vector<int32_t> free;
  for (int32_t i = 0; i < k; ++i) {
    if (x[i] <= object->options.lower[i] && g[i] > 0.0) continue;
    if (x[i] >= object->options.upper[i] && g[i] < 0.0) continue;
    free.push_back(i);
  }
  const size_t n = free.size();
  // Cholesky factor L of H on the free coordinates, then the solve of L z = g: g'H^-1g = z'z.
  std::vector<double> L(n * n, 0.0), z(n, 0.0);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b <= a; ++b) L[a * n + b] = full[size_t(free[a]) * k + size_t(free[b])];
  SsnCholeskyOptions options;
  options.input = options.output = SsnStorage::kDense;
  if (ssnCholesky(L.data(), L.data(), static_cast<int32_t>(n), options) != 0) return kRtMissing;
  for (size_t a = 0; a < n; ++a) z[a] = g[size_t(free[a])];
  SsnTriangularSolveOptions solve;
  solve.storage = SsnStorage::kDense;
  solve.triangle = SsnTriangle::kLower;
  ssnTriangularSolve(L.data(), static_cast<int32_t>(n), z.data(), solve);
  double decrement = 0.0;
  for (size_t a = 0; a < n; ++a) decrement += z[a] * z[a];
  return 0.5 * decrement;
}

int32_t checkProblem(const OptimizerObject* object) {
  const OptimizerOptions& o = object->options;
  if (o.paramCount < 1 || o.coordinates == nullptr || o.lower == nullptr || o.upper == nullptr ||
      object->callbacks.objective == nullptr)
    return kOptimizerBadProblem;
  for (int32_t i = 0; i < o.paramCount; ++i)
    if (!(o.lower[i] <= o.upper[i]) || std::isnan(o.coordinates[i])) return kOptimizerBadProblem;
  return 0;
}

int32_t statusOf(nlopt_result result, const OptimizerState& state) {
  if (state.stoppedOnGradient) return kOptimizerConvergedGradient;
  if (state.stoppedAtLimit) return kOptimizerStoppedAtLimit;
  switch (result) {
    case NLOPT_SUCCESS:
    case NLOPT_STOPVAL_REACHED:
    case NLOPT_FTOL_REACHED:
      return kOptimizerConvergedFunction;
    case NLOPT_XTOL_REACHED:
      return kOptimizerConvergedStep;
    case NLOPT_MAXEVAL_REACHED:
    case NLOPT_MAXTIME_REACHED:
      return kOptimizerStoppedAtLimit;
    case NLOPT_ROUNDOFF_LIMITED:
      return kOptimizerRoundoff;
    case NLOPT_OUT_OF_MEMORY:
      return kOptimizerNoMemory;
    case NLOPT_INVALID_ARGS:
      return kOptimizerBadProblem;
    default:
      return kOptimizerFailed;
  }
}

// The correction pairs the quasi-Newton update keeps. The caller's word is a floor: with a
// couple of pairs the update sees the curvature of only the last steps, and a search of a handful
// of poorly scaled coordinates crawls for hundreds of iterations where twenty pairs take tens.
// The pairs cost 2k doubles each, negligible beside an objective evaluation. 0 leaves the choice
// to the method.
int32_t correctionPairs(int32_t word) {
  return word <= 0 ? 0 : std::max(word, kFewestCorrectionPairs);
}

// Sets up the NLopt search from the options.
void configure(nlopt_opt opt, const OptimizerOptions& o, const double* lower, const double* upper) {
  nlopt_set_lower_bounds(opt, lower);
  nlopt_set_upper_bounds(opt, upper);
  const int32_t pairs = correctionPairs(o.updateMemory);
  if (pairs > 0) nlopt_set_vector_storage(opt, static_cast<unsigned>(pairs));
  if (o.maxFunctionCalls > 0 && o.maxFunctionCalls < std::numeric_limits<int32_t>::max())
    nlopt_set_maxeval(opt, o.maxFunctionCalls);
  // Unset, the relative change of the objective stops the search only at the level of
  // rounding when the gradient is known (the gradient criterion then decides), else at 1e-8.
  const bool gradient = o.technique == kOptimizerTechniqueGradient;
  const double ftol = unset(o.functionTolerance) || !(o.functionTolerance > 0.0)
                          ? (gradient ? 1e-13 : kRtSqrtHalfEpsilonRounded)
                          : o.functionTolerance;
  nlopt_set_ftol_rel(opt, ftol);
  if (!unset(o.stepTolerance) && o.stepTolerance > 0.0) nlopt_set_xtol_rel(opt, o.stepTolerance);
  if (!unset(o.targetObjective)) nlopt_set_stopval(opt, o.targetObjective);
}

// A coordinate that a round left on the edge of its box, where the box is narrower than the
// bounds, was still pulled outwards. Before the next round it is followed alone along that
// direction with the objective only, in steps that double from the box's half-width, for as
// long as the objective keeps falling, up to the bound. A variance carried on a log scale whose
// estimate is 0 is pulled towards minus infinity with a gradient that shrinks with the
// variance: the quasi-Newton steps would crawl there one box after another, a few of these
// evaluations take it to its bound at once. The point only moves where the objective is lower.
// Returns whether it moved; *minimum is the objective at x.
bool followToBounds(OptimizerObject* object, std::vector<double>& x, const double* boxLower,
                    const double* boxUpper, double* minimum) {
  const OptimizerOptions& o = object->options;
  const int32_t k = o.paramCount;
  bool moved = false;
  std::vector<double> point = x;
  for (int32_t i = 0; i < k; ++i) {
    const bool down = x[i] <= boxLower[i] && boxLower[i] > o.lower[i];
    const bool up = x[i] >= boxUpper[i] && boxUpper[i] < o.upper[i];
    if (!down && !up) continue;
    const double bound = down ? o.lower[i] : o.upper[i];
    double step = kRoundRadius * std::max(1.0, std::fabs(x[i]));
    for (;;) {
      point[i] = down ? std::max(x[i] - step, bound) : std::min(x[i] + step, bound);
      double value = 0.0;
      if (evaluateAt(object, point.data(), &value, nullptr) != 0 || !std::isfinite(value) ||
          !(value < *minimum))
        break;
      *minimum = value;
      x[i] = point[i];
      moved = true;
      if (point[i] == bound) break;
      step *= 2.0;
    }
    point[i] = x[i];
  }
  return moved;
}

// The bounded limited-memory quasi-Newton search from x (NLopt's L-BFGS, in rounds); x ends
// at the estimates. Returns the run status; *haveEstimates tells whether x is a point the
// objective was computed at.
int32_t limitedMemorySearch(OptimizerObject* object, std::vector<double>& x, bool* haveEstimates) {
  OptimizerState* state = stateOf(object);
  const OptimizerOptions& o = object->options;
  const int32_t k = o.paramCount;
  *haveEstimates = false;
  double start = 0.0;
  std::vector<double> startGradient(static_cast<size_t>(k));
  if (evaluateAt(object, x.data(), &start, startGradient.data()) != 0 || !std::isfinite(start))
    return kOptimizerStartFailed;

  // The search runs in rounds inside a box of kRoundRadius (relative) around its current point,
  // a new round from the point where a round ended on the box: far from the start an objective
  // may be poorly conditioned, and the first quasi-Newton step, of the length of the gradient,
  // could otherwise leap there.
  std::vector<double> boxLower(static_cast<size_t>(k)), boxUpper(static_cast<size_t>(k));
  nlopt_result result = NLOPT_SUCCESS;
  for (int32_t round = 0; round < kMaxRounds; ++round) {
    for (int32_t i = 0; i < k; ++i) {
      const double radius = kRoundRadius * std::max(1.0, std::fabs(x[i]));
      boxLower[i] = std::max(o.lower[i], x[i] - radius);
      boxUpper[i] = std::min(o.upper[i], x[i] + radius);
    }
    nlopt_opt opt = nlopt_create(NLOPT_LD_LBFGS, static_cast<unsigned>(k));
    if (opt == nullptr) return kOptimizerNoMemory;
    state->opt = opt;
    configure(opt, o, boxLower.data(), boxUpper.data());
    nlopt_set_min_objective(opt, nloptObjective, object);
    double minimum = 0.0;
    const double before = state->haveBest ? state->best : start;
    result = nlopt_optimize(opt, x.data(), &minimum);
    state->opt = nullptr;
    nlopt_destroy(opt);
    if (state->stoppedOnGradient || state->stoppedAtLimit) break;
    if (result < 0 && result != NLOPT_ROUNDOFF_LIMITED && result != NLOPT_FAILURE) break;
    if (result == NLOPT_MAXEVAL_REACHED || result == NLOPT_MAXTIME_REACHED) break;
    bool onBox = false;
    for (int32_t i = 0; i < k; ++i) {
      if ((x[i] <= boxLower[i] && boxLower[i] > o.lower[i]) ||
          (x[i] >= boxUpper[i] && boxUpper[i] < o.upper[i]))
        onBox = true;
    }
    if (!onBox || !(minimum < before)) break;
    if (followToBounds(object, x, boxLower.data(), boxUpper.data(), &minimum)) {
      state->best = std::min(state->best, minimum);
    }
  }
  *haveEstimates = !(result < 0 && result != NLOPT_FORCED_STOP &&
                     result != NLOPT_ROUNDOFF_LIMITED && !state->haveBest);
  return statusOf(result, *state);
}

// The caller's evaluations and iteration callback as the optimizer server's search makes them.
// An accepted iteration sets the counters; the caller's callback reads the point, its objective
// and gradient through the object, as after an iteration of the quasi-Newton search.
ServerSearchCalls serverCallsFor(OptimizerObject* object) {
  ServerSearchCalls calls;
  calls.objective = [object](const double* x, double* f) {
    return evaluateAt(object, x, f, nullptr);
  };
  calls.gradient = [object](const double* x, double* f, double* g) {
    return evaluateAt(object, x, f, g);
  };
  calls.iteration = [object](const optserver::IterationRecord& r, const double* x,
                             const double* g) {
    object->counters.iterations = r.iteration;
    object->counters.lastObjectiveChange = r.objectiveChange;
    object->counters.lastStepLength = r.stepLength;
    if (object->callbacks.iterationRecord == nullptr) return;
    const int32_t k = paramCountOf(object);
    std::memcpy(object->options.coordinates, x, sizeof(double) * size_t(k));
    if (g != nullptr) std::memcpy(object->result.gradient, g, sizeof(double) * size_t(k));
    double objective = r.objective;
    object->counters.currentObjective = &objective;
    object->callbacks.iterationRecord(object);
    object->counters.currentObjective = &object->result.objective;
  };
  return calls;
}

int32_t runSearch(OptimizerObject* object) {
  OptimizerState* state = stateOf(object);
  const int32_t problem = checkProblem(object);
  if (problem != 0) return problem;
  const OptimizerOptions& o = object->options;
  const int32_t k = o.paramCount;
  double* coordinates = o.coordinates;
  for (int32_t i = 0; i < k; ++i)
    coordinates[i] = std::clamp(coordinates[i], o.lower[i], o.upper[i]);
  state->gradient.assign(size_t(k), 0.0);
  object->result.gradient = state->gradient.data();
  object->counters.currentObjective = &object->result.objective;
  object->secondDerivatives.order = 0;  // none until this run forms them
  object->counters.iterations = 0.0;
  object->statistics.restarts = 0.0;
  state->haveBest = false;
  state->stoppedOnGradient = false;
  state->stoppedAtLimit = false;
  state->deadline = searchDeadline(o);
  setStepUnits(object);

  // The technique code picks the search; what follows it is the same for every technique.
  std::vector<double> x(coordinates, coordinates + k);
  bool haveEstimates = false;
  int32_t status =
      serverRunsTechnique(o.techniqueCode)
          ? serverSearch(o, serverCallsFor(object), state->stepUnits, x, &haveEstimates)
          : limitedMemorySearch(object, x, &haveEstimates);
  if (!haveEstimates) return status;

  // The second derivatives at the estimates (unless the caller forms its covariance
  // elsewhere), then the gradient there, last, so that what the callbacks keep belongs to it.
  double value = 0.0;
  std::vector<double>& g = state->gradient;
  std::vector<double> finalGradient(static_cast<size_t>(k));
  const bool formed = (o.flags & kOptimizerFlagNoSecondDerivatives) == 0;
  if (formed ? secondDerivatives(object, x, &value, finalGradient.data()) != 0
             : evaluateAt(object, x.data(), &value, finalGradient.data()) != 0) {
    // The differences about the estimates may step out of the region where the objective can
    // be computed (a search that ends against the edge of that region): the run fails, and
    // the caller's coordinates are the estimates the search ended at, not the last point
    // differenced.
    std::memcpy(coordinates, x.data(), sizeof(double) * size_t(k));
    return kOptimizerFailed;
  }
  g = finalGradient;
  object->result.gradient = g.data();
  object->result.objective = value;
  std::memcpy(coordinates, x.data(), sizeof(double) * size_t(k));
  // L-BFGS ends in rounding or a failed line search when it stands on the minimum: that is
  // convergence when the projected gradient there is negligible, or when the decrease a Newton
  // step would still bring lies within the resolution of the objective (no step can show it).
  if ((status == kOptimizerRoundoff || status == kOptimizerFailed) &&
      projectedGradientNorm(object, x.data(), g.data()) <= std::max(1e-4, o.gradientTolerance))
    status = kOptimizerConvergedGradient;
  if (status == kOptimizerRoundoff || status == kOptimizerFailed) {
    // The evaluations below overwrite the gradient the callbacks left: work on a copy. The
    // central second derivatives at x are those just formed when they were formed so.
    std::vector<double> gradient = finalGradient;
    double objective = value;
    std::vector<double> packed;
    const bool reuse = formed && differencesOf(object) == GradientDifferences::kCentral;
    if (reuse) packed = state->packed;
    std::vector<double> full;
    if (reuse || packedHessianAt(object, x, GradientDifferences::kCentral, true, &objective,
                                 gradient.data(), packed) == 0) {
      unpackSymmetric(k, packed, full);
      const double decrease = predictedDecrease(object, x, gradient, full);
      const double resolution = objectiveResolution(object, x, objective, gradient);
      if (!rtIsMissing(decrease) && !rtIsMissing(resolution) && decrease <= resolution)
        status = kOptimizerConvergedFunction;
    }
    // What the callbacks keep belongs to the estimates again.
    if (evaluateAt(object, x.data(), &value, finalGradient.data()) != 0) return kOptimizerFailed;
    g = finalGradient;
    object->result.gradient = g.data();
    object->result.objective = value;
  }
  return status;
}

// ---- the method table ----

void methodReset(OptimizerObject* object) {
  object->finished = 0;
  object->counters.functionCalls = 0;
  object->counters.gradientCalls = 0;
  object->counters.iterations = 0.0;
  object->counters.currentObjective = &object->result.objective;
}

int32_t methodApplyOptions(OptimizerObject* object, const OptimizerOptions* given,
                           OptimizerOptions* kept, OptimizerMethods*) {
  if (given == nullptr) return kOptimizerBadProblem;
  if (kept != nullptr && kept != given) std::memcpy(kept, given, sizeof(OptimizerOptions));
  if (&object->options != given) std::memcpy(&object->options, given, sizeof(OptimizerOptions));
  return 0;
}

int32_t methodRun(OptimizerObject* object) {
  return guardedWord<int32_t>(kOptimizerNoMemory, [&] { return runSearch(object); });
}

int32_t methodNotifyFurtherPass(OptimizerObject* object, int32_t phase, double) {
  OptimizerFurtherPassAnswers& answers = object->furtherPass;
  const OptimizerOptions& o = object->options;
  if (phase == 1) {
    answers.gradientCriterion =
        !unset(o.gradientTolerance) && o.gradientTolerance > 0.0 ? o.gradientTolerance : kRtMissing;
    return 0;
  }
  if (phase != 2) return kOptimizerBadProblem;
  answers.objective = object->result.objective;
  answers.projectedGradient =
      object->result.gradient != nullptr && o.coordinates != nullptr && o.lower != nullptr &&
              o.upper != nullptr && o.paramCount > 0
          ? projectedGradientNorm(object, o.coordinates, object->result.gradient)
          : kRtMissing;
  return 0;
}

void methodFinish(OptimizerObject* object) { object->finished = 1; }

// The derivatives at the caller's coordinates, then a last evaluation there.
int32_t evaluateOnly(OptimizerObject* object) {
  OptimizerState* state = stateOf(object);
  if (const int32_t problem = checkProblem(object); problem != 0) return problem;
  setStepUnits(object);
  const int32_t k = object->options.paramCount;
  std::vector<double> x(object->options.coordinates, object->options.coordinates + k);
  state->gradient.assign(static_cast<size_t>(k), 0.0);
  object->result.gradient = state->gradient.data();
  object->counters.currentObjective = &object->result.objective;
  std::vector<double> g(static_cast<size_t>(k));
  double value = 0.0;
  // x is evaluated once, last, so that what the callbacks keep belongs to it.
  if (secondDerivatives(object, x, &value, g.data()) != 0) return kOptimizerFailed;
  state->gradient = g;
  object->result.gradient = state->gradient.data();
  object->result.objective = value;
  std::memcpy(object->options.coordinates, x.data(), sizeof(double) * static_cast<size_t>(k));
  return 0;
}

int32_t methodEvaluate(OptimizerObject* object) {
  return guardedWord<int32_t>(kOptimizerNoMemory, [&] { return evaluateOnly(object); });
}

OptimizerObject* serviceCreateOptimizer(OptimizerService*, HostMessageSink* sink) {
  auto* state = new (std::nothrow) OptimizerState{};
  if (state == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  OptimizerMethods& m = state->methods;
  m.reset = methodReset;
  m.applyOptions = methodApplyOptions;
  m.run = methodRun;
  m.notifyFurtherPass = methodNotifyFurtherPass;
  m.finish = methodFinish;
  m.evaluate = methodEvaluate;
  state->object.methods = &state->methods;
  state->object.implementation = state;
  state->object.counters.currentObjective = &state->object.result.objective;
  return &state->object;
}

void serviceDestroyOptimizer(OptimizerService*, OptimizerObject* object) {
  delete stateOf(object);  // null is accepted
}

struct ServiceObject {
  OptimizerService table;
};

void serviceRelease(OptimizerService* table) { delete reinterpret_cast<ServiceObject*>(table); }

void* createOptimizerService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  OptimizerService& t = service->table;
  fillSiblingHeader(t, "vxpirt", serviceRelease);
  t.createOptimizer = serviceCreateOptimizer;
  t.destroyOptimizer = serviceDestroyOptimizer;
  return &service->table;
}

}  // namespace

void registerOptimizerService(HostImpl& host) {
  host.registerSibling("vxpirt", createOptimizerService);
}

}  // namespace host
