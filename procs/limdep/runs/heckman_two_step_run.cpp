// Heckman's two-step estimator of one BY group. The selection probit is fitted alone; one pass
// over the stored rows forms each row's inverse Mills ratio from the probit's linear predictor
// and the second stage's weighted sums over the selected rows; the swept regression gives the
// outcome's coefficients with their ordinary or corrected covariance. With SECONDSTAGE=MLE the
// ratio becomes a regressor of the outcome equation, fitted by maximum likelihood over the
// selected rows.
#include "procs/limdep/runs/heckman_two_step_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "interval/packed_index.h"
#include "procs/limdep/estimation/identification_checks.h"
#include "procs/limdep/estimation/start_pass.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/statement_records.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/output/two_step_tables.h"
#include "procs/limdep/statements/procedure_grammar.h"
#include "procs/limdep/statements/restrict_items.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

constexpr double kTiny = kRtHalfEpsilonRounded;
constexpr double kLargestDesignValue = kRtSqrtLargestHundredth;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

ParameterRecord* at(const PtrVector& list, int32_t k) {
  return static_cast<ParameterRecord*>(list.items[k]);
}

// The parameters of a list still in the group's model (state 0), in list order.
std::vector<ParameterRecord*> stateZero(const PtrVector& list) {
  std::vector<ParameterRecord*> out;
  for (int32_t k = 0; k < list.count; ++k)
    if (at(list, k)->state == 0) out.push_back(at(list, k));
  return out;
}

// The stored rows as the pass reads them: design values, the (floored) frequency and the weight.
struct StoredRow {
  const double* values = nullptr;
  double f = 1, g = 1;
};

class StoredRows {
 public:
  explicit StoredRows(const GroupReading& reading)
      : reading_(reading),
        doubles_(static_cast<size_t>(std::max<int64_t>(reading.layout.rowSize / 8, 1))),
        count_(reading.rows.size() / doubles_) {}
  size_t count() const { return count_; }
  size_t doubles() const { return doubles_; }
  StoredRow row(size_t i) const {
    const ObservationRowLayout& layout = reading_.layout;
    StoredRow r;
    r.values = reading_.rows.data() + i * doubles_;
    if (layout.hasFrequency) r.f = r.values[layout.frequencyOffset / 8];
    if (layout.hasWeight) r.g = r.values[layout.weightOffset / 8];
    return r;
  }
  // Whether the row's selection value satisfies the SELECT condition.
  bool selected(size_t i) const {
    return i < reading_.selectedRecords.size() && reading_.selectedRecords[i] >= 0;
  }
  double value(size_t i, int32_t valueIndex) const {
    if (valueIndex < 0) return kNan;
    return reading_.rows[i * doubles_ + static_cast<size_t>(reading_.layout.valuesOffset / 8) +
                         static_cast<size_t>(valueIndex)];
  }

 private:
  const GroupReading& reading_;
  size_t doubles_;
  size_t count_;
};

// The weight sums of the selected rows whose outcome value is a number.
struct SelectedSums {
  double frequency = 0, weight = 0, weightFrequency = 0, count = 0;
};

bool weightNotNormalised(const ProcedureContext& context) {
  const ProcStatement* weight = context.statements.weight;
  return weight != nullptr && procFlag(weight, pos::weightflag::kNoNormalize);
}

// The selection equation's linear predictor at the first-step estimates; NaN when one of its
// regressors' design values is not a number or too large to use.
double selectionPredictor(const std::vector<ParameterRecord*>& regressors, const double* row) {
  double z = 0;
  for (const ParameterRecord* p : regressors) {
    const double x = row[p->designColumn];
    if (!std::isfinite(x) || std::fabs(x) > kLargestDesignValue) return kNan;
    z += ldvParameterValue(p) * x;
  }
  return z;
}

}  // namespace

int32_t ldvHeckmanTwoStep(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                          const std::vector<double>& selectionCovariance,
                          TwoStepGroupResult& result) {
  result = TwoStepGroupResult{};
  EquationRecord* selection = startpass::equationOf(setup, setup.selectionResponse);
  const ResponseRecord* outcomeResponse =
      setup.selectRecords.empty() ? nullptr : setup.selectRecords.front()->response;
  EquationRecord* outcome = startpass::equationOf(setup, outcomeResponse);
  if (selection == nullptr || outcome == nullptr) return 1;
  const size_t r = startpass::responseIndex(setup, outcomeResponse);
  const ObservationRowLayout& layout = reading.layout;
  const int32_t valueIndex = r < layout.valueIndex.size() ? layout.valueIndex[r] : -1;
  const StoredRows rows(reading);

  // The selected observations' sums, over the rows whose outcome is a number.
  SelectedSums sums;
  for (size_t i = 0; i < rows.count(); ++i) {
    if (!rows.selected(i) || !std::isfinite(rows.value(i, valueIndex))) continue;
    const StoredRow row = rows.row(i);
    sums.frequency += row.f;
    sums.weight += row.g;
    sums.weightFrequency += row.g * row.f;
    sums.count += 1;
  }
  if (sums.weightFrequency < kTiny || sums.weight < kTiny) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgNoUsableWeight,
               {ldvNumberText(sums.weightFrequency)});
    return 1;
  }

  // x*: the outcome's regressors still in the model and the ratio (the list's last entry).
  std::vector<ParameterRecord*> entries = stateZero(setup.twoStepRegressors);
  const auto e = static_cast<int32_t>(entries.size());
  for (const ParameterRecord* p : entries) result.columnNames.push_back(p->name());
  const ParameterRecord* ratio =
      setup.twoStepRegressors.count > 0
          ? at(setup.twoStepRegressors, setup.twoStepRegressors.count - 1)
          : nullptr;
  const bool ratioActive = !entries.empty() && entries.back() == ratio;
  std::vector<ParameterRecord*> selectionRegressors;
  for (ParameterRecord* p : stateZero(selection->regressionParameters))
    if (p->activeIndex >= 0) selectionRegressors.push_back(p);
  const auto m = static_cast<int32_t>(selectionRegressors.size());
  const bool corrected = !context.twoStepUncorrected;
  if (corrected && selectionCovariance.size() < static_cast<size_t>(m) * (m + 1) / 2) return 1;
  const double N = sums.frequency;
  if (N <= e) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgTooFewObservations,
               {std::to_string(static_cast<int64_t>(N))});
    return 1;
  }

  // The observation pass.
  TwoStepMoments moments(e, m, corrected);
  std::vector<double> xStar(static_cast<size_t>(e), 0.0), xS(static_cast<size_t>(m), 0.0);
  const bool notNormalised = weightNotNormalised(context);
  result.lambdas.assign(rows.count(), 0.0);
  const auto caseWeight = [&](const StoredRow& row) {
    return !layout.hasWeight ? sums.count / sums.weight * row.g * row.f
           : notNormalised   ? row.g * row.f
                             : N * row.g * row.f / sums.weightFrequency;
  };
  const auto fillRegressors = [&](const StoredRow& row, double lambda) {
    for (int32_t k = 0; k < e; ++k) {
      const ParameterRecord* p = entries[static_cast<size_t>(k)];
      xStar[static_cast<size_t>(k)] = p == ratio ? lambda : row.values[p->designColumn];
    }
  };
  for (size_t i = 0; i < rows.count(); ++i) {
    const StoredRow row = rows.row(i);
    const double z = selectionPredictor(selectionRegressors, row.values);
    if (std::isnan(z)) continue;  // a design value that cannot be used: no ratio
    const double lambda = ldvInverseMillsRatio(z);
    result.lambdas[i] = lambda;
    const double y = rows.value(i, valueIndex);
    if (!std::isfinite(lambda) || !std::isfinite(y) || !rows.selected(i)) continue;
    const double v = caseWeight(row);
    fillRegressors(row, lambda);
    for (int32_t k = 0; k < m; ++k)
      xS[static_cast<size_t>(k)] =
          row.values[selectionRegressors[static_cast<size_t>(k)]->designColumn];
    moments.add(xStar.data(), xS.data(), y, v, z, lambda);
    result.selectedCount += 1;
  }
  result.observations = moments.sumV;
  result.frequencySum = N;

  // The second-stage regression.
  TwoStepRegression& fit = result.regression;
  if (ldvTwoStepRegression(moments, N, selectionCovariance.data(), fit) != 0 &&
      context.host != nullptr && context.host->log != nullptr)
    context.host->log(context.host, kProcNote, 0, 0, "ERROR from zswpn");
  // A ratio collinear with the outcome's regressors (or out of the model) leaves no selection
  // term to correct for: the group ends rather than report a fit without it.
  if (!ratioActive || fit.status.back() == '0') {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgMillsRatioCollinear, {outcome->name});
    return 1;
  }
  // Residuals that vanish leave no scale: the correction's correlation is lambda / sigma with
  // sigma 0, and a second stage by maximum likelihood has no maximum. They are summed from the
  // rows, since the swept sum of squares keeps a rounding error of the order of 1e-16 y'y.
  double residuals = 0;
  for (size_t i = 0; i < rows.count(); ++i) {
    const StoredRow row = rows.row(i);
    const double z = selectionPredictor(selectionRegressors, row.values);
    const double lambda = result.lambdas[i];
    const double y = rows.value(i, valueIndex);
    if (std::isnan(z) || !std::isfinite(lambda) || !std::isfinite(y) || !rows.selected(i)) continue;
    fillRegressors(row, lambda);
    double fitted = 0;
    for (int32_t k = 0; k < e; ++k)
      fitted += fit.coefficients[static_cast<size_t>(k)] * xStar[static_cast<size_t>(k)];
    residuals += caseWeight(row) * (y - fitted) * (y - fitted);
  }
  if (ldvResidualsVanish(residuals, moments.yy)) {
    ldvMessage(context, kProcError, kLdvMessageSet, kMsgExactFit,
               {std::string(outcomeResponse->variable->name,
                            static_cast<size_t>(outcomeResponse->variable->nameLength))});
    return 1;
  }
  if (fit.dropped > 0 && context.optTwoStepSecondStage == 1)
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgCollinearRegressors,
               {std::to_string(fit.dropped)});

  // The estimates into the two-step parameters; the collinear ones leave the fit.
  std::vector<int32_t> kept;
  for (int32_t k = 0; k < e; ++k) {
    ParameterRecord& p = *entries[static_cast<size_t>(k)];
    p.activeIndex = -1;
    if (fit.status[static_cast<size_t>(k)] == '0') {
      p.state = 1;
      continue;
    }
    p.activeIndex = static_cast<int32_t>(kept.size());
    kept.push_back(k);
    if (&p == ratio) p.designColumn = static_cast<int32_t>(rows.doubles());
    p.value = fit.coefficients[static_cast<size_t>(k)];
    p.valuePointer = &p.value;
  }
  const auto k = static_cast<int32_t>(kept.size());
  result.stdErrors.assign(static_cast<size_t>(k), kRtMissing);
  result.covariance.assign(static_cast<size_t>(k) * (k + 1) / 2, 0.0);
  for (int32_t a = 0; a < k; ++a) {
    for (int32_t b = 0; b <= a; ++b)
      result.covariance[static_cast<size_t>(ivlPackedIndex(a, b))] =
          fit.covariance[static_cast<size_t>(
              ivlPackedIndex(kept[static_cast<size_t>(a)], kept[static_cast<size_t>(b)]))];
    const double variance = result.covariance[static_cast<size_t>(ivlPackedIndex(a, a))];
    if (std::isfinite(variance) && variance >= 0)
      result.stdErrors[static_cast<size_t>(a)] = std::sqrt(variance);
  }

  return 0;
}

namespace {

// The RESTRICT, BOUNDS, TEST and INIT items of each stage: those written after the selection
// equation's MODEL statement apply to the first stage, those after the outcome's to a
// maximum-likelihood second stage. The statement reader keeps the items after the second MODEL
// statement apart, and the set-up exchanges the two stores, so which is which depends on the
// order of the two statements.
struct StageRestrictions {
  RestrictionStore* selection = nullptr;
  RestrictionStore* outcome = nullptr;
};

StageRestrictions stageRestrictions(const ProcedureContext& context, const ModelSetup& setup) {
  const ResponseRecord* outcome = setup.selectRecords.front()->response;
  const bool outcomeSecond =
      outcome != nullptr && setup.models.size() > 1 && outcome->model == &setup.models[1];
  if (outcomeSecond) return {context.secondRestrictions, context.restrictions};
  return {context.restrictions, context.secondRestrictions};
}

bool holdsItems(const RestrictionStore* store) {
  return store != nullptr &&
         (!store->restricts.empty() || !store->bounds.empty() || !store->tests.empty());
}

// The first stage: the selection equation's parameters fitted alone.
FitScope firstStage(ModelSetup& setup) {
  FitScope scope;
  scope.equation = startpass::equationOf(setup, setup.selectionResponse);
  if (scope.equation == nullptr) return scope;
  for (const PtrVector* list : {&scope.equation->regressionParameters,
                                &scope.equation->limitParameters, &scope.equation->scaleParameters})
    for (int32_t k = 0; k < list->count; ++k) scope.parameters.push_back(at(*list, k));
  return scope;
}

// The selected rows that entered the second stage, each followed by its ratio: the rows the
// maximum-likelihood second stage is fitted on, with their own weight sums.
GroupReading extendedRows(const GroupReading& reading, const ModelSetup& setup,
                          const TwoStepGroupResult& result) {
  const StoredRows rows(reading);
  const size_t r = startpass::responseIndex(setup, setup.selectRecords.front()->response);
  const int32_t valueIndex =
      r < reading.layout.valueIndex.size() ? reading.layout.valueIndex[r] : -1;
  GroupReading out;
  out.layout = reading.layout;
  out.layout.rowSize += 8;
  out.read = reading.read;
  for (size_t i = 0; i < rows.count(); ++i) {
    const double lambda = result.lambdas[i];
    if (!rows.selected(i) || !std::isfinite(lambda) || lambda == 0 ||
        !std::isfinite(rows.value(i, valueIndex)))
      continue;
    const StoredRow row = rows.row(i);
    out.rows.insert(out.rows.end(), row.values, row.values + rows.doubles());
    out.rows.push_back(lambda);
    out.selectedRecords.push_back(reading.selectedRecords[i]);
    out.totals.frequencySum += row.f;
    out.totals.weightSum += row.g;
    out.totals.weightFrequencySum += row.g * row.f;
    ++out.totals.kept;
  }
  return out;
}

// The maximum-likelihood second stage: the ratio a regressor of the outcome equation, the
// outcome's scale started at the root mean square residual, the outcome's MODEL statement's
// restrictions in force.
int32_t maximumLikelihoodStage(ProcedureContext& context, ModelSetup& setup,
                               const GroupReading& reading, EstimationSession& estimation,
                               const GroupTables& tables, const TwoStepGroupResult& result) {
  EquationRecord* outcome = startpass::equationOf(setup, setup.selectRecords.front()->response);
  ParameterRecord* ratio = at(setup.twoStepRegressors, setup.twoStepRegressors.count - 1);
  const double n = result.selectedCount, rss = result.regression.rss;
  for (int32_t k = 0; k < outcome->scaleParameters.count; ++k) {
    ParameterRecord& p = *at(outcome->scaleParameters, k);
    if (p.state != 0) continue;
    if (p.kind != kParamScale)
      startpass::setValue(p, 0);
    else if (n == 0)
      p.state = 1;
    else
      startpass::setValue(p, !std::isfinite(rss) || rss < kTiny ? 1e-8 : std::sqrt(rss / n));
  }
  FitScope scope;
  scope.equation = outcome;
  scope.secondStep = true;
  scope.variant = 1;
  scope.secondStepObservations = result.observations;
  RegressionSummary sweep;
  sweep.inverse = result.regression.swept;
  sweep.pivotStatus = result.regression.status;
  sweep.count = static_cast<int32_t>(sweep.pivotStatus.size());
  sweep.names = result.columnNames;
  scope.dependencies.push_back(std::move(sweep));
  for (int32_t k = 0; k < setup.twoStepParameters.count; ++k)
    scope.parameters.push_back(at(setup.twoStepParameters, k));
  const GroupReading rows = extendedRows(reading, setup, result);
  ldvPtrVectorPush(context, outcome->regressionParameters, ratio);
  int32_t status = 0;
  {
    const ScopedRestrictionStore store(context.restrictions,
                                       stageRestrictions(context, setup).outcome);
    status = ldvEstimateGroup(context, setup, rows, estimation, tables, &scope);
  }
  ldvPtrVectorRemove(context, outcome->regressionParameters, ratio);
  return status;
}

// The estimates of each equation (its active parameters in the order of its covariance) and,
// for the OUT= pass, a likelihood context over the group's stored rows. Building that context
// points the selection parameters at new slots; their estimates are put back into them.
void writeTwoStepOutputs(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                         FitScope& first, const TwoStepGroupResult& result,
                         const GroupTables& tables) {
  auto activeOf = [](const std::vector<ParameterRecord*>& list) {
    std::vector<ParameterRecord*> out;
    for (ParameterRecord* p : list)
      if (p->activeIndex >= 0) out.push_back(p);
    std::stable_sort(out.begin(), out.end(),
                     [](const ParameterRecord* a, const ParameterRecord* b) {
                       return a->activeIndex < b->activeIndex;
                     });
    return out;
  };
  const std::vector<ParameterRecord*> selection = activeOf(first.parameters);
  std::vector<ParameterRecord*> regressors;
  for (int32_t k = 0; k < setup.twoStepRegressors.count; ++k)
    regressors.push_back(at(setup.twoStepRegressors, k));
  const std::vector<ParameterRecord*> outcome = activeOf(regressors);
  std::vector<double> estimates;
  for (const ParameterRecord* p : selection) estimates.push_back(ldvParameterValue(p));
  std::vector<int32_t> outcomeIndices;
  for (const ParameterRecord* p : regressors) outcomeIndices.push_back(p->activeIndex);
  GroupFitFrame frame;
  const bool framed = ldvBuildGroupFitFrame(context, setup, reading, frame, &first) == 0;
  // The frame takes the selection equation only: the outcome's estimates stay in use.
  for (size_t k = 0; k < regressors.size(); ++k) {
    regressors[k]->activeIndex = outcomeIndices[k];
    regressors[k]->valuePointer = &regressors[k]->value;
  }
  for (size_t k = 0; k < selection.size(); ++k) {
    selection[k]->value = estimates[k];
    if (selection[k]->valuePointer != nullptr) *selection[k]->valuePointer = estimates[k];
  }
  const EquationRecord* equation =
      startpass::equationOf(setup, setup.selectRecords.front()->response);
  const ParameterRecord* ratio =
      setup.twoStepRegressors.count > 0
          ? at(setup.twoStepRegressors, setup.twoStepRegressors.count - 1)
          : nullptr;
  GroupFitOutputs first_{&selection, &first.covariance, 0, nullptr};
  GroupFitOutputs second{&outcome, &result.covariance, 0, framed ? &frame.likelihood : nullptr};
  if (equation != nullptr && ratio != nullptr) {
    second.twoStepEquation = static_cast<int32_t>(equation - setup.equations.data());
    second.twoStepRatioCoefficient = ldvParameterValue(ratio);
    second.twoStepRatios = &result.lambdas;
  }
  tables.afterTwoStep(first_, second);
}

}  // namespace

int32_t ldvTwoStepGroup(ProcedureContext& context, ModelSetup& setup, const GroupReading& reading,
                        EstimationSession& estimation, const GroupTables& tables) {
  FitScope first = firstStage(setup);
  if (first.equation == nullptr || setup.selectRecords.empty()) return 1;
  const StageRestrictions stores = stageRestrictions(context, setup);
  {
    const ScopedRestrictionStore store(context.restrictions, stores.selection);
    if (ldvEstimateGroup(context, setup, reading, estimation, tables, &first) != 0) return 1;
  }
  TwoStepGroupResult result;
  if (ldvHeckmanTwoStep(context, setup, reading, first.covariance, result) != 0) return 1;
  if (context.optTwoStepSecondStage == 1)
    return maximumLikelihoodStage(context, setup, reading, estimation, tables, result);
  // The outcome's items do not apply to a least-squares second stage.
  if (holdsItems(stores.outcome)) {
    const EquationRecord* outcome =
        startpass::equationOf(setup, setup.selectRecords.front()->response);
    ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgTwoStepItemsIgnored,
               {outcome != nullptr ? outcome->name : std::string()});
  }
  if (context.printEnabled && tables.sink != nullptr)
    ldvWriteTwoStepTables(context, setup, result, *tables.sink, tables.description);
  if (tables.afterTwoStep) writeTwoStepOutputs(context, setup, reading, first, result, tables);
  return 0;
}

}  // namespace limdep
