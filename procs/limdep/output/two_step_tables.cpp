// The second-stage tables of the two-step estimator, filled from the group's two-step result:
// the regression's fit values, the parameter rows of the outcome's regressors and the inverse
// Mills ratio, and the covariance of the estimated ones.
#include "procs/limdep/output/two_step_tables.h"

#include <algorithm>
#include <string>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/estimation/heckman_two_step.h"
#include "procs/limdep/frame/procedure_context.h"

namespace limdep {

// Turns one group's two-step result into the records the shared table writers print. The first
// function lines up the regression sums, the parameter rows and the record of linear dependencies;
// the second calls it, writes the estimates, then builds the covariance record from the same rows
// if COVB or CORRB was asked. Both treat a parameter status of 0 as estimated.
SecondStepInput ldvTwoStepSecondStepInput(const ModelSetup& setup, const TwoStepGroupResult& result,
                                          const ClassLevelInput* description) {
  SecondStepInput in;
  const TwoStepRegression& fit = result.regression;
  in.n = result.frequencySum;
  in.p = static_cast<double>(fit.status.size());
  in.sse = fit.rss;
  in.sst = fit.sst;
  EstimatesInput& estimates = in.estimates;
  if (description != nullptr) {
    estimates.classes = description->classes;
    estimates.effects = description->effects;
  }
  estimates.stdErrs = result.stdErrors;
  estimates.used = result.frequencySum;
  estimates.modelParameters = static_cast<int32_t>(result.stdErrors.size());
  LinearDependency dependency;
  dependency.packed = fit.swept;
  dependency.status = fit.status;
  dependency.names = result.columnNames;
  for (int32_t k = 0; k < setup.twoStepParameters.count; ++k) {
    const auto& record = *static_cast<const ParameterRecord*>(setup.twoStepParameters.items[k]);
    OutParameter p;
    p.name = record.name();
    // An inactive parameter must not end up with status 0, since that marks an estimated row. So
    // activeIndex -1 with state 0 gives 1, and with state 3 gives 3.
    p.status = record.activeIndex >= 0 ? 0 : std::max<int32_t>(record.state, 1);
    p.value = ldvParameterValue(&record);
    p.stdErrIndex = record.activeIndex;
    if (description != nullptr && record.effectIndex >= 0 &&
        static_cast<size_t>(record.effectIndex) < description->classEffectOf.size()) {
      p.effect = description->classEffectOf[static_cast<size_t>(record.effectIndex)];
      p.combination = record.effectColumn;
    }
    // The width has to be taken before the push, because the push moves p and its name away.
    estimates.nameWidth = std::max(estimates.nameWidth, static_cast<int32_t>(p.name.size()));
    estimates.parameters.push_back(std::move(p));
  }
  // The dependency note pairs names with statuses by position, so it is added only if a column was
  // dropped and both lists have equal length.
  if (fit.dropped > 0 && dependency.names.size() == dependency.status.size())
    in.dependencies.push_back(std::move(dependency));
  return in;
}

void ldvWriteTwoStepTables(const ProcedureContext& context, const ModelSetup& setup,
                           const TwoStepGroupResult& result, const LdvOutputSink& sink,
                           const ClassLevelInput* description) {
  const SecondStepInput input = ldvTwoStepSecondStepInput(setup, result, description);
  ldvWriteParameterEstimates(sink, input);
  if (!context.covB && !context.corrB) return;
  CovarianceInput covariance;
  // Held-out parameters are skipped so the names cover estimated rows only, in list order; the
  // status list below is then all zeros and as long as the names.
  for (const OutParameter& p : input.estimates.parameters)
    if (p.status == 0) covariance.names.push_back(p.name);
  covariance.status.assign(covariance.names.size(), 0);
  covariance.packed = result.covariance;
  covariance.stdErrs = result.stdErrors;
  covariance.covB = context.covB;
  covariance.corrB = context.corrB;
  ldvWriteCovarianceTables(sink, covariance);
}

}  // namespace limdep
