// The likelihood-based fit of the state space procedure: FitSummary (counts and log-likelihood
// values) and InformationCriteria (five criteria for each likelihood form).
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// The residual quadratic form of a filter pass: its two sums of squares less the diffuse
// adjustment.
double sspResidualSumOfSquares(const FilterTotals& totals);

// The optimizer-detail rows of FitSummary (asked for by a debugging option).
struct SspFitDetail {
  double technique = 0;
  double iterations = 0;
  double lastObjective = 0;
  double seconds = 0;
  double status = 0;
};

// What both run paths' fit tables show: the totals of the last filter pass, the number of
// estimated parameters, the marginal likelihood column and the detail rows (null: none).
struct SspFitTableInput {
  const FilterTotals* totals = nullptr;
  int32_t parms = 0;
  bool marginal = false;
  const SspFitDetail* detail = nullptr;
};

// Writes FitSummary and InformationCriteria; 1 without output when the likelihood reports a
// negative quadratic form below -1e-12, else 0.
int32_t sspWriteFitTables(void* manager, const SspFitTableInput& input);

// What the fit tables show, as each run path keeps it: the totals of the BY group's last filter
// pass (null: no tables), the number of estimated parameters and the optimizer's detail rows.
struct SspFitView {
  const FilterTotals* totals = nullptr;
  int32_t parms = 0;
  SspFitDetail detail;
};
// The main path's view.
SspFitView sspFitViewOf(const SspContext& context);

// FitSummary and InformationCriteria. 0 after writing both tables (or nothing under the no-print
// option or without filter totals); 1 without output when the likelihood reports a negative
// quadratic form below -1e-12, which the driver reports before it ends the BY group.
int32_t sspTabFitStatistics(SspContext& context, const SspFitView& view);

}  // namespace ssm
