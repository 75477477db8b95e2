// Estimation of one BY group: the likelihood context filled from the group's stored rows, the
// kernels of the model's family handed to the optimizer server, the fit run with its covariance,
// and its tables written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/estimation/estimate_with_tests.h"
#include "procs/limdep/estimation/active_parameters.h"
#include "procs/limdep/output/output_data_sets.h"
#include "procs/limdep/output/printed_tables.h"
#include "procs/limdep/groups/group_read.h"
#include "procs/limdep/estimation/starting_values.h"

namespace limdep {

struct RandomFitState;

// The optimizer session of a step with the likelihood context of the group being fitted. The
// kernels receive the server block, the first word of `session`, and find the context here.
struct EstimationSession {
  OptimizerSession session;
  LdvLikelihoodContext* likelihood = nullptr;
  RandomFitState* random = nullptr;  // the group's random-parameter fit, when there is one
};
static_assert(std::is_standard_layout_v<EstimationSession>);

// Where a group's tables go: the step's output sink (null: nothing is written) and the
// description of the group's data, whose level weights the goodness of fit reads.
struct GroupTables {
  const LdvOutputSink* sink = nullptr;
  const ClassLevelInput* description = nullptr;
  // The starting values' least-squares fits, one per equation: their sweeps tell which
  // regressors are linear combinations of the others (null: no note).
  const std::vector<RegressionSummary>* startFits = nullptr;
  // Per response of the model, its levels' texts (the prediction plots of a numeric discrete
  // response show its levels' values); null: none.
  const std::vector<std::vector<std::string>>* levelTexts = nullptr;
  // Called after a whole-model fit that succeeded, with what the output data sets need
  // (empty: nothing is written).
  std::function<void(const GroupFitOutputs&)> afterFit;
  // Called after a two-step fit by least squares: once per equation (the selection equation
  // first) with its estimates; the outcome's call carries the likelihood context for the OUT=
  // pass.
  std::function<void(const GroupFitOutputs& selection, const GroupFitOutputs& outcome)>
      afterTwoStep;
  // A specification test's fit: 1 endogeneity, 2 over-identification (0: none). Such a fit
  // writes its test results only.
  int32_t specificationTest = 0;
};

// A fit over part of the model, as the stages of the two-step estimator run it: the parameters
// taken (the others stay out of the fit and of its tables), the equation the one-equation
// kernels evaluate, and the fit summary's two-step fields (with the second step's linear
// dependencies). The fit's packed covariance (the
// active parameters in list order) comes back in `covariance`.
// A sub-model of several equations (the over-identification test's) names them in `equations`
// (indexes into the model's equations, ascending) with the correlation parameters of their
// pairs: the joint kernels then evaluate those equations only, `equation` being the one the
// fit is about.
struct FitScope {
  std::vector<ParameterRecord*> parameters;
  EquationRecord* equation = nullptr;
  std::vector<int32_t> equations;
  std::vector<ParameterRecord*> correlations;
  bool secondStep = false;
  int32_t variant = 2;  // 1: second stage by maximum likelihood; 2: by least squares
  double secondStepObservations = 0;
  std::vector<RegressionSummary> dependencies;  // a second step: the sweep of its regression
  std::vector<double> covariance;
};

struct GroupObservations;
class UsedLevelCounts;
struct LdvMultiFrame;

// What the bivariate kernels read beside the one-equation frame: the equations, the pair (the
// first two), the correlation parameters, the independent logistic equations after the pair,
// and a work double per position.
struct PairFrame {
  std::vector<EquationRecord*> logits;
  std::vector<ParameterRecord*> correlations;
  int32_t pair[2] = {0, 1};
  double predictors[2] = {0, 0};
  double scales[2] = {1, 1};
};

// What one fit of a group needs for the parameters' current states: the active parameters (their
// slots are the optimizer's vector, which the kernels read), the group's observations as the
// kernels walk them, the likelihood context, the bounds with the defaults of scales,
// correlations and thresholds, and the thresholds' ordering constraints. While it lives the
// discrete outcomes of a selection model count their used levels.
struct GroupFitFrame {
  GroupFitFrame();
  ~GroupFitFrame();
  GroupFitFrame(const GroupFitFrame&) = delete;
  GroupFitFrame& operator=(const GroupFitFrame&) = delete;

  std::vector<ParameterRecord*> parameters;  // the parameters the fit takes, in list order
  RestrictionActivity activity;
  ActiveParameterVector active;
  std::unique_ptr<GroupObservations> observations;
  std::unique_ptr<UsedLevelCounts> usedLevels;
  std::vector<double> gradientBuffer;
  LdvLikelihoodContext likelihood;
  bool selection = false;  // the sample-selection kernels serve the fit
  bool bivariate = false;  // the bivariate kernels serve the fit
  PairFrame pair;
  // Three or more correlated equations: the multivariate kernels' frame (null otherwise).
  std::unique_ptr<LdvMultiFrame> multivariate;
  std::vector<double> lower, upper;
  std::vector<OrderingConstraint> ordering;
};

// Builds the frame of a group's fit (with a scope, of its parameters and equation only). 0, or 1
// when no parameter takes part or the bounds are refused (after their message).
int32_t ldvBuildGroupFitFrame(ProcedureContext& context, ModelSetup& setup,
                              const GroupReading& reading, GroupFitFrame& frame,
                              const FitScope* scope = nullptr);

// Runs a likelihood kernel for an optimizer: the value (and gradient when asked) into `value`,
// the outer product into `matrix`'s packed block, the evaluations counted in `run`. The kernel's
// status.
int32_t ldvCallLikelihoodKernel(LdvLikelihoodContext* likelihood, OptimizerValueRecord* value,
                                OptimizerRunRecord* run, OptimizerMatrixRecord* matrix,
                                int32_t (*kernel)(LdvKernelCall&), bool gradient,
                                bool outerProduct);

// A copy of the group's observation walk behind `likelihood` for another thread: its own
// cursor and current-row views over the same stored rows. `copy`, a copy of `likelihood`, is
// pointed at it; null when `likelihood` walks no group's observations.
std::shared_ptr<GroupObservations> ldvCopyObservationSource(const LdvLikelihoodContext& likelihood,
                                                            LdvLikelihoodContext& copy);

// Whether the step's model is estimated by the one-equation kernels.
bool ldvOneEquationModel(const ModelSetup& setup);

// Whether the step's model is a sample-selection model estimated jointly (not in two steps):
// a selection equation and SELECT outcomes, each regular, discrete, censored or truncated.
bool ldvSampleSelectionModel(const ProcedureContext& context, const ModelSetup& setup);

// Whether the step's model is estimated here: by the one-equation kernels, by the bivariate
// kernels (two correlated equations, possibly beside independent logistic ones), or by the
// multivariate kernels (three or more); not a sample-selection model.
bool ldvEstimableModel(const ModelSetup& setup);

// Fits the group's model and writes its fit summary, convergence status, estimates and, when
// asked, the covariance and correlation of the estimates. 0 estimated (also when the fit did
// not converge); 1 when the estimation ended after a message. The session is loaded on first
// use. Afterwards each estimated parameter holds its estimate in its own value. With a scope
// only its parameters are fitted, by the one-equation kernels on its equation.
int32_t ldvEstimateGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                         EstimationSession& estimation, const GroupTables& tables,
                         FitScope* scope = nullptr);

}  // namespace limdep
