// FitSummary and InformationCriteria of the state space procedure.
#include "procs/statespace/output/fit_tables.h"

#include <cmath>

#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/model/model_services.h"
#include "runtime/numeric_limits.h"
#include "statespace/filter_records.h"

namespace ssm {
namespace {

// The quadratic form of the likelihood is a difference, the prediction errors' sum of squares
// less the diffuse correction s'S^-1 s, whose terms may be far larger than it: a constant series
// of 1000s is fitted exactly, both terms are about 1000^2 / P* and the remainder, 0 in exact
// arithmetic, comes out a few rounding units of them below 0. A negative remainder within this
// fraction of its terms is 0; one beyond it means the likelihood is not usable.
constexpr double kQuadraticRounding = kRtSqrtHalfEpsilonRounded;

double quadraticForm(const FilterTotals& totals) {
  const double q = sspResidualSumOfSquares(totals);
  const double terms = std::fabs(totals.sumSquaresAfter) + std::fabs(totals.sumSquaresBefore) +
                       std::fabs(totals.diffuseAdjustment);
  return q < 0.0 && q >= -kQuadraticRounding * terms ? 0.0 : q;
}

// Template variables of both tables: the counts the templates show beside the values.
procs::OutputRecords countVariables(const SspLikSummary& s, int32_t parms) {
  procs::OutputRecords r;
  r.dynamicInteger("nonmiss", s.observations, kOutDynamicInteger);
  r.dynamicInteger("nparm", parms, kOutDynamicInteger);
  r.dynamicInteger("effDifDim", s.diffuseCount - s.diffuseRemoved, kOutDynamicInteger);
  r.dynamicInteger("verbose", 0, kOutDynamicInteger);
  r.dynamicInteger("nonverb", 1, kOutDynamicInteger);
  return r;
}

void fitSummary(void* manager, const SspLikSummary& s, double sumOfSquares, int32_t parms,
                bool marginal, const SspFitDetail* detail) {
  SspOutTable t(manager, "FitSummary", 7139, 1604, 6);
  // The width list is fixed: the rows that only some runs have do not widen the column.
  const int32_t cell =
      t.text("Statistic", 7101,
             sspOutTextWidth({7103, 7104, 7107, 7105, 7106, 7108, 7110, 7133, 7134, 7135}));
  double* value = t.estimate("Value", 7102);
  t.publish("nuv.ssm.FitStatistics", 7139, countVariables(s, parms));
  auto row = [&](int32_t message, double v) {
    t.setText(cell, sspOutText(message));
    *value = v;
    t.row();
  };
  row(7133, s.observations);
  row(7134, parms);
  row(7135, s.diffuseCount - s.diffuseRemoved);
  // The diffuse row shows the quadratic form of the likelihood (the standardized prediction
  // errors' sum of squares less the diffuse correction), on both run paths. The diffuse log
  // likelihood integrates the diffuse vector out (with log det S); the profile log likelihood
  // concentrates it out as d fixed parameters (without log det S).
  row(7107, sumOfSquares);
  row(7103, s.logLik1);
  row(7148, s.logLik2);
  if (marginal) row(7154, s.logLik3);
  if (detail != nullptr) {
    row(7143, detail->technique);
    row(7110, detail->iterations);
    row(7144, detail->lastObjective);
    row(7145, detail->seconds);
    row(7146, detail->status);
  }
  t.finish();
}

void informationCriteria(void* manager, const SspLikSummary& s, int32_t parms, bool marginal) {
  SspOutTable t(manager, "InformationCriteria", 7140, 1605, 6);
  const int32_t cell = t.text("Statistic", 7101, sspOutTextWidth({7105, 7106, 7120, 7121, 7122}));
  double* dLik = t.number("DLik", 7150, 9, 3, 3);
  double* mLik = marginal ? t.number("MLik", 7153, 9, 3, 3) : nullptr;
  double* pLik = t.number("PLik", 7151, 9, 3, 3);
  t.publish("nuv.ssm.Information", 7140, countVariables(s, parms));
  auto pick = [](const SspCriteria& c, int k) {
    const double values[] = {c.aic, c.bic, c.aicc, c.hqic, c.caic};
    return values[k];
  };
  const int32_t labels[] = {7105, 7106, 7120, 7121, 7122};
  for (int k = 0; k < 5; ++k) {
    t.setText(cell, sspOutText(labels[k]));
    *dLik = pick(s.criteria1, k);
    if (mLik != nullptr) *mLik = pick(s.criteria3, k);
    *pLik = pick(s.criteria2, k);
    t.row();
  }
  t.finish();
}

}  // namespace

double sspResidualSumOfSquares(const FilterTotals& totals) {
  return totals.sumSquaresAfter + totals.sumSquaresBefore - totals.diffuseAdjustment;
}

int32_t sspWriteFitTables(void* manager, const SspFitTableInput& input) {
  if (manager == nullptr || input.totals == nullptr) return 0;
  SspLikSummary s{};
  const FilterTotals& totals = *input.totals;
  sspLogLikSummary(totals, input.marginal ? 2 : 0, input.parms, s);
  const double sumOfSquares = quadraticForm(totals);
  // A clearly negative quadratic form means the likelihood is not usable: nothing is shown.
  if (s.negativeResiduals != 0 && sumOfSquares < -1e-12) return 1;
  fitSummary(manager, s, sumOfSquares, input.parms, input.marginal, input.detail);
  informationCriteria(manager, s, input.parms, input.marginal);
  return 0;
}

SspFitView sspFitViewOf(const SspContext& context) {
  SspFitView view;
  view.totals = context.estimation.filterTotals;
  view.parms = context.estimation.parmCount;
  view.detail.technique = context.options.technique;
  view.detail.iterations = context.estimation.iterationCount;
  view.detail.lastObjective = context.estimation.lastObjective;
  view.detail.seconds = context.estimation.optimizerSeconds;
  view.detail.status = context.estimation.convergenceCode;
  return view;
}

int32_t sspTabFitStatistics(SspContext& context, const SspFitView& view) {
  if (context.options.noPrint != 0 || view.totals == nullptr) return 0;
  SspFitTableInput input;
  input.totals = view.totals;
  input.parms = view.parms;
  input.marginal = context.options.marginalLik != 0;
  input.detail = context.estimation.optExtra != 0 ? &view.detail : nullptr;
  return sspWriteFitTables(sspOutManager(context), input);
}

}  // namespace ssm
