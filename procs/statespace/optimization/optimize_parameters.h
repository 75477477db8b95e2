// The optimizer hand-off of one BY group: the likelihood is maximized by minimizing its
// objective over the parameters within their bounds, through the host's optimizer `vxpirt`
// (created once per step by the run set-up and configured here per group) or, with the other
// optimizer chosen, through `vxdoltan`. The results go into the context: estimates, gradient,
// packed covariance, convergence code, counts, elapsed time and the iteration history.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "tidemark/host/doltan_abi.h"
#include "tidemark/host/optimizer_abi.h"

namespace ssm {

class SspScaledSearch;

// The objective the optimizers minimize: the value and value-and-gradient callbacks of
// `vxpirt` (they find the context in the options' context word) and the callback of `vxdoltan`
// (it receives the context).
struct SspObjectiveHooks {
  int32_t (*value)(OptimizerObject* optimizer) = nullptr;
  int32_t (*valueGrad)(OptimizerObject* optimizer) = nullptr;
  DoltanObjective alternative = nullptr;
};

// The likelihood's own callbacks.
SspObjectiveHooks sspLikelihoodObjective();

// One node of the iteration history (from the BY-group pool), oldest first from iterationList.
// The first node's `previous` is the newest node, so that appending needs no walk.
struct SspIterationNode {
  SspIterationNode* next;
  SspIterationNode* previous;
  SspIterationNode* first;
  int32_t iteration;
  int32_t gradientCalls;
  int32_t functionCalls;
  double logLikelihood;  // the objective with its sign reversed
  double maxGradient;    // the largest gradient element in magnitude
};
static_assert(sizeof(SspIterationNode) == 56);

// The node's counts, log likelihood and largest gradient element from the optimizer's state.
void sspFillIterationNode(const OptimizerObject& optimizer, SspIterationNode& node);
// Appends the node to the list whose first node `*list` is (null: the node starts it).
void sspAppendIterationNode(void** list, SspIterationNode* node);

// The optimizer's own settings, passed through unchanged.
void sspDefaultOptimizerOptions(OptimizerOptions& options);
// The technique code handed on: without derivative records and without a technique in the
// option record 9; else by the procedure's code.
uint8_t sspOptimizerTechniqueCode(int32_t code, bool gradient, int32_t recordTechnique);
// The settings both run paths give a likelihood fit on top of the option record: differences
// relative to the values, the technique with or without the gradient (without it: coarser
// difference steps and a function tolerance no looser than the singularity tolerance), the
// technique code, the iteration and function-call limits of `maxIter` (negative: 50 and 1500)
// and the print and check levels.
void sspLikelihoodFitOptions(OptimizerOptions& options, bool gradient, int32_t technique,
                             int32_t recordTechnique, int32_t maxIter);

// The problem of a likelihood fit on the `vxpirt` object, on either run path: the options to
// start from (null: the optimizer's own settings), the parameters with their bounds, whether the
// gradient is given, the procedure's technique and iteration limit, and the callbacks' context.
struct SspEngineFitProblem {
  const OptimizerOptions* base = nullptr;
  int32_t parmCount = 0;
  double* coordinates = nullptr;
  const double* lower = nullptr;
  const double* upper = nullptr;
  bool gradient = false;
  int32_t technique = 0;
  int32_t maxIter = -1;
  void* context = nullptr;
};
// The options of the fit: the base's, the problem on them, the flags word's unnamed bit 1
// cleared (a base record may carry it) and the settings of sspLikelihoodFitOptions, the base's
// technique code standing for the record's.
OptimizerOptions sspEngineFitOptions(const SspEngineFitProblem& problem);

// The iteration callback of `vxpirt`: appends a node to iterationList. 0, or -1 after message 81
// when no node can be had.
int32_t sspOptIterationNode(OptimizerObject* optimizer);

// One fit on a `vxpirt` object, on either run path: the problem, the path's callbacks (the
// gradient's is set only when the problem gives the gradient, the iteration record's only with
// `history`), where the iteration history starts (cleared before the run), and the search whose
// coordinates the object moves (null: the parameters themselves).
struct SspEngineFit {
  SspEngineFitProblem problem;
  OptimizerCallbacks callbacks{};
  bool history = false;
  void** iterationList = nullptr;
  SspScaledSearch* search = nullptr;
};
// The fit onto the object: reset, the options of sspEngineFitOptions, the callbacks, applied.
// 0, or the object's refusal of the options.
int32_t sspConfigureEngineFit(OptimizerObject& optimizer, const SspEngineFit& fit);

// Configures the step's `vxpirt` object (optInstance) for the group: defaults, problem, bounds,
// callbacks, technique and limits; with a search, on its coordinates (parameter_scaling.h). 0, or
// the optimizer's refusal of the options.
int32_t sspConfigureOptimizer(SspContext& context, const SspObjectiveHooks& hooks,
                              SspScaledSearch* search = nullptr);

// The steps of a `vxpirt` run that both run paths take. The problem onto the object: the search
// (when given) installed on the options and callbacks, the callbacks set, the options applied;
// 0 or the object's refusal. Then the run: with maxIter 0 only the evaluation at the start,
// reported as a stop at the limit (kSspOptNoOperation without an evaluation method); its status.
int32_t sspApplyEngineProblem(OptimizerObject& optimizer, OptimizerOptions& options,
                              OptimizerCallbacks callbacks, SspScaledSearch* search);
int32_t sspRunEngine(OptimizerObject& optimizer, int32_t maxIter);

// What a run of the configured object left: its status, counts and verdict (sspPirtConvergence
// Code), read after sspRunEngine, with the search's coordinates put back into the model.
struct SspEngineRun {
  int32_t status = 0;
  int32_t iterations = 0;
  int32_t functionCalls = 0;
  int32_t gradientCalls = 0;
  int32_t convergence = 3;
};
SspEngineRun sspRunEngineSearch(OptimizerObject& optimizer, int32_t maxIter,
                                SspScaledSearch& search);

// After the object's finish step: the gradient at the solution by the model's n parameters;
// false when the object holds none.
bool sspSolutionGradient(const OptimizerObject& optimizer, const SspScaledSearch& search, int32_t n,
                         double* gradient);
// After the finish step: the object's second derivatives at the solution (packed, order n, by
// the search's coordinates) with the parameters on a bound held (sspHoldBoundParameters); false
// when the object formed none of that order.
bool sspHeldSecondDerivatives(const OptimizerObject& optimizer, SspScaledSearch& search, int32_t n,
                              double* packed);

// What a run path adds around a fit: checks at the starting point and at the point the run left
// (`atSolution`), made with the path's `context` (null: none), and the host that receives the
// messages of a start the optimizer refused and of an object without a finish step (null: none).
struct SspEngineFitSteps {
  void (*checks)(void* context, bool atSolution) = nullptr;
  void* context = nullptr;
  ProcHost* host = nullptr;
};

// How far a fit came, and what it left at each stage.
enum class SspEngineFitStage { kNotStarted, kRefused, kRan, kFinished };
struct SspEngineFitOutcome {
  SspEngineFitStage stage = SspEngineFitStage::kNotStarted;
  int32_t status = 0;           // 0, or the status the fit ends with
  int32_t optimizerStatus = 0;  // from kRefused: the refusal, else the run's status
  SspEngineRun run;             // from kRan: counts and verdict (3 when refused)
  double objective = 0.0;       // from kFinished: the object's objective at the solution
  bool secondDerivatives = false;  // from kFinished: `held` was filled
};

// A whole fit on fit.search (both run paths): the object's operations checked (kSspOptNoOperation,
// nothing started), the checks at the start, the fit configured (sspConfigureEngineFit), run
// (sspRunEngineSearch), the checks at the point reached; when the run did not fail, the finish
// step, the gradient at the solution into `gradient` (n model values) and the second derivatives
// with the parameters on a bound held into `held` (packed, order n, sspHeldSecondDerivatives).
// The object is reset and its callbacks cleared however the fit ends.
SspEngineFitOutcome sspFitWithEngine(OptimizerObject* optimizer, const SspEngineFit& fit,
                                     const SspEngineFitSteps& steps, double* gradient,
                                     double* held);

// The packed covariance of the n estimates (n(n+1)/2) from the packed second derivatives of the
// objective (minus the log-likelihood) by the search's coordinates x_j = theta_j / d_j
// (parameter_scaling.h): C, the generalized inverse of those derivatives with pivots taken in
// order, each tested against its own diagonal (the rows and columns of rejected pivots are
// zero), whose pivots are of the same order at every scale of the data; then the parameters'
// D C D (`units` the d_j, null for an unscaled search). `work` (2n doubles) and `flags` (n
// characters, '1' for a swept pivot) are the inverse's scratch, its own when null. Returns the
// number of rejected pivots.
int32_t sspEstimatesCovariance(const double* hessian, int32_t n, const double* units,
                               double* covariance, double* work = nullptr, char* flags = nullptr);

// Whether search coordinate x lies on its bound `lower` or `upper`: equal to it within 1e-6 of
// the bound's size (exactly, for a bound of 0). The search's coordinates are of the same size
// in every unit of the data, so the test is too.
bool sspAtSearchBound(double x, double lower, double upper);

// The second derivatives (packed, order n, by the search's coordinates x with bounds `lower`
// and `upper`) of the estimates' covariance: a parameter that stopped on a bound is held there,
// its row and column cleared, so that it gets no standard error and the others' covariance is
// that of the parameters left free (the inverse of their own block). The maximum lies on the
// bound, where the likelihood's curvature along the bound parameter says nothing of its
// sampling error, and whether that curvature is positive depends on how far the bound is from
// the unconstrained maximum, that is on the units of the data.
void sspHoldBoundParameters(double* packed, int32_t n, const double* x, const double* lower,
                            const double* upper);

// The same for a packed covariance of the coordinates (the inverse of their second
// derivatives, as the other optimizer forms it): turned into second derivatives, held, and
// inverted back. Unchanged when no parameter is on a bound.
void sspHoldBoundCovariance(double* packed, int32_t n, const double* x, const double* lower,
                            const double* upper);

// Under GRADCHECK$ (the estimation's gradChecks set; nothing otherwise): both gradient checks of
// the objective the hooks give the optimizers (their `alternative` callback, which the
// likelihood's serves from the same evaluations as the other two) at the point of `search`, into
// the slots of the start (atSolution false) or of the solution, stepping in the search's
// coordinates within their bounds.
void sspCheckGradientAt(SspContext& context, const SspObjectiveHooks& hooks,
                        const SspScaledSearch& search, bool atSolution);

// Optimizes the group's parameters with the likelihood objective. 0 on success (also when the
// run stopped at a limit or in rounding: convergenceCode says so); otherwise the failing run's
// or call's status (see the paths), after which the group ends.
int32_t sspOptimize(SspContext& context);
int32_t sspOptimizeWith(SspContext& context, const SspObjectiveHooks& hooks);

// The convergence code of a `vxpirt` status: 0 converged, 1 a limit, 2 rounding or a failed
// method, 3 any other failure.
int32_t sspPirtConvergenceCode(int32_t status);
// The convergence code of a `vxdoltan` result code.
int32_t sspDoltanConvergenceCode(int32_t code);

// Result codes of the hand-off.
inline constexpr int32_t kSspOptNoOperation = -100000;  // the object lacks run or finish
inline constexpr int32_t kSspOptAltMissing = -201;      // vxdoltan, its instance or log missing
inline constexpr int32_t kSspOptStartRefused = -1;
inline constexpr int32_t kSspOptGradientFailed = -301;
inline constexpr int32_t kSspOptCovarianceFailed = -302;

}  // namespace ssm
