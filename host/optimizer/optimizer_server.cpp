// The optimizer server of the bridge `qorcedar` (interface 3): its entry fills the procedure's
// server block with the records it owns and its operations; a run minimises the procedure's
// objective kernel through the techniques of minimisation_techniques, and the compute requests
// give the Hessian, the covariance kinds, the correlation and the active-set statuses.
#include "host/optimizer/optimizer_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "host/optimizer/bounded_derivatives.h"
#include "host/optimizer/optimizer_server_tables.h"
#include "host/optimizer/minimisation_techniques.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/packed_sweep.h"
#include "tidemark/host/procedure_abi.h"

namespace host {
namespace {

using namespace optserver;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = kRtLargestDouble;

struct ServerState {
  OptimizerKernelTable kernels{};
  OptimizerOptionsRecord options{};
  OptimizerPrintRecord print{};
  OptimizerTableNames tables{};
  OptimizerResultBlock results{};
  OptimizerValueRecord value{};
  OptimizerActiveSetRecord activeSet{};
  OptimizerStepRecord step{};
  OptimizerLimitRecord limits{};
  OptimizerRunRecord run{};
  OptimizerEstimateRecord estimates{};
  OptimizerMatrixRecord matrix{};
  double objectiveSink = 0.0;
  bool defined = false;
  bool ran = false;
  std::vector<double> gradient, packed, multipliers, projected;
  std::vector<int32_t> status;
  Problem problem;  // of the last run: bounds and constraint rows
  ActiveSet active;
  std::vector<IterationRecord> history;
  std::vector<OptimizerIterationRow> historyRows;
  std::string message;
  // The point of the last call of the gradient kernel in this run, with its objective and
  // status (its gradient is in `gradient`): the kernels are there until another kernel call.
  std::vector<double> gradientPoint;
  double gradientObjective = 0.0;
  int32_t gradientStatus = 0;
  bool kernelsAtGradientPoint = false;
  // MAXTIME= of the NLOPTIONS statement (0: none) and the time the fit must end by: the search
  // and the differenced Hessian of the covariance after it stop there.
  double maxSeconds = 0.0;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

ServerState* stateOf(OptimizerServerBlock* block) {
  return block != nullptr ? static_cast<ServerState*>(block->serverState) : nullptr;
}

bool unset(double v) { return rtIsMissing(v) || std::isnan(v); }

void setDefaults(OptimizerOptionsRecord& o) {
  std::memset(&o, 0, sizeof o);
  for (double* d : {&o.maxIterations, &o.maxFunctionCalls, &o.absGradientTolerance, &o.absObjective,
                    &o.stepTolerance, &o.relFunctionTolerance, &o.relGradientTolerance})
    *d = kRtMissing;
  o.technique = kTechQuasiNewton;
  o.updateMemory = 10;
}

Criteria criteriaOf(const OptimizerOptionsRecord& o) {
  Criteria c;
  auto take = [](double v, double fallback) { return unset(v) ? fallback : v; };
  c.maxIterations = static_cast<int32_t>(take(o.maxIterations, 200.0));
  c.maxFunctionCalls = static_cast<int32_t>(take(o.maxFunctionCalls, 1000.0));
  c.absGradient = take(o.absGradientTolerance, 1e-5);
  c.absObjective = take(o.absObjective, -kLargest);
  c.stepSize = take(o.stepTolerance, 0.0);
  c.relFunction = take(o.relFunctionTolerance, 1.053671212772351e-9);
  c.relGradient = take(o.relGradientTolerance, 1e-8);
  return c;
}

int32_t techniqueOf(const OptimizerOptionsRecord& o) {
  return o.technique < 1 ? int32_t{kTechQuasiNewton} : o.technique;
}

int32_t parameterCount(const ServerState& s) { return s.options.parameterCount; }

// The kernels at x: the trial point goes to the procedure's parameter vector first.
int32_t callObjective(OptimizerServerBlock* block, const double* x, double* f) {
  ServerState& s = *stateOf(block);
  std::memcpy(s.options.parameters, x, sizeof(double) * size_t(parameterCount(s)));
  s.kernelsAtGradientPoint = false;
  s.value.gradient = nullptr;
  s.value.objective = 0.0;  // the kernel counts its own calls in the run record
  const int32_t status = s.kernels.objective(block);
  *f = s.value.objective;
  return status;
}

int32_t callGradient(OptimizerServerBlock* block, const double* x, double* f, double* g) {
  ServerState& s = *stateOf(block);
  const int32_t n = parameterCount(s);
  std::memcpy(s.options.parameters, x, sizeof(double) * size_t(n));
  s.value.gradient = s.gradient.data();
  s.value.objective = 0.0;
  const int32_t status = s.kernels.gradient(block);
  *f = s.value.objective;
  std::memcpy(g, s.gradient.data(), sizeof(double) * size_t(n));
  s.gradientPoint.assign(x, x + n);
  s.gradientObjective = *f;
  s.gradientStatus = status;
  s.kernelsAtGradientPoint = true;
  return status;
}

// The gradient kernel's results at x, leaving the kernels there: those of its last call when
// that call was at x itself (the same bits) and no kernel has been called since, which a
// deterministic kernel would repeat; otherwise a call.
int32_t gradientLeavingKernelsAt(OptimizerServerBlock* block, const double* x, double* f,
                                 double* g) {
  ServerState& s = *stateOf(block);
  const int32_t n = parameterCount(s);
  if (s.kernelsAtGradientPoint && s.gradientPoint.size() == size_t(n) &&
      std::memcmp(s.gradientPoint.data(), x, sizeof(double) * size_t(n)) == 0) {
    *f = s.gradientObjective;
    std::memcpy(g, s.gradient.data(), sizeof(double) * size_t(n));
    s.value.gradient = s.gradient.data();
    s.value.objective = s.gradientObjective;
    return s.gradientStatus;
  }
  return callGradient(block, x, f, g);
}

// The Hessian-slot kernel (the outer product of the scores) at x, into `packed`.
int32_t callOuterProduct(OptimizerServerBlock* block, const double* x, double* packed) {
  ServerState& s = *stateOf(block);
  const int32_t n = parameterCount(s);
  std::memcpy(s.options.parameters, x, sizeof(double) * size_t(n));
  s.kernelsAtGradientPoint = false;
  std::fill(s.packed.begin(), s.packed.end(), 0.0);
  const int32_t status = s.kernels.hessian(block);
  std::copy(s.packed.begin(), s.packed.end(), packed);
  return status;
}

Problem problemOf(OptimizerServerBlock* block, std::string& why) {
  ServerState& s = *stateOf(block);
  const int32_t n = parameterCount(s);
  Problem p;
  p.n = n;
  p.objective = [block](const double* x, double* f) { return callObjective(block, x, f); };
  p.gradient = [block](const double* x, double* f, double* g) {
    return callGradient(block, x, f, g);
  };
  if (s.kernels.hessian != nullptr)
    p.outerProduct = [block](const double* x, double* packed) {
      return callOuterProduct(block, x, packed);
    };
  p.lower.assign(size_t(n), -kInf);
  p.upper.assign(size_t(n), kInf);
  // The likelihood procedure's bounds are the floors of its scales and the limits of its
  // correlations, where its likelihoods degenerate (a frontier is flat in its inefficiency
  // scale at zero and cannot be computed just above its floor).
  p.cautiousBounds = true;
  if (s.options.hasBounds != 0 && s.options.lower != nullptr && s.options.upper != nullptr)
    for (int32_t i = 0; i < n; ++i) {
      if (s.options.lower[i] > -kLargest) p.lower[i] = s.options.lower[i];
      if (s.options.upper[i] < kLargest) p.upper[i] = s.options.upper[i];
    }
  if (s.options.hasLinearConstraints != 0 && s.options.constraintCount > 0) {
    if (s.kernels.constraintRow == nullptr) {
      why = "linear constraints were given without their row callback";
      return p;
    }
    const int32_t m = s.options.constraintCount;
    p.equalityCount = std::clamp(s.options.equalityCount, 0, m);
    p.rows.assign(size_t(m) * size_t(n), 0.0);
    p.rhs.assign(size_t(m), 0.0);
    for (int32_t k = 0; k < m; ++k)
      if (s.kernels.constraintRow(block, k, p.rows.data() + size_t(k) * n, &p.rhs[k]) != 0) {
        why = "the row of linear constraint " + std::to_string(k + 1) + " could not be formed";
        return p;
      }
  }
  return p;
}

void release(OptimizerServerBlock* block) {
  ServerState* s = stateOf(block);
  delete s;
  if (block != nullptr) {
    block->serverState = nullptr;
    block->kernels = nullptr;
    block->options = nullptr;
    block->print = nullptr;
    block->results = nullptr;
    block->ops = nullptr;
  }
}

void reset(OptimizerServerBlock* block) {
  ServerState* s = stateOf(block);
  if (s == nullptr) return;
  s->kernels = OptimizerKernelTable{};
  setDefaults(s->options);
  s->maxSeconds = 0.0;
  s->deadline = std::chrono::steady_clock::time_point::max();
  s->defined = s->ran = false;
  s->message.clear();
}

int32_t applyOptions(OptimizerServerBlock* block, OptimizerOptionsRecord* options,
                     const void* list) {
  ServerState* s = stateOf(block);
  if (s == nullptr || options == nullptr) return 1;
  if (list == nullptr) return 0;
  const auto* statement = static_cast<const ProcStatement*>(list);
  if (statement->values == nullptr) return 0;
  // A criterion written with its optional count (MAXITER=200 50) is a number list: its first
  // number is the criterion; a plain number is the value itself.
  auto number = [&](int slot, double& field) {
    const ProcValue& value = statement->values[slot];
    if (!value.present) return;
    if (value.kind == kProcNumberList) {
      if (value.count > 0 && value.pointer != nullptr)
        field = static_cast<const double*>(value.pointer)[0];
      return;
    }
    field = value.number;
  };
  number(kOptOptionMaxIter, options->maxIterations);
  number(kOptOptionMaxFunc, options->maxFunctionCalls);
  number(kOptOptionAbsGConv, options->absGradientTolerance);
  number(kOptOptionAbsConv, options->absObjective);
  number(kOptOptionXConv, options->stepTolerance);
  number(kOptOptionFConv, options->relFunctionTolerance);
  number(kOptOptionGConv, options->relGradientTolerance);
  if (const ProcValue& value = statement->values[kOptOptionMaxTime];
      value.present && value.number > 0.0 && std::isfinite(value.number))
    s->maxSeconds = value.number;
  if (statement->values[kOptOptionTechnique].present)
    options->technique = static_cast<int32_t>(statement->values[kOptOptionTechnique].number);
  return 0;
}

int32_t defineProblem(OptimizerServerBlock* block, OptimizerOptionsRecord* options,
                      const void* names, OptimizerPrintRecord* print) {
  ServerState* s = stateOf(block);
  if (s == nullptr || options != &s->options) return 1;
  (void)print;
  s->print.parameterNames = names;
  s->defined = false;
  const int32_t n = options->parameterCount;
  if (n < 1 || options->parameters == nullptr || s->kernels.objective == nullptr ||
      s->kernels.gradient == nullptr) {
    s->message =
        "The optimization problem is incomplete: it needs parameters and the objective "
        "and gradient kernels.";
    return 1;
  }
  const bool constrained = options->hasLinearConstraints != 0 && options->constraintCount > 0;
  if (std::string why = techniqueRefusal(techniqueOf(*options), constrained); !why.empty()) {
    s->message = why;
    return 1;
  }
  s->gradient.assign(size_t(n), 0.0);
  s->packed.assign(size_t(n) * size_t(n + 1) / 2, 0.0);
  s->value.parameterCount = n;
  s->matrix.packed = s->packed.data();
  s->estimates.estimates = options->parameters;
  s->limits.iterationLimit = criteriaOf(*options).maxIterations;
  s->defined = true;
  s->ran = false;
  s->message.clear();
  return 0;
}

int32_t run(OptimizerServerBlock* block) {
  ServerState* s = stateOf(block);
  if (s == nullptr || !s->defined) return kRunInternalFailure;
  std::string why;
  s->problem = problemOf(block, why);
  if (!why.empty()) {
    s->message = why;
    return kRunInternalFailure;
  }
  const int32_t n = parameterCount(*s);
  // Each accepted iteration is told to the progress entries of the kernel table: A the
  // function calls so far and the objective, B the iteration and the objective.
  if (s->kernels.progressA != nullptr || s->kernels.progressB != nullptr)
    s->problem.onIteration = [block, s](const IterationRecord& r, const double*, const double*) {
      if (s->kernels.progressA != nullptr)
        s->kernels.progressA(block, r.functionCalls, r.objective);
      if (s->kernels.progressB != nullptr) s->kernels.progressB(block, r.iteration, r.objective);
    };
  Criteria criteria = criteriaOf(s->options);
  s->deadline = std::chrono::steady_clock::time_point::max();
  if (s->maxSeconds > 0.0)
    s->deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(std::min(s->maxSeconds, 1e9)));
  criteria.deadline = s->deadline;
  s->run.iterations = 0.0;
  // What the kernels were left at before this run (the procedure may have changed their data or
  // window since) is not reused.
  s->kernelsAtGradientPoint = false;
  s->limits.iterationLimit = criteria.maxIterations;
  std::vector<double> start(s->options.parameters, s->options.parameters + n);
  ServerPrintInput print;
  print.print = &s->print;
  print.technique = techniqueOf(s->options);
  print.parameterCount = n;
  for (int32_t i = 0; i < n; ++i)
    print.boundCount += std::isfinite(s->problem.lower[i]) || std::isfinite(s->problem.upper[i]);
  print.equalityCount = s->problem.equalityCount;
  print.inequalityCount = s->problem.constraintCount() - s->problem.equalityCount;
  print.criteria = criteria;
  if (std::isfinite(s->options.printedObjectiveOffset))
    print.objectiveOffset = s->options.printedObjectiveOffset;
  print.history = &s->history;
  serverPrintOptions(print);
  const Outcome out = minimise(s->problem, techniqueOf(s->options), criteria, start);
  s->history = out.history;
  serverPrintHistory(print);
  s->historyRows.clear();
  for (const IterationRecord& r : out.history)
    s->historyRows.push_back({r.iteration, r.functionCalls, r.objective, r.objectiveChange,
                              r.maxAbsGradient, r.stepLength});
  s->run.iterations = out.iterations;
  // The kernels are left evaluated at the point handed back: where the search's last
  // evaluation was that point's gradient (its accepted last step), they are there already.
  const std::vector<double>& x = out.x.empty() ? start : out.x;
  double f = 0.0;
  std::vector<double> g(size_t(n), 0.0);
  const int32_t last = gradientLeavingKernelsAt(block, x.data(), &f, g.data());
  s->kernelsAtGradientPoint = false;
  s->value.objective = f;
  s->value.gradient = s->gradient.data();
  if (s->run.objectiveOut != nullptr) *s->run.objectiveOut = f;
  s->active = activeSetAt(s->problem, x.data(), g.data());
  s->multipliers = s->active.multipliers;
  s->projected = s->active.projectedGradient;
  s->activeSet.multipliers = s->multipliers.data();
  s->activeSet.projectedGradient = s->projected.data();
  s->activeSet.activeBoundCount = static_cast<int32_t>(s->active.boundIndex.size());
  s->activeSet.activeConstraintCount = static_cast<int32_t>(s->active.constraints.size());
  s->ran = true;
  if (out.status == kRunInternalFailure) s->message = "the optimization could not be run";
  if (last != 0 && out.status >= 0) return kRunKernelFailed;
  return out.status;
}

// ---- Compute requests --------------------------------------------------------------------

std::vector<double> differencedHessian(OptimizerServerBlock* block, bool& ok) {
  ServerState& s = *stateOf(block);
  const int32_t n = parameterCount(s);
  const std::vector<double> x(s.options.parameters, s.options.parameters + n);
  const double step = s.step.differenceStep > 0.0 ? s.step.differenceStep : 1e-6;
  std::vector<double> packed;
  // Past MAXTIME the differencing stops and the covariance is not formed.
  const GradientAt gradient = [block, &s](const double* p, double* f, double* g) {
    if (std::chrono::steady_clock::now() >= s.deadline) return 1;
    return callGradient(block, p, f, g);
  };
  const std::vector<double>& lower =
      s.problem.lower.size() == size_t(n) ? s.problem.lower : std::vector<double>(size_t(n), -kInf);
  const std::vector<double>& upper =
      s.problem.upper.size() == size_t(n) ? s.problem.upper : std::vector<double>(size_t(n), kInf);
  ok = secondDerivativesFromGradients(n, lower.data(), upper.data(), x.data(), step, gradient,
                                      packed) == 0;
  double f = 0.0;
  std::vector<double> g(static_cast<size_t>(n));
  if (callGradient(block, x.data(), &f, g.data()) != 0) ok = false;  // back at the estimates
  return packed;
}

// Generalised (g2) inverse of a packed symmetric matrix by sweeping the pivots in order whose
// diagonal stays above 1e-12 times its original magnitude (at least 1e-300); rows and columns of
// unswept pivots are set to 0. False when no pivot could be swept.
bool sweepInverse(int32_t n, std::vector<double>& packed) {
  std::vector<double> original(static_cast<size_t>(n)), work(static_cast<size_t>(n));
  std::string flags(static_cast<size_t>(n), '0');
  SsnSweepOptions sweep;
  sweep.order = SsnSweepOrder::kInOrder;
  sweep.tolerance = 1e-12;
  sweep.references = SsnSweepReferences::kSave;
  sweep.referenceDiagonals = original.data();
  sweep.referenceFloor = 1e-300;
  sweep.dropped = SsnSweepDropped::kClear;
  return ssnSweepPivots(packed.data(), n, 0, n - 1, flags.data(), work.data(), sweep) > 0;
}

// A ⁻¹ B A⁻¹ of packed symmetric matrices (the sandwich), into `a`.
void sandwich(int32_t n, std::vector<double>& a, const std::vector<double>& b) {
  auto at = [](int32_t i, int32_t j) {
    return i >= j ? size_t(i) * (i + 1) / 2 + j : size_t(j) * (j + 1) / 2 + i;
  };
  std::vector<double> ab(size_t(n) * size_t(n), 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = 0; k < n; ++k) ab[size_t(i) * n + j] += a[at(i, k)] * b[at(k, j)];
  std::vector<double> out(a.size(), 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double v = 0.0;
      for (int32_t k = 0; k < n; ++k) v += ab[size_t(i) * n + k] * a[at(k, j)];
      out[at(i, j)] = v;
    }
  a = out;
}

// Zᵀ A Z (packed, k = columns of Z) of a packed symmetric A.
std::vector<double> reducedPacked(int32_t n, const std::vector<double>& a,
                                  const std::vector<std::vector<double>>& z) {
  auto at = [](int32_t i, int32_t j) {
    return i >= j ? size_t(i) * (i + 1) / 2 + j : size_t(j) * (j + 1) / 2 + i;
  };
  const int32_t k = static_cast<int32_t>(z.size());
  std::vector<double> out(size_t(k) * size_t(k + 1) / 2, 0.0);
  for (int32_t p = 0; p < k; ++p)
    for (int32_t q = 0; q <= p; ++q) {
      double v = 0.0;
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) v += z[p][i] * a[at(i, j)] * z[q][j];
      out[at(p, q)] = v;
    }
  return out;
}

// Z B Zᵀ (packed, order n) of a packed symmetric B of order k.
std::vector<double> expandedPacked(int32_t n, const std::vector<double>& b,
                                   const std::vector<std::vector<double>>& z) {
  auto at = [](int32_t i, int32_t j) {
    return i >= j ? size_t(i) * (i + 1) / 2 + j : size_t(j) * (j + 1) / 2 + i;
  };
  const int32_t k = static_cast<int32_t>(z.size());
  std::vector<double> out(size_t(n) * size_t(n + 1) / 2, 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double v = 0.0;
      for (int32_t p = 0; p < k; ++p)
        for (int32_t q = 0; q < k; ++q) v += z[p][i] * b[at(p, q)] * z[q][j];
      out[at(i, j)] = v;
    }
  return out;
}

int32_t covariance(OptimizerServerBlock* block) {
  ServerState& s = *stateOf(block);
  const int32_t n = parameterCount(s);
  const uint32_t kind = s.estimates.covarianceKind;
  std::vector<double> result;
  std::vector<double> outer;
  if (kind == kOptCovarianceOuterProduct || kind == kOptCovarianceSandwich) {
    if (s.kernels.hessian == nullptr) {
      s.message = "the covariance kind needs the Hessian-slot kernel";
      return 1;
    }
    std::fill(s.packed.begin(), s.packed.end(), 0.0);
    if (s.kernels.hessian(block) != 0) {
      s.message = "the Hessian-slot kernel failed";
      return 1;
    }
    outer = s.packed;
  }
  if (kind == kOptCovarianceOuterProduct) {
    result = outer;
  } else if (kind == kOptCovarianceHessian || kind == kOptCovarianceSandwich) {
    bool ok = false;
    result = differencedHessian(block, ok);
    if (!ok) {
      s.message = "the Hessian could not be computed at the estimates";
      return 1;
    }
  } else {
    s.message = "covariance kind " + std::to_string(kind) + " is not known";
    return 1;
  }
  // With bounds or constraints active at the estimates, the matrices are taken in the
  // directions the active rows leave free (Z), and the covariance is Z (Zᵀ A Z)⁻ Zᵀ: a
  // parameter held on its bound has no variance.
  const bool restricted = s.ran && (!s.active.boundIndex.empty() || !s.active.constraints.empty());
  const std::vector<std::vector<double>>& z = s.active.freeDirections;
  const int32_t k = restricted ? static_cast<int32_t>(z.size()) : n;
  if (restricted) {
    result = reducedPacked(n, result, z);
    if (!outer.empty()) outer = reducedPacked(n, outer, z);
  }
  if (k > 0 && !sweepInverse(k, result)) {
    s.message = "the matrix of the covariance has no positive pivot";
    return 1;
  }
  if (kind == kOptCovarianceSandwich && k > 0) sandwich(k, result, outer);
  if (restricted) result = expandedPacked(n, result, z);
  s.packed = result;
  s.matrix.packed = s.packed.data();
  s.estimates.covarianceReady = 1;
  return 0;
}

int32_t compute(OptimizerServerBlock* block) {
  ServerState* s = stateOf(block);
  if (s == nullptr || !s->defined) return 1;
  const int32_t n = parameterCount(*s);
  s->matrix.packed = s->packed.data();
  switch (s->results.requestCode) {
    case kOptRequestHessian: {
      bool ok = false;
      std::vector<double> h = differencedHessian(block, ok);
      if (!ok) return 1;
      s->packed = h;
      s->matrix.packed = s->packed.data();
      return 0;
    }
    case kOptRequestCovariance:
      return covariance(block);
    case kOptRequestCorrelation: {
      if (int32_t status = covariance(block); status != 0) return status;
      auto at = [](int32_t i, int32_t j) { return size_t(i) * (i + 1) / 2 + j; };
      std::vector<double> sd(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) sd[i] = std::sqrt(std::max(0.0, s->packed[at(i, i)]));
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= i; ++j)
          s->packed[at(i, j)] = sd[i] > 0.0 && sd[j] > 0.0 ? s->packed[at(i, j)] / (sd[i] * sd[j])
                                                           : (i == j ? 1.0 : 0.0);
      return 0;
    }
    case kOptRequestConstraintStatus:
    case kOptRequestBoundStatus:
    case kOptRequestParameterStatus: {
      if (!s->ran) return 1;
      const int32_t code = s->results.requestCode;
      const int32_t bounds = static_cast<int32_t>(s->active.boundIndex.size());
      if (code == kOptRequestConstraintStatus) {
        // The position of each active constraint's multiplier.
        s->status.assign(size_t(s->problem.constraintCount()), -1);
        for (size_t k = 0; k < s->active.constraints.size(); ++k)
          s->status[s->active.constraints[k]] = bounds + static_cast<int32_t>(k);
      } else {
        // Per parameter: bound status 9 gives the multiplier's position; 13 gives the side
        // (1 lower, 2 upper, 3 fixed).
        s->status.assign(size_t(n), -1);
        for (int32_t b = 0; b < bounds; ++b) {
          const int32_t side = s->active.boundSide[b];
          s->status[s->active.boundIndex[b]] = code == kOptRequestBoundStatus ? b
                                                                              : (side == -1  ? 1
                                                                                 : side == 1 ? 2
                                                                                             : 3);
        }
      }
      s->run.statusVector = s->status.data();
      s->run.statusLength = static_cast<int32_t>(s->status.size());
      return 0;
    }
    default:
      s->message = "request " + std::to_string(s->results.requestCode) +
                   " is not available from this optimizer server";
      return 1;
  }
}

const char* messageOf(OptimizerServerBlock* block) {
  ServerState* s = stateOf(block);
  return s != nullptr ? s->message.c_str() : "";
}

template <class F>
auto guarded(F body, decltype(body()) failure) {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

const OptimizerServerOps kOps = [] {
  OptimizerServerOps ops{};
  ops.serverRelease = release;
  ops.serverRun = [](OptimizerServerBlock* b) {
    return guarded([b] { return run(b); }, int32_t{kRunInternalFailure});
  };
  ops.serverReset = reset;
  ops.serverApplyOptions = [](OptimizerServerBlock* b, OptimizerOptionsRecord* o, const void* l) {
    return guarded([&] { return applyOptions(b, o, l); }, int32_t{1});
  };
  ops.serverDefineProblem = [](OptimizerServerBlock* b, OptimizerOptionsRecord* o, const void* n,
                               OptimizerPrintRecord* p) {
    return guarded([&] { return defineProblem(b, o, n, p); }, int32_t{1});
  };
  ops.serverCompute = [](OptimizerServerBlock* b) {
    return guarded([b] { return compute(b); }, int32_t{1});
  };
  ops.serverMessage = messageOf;
  ops.serverHistory = [](OptimizerServerBlock* b, int32_t* count) {
    ServerState* s = stateOf(b);
    const bool any = s != nullptr && !s->historyRows.empty();
    if (count != nullptr) *count = any ? static_cast<int32_t>(s->historyRows.size()) : 0;
    return any ? static_cast<const OptimizerIterationRow*>(s->historyRows.data()) : nullptr;
  };
  return ops;
}();

int32_t serverEntry(void* blockWords, void** out) {
  if (out != nullptr) *out = nullptr;
  auto* block = static_cast<OptimizerServerBlock*>(blockWords);
  if (block == nullptr) return 1;
  auto* s = new (std::nothrow) ServerState{};
  if (s == nullptr) return 1;
  setDefaults(s->options);
  s->print.tables = &s->tables;
  s->results.value = &s->value;
  s->results.activeSet = &s->activeSet;
  s->results.step = &s->step;
  s->results.limits = &s->limits;
  s->results.run = &s->run;
  s->results.estimates = &s->estimates;
  s->results.matrix = &s->matrix;
  s->run.objectiveOut = &s->objectiveSink;
  s->limits.iterationLimit = 200.0;
  block->kernels = &s->kernels;
  block->print = &s->print;
  block->options = &s->options;
  block->results = &s->results;
  block->ops = &kOps;
  block->serverState = s;
  if (out != nullptr) *out = s;
  return 0;
}

// ---- The printing service of `qorbirch` -------------------------------------------------

struct PrintService {
  OptimizerPrintService table{};  // first: the caller's handle is the service
  OptimizerTableNames tables{};
  OptimizerPrintNames names{};
  // The fit being printed: its number, its iteration rows, the row being told and the
  // function calls the last progress notice gave.
  int32_t candidate = 0;
  std::vector<CandidateIteration> rows;
  CandidateIteration pending;
  bool pendingRow = false;
  int32_t functionCalls = 0;
};

// The notices of a fit: rows are collected as its iterations are told and printed at its end.
int32_t printNotify(OptimizerPrintService* handle, int32_t code, double a, double b) {
  auto& service = *reinterpret_cast<PrintService*>(handle);
  switch (code) {
    case kOptNoticeNewFit:
      ++service.candidate;
      service.rows.clear();
      service.pendingRow = false;
      service.functionCalls = 0;
      break;
    case kOptNoticeProgress:
      service.functionCalls = static_cast<int32_t>(a);
      break;
    case kOptNoticeIterationRow:
      service.pending = {static_cast<int32_t>(a), service.functionCalls, b};
      service.pendingRow = true;
      break;
    case kOptNoticeRowEnd:
      if (service.pendingRow) service.rows.push_back(service.pending);
      service.pendingRow = false;
      break;
    case kOptNoticeFitEnd:
      servicePrintHistory(service.tables, std::max(service.candidate, 1), service.rows);
      service.rows.clear();
      break;
    default:
      break;
  }
  return 0;
}

OptimizerPrintService* createPrintService(OptimizerPrintHolder*, const void* const* request) {
  auto* service = new (std::nothrow) PrintService{};
  if (service == nullptr) return nullptr;
  service->table.tables = &service->tables;
  service->table.names = &service->names;
  if (request != nullptr) service->names.parameterNames = request[3];
  // The first fit is told by the creation, the later ones by a notice.
  service->candidate = 1;
  service->table.notify = [](OptimizerPrintService* s, int32_t code, double a, double b) {
    try {
      return printNotify(s, code, a, b);
    } catch (...) {
      return int32_t{1};
    }
  };
  service->table.release = [](OptimizerPrintService* s) {
    delete reinterpret_cast<PrintService*>(s);
  };
  return &service->table;
}

int32_t printEntry(void* holderWords, void** out) {
  if (out != nullptr) *out = nullptr;
  auto* holder = static_cast<OptimizerPrintHolder*>(holderWords);
  if (holder == nullptr) return 1;
  holder->create = createPrintService;
  return 0;
}

}  // namespace

void* hostServerBridgeEntry(std::string_view name) {
  OptimizerBridgeEntry entry = nullptr;
  if (name == "qorcedar")
    entry = serverEntry;
  else if (name == "qorbirch")
    entry = printEntry;
  return reinterpret_cast<void*>(entry);
}

const std::vector<optserver::IterationRecord>* serverHistory(OptimizerServerBlock* block) {
  ServerState* s = stateOf(block);
  return s != nullptr ? &s->history : nullptr;
}

}  // namespace host
