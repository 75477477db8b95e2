// The optimizer service `vxdoltan` on NLopt: bounded limited-memory BFGS (or NLopt's bounded
// truncated Newton) on the caller's gradient or on finite-difference gradients, optionally from
// several starts; the gradient, the covariance (inverse of the second derivatives from
// differences of gradients) and the derivative queries use the helpers `vxpirt` shares.
#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "host/optimizer/bounded_derivatives.h"
#include "host/platform/host_impl.h"
#include "runtime/missing.h"
#include "tidemark/host/doltan_abi.h"

// The instance behind the opaque handle of the binary interface.
struct DoltanInstance {
  int32_t n = 0;
  bool defined = false;
  int32_t derivatives = kDoltanGivesObjective;
  std::vector<double> lower, upper;
  // The scale below which a coordinate's steps and gradient are not taken relative to its
  // value: 1, or a positive lower bound below 1, so that a small variance is differenced on
  // its own scale and not across a range many times its size.
  std::vector<double> unit;
  DoltanObjective objective = nullptr;
  void* context = nullptr;
  DoltanLogHandler* log = nullptr;
  // Options.
  int32_t maxIterations = 200;
  int32_t history = 0;
  int32_t technique = kDoltanTechniqueQuasiNewton;
  int32_t updateMemory = 10;
  int32_t multiStart = 0;
  int32_t startCount = 4;
  // The start and the last run's results.
  std::vector<double> start;
  bool haveStart = false;
  bool ran = false;
  std::vector<double> solution;
  double solutionValue = 0.0;
  std::vector<double> solutionGradient;
  bool gradientValid = false;
  int32_t convergence = 0;
  int32_t iterations = 0;
  int32_t functionCalls = 0;
  // The search in progress.
  nlopt_opt opt = nullptr;
  std::vector<double> gradientWork, differenceWork;
  std::vector<double> scale, searchPoint;  // the search's coordinate scales, its point in x
  double best = 0.0;
  bool haveBest = false;
  std::vector<double> bestPoint;
  bool stoppedOnGradient = false;
  bool stoppedAtLimit = false;
};

namespace host {
namespace {

constexpr double kGradientCriterion = 1e-6;
constexpr double kFunctionTolerance = 1e-12;
constexpr double kStepTolerance = 1e-10;
constexpr int32_t kSearchRestarts = 20;
constexpr uint64_t kMultiStartSeed = 0x646f6c74616eull;

bool noBound(double value) { return rtIsMissing(value) || std::isnan(value) || std::isinf(value); }

// The largest projected gradient component as the relative change of the objective per relative
// change of its coordinate, coordinates below 1 taken on the unit scale:
// |g_i| max(1, |x_i|) / max(1, |f|). Against the plain gradient a coordinate on a large scale (a
// variance of 1e5, say) shows components near 1e-4 far from the minimum, where the objective
// still bends downwards, and the search would stop there. A small coordinate is not scaled by its
// own size (as its differencing steps are): a variance of 1.5e-8 off its bound whose gradient is
// -1.5e3 would pass the test, although the objective still falls by 3 as it grows to 2e-3.
double relativeGradient(const DoltanInstance& in, const double* x, const double* g, double f) {
  std::vector<double> scaled(g, g + in.n);
  for (int32_t i = 0; i < in.n; ++i) scaled[size_t(i)] *= std::max(1.0, std::fabs(x[i]));
  return projectedGradientNorm(in.n, in.lower.data(), in.upper.data(), x, scaled.data()) /
         std::max(1.0, std::fabs(f));
}

// ---- evaluations ----

int32_t objectiveAt(DoltanInstance& in, const double* x, double* f) {
  ++in.functionCalls;
  double value = 0.0;
  if (in.objective(in.context, x, &value, nullptr) != 0 || !std::isfinite(value))
    return kDoltanEvaluationFailed;
  *f = value;
  return 0;
}

// The objective and gradient at x; the last evaluation is at x itself.
int32_t gradientAt(DoltanInstance& in, const double* x, double* f, double* g) {
  if ((in.derivatives & kDoltanGivesGradient) != 0) {
    ++in.functionCalls;
    double value = 0.0;
    if (in.objective(in.context, x, &value, g) != 0 || !std::isfinite(value))
      return kDoltanEvaluationFailed;
    *f = value;
    return 0;
  }
  const ObjectiveAt objective = [&in](const double* point, double* value) {
    return objectiveAt(in, point, value);
  };
  if (int32_t status = differenceGradient(in.n, in.lower.data(), in.upper.data(), x, objective,
                                          in.differenceWork, g, in.unit.data());
      status != 0)
    return status;
  return objectiveAt(in, x, f);
}

int32_t hessianAt(DoltanInstance& in, const double* x, double step, std::vector<double>& packed) {
  const GradientAt gradient = [&in](const double* point, double* f, double* g) {
    return gradientAt(in, point, f, g);
  };
  const int32_t status = secondDerivativesFromGradients(in.n, in.lower.data(), in.upper.data(), x,
                                                        step, gradient, packed, in.unit.data());
  if (status != 0) return kDoltanEvaluationFailed;
  double value = 0.0;  // last at x, so that what the caller keeps belongs to it
  return objectiveAt(in, x, &value);
}

// ---- the log ----

void logLine(DoltanInstance& in, int32_t kind, const std::string& text) {
  if (in.log == nullptr || in.log->messageByFormat == nullptr) return;
  const std::u16string wide(text.begin(), text.end());
  in.log->messageByFormat(in.log, kind, u"%.*S", 4, static_cast<int>(wide.size()), wide.c_str());
}

std::string formatted(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

const char* convergenceText(int32_t code) {
  switch (code) {
    case kDoltanConvergedGradient:
      return "converged: the projected gradient is negligible";
    case kDoltanConvergedFunction:
      return "converged: the objective no longer changes";
    case kDoltanConvergedStep:
      return "converged: the coordinates no longer change";
    case kDoltanIterationLimit:
      return "stopped at the iteration limit";
    case kDoltanFunctionLimit:
      return "stopped at the evaluation limit";
    case kDoltanRoundoff:
      return "stopped: no further progress in floating point";
    case kDoltanStartFailed:
      return "failed: the objective cannot be evaluated at the start";
    case kDoltanSearchNoMemory:
      return "failed: out of memory";
    default:
      return "failed";
  }
}

// ---- the search ----

// NLopt searches over y with x_i = scale_i y_i (see localSearch); the objective and the records
// below work on x.
double nloptObjective(unsigned n, const double* y, double* grad, void* data) {
  auto& in = *static_cast<DoltanInstance*>(data);
  double value = 0.0;
  std::vector<double>& g = in.gradientWork;
  std::vector<double>& point = in.searchPoint;
  for (unsigned i = 0; i < n; ++i)
    point[i] = std::clamp(in.scale[i] * y[i], in.lower[i], in.upper[i]);
  const double* x = point.data();
  if (gradientAt(in, x, &value, g.data()) != 0) {
    // An unusable point: far above anything seen, so the line search steps back from it.
    if (grad != nullptr) std::fill(grad, grad + n, 0.0);
    const double base = in.haveBest ? in.best : 0.0;
    return base + 1e10 * (1.0 + std::fabs(base));
  }
  if (grad != nullptr)
    for (unsigned i = 0; i < n; ++i) grad[i] = in.scale[i] * g[i];
  if (!in.haveBest || value < in.best) {
    if (in.haveBest) {
      ++in.iterations;
      if (in.history != 0)
        logLine(
            in, 100,
            formatted("Iteration %d: objective %.10g after %d function calls, largest "
                      "projected gradient %.4g.",
                      in.iterations, value, in.functionCalls,
                      projectedGradientNorm(in.n, in.lower.data(), in.upper.data(), x, g.data())));
    }
    in.best = value;
    in.haveBest = true;
    in.bestPoint.assign(x, x + n);
    if (relativeGradient(in, x, g.data(), value) <= kGradientCriterion) {
      in.stoppedOnGradient = true;
      nlopt_force_stop(in.opt);
    } else if (in.iterations >= in.maxIterations) {
      in.stoppedAtLimit = true;
      nlopt_force_stop(in.opt);
    }
  }
  return value;
}

int32_t codeOf(nlopt_result result, const DoltanInstance& in) {
  if (in.stoppedOnGradient) return kDoltanConvergedGradient;
  if (in.stoppedAtLimit) return kDoltanIterationLimit;
  switch (result) {
    case NLOPT_SUCCESS:
    case NLOPT_STOPVAL_REACHED:
    case NLOPT_FTOL_REACHED:
      return kDoltanConvergedFunction;
    case NLOPT_XTOL_REACHED:
      return kDoltanConvergedStep;
    case NLOPT_MAXEVAL_REACHED:
    case NLOPT_MAXTIME_REACHED:
      return kDoltanFunctionLimit;
    case NLOPT_ROUNDOFF_LIMITED:
      return kDoltanRoundoff;
    case NLOPT_OUT_OF_MEMORY:
      return kDoltanSearchNoMemory;
    default:
      return kDoltanSearchFailed;
  }
}

struct LocalResult {
  int32_t code = kDoltanSearchFailed;
  bool evaluated = false;  // the start could be evaluated
};

// The length scales 1 / sqrt(|h_ii|) of the second derivatives along each coordinate at x;
// a coordinate whose second derivative is zero or cannot be had keeps the scale it has.
void curvatureScales(DoltanInstance& in, const std::vector<double>& x,
                     std::vector<double>& scale) {
  std::vector<double> hessian;
  if (hessianAt(in, x.data(), kSecondDerivativeStep, hessian) != 0) return;
  for (size_t i = 0; i < size_t(in.n); ++i) {
    const double h = std::fabs(hessian[i * (i + 1) / 2 + i]);
    if (h > 0.0 && std::isfinite(h)) scale[i] = 1.0 / std::sqrt(h);
  }
}

// One local search from x; the best point it saw is in in.bestPoint / in.best.
LocalResult localSearch(DoltanInstance& in, std::vector<double> x, int32_t budget) {
  LocalResult out;
  in.haveBest = false;
  in.stoppedOnGradient = in.stoppedAtLimit = false;
  in.gradientWork.assign(size_t(in.n), 0.0);
  double value = 0.0;
  if (gradientAt(in, x.data(), &value, in.gradientWork.data()) != 0) {
    out.code = kDoltanStartFailed;
    return out;
  }
  out.evaluated = true;
  in.best = value;
  in.haveBest = true;
  in.bestPoint = x;
  if (relativeGradient(in, x.data(), in.gradientWork.data(), value) <= kGradientCriterion) {
    out.code = kDoltanConvergedGradient;
    return out;
  }
  if (in.iterations >= in.maxIterations) {
    out.code = kDoltanIterationLimit;
    return out;
  }
  const nlopt_algorithm algorithm = in.technique == kDoltanTechniqueTruncatedNewton
                                        ? NLOPT_LD_TNEWTON_PRECOND_RESTART
                                        : NLOPT_LD_LBFGS;
  nlopt_opt opt = nlopt_create(algorithm, static_cast<unsigned>(in.n));
  if (opt == nullptr) {
    out.code = kDoltanSearchNoMemory;
    return out;
  }
  nlopt_set_vector_storage(opt, static_cast<unsigned>(in.updateMemory));
  nlopt_set_maxeval(opt, std::max(budget, 1));
  nlopt_set_ftol_rel(opt, kFunctionTolerance);
  nlopt_set_xtol_rel(opt, kStepTolerance);
  nlopt_set_min_objective(opt, nloptObjective, &in);
  in.opt = opt;
  // A search that ends in a failed line search, in rounding or on a tolerance while it still
  // makes progress has usually lost its curvature model on a poorly scaled problem (variances
  // near 1e-6 beside others near 1): it starts again from the best point seen, with a fresh
  // model. A round searches over y_i = x_i / scale_i. The scale is first the coordinate's own
  // size at the round's start, scale_i = max(unit_i, |x_i|), so that a variance on a bound near
  // 1e-8, whose gradient there can be 1e7, is not first thrown a distance of the gradient's
  // size, from which the line search cannot come back. On that scale a small coordinate whose
  // minimum lies many times its own size away (a covariance factor at 3e-6 whose minimum is
  // near 1e-2) hardly moves, and on the unit scale the steep coordinates beside it (variances
  // near 1e-6 with second derivatives near 1e11) throw the first step away: a round that
  // stalls without a gain is tried again on the curvature's scale, scale_i = 1 / sqrt(|h_ii|)
  // with h_ii the second derivative along coordinate i there, and the rounds go on, switching
  // between the two scales after each round without a gain, until two rounds in a row gain
  // nothing.
  in.searchPoint.assign(size_t(in.n), 0.0);
  std::vector<double> lower(size_t(in.n)), upper(size_t(in.n));
  bool curvatureScale = false;
  bool lastGained = true;
  int32_t lastCode = kDoltanSearchFailed;
  for (int32_t round = 0;; ++round) {
    const double before = in.best;
    in.scale.assign(size_t(in.n), 1.0);
    for (size_t i = 0; i < size_t(in.n); ++i)
      in.scale[i] = std::max(in.unit[i], std::fabs(in.bestPoint[i]));
    if (curvatureScale) curvatureScales(in, in.bestPoint, in.scale);
    std::vector<double> y(size_t(in.n));
    for (size_t i = 0; i < size_t(in.n); ++i) {
      y[i] = in.bestPoint[i] / in.scale[i];
      lower[i] = in.lower[i] / in.scale[i];
      upper[i] = in.upper[i] / in.scale[i];
    }
    nlopt_set_lower_bounds(opt, lower.data());
    nlopt_set_upper_bounds(opt, upper.data());
    double minimum = 0.0;
    const nlopt_result result = nlopt_optimize(opt, y.data(), &minimum);
    out.code = codeOf(result, in);
    // A stop on the change of the objective or of the coordinates comes here only with a
    // gradient that is not negligible (the gradient test runs at every new best point first):
    // the search stalled on its curvature model as it does in rounding.
    const bool lost = out.code == kDoltanRoundoff || out.code == kDoltanSearchFailed ||
                      out.code == kDoltanConvergedFunction || out.code == kDoltanConvergedStep;
    const bool gained =
        in.best < before - kFunctionTolerance * std::max(1.0, std::fabs(before));
    if (!gained && !lastGained) {
      // Neither scale gains from this point: it is the one where the round before stopped,
      // and that round's reason stands.
      out.code = lastCode;
      break;
    }
    if (!lost || round + 1 >= kSearchRestarts || in.functionCalls >= budget) break;
    if (!gained) curvatureScale = !curvatureScale;
    lastGained = gained;
    lastCode = out.code;
    nlopt_set_maxeval(opt, std::max(budget - in.functionCalls, 1));
  }
  in.opt = nullptr;
  nlopt_destroy(opt);
  return out;
}

// The starting points of a multiple start: the start itself, then points drawn uniformly within
// the bounds (around the start where a bound is missing), from a fixed seed so that a run can be
// repeated.
std::vector<std::vector<double>> startingPoints(const DoltanInstance& in,
                                                const std::vector<double>& first) {
  std::vector<std::vector<double>> points{first};
  if (in.multiStart == 0) return points;
  std::mt19937_64 generator(kMultiStartSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t s = 1; s < in.startCount; ++s) {
    std::vector<double> x(size_t(in.n), 0.0);
    for (int32_t i = 0; i < in.n; ++i) {
      const double radius = 2.0 * std::max(1.0, std::fabs(first[size_t(i)]));
      const double lo =
          std::isinf(in.lower[size_t(i)]) ? first[size_t(i)] - radius : in.lower[size_t(i)];
      const double hi =
          std::isinf(in.upper[size_t(i)]) ? first[size_t(i)] + radius : in.upper[size_t(i)];
      x[size_t(i)] =
          std::clamp(lo + unit(generator) * (hi - lo), in.lower[size_t(i)], in.upper[size_t(i)]);
    }
    points.push_back(std::move(x));
  }
  return points;
}

int32_t runSearch(DoltanInstance& in) {
  if (!in.defined || in.objective == nullptr) return kDoltanNotAvailable;
  in.ran = false;
  in.gradientValid = false;
  in.iterations = in.functionCalls = 0;
  std::vector<double> first(size_t(in.n));
  for (int32_t i = 0; i < in.n; ++i)
    first[size_t(i)] = std::clamp(in.haveStart ? in.start[size_t(i)] : 0.0, in.lower[size_t(i)],
                                  in.upper[size_t(i)]);
  const int32_t budget = std::max(1500, 50 * in.maxIterations);
  bool found = false;
  double bestValue = 0.0;
  std::vector<double> bestPoint = first;
  int32_t bestCode = kDoltanStartFailed;  // stays when no start can be evaluated
  for (const std::vector<double>& x : startingPoints(in, first)) {
    if (in.functionCalls >= budget) break;
    const LocalResult local = localSearch(in, x, budget - in.functionCalls);
    if (!local.evaluated) continue;
    if (!found || in.best < bestValue) {
      found = true;
      bestValue = in.best;
      bestPoint = in.bestPoint;
      bestCode = local.code;
    }
  }
  in.ran = true;
  in.solution = bestPoint;
  in.solutionValue = bestValue;
  in.convergence = found ? bestCode : kDoltanStartFailed;
  if (found) {
    // The gradient at the solution, last, so that what the caller keeps belongs to it.
    in.solutionGradient.assign(size_t(in.n), 0.0);
    double value = 0.0;
    in.gradientValid = gradientAt(in, in.solution.data(), &value, in.solutionGradient.data()) == 0;
    if (in.gradientValid) in.solutionValue = value;
    // A line search that fails on the minimum: convergence when the gradient there is
    // negligible.
    if (in.gradientValid &&
        (in.convergence == kDoltanRoundoff || in.convergence == kDoltanSearchFailed) &&
        relativeGradient(in, in.solution.data(), in.solutionGradient.data(), value) <=
            1e2 * kGradientCriterion)
      in.convergence = kDoltanConvergedGradient;
  }
  logLine(in, 101,
          formatted("vxdoltan %s after %d iterations and %d function calls; objective %.10g.",
                    convergenceText(in.convergence), in.iterations, in.functionCalls,
                    in.solutionValue));
  return 0;
}

// ---- the operations ----

template <class Body>
int32_t guarded(DoltanInstance* in, Body&& body) {
  if (in == nullptr) return kDoltanRefused;
  return guardedWord<int32_t>(kDoltanNoMemory, [&] { return body(*in); });
}

int32_t opAttachLog(DoltanInstance* instance, DoltanLogHandler* handler) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (handler == nullptr || handler->messageByFormat == nullptr) return kDoltanRefused;
    in.log = handler;
    return 0;
  });
}

int32_t opDetachLog(DoltanInstance* instance) {
  return guarded(instance, [](DoltanInstance& in) -> int32_t {
    in.log = nullptr;
    return 0;
  });
}

int32_t opDefineProblem(DoltanInstance* instance, int32_t count, int32_t objectives,
                        int32_t derivatives, const double* lower, const double* upper) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (count < 1 || objectives != 1 || (derivatives & kDoltanGivesObjective) == 0 ||
        (derivatives & ~(kDoltanGivesObjective | kDoltanGivesGradient)) != 0)
      return kDoltanRefused;
    std::vector<double> lo(size_t(count), -HUGE_VAL), hi(size_t(count), HUGE_VAL);
    for (int32_t i = 0; i < count; ++i) {
      if (lower != nullptr && !noBound(lower[i])) lo[size_t(i)] = lower[i];
      if (upper != nullptr && !noBound(upper[i])) hi[size_t(i)] = upper[i];
      if (!(lo[size_t(i)] <= hi[size_t(i)])) return kDoltanRefused;
    }
    in.unit.assign(size_t(count), 1.0);
    for (int32_t i = 0; i < count; ++i)
      if (lo[size_t(i)] > 0.0) in.unit[size_t(i)] = std::min(1.0, lo[size_t(i)]);
    in.n = count;
    in.derivatives = derivatives;
    in.lower = std::move(lo);
    in.upper = std::move(hi);
    in.defined = true;
    in.haveStart = in.ran = in.gradientValid = false;
    return 0;
  });
}

int32_t opSetObjective(DoltanInstance* instance, DoltanObjective objective, void* context) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (objective == nullptr) return kDoltanRefused;
    in.objective = objective;
    in.context = context;
    return 0;
  });
}

int32_t opSetIntegerOption(DoltanInstance* instance, int32_t number, int32_t value) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    auto set = [&](int32_t& option, int32_t low, int32_t high) -> int32_t {
      if (value < low || value > high) return kDoltanRefused;
      option = value;
      return 0;
    };
    switch (number) {
      case kDoltanOptionMaxIterations:
        return set(in.maxIterations, 0, 1000000);
      case kDoltanOptionHistory:
        return set(in.history, 0, 1);
      case kDoltanOptionTechnique:
        return set(in.technique, kDoltanTechniqueQuasiNewton, kDoltanTechniqueTruncatedNewton);
      case kDoltanOptionUpdateMemory:
        return set(in.updateMemory, 1, 100);
      case kDoltanOptionMultiStart:
        return set(in.multiStart, 0, 1);
      case kDoltanOptionStartCount:
        return set(in.startCount, 2, 1000);
      default:
        return kDoltanRefused;
    }
  });
}

int32_t opSetArray(DoltanInstance* instance, int32_t number, const double* values, int32_t count) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (!in.defined) return kDoltanNotAvailable;
    if (number != kDoltanArrayStart || values == nullptr || count != in.n) return kDoltanRefused;
    for (int32_t i = 0; i < count; ++i)
      if (!std::isfinite(values[i]) || values[i] < in.lower[size_t(i)] ||
          values[i] > in.upper[size_t(i)])
        return kDoltanRefused;
    in.start.assign(values, values + count);
    in.haveStart = true;
    return 0;
  });
}

int32_t opRun(DoltanInstance* instance) {
  return guarded(instance, [](DoltanInstance& in) -> int32_t { return runSearch(in); });
}

int32_t opIntegerResult(DoltanInstance* instance, int32_t number, int32_t* value) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (value == nullptr) return kDoltanRefused;
    if (!in.ran) return kDoltanNotAvailable;
    switch (number) {
      case kDoltanResultConvergence:
        *value = in.convergence;
        return 0;
      case kDoltanResultIterations:
        *value = in.iterations;
        return 0;
      case kDoltanResultFunctionCalls:
        *value = in.functionCalls;
        return 0;
      default:
        return kDoltanRefused;
    }
  });
}

int32_t opGetArray(DoltanInstance* instance, int32_t number, double* values, int32_t count) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (values == nullptr || !in.defined || count != in.n) return kDoltanRefused;
    const std::vector<double>* source = nullptr;
    if (number == kDoltanArraySolution)
      source = in.ran ? &in.solution : nullptr;
    else if (number == kDoltanArrayStart)
      source = in.haveStart ? &in.start : nullptr;
    else
      return kDoltanRefused;
    if (source == nullptr) return kDoltanNotAvailable;
    std::copy(source->begin(), source->end(), values);
    return 0;
  });
}

int32_t opFetchGradient(DoltanInstance* instance, double* gradient, int32_t count) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (gradient == nullptr || !in.defined || count != in.n) return kDoltanRefused;
    if (!in.ran) return kDoltanNotAvailable;
    if (!in.gradientValid) return kDoltanEvaluationFailed;
    std::copy(in.solutionGradient.begin(), in.solutionGradient.end(), gradient);
    return 0;
  });
}

int32_t opFetchCovariance(DoltanInstance* instance, double* packed, int32_t count) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (packed == nullptr || !in.defined || count != in.n) return kDoltanRefused;
    if (!in.ran) return kDoltanNotAvailable;
    if (in.convergence == kDoltanStartFailed) return kDoltanEvaluationFailed;
    std::vector<double> hessian;
    if (int32_t status = hessianAt(in, in.solution.data(), kSecondDerivativeStep, hessian);
        status != 0)
      return status;
    if (!invertPositiveDefinite(in.n, hessian)) return kDoltanNotPositiveDefinite;
    std::copy(hessian.begin(), hessian.end(), packed);
    return 0;
  });
}

int32_t opQuery(DoltanInstance* instance, int32_t kind, double argument, int32_t* count,
                double* first, double* second, int32_t* flags) {
  return guarded(instance, [&](DoltanInstance& in) -> int32_t {
    if (count == nullptr || first == nullptr || second == nullptr || flags == nullptr ||
        (kind != 2 && kind != 3))
      return kDoltanRefused;
    *count = 0;
    if (!in.defined || in.objective == nullptr) return kDoltanNotAvailable;
    const std::vector<double>* point = in.ran ? &in.solution : in.haveStart ? &in.start : nullptr;
    if (point == nullptr) return kDoltanNotAvailable;
    const std::vector<double> x = *point;
    const int32_t n = in.n;
    if (kind == 2) {
      double value = 0.0;
      if (gradientAt(in, x.data(), &value, second) != 0) return kDoltanEvaluationFailed;
      for (int32_t i = 0; i < n; ++i) {
        first[i] = x[size_t(i)];
        flags[i] = x[size_t(i)] <= in.lower[size_t(i)]   ? -1
                   : x[size_t(i)] >= in.upper[size_t(i)] ? 1
                                                         : 0;
      }
    } else {
      const double step =
          rtIsMissing(argument) || !(argument > 0.0) ? kSecondDerivativeStep : argument;
      std::vector<double> hessian;
      if (int32_t status = hessianAt(in, x.data(), step, hessian); status != 0) return status;
      symmetricEigenvalues(n, hessian.data(), first, flags);
      for (int32_t i = 0; i < n; ++i) second[i] = hessian[size_t(i) * (i + 1) / 2 + i];
    }
    *count = n;
    return 0;
  });
}

// ---- the service ----

DoltanInstance* serviceCreateInstance(DoltanService*, int32_t mode, HostMessageSink* sink) {
  if (mode != kDoltanModeMinimize) return nullptr;
  auto* instance = new (std::nothrow) DoltanInstance{};
  if (instance == nullptr) sinkReport(sink, 4, kHostStatusNoMemory);
  return instance;
}

void serviceDestroyInstance(DoltanService*, DoltanInstance* instance) { delete instance; }

struct ServiceObject {
  DoltanService table;
};

void serviceRelease(DoltanService* table) { delete reinterpret_cast<ServiceObject*>(table); }

void* createDoltanService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  DoltanService& t = service->table;
  fillSiblingHeader(t, "vxdoltan", serviceRelease);
  t.createInstance = serviceCreateInstance;
  t.destroyInstance = serviceDestroyInstance;
  t.attachLog = opAttachLog;
  t.detachLog = opDetachLog;
  t.defineProblem = opDefineProblem;
  t.setObjective = opSetObjective;
  t.setIntegerOption = opSetIntegerOption;
  t.setArray = opSetArray;
  t.run = opRun;
  t.integerResult = opIntegerResult;
  t.getArray = opGetArray;
  t.fetchGradient = opFetchGradient;
  t.fetchCovariance = opFetchCovariance;
  t.query = opQuery;
  return &service->table;
}

}  // namespace

void registerDoltanService(HostImpl& host) {
  host.registerSibling("vxdoltan", createDoltanService);
}

}  // namespace host
