// One BY group's fit: the stored rows are laid out as the likelihood kernels read an observation
// (response values and codes at the response table's positions), the active parameters and
// their bounds collected, the one-equation kernels handed to the optimizer server, the fit run
// with its covariance, and the fit's tables written.
#include "procs/limdep/runs/group_estimation.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "interval/packed_index.h"
#include "procs/limdep/runs/fit_frontier_skew.h"
#include "procs/limdep/runs/fit_separation.h"
#include "procs/limdep/runs/fit_tail_guard.h"
#include "procs/limdep/runs/fit_truncation_tail.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/likelihood/multivariate_setup.h"
#include "procs/limdep/likelihood/random_parameters.h"
#include "procs/limdep/output/random_parameters_summary.h"
#include "procs/limdep/runs/random_fit_search.h"
#include "procs/limdep/likelihood/sample_selection_kernels.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/estimation/fit_defaults.h"
#include "procs/limdep/estimation/active_parameters.h"
#include "procs/limdep/estimation/restriction_feasibility.h"
#include "procs/limdep/estimation/start_correlation.h"
#include "procs/limdep/output/profile_likelihood_plots.h"
#include "procs/limdep/output/test_results.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/statements/restrict_items.h"

namespace limdep {
namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The group's observations as the kernels read them: per kept row, the design values (in the
// stored row), and the response values and codes at the response table's positions.
struct GroupObservations {
  const GroupReading* reading = nullptr;
  size_t rowDoubles = 0;
  size_t positions = 0;  // width of the response table
  std::vector<double> responseValues;
  std::vector<int32_t> responseCodes;
  int64_t count = 0, next = 0;
  // Sample-selection models: per row the SELECT record it satisfies, when that record's outcome
  // equation takes part in the group's fit (null otherwise).
  std::vector<const SelectionRecord*> selectedRules;
};

namespace {

// An outcome equation left out of the group (never selected, or a discrete outcome with fewer
// than two selected levels) has no active parameter; its selected rows then show the selection
// equation alone.
bool outcomeEstimated(const ModelSetup& setup, const SelectionRecord& record) {
  const int32_t e = record.response != nullptr ? record.response->equationIndex : -1;
  if (e < 0 || static_cast<size_t>(e) >= setup.equations.size()) return false;
  const EquationRecord& equation = setup.equations[static_cast<size_t>(e)];
  for (const PtrVector* list : {&equation.regressionParameters, &equation.scaleParameters})
    for (int32_t k = 0; k < list->count; ++k)
      if (ldvParameterActive(ldvParameterAt(*list, k))) return true;
  return false;
}

void laySelectedRules(const ModelSetup& setup, const GroupReading& reading,
                      GroupObservations& out) {
  out.selectedRules.assign(static_cast<size_t>(out.count), nullptr);
  for (size_t i = 0; i < out.selectedRules.size() && i < reading.selectedRecords.size(); ++i) {
    const int32_t r = reading.selectedRecords[i];
    if (r < 0 || static_cast<size_t>(r) >= setup.selectRecords.size()) continue;
    const SelectionRecord* record = setup.selectRecords[static_cast<size_t>(r)];
    if (outcomeEstimated(setup, *record)) out.selectedRules[i] = record;
  }
}

// A discrete response is fitted over the levels its observations in the group show (a selection
// model's outcome: its selected observations), numbered 0, 1, ... in level order (the group's
// used level map).
int32_t selectedLevel(const ResponseRecord& response, int32_t level) {
  if (response.usedLevelCount <= 0 || response.usedLevelMap.empty()) return level;
  return level >= 0 && static_cast<size_t>(level) < response.usedLevelMap.size()
             ? response.usedLevelMap[static_cast<size_t>(level)]
             : -1;
}

}  // namespace

// While a group is fitted, each discrete response counts the levels it was seen with; the
// step's counts come back when the fit ends.
class UsedLevelCounts {
 public:
  explicit UsedLevelCounts(ModelSetup& setup) {
    for (ResponseRecord* response : setup.responses)
      if (response->usedLevelCount > 0 && !response->usedLevelMap.empty()) {
        saved_.emplace_back(response, response->levelCount);
        response->levelCount = response->usedLevelCount;
      }
  }
  ~UsedLevelCounts() {
    for (const auto& [response, count] : saved_) response->levelCount = count;
  }
  UsedLevelCounts(const UsedLevelCounts&) = delete;
  UsedLevelCounts& operator=(const UsedLevelCounts&) = delete;

 private:
  std::vector<std::pair<ResponseRecord*, int32_t>> saved_;
};

namespace {

void layOutObservations(const ModelSetup& setup, const GroupReading& reading,
                        GroupObservations& out) {
  const ObservationRowLayout& layout = reading.layout;
  out.reading = &reading;
  out.rowDoubles = static_cast<size_t>(layout.rowSize / 8);
  out.positions = std::max<size_t>(setup.designVariables.size(), 1);
  out.count = out.rowDoubles > 0 ? static_cast<int64_t>(reading.rows.size() / out.rowDoubles) : 0;
  out.responseValues.assign(static_cast<size_t>(out.count) * out.positions, kMissing);
  out.responseCodes.assign(static_cast<size_t>(out.count) * out.positions, 0);
  for (int64_t i = 0; i < out.count; ++i) {
    const double* row = reading.rows.data() + static_cast<size_t>(i) * out.rowDoubles;
    const double* values = row + layout.valuesOffset / 8;
    int32_t codes[64] = {};
    const size_t responses = std::min<size_t>(static_cast<size_t>(layout.responseCount), 64);
    std::memcpy(codes, reinterpret_cast<const char*>(row) + layout.levelsOffset,
                responses * sizeof(int32_t));
    double* value = out.responseValues.data() + static_cast<size_t>(i) * out.positions;
    int32_t* code = out.responseCodes.data() + static_cast<size_t>(i) * out.positions;
    const auto put = [&](int32_t position, int32_t index) {
      if (position >= 0 && static_cast<size_t>(position) < out.positions && index >= 0)
        value[position] = values[index];
    };
    for (size_t r = 0; r < setup.responses.size() && r < responses; ++r) {
      const ResponseRecord& response = *setup.responses[r];
      if (response.designPosition >= 0 &&
          static_cast<size_t>(response.designPosition) < out.positions)
        code[response.designPosition] = selectedLevel(response, codes[r]);
      put(response.designPosition, layout.valueIndex[r]);
      put(response.lowerLimitPosition, layout.lowerLimitIndex[r]);
      put(response.upperLimitPosition, layout.upperLimitIndex[r]);
    }
  }
}

void firstObservation(LdvLikelihoodContext& context, int32_t) {
  static_cast<GroupObservations*>(context.source.state)->next = 0;
}

int32_t nextObservation(LdvLikelihoodContext& context) {
  auto& data = *static_cast<GroupObservations*>(context.source.state);
  if (data.next >= data.count) return 0;
  const auto i = static_cast<size_t>(data.next++);
  const ObservationRowLayout& layout = data.reading->layout;
  const double* row = data.reading->rows.data() + i * data.rowDoubles;
  context.designRow = row;
  context.responseRow = data.responseValues.data() + i * data.positions;
  context.responseCodes = data.responseCodes.data() + i * data.positions;
  context.frequencyValue =
      layout.hasFrequency ? row + layout.frequencyOffset / 8 : &LdvLikelihoodContext::one;
  context.weightValue =
      layout.hasWeight ? row + layout.weightOffset / 8 : &LdvLikelihoodContext::one;
  context.skipObservation = 0;
  return 1;
}

// Up to `most` of the rows nextObservation would give from here, as one run: the rows, their
// response codes and values lie at fixed strides and none is skipped.
int32_t takeObservations(LdvLikelihoodContext& context, int32_t most, LdvObservationRun& run) {
  auto& data = *static_cast<GroupObservations*>(context.source.state);
  const int64_t count = std::min<int64_t>(most, data.count - data.next);
  if (count <= 0) return 0;
  const auto i = static_cast<size_t>(data.next);
  const ObservationRowLayout& layout = data.reading->layout;
  run.designRows = data.reading->rows.data() + i * data.rowDoubles;
  run.rowStride = data.rowDoubles;
  run.responseCodes = data.responseCodes.data() + i * data.positions;
  run.codeStride = data.positions;
  run.weightIndex = layout.hasWeight ? static_cast<int32_t>(layout.weightOffset / 8) : -1;
  run.frequencyIndex = layout.hasFrequency ? static_cast<int32_t>(layout.frequencyOffset / 8) : -1;
  // The views at the run's last row, as its calls of nextObservation would leave them.
  data.next += count - 1;
  nextObservation(context);
  return static_cast<int32_t>(count);
}

// The rule of the row that nextObservation made current.
const SelectionRecord* selectedRule(const LdvLikelihoodContext& context) {
  const auto& data = *static_cast<const GroupObservations*>(context.source.state);
  const auto i = static_cast<size_t>(data.next - 1);
  return i < data.selectedRules.size() ? data.selectedRules[i] : nullptr;
}

// A likelihood kernel as the optimizer server calls it: the trial point is already in the
// parameters' slots; the value, gradient and outer product go to the server's records.
int32_t callKernel(OptimizerServerBlock* server, int32_t (*kernel)(LdvKernelCall&), bool gradient,
                   bool outerProduct) {
  // The block is the first word of the session, which is the first word of the estimation.
  auto& estimation = *reinterpret_cast<EstimationSession*>(server);
  if (server->results == nullptr) return 1;
  OptimizerResultBlock& results = *server->results;
  return ldvCallLikelihoodKernel(estimation.likelihood, results.value, results.run, results.matrix,
                                 kernel, gradient, outerProduct);
}

int32_t uniObjective(OptimizerServerBlock* server) {
  return callKernel(server, ldvUniObjective, false, false);
}
int32_t uniGradient(OptimizerServerBlock* server) {
  return callKernel(server, ldvUniGradient, true, false);
}
int32_t uniOuterProduct(OptimizerServerBlock* server) {
  return callKernel(server, ldvUniHessian, false, true);
}
int32_t selectObjective(OptimizerServerBlock* server) {
  return callKernel(server, ldvSelectObjective, false, false);
}
int32_t selectGradient(OptimizerServerBlock* server) {
  return callKernel(server, ldvSelectGradient, true, false);
}
int32_t selectOuterProduct(OptimizerServerBlock* server) {
  return callKernel(server, ldvSelectHessian, false, true);
}

int32_t randObjective(OptimizerServerBlock* server) {
  return callKernel(server, ldvRandObjective, false, false);
}
int32_t randGradient(OptimizerServerBlock* server) {
  return callKernel(server, ldvRandGradient, true, false);
}
int32_t randOuterProduct(OptimizerServerBlock* server) {
  return callKernel(server, ldvRandHessian, false, true);
}

int32_t bivObjective(OptimizerServerBlock* server) {
  return callKernel(server, ldvBivObjective, false, false);
}
int32_t bivGradient(OptimizerServerBlock* server) {
  return callKernel(server, ldvBivGradient, true, false);
}
int32_t bivOuterProduct(OptimizerServerBlock* server) {
  return callKernel(server, ldvBivHessian, false, true);
}

int32_t multiObjective(OptimizerServerBlock* server) {
  return callKernel(server, ldvMultiObjective, false, false);
}
int32_t multiGradient(OptimizerServerBlock* server) {
  return callKernel(server, ldvMultiGradient, true, false);
}
int32_t multiOuterProduct(OptimizerServerBlock* server) {
  return callKernel(server, ldvMultiHessian, false, true);
}

void setUpPair(ModelSetup& setup, PairFrame& frame, LdvLikelihoodContext& likelihood,
               const LdvJointEquations* part) {
  if (part != nullptr) {
    frame.pair[0] = part->joint[0];
    frame.pair[1] = part->joint[1];
    frame.logits = part->logits;
    frame.correlations = part->correlations;
  } else {
    for (size_t e = 2; e < setup.equations.size(); ++e) frame.logits.push_back(&setup.equations[e]);
    for (int32_t k = 0; k < setup.correlationParameters.count; ++k)
      frame.correlations.push_back(
          static_cast<ParameterRecord*>(setup.correlationParameters.items[k]));
  }
  likelihood.equations = setup.equations.data();
  likelihood.equationCount = static_cast<int32_t>(setup.equations.size());
  likelihood.jointEquations = frame.pair;
  likelihood.jointEquationCount = 2;
  likelihood.correlationParameters = frame.correlations.data();
  likelihood.correlationParameterCount = static_cast<int32_t>(frame.correlations.size());
  likelihood.linearPredictors = frame.predictors;
  likelihood.scales = frame.scales;
  likelihood.logitEquations = frame.logits.empty() ? nullptr : frame.logits.data();
  likelihood.logitEquationCount = static_cast<int32_t>(frame.logits.size());
}

// The equations of a sub-model as the joint kernels take them: the correlated ones in index
// order, the independent logistic ones (the model's last equations) apart.
LdvJointEquations subModelEquations(ModelSetup& setup, const FitScope& scope) {
  LdvJointEquations part;
  const auto correlated =
      static_cast<int32_t>(setup.equations.size()) - setup.logisticDiscreteCount;
  for (const int32_t e : scope.equations) {
    if (e < correlated)
      part.joint.push_back(e);
    else
      part.logits.push_back(&setup.equations[static_cast<size_t>(e)]);
  }
  part.correlations = scope.correlations;
  return part;
}

// The roles of the active parameters for the default bounds and the thresholds' order.
std::vector<ParameterRole> parameterRoles(const ModelSetup& setup,
                                          const std::vector<ParameterRecord*>& active) {
  std::vector<ParameterRole> roles(active.size());
  for (size_t k = 0; k < active.size(); ++k) {
    const ParameterRecord& p = *active[k];
    roles[k].name = p.name();
    roles[k].equation = std::max(p.equationIndex, 0);
    if (p.kind == kParamScale) roles[k].kind = ParameterRole::kScale;
    // The inefficiency scale of a frontier (the first frontier parameter; the truncated
    // normal's mean after it is free) is a scale too: its likelihood is defined for positive
    // values only.
    const auto e = static_cast<size_t>(roles[k].equation);
    if (p.kind == kParamFrontier && e < setup.equations.size()) {
      const PtrVector& frontier = setup.equations[e].frontierParameters;
      if (frontier.count > 0 && frontier.items[0] == &p) roles[k].kind = ParameterRole::kScale;
    }
    if (p.kind == kParamCorrelation) roles[k].kind = ParameterRole::kCorrelation;
    if (p.kind == kParamLimit) {
      roles[k].kind = ParameterRole::kLimit;
      roles[k].firstLimitEstimated =
          e < setup.equations.size() && setup.equations[e].firstLimitEstimated;
    }
  }
  return roles;
}

// S / (N + S), with S the weighted sum of squared deviations of the fitted linear predictor
// over the N used observations (weighted as the likelihood weighs them); missing when a
// predictor cannot be formed.
double fittedShare(LdvLikelihoodContext& likelihood, const EquationRecord& equation, double used) {
  std::vector<std::pair<double, double>> fitted;  // weight, predictor
  double weights = 0, sum = 0;
  likelihood.source.first(likelihood, 0);
  while (likelihood.source.next(likelihood) != 0) {
    double predictor = 0;
    if (ldvLinearPredictor(likelihood, &predictor, equation) != 0 || !std::isfinite(predictor) ||
        rtIsMissing(predictor))
      return kRtMissing;
    const double w = ldvObservationWeight(likelihood);
    fitted.emplace_back(w, predictor);
    weights += w;
    sum += w * predictor;
  }
  if (!(weights > 0)) return kRtMissing;
  const double mean = sum / weights;
  double squares = 0;
  for (const auto& [w, predictor] : fitted) squares += w * (predictor - mean) * (predictor - mean);
  return squares / (used + squares);
}

// The square roots of the packed covariance's diagonal; missing where there is none.
std::vector<double> standardErrors(const std::vector<double>& covariance, int32_t n) {
  std::vector<double> out(static_cast<size_t>(n), kRtMissing);
  if (covariance.size() < static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2) return out;
  for (int32_t k = 0; k < n; ++k) {
    const double variance = covariance[static_cast<size_t>(ivlPackedIndex(k, k))];
    if (std::isfinite(variance) && variance >= 0) out[static_cast<size_t>(k)] = std::sqrt(variance);
  }
  return out;
}

// A discrete response's level counts as the likelihood weighs its observations: frequency times
// weight, the weights scaled to sum to the total frequency unless they are used as given. The
// null model of the goodness of fit is the log likelihood of these shares, so that it and the
// fitted log likelihood count the same observations.
std::vector<double> likelihoodLevelWeights(const ModelSetup& setup, const GroupReading& reading,
                                           std::vector<double> weights) {
  const GroupTotals& totals = reading.totals;
  if (!reading.layout.hasWeight || setup.weightNoNormalize || !(totals.weightFrequencySum > 0))
    return weights;
  for (double& w : weights) w *= totals.frequencySum / totals.weightFrequencySum;
  return weights;
}

// A stage of the two-step estimator: one response, named as the stage's; the first stage's
// goodness of fit is that of the selection response.
void twoStepSummary(const ModelSetup& setup, const GroupReading& reading, const FitScope& scope,
                    const ClassLevelInput* description, FitSummaryInput& in) {
  const auto withoutBlank = [](const std::string& names) {
    return names.empty() || names.back() != ' ' ? names : names.substr(0, names.size() - 1);
  };
  in.twoStep = true;
  in.twoStepVariant = scope.variant;
  in.secondStep = scope.secondStep;
  in.selectedText = withoutBlank(setup.twoStepNames);
  in.otherText = withoutBlank(setup.twoStepOtherNames);
  in.secondStepObservations = scope.secondStepObservations;
  in.goodnessOfFit = false;
  const ResponseRecord* response = scope.equation != nullptr ? scope.equation->response : nullptr;
  if (scope.secondStep || response == nullptr || response->kind != kResponseDiscrete ||
      description == nullptr)
    return;
  const auto at = std::find(setup.responses.begin(), setup.responses.end(), response);
  const auto r = static_cast<size_t>(at - setup.responses.begin());
  if (r >= description->responses.size()) return;
  in.goodnessOfFit = true;
  in.levelWeights = likelihoodLevelWeights(setup, reading, description->responses[r].weight);
}

// The fit summary's record: the responses, the likelihood with its information criteria over
// the estimated parameters less the active constraints, and for a discrete response the level
// weights of its goodness of fit.
FitSummaryInput fitSummaryInput(const ModelSetup& setup, const GroupReading& reading,
                                const OptimizerFitResult& fit, int32_t n,
                                const ClassLevelInput* description, const FitScope* scope) {
  FitSummaryInput in;
  in.responseCount = static_cast<int32_t>(setup.responses.size());
  for (const ResponseRecord* response : setup.responses) {
    if (response->variable == nullptr) continue;
    if (!in.dependentText.empty()) in.dependentText += ' ';
    in.dependentText += response->variable->name;
  }
  in.observations = reading.kept();
  // N of the information criteria and the fit measures: the observations the likelihood counts,
  // each row as many times as its frequency.
  in.used = reading.totals.frequencySum;
  in.logLikelihood = fit.logLikelihood;
  in.maxGradient = fit.maxAbsGradient;
  in.iterations = fit.iterationsDone;
  in.technique = fit.techniqueCode;
  in.convergence = fit.convergenceStatus;
  in.k = n - fit.activeBoundCount - fit.activeConstraintCount;
  if (!rtIsMissing(fit.logLikelihood) && std::isfinite(fit.logLikelihood)) {
    in.aic = 2 * (in.k - fit.logLikelihood);
    if (in.used > 0) in.sbc = -2 * fit.logLikelihood + in.k * std::log(in.used);
  }
  const ResponseRecord* first = setup.responses.empty() ? nullptr : setup.responses.front();
  if (first != nullptr && first->kind == kResponseFrontier) {
    in.frontier = true;
    for (int32_t k = 0; k < setup.parameters.count; ++k) {
      const ParameterRecord* p = setup.parameterAt(k);
      if (p->name() == "_Sigma_u") in.sigmaU = ldvParameterValue(p);
      if (p->name() == "_Sigma_v") in.sigmaV = ldvParameterValue(p);
    }
  }
  // The measures of fit of a discrete response describe a one-equation model only.
  if (setup.equations.size() == 1 && first != nullptr && first->kind == kResponseDiscrete &&
      !setup.sampleSelection && description != nullptr && !description->responses.empty()) {
    in.goodnessOfFit = true;
    in.levelWeights = likelihoodLevelWeights(setup, reading, description->responses.front().weight);
  }
  if (scope != nullptr) twoStepSummary(setup, reading, *scope, description, in);
  return in;
}

// The estimates' record: the active parameters, then a row per active bound (its parameter and
// the side it sits on) and per active linear constraint with its Lagrange multiplier.
EstimatesInput estimatesInput(const std::vector<ParameterRecord*>& shown,
                              const ActiveParameterVector& active, const std::vector<double>& lower,
                              const std::vector<double>& upper, const OptimizerFitResult& fit,
                              const std::vector<double>& stdErrs, double used,
                              const ClassLevelInput* description) {
  EstimatesInput in;
  if (description != nullptr) {
    in.classes = description->classes;
    in.effects = description->effects;
  }
  const auto n = static_cast<int32_t>(active.values.size());
  in.stdErrs = stdErrs;
  in.used = used;
  in.modelParameters = n;
  // Every parameter of the model in list order: the estimated ones with their values, those held
  // out of the estimation (reference levels, collinear columns) as zeros, the removed ones not.
  for (const ParameterRecord* shownRecord : shown) {
    const ParameterRecord& record = *shownRecord;
    OutParameter p;
    p.name = record.name();
    p.status = record.activeIndex >= 0 ? 0 : std::max<int32_t>(record.state, 1);
    p.value = ldvParameterValue(&record);
    p.stdErrIndex = record.activeIndex;
    // The random coefficients' Cholesky factor shows as their covariance parameters.
    p.notShown = record.kind == kParamCholeskyDiagonal || record.kind == kParamCholeskyOffDiagonal;
    // A coefficient of a CLASS effect shows its levels beside its name.
    if (description != nullptr && record.effectIndex >= 0 &&
        static_cast<size_t>(record.effectIndex) < description->classEffectOf.size()) {
      p.effect = description->classEffectOf[static_cast<size_t>(record.effectIndex)];
      p.combination = record.effectColumn;
    }
    in.nameWidth = std::max(in.nameWidth, static_cast<int32_t>(p.name.size()));
    in.parameters.push_back(std::move(p));
  }
  const auto rows = static_cast<int32_t>(fit.multipliers.size());
  in.boundCount = std::min(fit.activeBoundCount, rows);
  int32_t nextBound = 0;
  for (int32_t i = 0; i < rows; ++i) {
    OutConstraint c;
    c.multiplier = fit.multipliers[static_cast<size_t>(i)];
    if (static_cast<size_t>(i) < fit.multiplierStdErrs.size())
      c.stdErr = fit.multiplierStdErrs[static_cast<size_t>(i)];
    if (i < in.boundCount) {
      while (nextBound < n && (static_cast<size_t>(nextBound) >= fit.boundStatus.size() ||
                               fit.boundStatus[static_cast<size_t>(nextBound)] < 0))
        ++nextBound;
      if (nextBound < n) {
        const auto k = static_cast<size_t>(nextBound++);
        const double value = active.values[k];
        c.boundParameter = static_cast<int32_t>(k);
        c.direction = lower[k] == upper[k]                                         ? 2
                      : std::fabs(value - lower[k]) <= std::fabs(value - upper[k]) ? 1
                                                                                   : -1;
      } else {
        c.boundParameter = -1;
      }
    }
    in.constraints.push_back(c);
  }
  return in;
}

void writeFitTables(ProcedureContext& context, const ModelSetup& setup, const GroupReading& reading,
                    const ActiveParameterVector& active, const std::vector<double>& lower,
                    const std::vector<double>& upper, const OptimizerFitResult& fit,
                    const GroupTables& tables, LdvLikelihoodContext& likelihood,
                    const std::vector<ParameterRecord*>& shown, const FitScope* scope,
                    const TestResultsInput* tests) {
  const auto n = static_cast<int32_t>(active.values.size());
  const std::vector<double> stdErrs = standardErrors(fit.covariance, n);
  FitSummaryInput summary = fitSummaryInput(setup, reading, fit, n, tables.description, scope);
  if (tests != nullptr && !tests->records.empty()) summary.tests = tests;
  // The second step of a two-step fit notes the dependencies among its own regressors.
  if (scope != nullptr && scope->secondStep)
    ldvCollectLinearDependencies(scope->dependencies, summary);
  else if (tables.startFits != nullptr)
    ldvCollectLinearDependencies(*tables.startFits, summary);
  if (summary.goodnessOfFit)
    summary.fittedShare = fittedShare(likelihood, *likelihood.mainEquation, summary.used);
  // A simulated likelihood of three or more equations: the summary names the seed of its draws
  // and their number, without which the fit cannot be repeated.
  if (const LdvMultiState* simulated = likelihood.multivariate;
      simulated != nullptr && simulated->simulated) {
    summary.simulated = true;
    summary.seed = simulated->baseSeed;
    summary.draws = simulated->record.integration.fixedEvaluations;
  }
  if (likelihood.randomState != nullptr)
    ldvRandomParametersSummary(*static_cast<const RandomFitState*>(likelihood.randomState),
                               fit.covariance, n, summary);
  ldvWriteFitSummary(
      *tables.sink, summary,
      estimatesInput(shown, active, lower, upper, fit, stdErrs, summary.used, tables.description));
  CovarianceInput covariance;
  covariance.names = active.names;
  covariance.status.assign(static_cast<size_t>(n), 0);
  covariance.packed = fit.covariance;
  covariance.stdErrs = stdErrs;
  covariance.covB = context.covB;
  covariance.corrB = context.corrB;
  if (covariance.packed.size() >= static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2)
    ldvWriteCovarianceTables(*tables.sink, covariance);
}

}  // namespace

bool ldvSampleSelectionModel(const ProcedureContext& context, const ModelSetup& setup) {
  const auto joint = [](const ResponseRecord* response) {
    return response != nullptr && response->kind >= kResponseContinuous &&
           response->kind <= kResponseTruncated && response->equationIndex >= 0;
  };
  if (!setup.sampleSelection || context.twoStep || !joint(setup.selectionResponse)) return false;
  for (const SelectionRecord* record : setup.selectRecords)
    if (record == nullptr || !joint(record->response)) return false;
  return !setup.selectRecords.empty();
}

bool ldvOneEquationModel(const ModelSetup& setup) {
  KernelFamilyInputs inputs;
  inputs.sampleSelection = setup.sampleSelection;
  inputs.equationCount = static_cast<int32_t>(setup.equations.size());
  inputs.logisticDiscreteCount = setup.logisticDiscreteCount;
  return setup.equations.size() == 1 && !setup.sampleSelection &&
         ldvChooseKernelFamily(inputs) == KernelFamily::kOneEquation;
}

bool ldvEstimableModel(const ModelSetup& setup) {
  if (ldvOneEquationModel(setup)) return true;
  KernelFamilyInputs inputs;
  inputs.sampleSelection = setup.sampleSelection;
  inputs.equationCount = static_cast<int32_t>(setup.equations.size());
  inputs.logisticDiscreteCount = setup.logisticDiscreteCount;
  return (!setup.sampleSelection && ldvChooseKernelFamily(inputs) == KernelFamily::kBivariate) ||
         ldvMultivariateModel(setup, false);
}

namespace {

// The default start of a random coefficient's Cholesky diagonal, 1, is a standard deviation of
// one unit of the coefficient: it is moved into the optimizer's units (the coefficient's unit),
// so that data in units a power of a thousand apart start from the same point and reach the
// same maximum of the simulated likelihood, whose sign modes differ. A start INIT gives stays;
// a moved start stays within its BOUNDS.
void startCholeskyInUnits(const RestrictionStore* store, ActiveParameterVector& active,
                          const ParameterUnits& units, const std::vector<double>& lower,
                          const std::vector<double>& upper) {
  if (units.scale.size() != active.records.size() || lower.size() != active.values.size() ||
      upper.size() != active.values.size())
    return;
  for (size_t k = 0; k < active.records.size(); ++k) {
    const ParameterRecord* p = active.records[k];
    if (p->kind != kParamCholeskyDiagonal || units.scale[k] == 1.0) continue;
    std::string name = p->name();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool initialised =
        store != nullptr && std::any_of(store->inits.begin(), store->inits.end(),
                                        [&](const RestrictName* item) {
                                          return item != nullptr && item->kind == 1 &&
                                                 item->text == name && !std::isnan(item->value);
                                        });
    if (!initialised)
      active.values[k] =
          std::min(std::max(active.values[k] * units.scale[k], lower[k]), upper[k]);
  }
}

}  // namespace

GroupFitFrame::GroupFitFrame() = default;
GroupFitFrame::~GroupFitFrame() = default;

int32_t ldvBuildGroupFitFrame(ProcedureContext& context, ModelSetup& setup,
                              const GroupReading& reading, GroupFitFrame& frame,
                              const FitScope* scope) {
  // The active parameters: their slots are the optimizer's vector, which the kernels read.
  std::vector<ParameterRecord*> list;
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    ParameterRecord* p = setup.parameterAt(k);
    p->activeIndex = -1;
    p->valuePointer = nullptr;
    list.push_back(p);
  }
  if (scope != nullptr) {
    for (ParameterRecord* p : scope->parameters) {
      p->activeIndex = -1;
      p->valuePointer = nullptr;
    }
    list = scope->parameters;
  }
  frame.parameters = list;
  RestrictionActivity& activity = frame.activity;
  ActiveParameterVector& active = frame.active;
  ldvCollectActiveParameters(list, context.restrictions, activity, true, active);
  const auto n = static_cast<int32_t>(active.values.size());
  if (n == 0) return 1;

  frame.observations = std::make_unique<GroupObservations>();
  GroupObservations& observations = *frame.observations;
  layOutObservations(setup, reading, observations);
  frame.usedLevels = std::make_unique<UsedLevelCounts>(setup);
  frame.gradientBuffer.assign(static_cast<size_t>(n), 0.0);
  LdvLikelihoodContext& likelihood = frame.likelihood;
  likelihood.source = {&observations, firstObservation, nextObservation, takeObservations};
  likelihood.hasWeightVariable = reading.layout.hasWeight;
  const ProcStatement* weight = context.statements.weight;
  likelihood.weightNoNormalize =
      weight != nullptr && procFlag(weight, pos::weightflag::kNoNormalize);
  likelihood.usedObservationCount = static_cast<int32_t>(reading.kept());
  likelihood.sumFrequency = reading.totals.frequencySum;
  likelihood.sumWeight = reading.totals.weightSum;
  likelihood.sumWeightFrequency = reading.totals.weightFrequencySum;
  // LIMITLOG= (the probability below which -log P continues linearly) and SIGMAEPS= (the
  // smallest scale the likelihood accepts before it clamps and charges a penalty), as checked by
  // the statement reader.
  ldvSetTailGuard(context.logFloor, likelihood.tailGuard);
  likelihood.scaleFloor = context.scaleLowerBound;
  likelihood.log.sink = context.host;
  likelihood.log.line = [](void* sink, const char* text) {
    auto* host = static_cast<ProcHost*>(sink);
    if (host != nullptr && host->log != nullptr) host->log(host, kProcNote, 0, 0, text);
  };
  likelihood.parameterCount = n;
  likelihood.gradientBuffer = frame.gradientBuffer.data();
  likelihood.mainEquation = scope != nullptr ? scope->equation : &setup.equations.front();
  frame.selection = scope == nullptr && ldvSampleSelectionModel(context, setup);
  if (frame.selection) {
    laySelectedRules(setup, reading, observations);
    likelihood.selectionEquation =
        &setup.equations[static_cast<size_t>(setup.selectionResponse->equationIndex)];
    likelihood.mainEquation = likelihood.selectionEquation;
    likelihood.equations = setup.equations.data();
    likelihood.equationCount = static_cast<int32_t>(setup.equations.size());
    likelihood.selectionRules = setup.selectRecords.data();
    likelihood.selectionRuleCount = static_cast<int32_t>(setup.selectRecords.size());
    likelihood.selectedRule = selectedRule;
  }
  // A sub-model's correlated equations take the joint kernels as a model of as many would.
  const bool subModel = scope != nullptr && !scope->equations.empty();
  const LdvJointEquations part = subModel ? subModelEquations(setup, *scope) : LdvJointEquations{};
  const LdvJointEquations* partPointer = subModel ? &part : nullptr;
  const bool multivariate = subModel ? part.joint.size() >= 3
                                     : scope == nullptr && !frame.selection &&
                                           ldvMultivariateModel(setup, context.twoStep);
  frame.bivariate = subModel ? part.joint.size() == 2
                             : scope == nullptr && !frame.selection && !multivariate &&
                                   !ldvOneEquationModel(setup);
  if (frame.bivariate) setUpPair(setup, frame.pair, likelihood, partPointer);
  if (multivariate) {
    frame.multivariate = std::make_unique<LdvMultiFrame>();
    if (ldvSetUpMultivariate(context, setup, likelihood, *frame.multivariate, partPointer) != 0)
      return 1;
  }

  // Bounds: the BOUNDS items, then the defaults of scales, correlations and thresholds.
  frame.lower.assign(static_cast<size_t>(n), -DBL_MAX);
  frame.upper.assign(static_cast<size_t>(n), DBL_MAX);
  if (context.restrictions != nullptr &&
      ldvPrepareBounds(context, *context.restrictions, activity, n, frame.lower, frame.upper) != 0)
    return 1;
  return ldvApplyDefaultBounds(context, parameterRoles(setup, active.records), frame.lower,
                               frame.upper, frame.ordering) != 0
             ? 1
             : 0;
}

int32_t ldvCallLikelihoodKernel(LdvLikelihoodContext* likelihood, OptimizerValueRecord* value,
                                OptimizerRunRecord* run, OptimizerMatrixRecord* matrix,
                                int32_t (*kernel)(LdvKernelCall&), bool gradient,
                                bool outerProduct) {
  if (likelihood == nullptr) return 1;
  LdvKernelCall call{likelihood};
  if (gradient && value != nullptr) call.gradient = value->gradient;
  if (outerProduct) {
    if (matrix == nullptr || matrix->packed == nullptr) return 1;
    call.hessian = matrix->packed;
  }
  const int32_t status = kernel(call);
  if (status == 0 && !outerProduct && value != nullptr) value->objective = call.objective;
  if (run != nullptr) {
    run->objectiveCalls += call.objectiveEvaluations;
    run->gradientCalls += call.gradientEvaluations;
  }
  return status;
}

std::shared_ptr<GroupObservations> ldvCopyObservationSource(const LdvLikelihoodContext& likelihood,
                                                            LdvLikelihoodContext& copy) {
  if (likelihood.source.state == nullptr || likelihood.source.next != nextObservation) return {};
  auto observations = std::make_shared<GroupObservations>(
      *static_cast<GroupObservations*>(likelihood.source.state));
  observations->next = 0;
  copy.source.state = observations.get();
  return observations;
}

int32_t ldvEstimateGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                         EstimationSession& estimation, const GroupTables& tables,
                         FitScope* scope) {
  GroupFitFrame frame;
  if (ldvBuildGroupFitFrame(context, setup, reading, frame, scope) != 0) return 1;
  const ActiveParameterVector& active = frame.active;
  RestrictionActivity& activity = frame.activity;
  LdvLikelihoodContext& likelihood = frame.likelihood;
  const std::vector<double>& lower = frame.lower;
  const std::vector<double>& upper = frame.upper;
  std::vector<OrderingConstraint>& ordering = frame.ordering;
  const bool selection = frame.selection;
  const auto n = static_cast<int32_t>(active.values.size());

  if (!estimation.session.loaded && ldvLoadOptimizerBridge(context, estimation.session) != 0)
    return 1;
  // The RESTRICT equations and inequalities and the TEST statements over the active parameters.
  PreparedRestrictions restrictions;
  if (context.restrictions != nullptr &&
      ldvPrepareRestrictions(context, *context.restrictions, activity, restrictions) != 0)
    return 1;
  ConstraintSources constraints;
  constraints.restrictions = &restrictions;
  constraints.activity = &activity;
  constraints.ordering = &ordering;
  constraints.activeParameterCount = n;
  if (ldvReduceEqualities(context, restrictions, constraints, active.names) != 0) return 1;
  EstimationRequest request;
  request.fit.values = &frame.active.values;
  request.fit.names = active.names;
  request.fit.lower = lower;
  request.fit.upper = upper;
  const bool constrained =
      !ordering.empty() || !restrictions.equalities.empty() || !restrictions.inequalities.empty();
  // A test's restricted fit adds the test's equations to these rows, so the sources are handed
  // on whenever there are tests; without a current test they give the main fit's rows only.
  const bool tested = context.restrictions != nullptr && !context.restrictions->tests.empty();
  request.fit.constraints = constrained || tested ? &constraints : nullptr;
  request.fit.kernels =
      selection ? OptimizerKernelSet{selectObjective, selectGradient, selectOuterProduct}
                : OptimizerKernelSet{uniObjective, uniGradient, uniOuterProduct};
  if (frame.bivariate) request.fit.kernels = {bivObjective, bivGradient, bivOuterProduct};
  if (estimation.random != nullptr && scope == nullptr && !selection && !frame.bivariate) {
    likelihood.randomState = estimation.random;
    request.fit.kernels = {randObjective, randGradient, randOuterProduct};
  }
  if (frame.multivariate) request.fit.kernels = {multiObjective, multiGradient, multiOuterProduct};
  request.fit.optionList =
      context.statements.nloptions.empty() ? nullptr : context.statements.nloptions.back();
  // The server works in units of the data's magnitudes; the response's apply to the
  // one-equation family (with or without random parameters), whose Jacobian term is the
  // response's alone, and in a joint model each continuous or truncated response's to its own
  // equation, the Jacobian term the sum of theirs (a selection model keeps its outcome's units).
  const bool joint = frame.bivariate || frame.multivariate;
  request.fit.units = ldvParameterUnits(setup, likelihood, active.records,
                                        selection ? LdvResponseUnits::kNone
                                        : joint   ? LdvResponseUnits::kJoint
                                                  : LdvResponseUnits::kMain);
  if (likelihood.randomState != nullptr)
    startCholeskyInUnits(context.restrictions, frame.active, request.fit.units, lower, upper);
  request.fit.outputManager = tables.sink != nullptr ? tables.sink->manager : nullptr;
  request.restrictions = &restrictions;
  request.activity = &activity;
  if (context.restrictions != nullptr)
    for (const TestRecord& test : context.restrictions->tests) request.tests.push_back(&test);

  request.penaltyFlags = &likelihood.penaltyActive;
  request.penaltySum = &likelihood.penaltySum;
  estimation.likelihood = &likelihood;
  // The joint kernels factor the correlation matrix: a start that is not positive definite is
  // repaired first (every fit below starts from the repaired values).
  if (frame.multivariate) {
    // Correlations the fit cannot move must form a valid matrix: otherwise no point of the fit
    // has a likelihood.
    std::vector<double> rows(restrictions.equalities.size() * static_cast<size_t>(n), 0.0);
    std::vector<double> rhs(restrictions.equalities.size(), 0.0);
    for (size_t r = 0; r < restrictions.equalities.size(); ++r)
      ldvRestrictionRow(&rows[r * static_cast<size_t>(n)], &rhs[r], *restrictions.equalities[r],
                        activity);
    if (!ldvCheckHeldCorrelations(context, likelihood, {&rows, &rhs, &lower, &upper, n})) return 1;
    ldvCheckStartCorrelation(context, likelihood, frame.active.values);
  }
  EstimationResult result;
  // A random-parameters fit searches for the best of its simulated likelihood's maxima
  // (random_fit_search.h); the multivariate kernels take no random parameters.
  const bool randomKernels = likelihood.randomState != nullptr && !frame.multivariate;
  RandomFitOutcome randomOutcome;
  const int32_t status =
      randomKernels ? ldvFitRandomParameters(context, estimation.session, request, likelihood,
                                             {uniObjective, uniGradient, uniOuterProduct}, result,
                                             randomOutcome)
                    : ldvEstimate(context, estimation.session, request, result);
  if (status == 0 && frame.multivariate) ldvCheckEstimatedCorrelation(context, likelihood);
  // With TEST statements the estimation reads the covariance itself. A covariance the server
  // cannot give does not lose the fit: the step says so and lists the estimates without
  // standard errors.
  if (status == 0 && request.tests.empty() &&
      ldvReadCovariance(context, estimation.session, result.fit) != 0) {
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgNoCovariance);
    result.fit.covariance.clear();
  }
  if (status == 0 && !result.fit.multipliers.empty())
    result.fit.multiplierStdErrs =
        ldvMultiplierStdErrors(context, estimation.session, result.fit, static_cast<int32_t>(n));
  estimation.likelihood = nullptr;
  // The optimizer's vector ends with this call: each parameter keeps its estimate itself.
  for (ParameterRecord* p : active.records) {
    p->value = ldvParameterValue(p);
    p->valuePointer = &p->value;
  }
  if (status != 0) return 1;
  // Restrictions that no point meets leave the optimizer at a point that breaks one of them.
  std::vector<double> solution;
  for (const ParameterRecord* p : active.records) solution.push_back(p->value);
  const FeasibilityPoint point{&solution, &active.names, &lower, &upper};
  if (ldvCheckSolutionFeasible(context, constraints, point) != 0) return 1;
  if (scope != nullptr) scope->covariance = result.fit.covariance;
  // A second stage of a two-step fit models the outcome, not the discrete response.
  if (scope == nullptr || !scope->secondStep) {
    const bool oneEquation = !frame.bivariate && !frame.multivariate && !selection;
    ldvWarnIfSeparated(context, likelihood, result.fit, static_cast<double>(reading.kept()),
                       oneEquation);
    ldvWarnIfTruncationTail(context, likelihood, result.fit,
                            static_cast<double>(reading.kept()), oneEquation);
    ldvNoteIfFrontierSkewedWrongly(context, likelihood, oneEquation);
    // The random-parameters and multivariate kernels keep their own copies of the guard.
    if (likelihood.randomState == nullptr && !frame.multivariate)
      ldvWarnIfTailGuarded(context, likelihood,
                           frame.bivariate ? ldvBivObjective
                           : selection     ? ldvSelectObjective
                                           : ldvUniObjective);
  }

  const bool testFit = tables.specificationTest != 0;
  if (context.printEnabled && tables.sink != nullptr && testFit) {
    TestResultsInput tests =
        ldvTestResultsInput(request.tests, result.tests, restrictions.testLabels);
    tests.endogeneityTest = tables.specificationTest == 1;
    tests.overidentificationTest = tables.specificationTest == 2;
    ldvWriteTestResults(*tables.sink, tests);
    return 0;
  }
  if (context.printEnabled && tables.sink != nullptr) {
    const TestResultsInput tests =
        ldvTestResultsInput(request.tests, result.tests, restrictions.testLabels);
    writeFitTables(context, setup, reading, active, lower, upper, result.fit, tables, likelihood,
                   frame.parameters, scope, &tests);
  }
  // After the fit's tables, the plots: the profile likelihood evaluates the model along each
  // parameter and the prediction plots evaluate it on profiles of the regressors, the kernels
  // reading the fit's vector (which still holds the estimates) again; not for the stages of a
  // two-step fit.
  // A parameter without a standard error ends the plots after its message; the fit stands.
  if (scope == nullptr && !testFit && (context.plotsOn || context.plotsRequested) &&
      tables.sink != nullptr) {
    for (size_t k = 0; k < active.records.size(); ++k)
      active.records[k]->valuePointer = &frame.active.values[k];
    estimation.likelihood = &likelihood;
    ldvWriteMlePlots(
        context,
        {&request.fit, &active.records,
         standardErrors(result.fit.covariance, n), &setup, &likelihood, tables.levelTexts},
        *tables.sink);
    estimation.likelihood = nullptr;
    for (ParameterRecord* p : active.records) p->valuePointer = &p->value;
  }
  if (scope == nullptr && tables.afterFit)
    tables.afterFit(GroupFitOutputs{&active.records, &result.fit.covariance,
                                    result.fit.convergenceStatus, &likelihood});
  return 0;
}

}  // namespace limdep
