// What the regression coefficient and GLS output of one BY group shows: the random and spline
// regressors of the statements matched with the computation's coefficient series by their
// input position, and the statistics of fit of the GLS residuals.
#include <algorithm>

#include "framework/fit_statistics.h"
#include "procs/ucm/output_regression.h"
#include "runtime/missing.h"

namespace ucm {
namespace {

// Linear search by input position. The result is null when no series carries that input, which
// termOut accepts; if two entries had the same input, the first would win.
const UvcCoefficientTerm* termOfInput(const UcpGroupResults& r, int32_t input) {
  for (int32_t k = 0; k < r.coefficientTermCount; ++k)
    if (r.coefficientTerms[k].input == input) return &r.coefficientTerms[k];
  return nullptr;
}

// The series vectors receive the pointers held by the computation's results, not the values behind
// them, so those results must outlive the output group.
UcpRegressionTermOut termOut(const UcpContext& context, const UcpComponent& statement,
                             int32_t variable, bool spline, const UvcCoefficientTerm* series) {
  UcpRegressionTermOut t;
  t.variable = context.variables.at(static_cast<size_t>(variable)).name;
  t.spline = spline;
  t.printFiltered = statement.printFilter;
  t.printSmoothed = statement.printSmooth;
  t.plotFiltered = statement.plotFilter;
  t.plotSmoothed = statement.plotSmooth;
  // A regressor without a computed series still gets a term with its name and its print and plot
  // choices, which keeps the terms in statement order.
  if (series == nullptr) return t;
  t.coefficientCount = series->coefficientCount;
  for (int32_t c = 0; c < series->coefficientCount; ++c) {
    t.filtered.push_back(series->filtered[c]);
    t.filteredVariance.push_back(series->filteredVariance[c]);
    t.smoothed.push_back(series->smoothed[c]);
    t.smoothedVariance.push_back(series->smoothedVariance[c]);
  }
  return t;
}

}  // namespace

// A default result comes back when no position is left or an array is null. With n = 100 and first
// = 4 there are 96 pairs, and 2 missing predictions make the reported count 94.
UcpFitStatisticsOut ucpPredictionFitStatistics(const double* values, const double* predictions,
                                               int32_t first, int32_t n, int32_t k) {
  UcpFitStatisticsOut out;
  const int32_t count = n - first;
  if (count <= 0 || values == nullptr || predictions == nullptr) return out;
  FitStatistics s{};
  std::vector<double> work(static_cast<size_t>(2 * count), 0.0);
  moFitStatistics(work.data(), kRtMissing, values + first, predictions + first, count, k, &s);
  return {count - s.nmissPredicted,
          s.MSE,
          s.RMSE,
          s.MAPE,
          s.MAXPE,
          s.RSQUARE,
          s.ADJ_RSQ,
          s.RW_RSQ,
          s.A_ADJ_RSQ};
}

// The terms and the GLS flag are reset first, so a group without results keeps nothing from an
// earlier fill.
void ucpFillRegressionOutput(const UcpContext& context, const UcpGroupOutcome& outcome,
                             UcpOutputGroup& g) {
  g.regressionTerms.clear();
  g.glsStatisticsShown = false;
  const UcpGroupResults* r = outcome.results;
  if (r == nullptr) return;
  // The model's inputs: the MODEL regressors, then each RANDOMREG statement's variables, then
  // the spline regressors.
  int32_t input = context.regressorCount;
  // With 2 MODEL regressors, one RANDOMREG statement of two variables and one spline regressor,
  // the inputs looked up are 2, 3 and 4. The position advances for unmatched variables too;
  // otherwise later terms would be paired with the wrong series.
  for (const UcpRandomReg& reg : context.randomRegs)
    for (int32_t variable : reg.variables)
      g.regressionTerms.push_back(termOut(context, reg, variable, false, termOfInput(*r, input++)));
  for (const UcpSplineReg& reg : context.splineRegs)
    g.regressionTerms.push_back(
        termOut(context, reg, reg.variable, true, termOfInput(*r, input++)));

  const UvcGlsResiduals* gls = r->gls;
  const UcpByGroupData* group = outcome.group;
  if (!context.run.gls || gls == nullptr || group == nullptr) return;
  // The shorter of the two counts bounds the comparison, and values starts at the first estimation
  // observation so that one index addresses an observation and its prediction.
  const int32_t n = std::min(gls->count, group->estimationCount);
  const double* values = group->dependent.data() + group->estimationFirst;
  g.glsStatistics = ucpPredictionFitStatistics(values, gls->predictions, gls->skipCount, n,
                                               r->fit.parameterCount + gls->knownCount);
  g.glsStatisticsShown = n - gls->skipCount > 0;
}

}  // namespace ucm
