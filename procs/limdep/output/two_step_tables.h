// The tables of the two-step estimator's least-squares second stage: its fit summary, the
// linear dependencies among its regressors, its parameter estimates and, when asked, the
// covariance and correlation of the estimates.
#pragma once

#include "procs/limdep/output/printed_tables.h"

namespace limdep {

struct ProcedureContext;
struct ModelSetup;
struct TwoStepGroupResult;

// The writers' record of the second stage: the two-step parameters in list order (a collinear
// one held out of the estimation) with the levels of their CLASS effects (from the group's data
// description, when given), their standard errors, and the regression's sums.
SecondStepInput ldvTwoStepSecondStepInput(const ModelSetup& setup, const TwoStepGroupResult& result,
                                          const ClassLevelInput* description);

// FitSummaryHeckman2, the dependency note, ParameterEstimates, then CovB and CorrB as asked.
void ldvWriteTwoStepTables(const ProcedureContext& context, const ModelSetup& setup,
                           const TwoStepGroupResult& result, const LdvOutputSink& sink,
                           const ClassLevelInput* description);

}  // namespace limdep
