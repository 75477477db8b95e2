// The minimisation techniques of the optimizer server behind the bridge `qorcedar`, on a plain
// C++ problem: an objective with its gradient, simple bounds and linear constraints. Nelder-Mead
// runs on NLopt; quasi-Newton, Newton-Raphson, ridged Newton, Levenberg-Marquardt, the trust
// region, the double dogleg and conjugate gradients are our own steps on small dense matrices.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host::optserver {

// Technique codes as the callers pass them.
enum TechniqueCode : int32_t {
  kTechNone = 1,
  kTechTrustRegion = 2,
  kTechNewtonRaphson = 3,
  kTechNewtonRidge = 4,
  kTechOldNewton = 6,
  kTechLevenbergMarquardt = 8,
  kTechDoubleDogleg = 9,
  kTechQuasiNewton = 10,
  kTechHybridQuasiNewton = 12,
  kTechConjugateGradient = 13,
  kTechNelderMead = 14,
  kTechNelderMeadConstrained = 15,
  kTechQuadraticActiveSet = 16,
  kTechLinearComplementarity = 20,
  kTechVariableMetricWolfe = 21,
};

// Run statuses: 0 or more converged (the criterion below), negatives failed.
enum RunStatus : int32_t {
  kRunNoSearch = 0,              // technique NONE: evaluated at the start only
  kRunAbsGradient = 1,           // largest projected gradient at or below ABSGCONV
  kRunRelGradient = 2,           // Newton decrement relative to |f| at or below GCONV
  kRunRelFunction = 3,           // relative change of the objective at or below FCONV
  kRunAbsObjective = 4,          // objective at or below ABSCONV
  kRunStepSize = 5,              // the step in the parameters at or below XCONV
  kRunKernelFailed = -3,         // a kernel failed during the search
  kRunNoProgress = -5,           // no criterion met and no step lowers the objective
  kRunLimit = -8,                // iteration or function-call limit
  kRunStartNotComputable = -11,  // the objective cannot be computed at the start
  kRunInternalFailure = -10000000,
};

// The objective at x into *f; 0 or the kernel's failure. A value that cannot be computed is
// reported as a failure or as a non-finite or huge *f.
using Objective = std::function<int32_t(const double* x, double* f)>;
// The objective and its gradient (n values) at x; 0 or the kernel's failure.
using Gradient = std::function<int32_t(const double* x, double* f, double* g)>;
// The outer product of the observations' scores at x (packed lower triangle by rows, n(n+1)/2
// values), which estimates the Hessian of a likelihood in one pass; 0 or the kernel's failure.
using OuterProduct = std::function<int32_t(const double* x, double* packed)>;

struct IterationRecord;
// Told of each accepted iteration: its record, the point and the gradient there (null for a
// search without gradients).
using IterationHook =
    std::function<void(const IterationRecord& record, const double* x, const double* g)>;

struct Problem {
  int32_t n = 0;
  Objective objective;
  Gradient gradient;
  OuterProduct outerProduct;         // optional: the quasi-Newton matrix starts from it
  std::vector<double> lower, upper;  // n each; ±infinity where there is none
  // Linear constraints, one row of n per constraint: the first `equalityCount` read
  // row·x = rhs, the others row·x >= rhs.
  int32_t equalityCount = 0;
  std::vector<double> rows;
  std::vector<double> rhs;
  int32_t constraintCount() const { return static_cast<int32_t>(rhs.size()); }
  // Optional: a caller that reports iterations as they happen (the history is kept either way).
  IterationHook onIteration;
  // Optional (n values): the units of the differenced second derivatives' steps, which are
  // relative to max(unit, |x|) (bounded_derivatives.h); empty: 1 for every coordinate.
  std::vector<double> stepUnits;
  // The objective degenerates at its bounds (a likelihood's scale floors, where it may be flat
  // or not computable next to them): the searches approach them with care. A coordinate within
  // kOnBoundTolerance of a bound is on it; a Newton-type step where the Hessian is indefinite
  // takes no coordinate more than halfway to a bound, and a quasi-Newton step onto a bound is
  // confirmed on the differenced Hessian; a point on a bound that cannot be computed is tried
  // inside the layer; differenced Hessians turn one-sided at a bound. Otherwise a coordinate is
  // on a bound only when it equals it.
  bool cautiousBounds = false;
};

struct Criteria {
  int32_t maxIterations = 200;
  int32_t maxFunctionCalls = 1000;
  double absGradient = 1e-5;     // ABSGCONV
  double relGradient = 1e-8;     // GCONV
  double relFunction = 0.0;      // FCONV (0: off)
  double absObjective = -1e300;  // ABSCONV
  double stepSize = 0.0;         // XCONV (0: off)
  // MAXTIME: the search stops at its first limit check past this time (as at the iteration
  // limit, with kRunLimit).
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct IterationRecord {
  int32_t iteration = 0;
  int32_t functionCalls = 0;
  double objective = 0.0;
  double objectiveChange = 0.0;
  double maxAbsGradient = 0.0;
  double stepLength = 0.0;
};

struct Outcome {
  int32_t status = kRunInternalFailure;
  int32_t iterations = 0;
  int32_t functionCalls = 0;
  double objective = 0.0;
  std::vector<double> x;
  std::vector<double> gradient;
  std::vector<IterationRecord> history;
};

// Whether the server runs this technique on this problem: an empty text, or why not.
std::string techniqueRefusal(int32_t technique, bool hasLinearConstraints);

// The technique's name as users write it ("QUANEW"), or "" for an unknown code.
const char* techniqueName(int32_t technique);

// Minimises from `start` (moved into the bounds first). Refused techniques give
// kRunInternalFailure; call techniqueRefusal first.
Outcome minimise(const Problem& problem, int32_t technique, const Criteria& criteria,
                 std::vector<double> start);

// The active set at x and what it says of the gradient g there.
struct ActiveSet {
  // Active bounds first: the coordinate and its side (-1 lower, +1 upper, 0 both: fixed).
  std::vector<int32_t> boundIndex, boundSide;
  std::vector<int32_t> constraints;  // active linear constraints, in constraint order
  // The multipliers λ of ∇f = Σ λ_j a_j over the active rows a_j (a bound at its lower side
  // reads x_i >= l_i, at its upper side -x_i >= -u_i), bounds first, then the constraints.
  std::vector<double> multipliers;
  // The gradient in an orthonormal basis of the directions the active rows leave free
  // (n minus the active rows' rank entries).
  std::vector<double> projectedGradient;
  // That orthonormal basis: the directions in which x can move and keep the active rows.
  std::vector<std::vector<double>> freeDirections;
};

// How near its bound a coordinate counts as on it: within this times max(1, |bound|). Every
// search holds a coordinate there by this test and the reported active set lists it by the same
// one. It is wider than rounding because an objective may be uncomputable in a thin layer next
// to its bound (a scale whose likelihood is defined only from a floor a little above the bound):
// a search stopped at the edge of that layer has reached the bound.
constexpr double kOnBoundTolerance = 1e-7;

// Whether x lies on the (finite) bound within kOnBoundTolerance.
bool onBound(double x, double bound);

// Whether x lies on the bound as the searches of `problem` see it: within kOnBoundTolerance
// with cautious bounds, else equal to it.
bool onBound(const Problem& problem, double x, double bound);

// Bounds and inequality constraints within `tolerance` (relative to max(1, |value|)) of
// equality are active; equality constraints always are.
ActiveSet activeSetAt(const Problem& problem, const double* x, const double* g,
                      double tolerance = kOnBoundTolerance);

// The largest absolute gradient component that can still move x within the bounds and the
// linear constraints.
double maxProjectedGradient(const Problem& problem, const double* x, const double* g);

}  // namespace host::optserver
