// The instance's pipelines over the UCM engine: the same estimation (ucmEstimate) and the same
// filter and smoother (ucmEngineForecast) that the engine's model objects run, so the procedure
// and a fit of the equivalent spec give the same numbers.
#include "ucengine/pipelines.h"

#include <algorithm>
#include <cmath>

#include "engines/ucm/system_update.h"
#include "engines/ucm/ucm_status.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "ucengine/gls_residuals.h"
#include "ucengine/outlier_pass.h"
#include "ucengine/regression_estimates.h"

namespace {

// Asks the pool for at least one element, so a zero count still gives a usable pointer. Callers
// can therefore read null as a failed allocation and never as an empty table.
template <class T>
T* zeroed(HostPool* pool, int64_t count) {
  T* values = rtPoolArray<T>(pool, std::max<int64_t>(count, 1));
  if (values != nullptr) std::fill(values, values + std::max<int64_t>(count, 1), T{});
  return values;
}

// Design rows of `rows` time points: the model's inputs, then the lagged transfer columns.
double* designRows(HostPool* pool, int32_t rows, int32_t inputs, const double* regressors,
                   int32_t regressorWidth, const double* lagColumns, int32_t lagWidth) {
  // A row holds the inputs first and the lag columns after them. With 3 inputs, 2 supplied
  // regressor columns and 1 lag column the width is 4: the regressors fill elements 0 and 1,
  // element 2 stays zero and the lag value goes to element 3.
  const int32_t width = inputs + lagWidth;
  double* out = zeroed<double>(pool, int64_t{rows} * width);
  // A design without columns returns its one-element block, so the caller's null test does not
  // mistake it for a failure.
  if (out == nullptr || width == 0) return out;
  for (int32_t t = 0; t < rows; ++t) {
    double* row = out + int64_t{t} * width;
    // A null source leaves its part of the row at the zero fill. The smaller of the two widths
    // bounds the copy, so it runs neither past the source row nor into the lag columns.
    if (regressors != nullptr)
      std::copy_n(regressors + int64_t{t} * regressorWidth, std::min(inputs, regressorWidth), row);
    if (lagColumns != nullptr)
      std::copy_n(lagColumns + int64_t{t} * lagWidth, lagWidth, row + inputs);
  }
  return out;
}

int32_t countUsable(const double* y, int32_t n) {
  int32_t usable = 0;
  for (int32_t t = 0; t < n; ++t)
    if (!rtIsMissing(y[t])) ++usable;
  return usable;
}

void fillEstimateRows(const UcmEstimates& e, HostPool* pool, UvcGroupResults& results) {
  // The count stays zero until the rows are filled, so a reader that goes by the count does not
  // walk a half-built table.
  results.estimateCount = 0;
  results.estimates = zeroed<UvcEstimateRow>(pool, e.paramCount);
  results.startValues = zeroed<double>(pool, e.paramCount);
  if (results.estimates == nullptr || results.startValues == nullptr) return;
  for (int32_t i = 0; i < e.paramCount; ++i) {
    UvcEstimateRow& row = results.estimates[i];
    row.kind = e.info[i].kind;
    row.component = e.info[i].group;
    row.index = e.info[i].index;
    row.estimate = e.estimates[i];
    row.standardError = ucmShownStandardError(e, i);
    results.startValues[i] = e.startValues != nullptr ? e.startValues[i] : kRtMissing;
    // A t value needs a present estimate and a present, strictly positive standard error. An
    // estimate of 3.0 with standard error 1.5 gives 2.0; a zero or missing standard error makes
    // both the t value and the p value missing, which also avoids a division by zero.
    const bool testable =
        !rtIsMissing(row.estimate) && !rtIsMissing(row.standardError) && row.standardError > 0.0;
    row.tValue = testable ? row.estimate / row.standardError : kRtMissing;
    // Two-sided normal tail, as the engine's parameter rows give it.
    row.pValue =
        testable ? ivlTwoSidedPValue(row.tValue, IvlTestReference::kNormal, 0) : kRtMissing;
  }
  results.estimateCount = e.paramCount;
}

// Runs after a successful estimation. When the estimation fails, uvcEstimatePipeline sets just the
// diffuse and parameter counts of this record, so the other members are not results then.
void fillFitRecord(const UcmEstimates& e, UvcFitRecord& fit) {
  fit.optimizerStatus = e.run.status;
  fit.parameterCount = e.paramCount;
  fit.observations = e.observations;
  fit.diffuseCount = e.diffuseCount;
  fit.effective = e.effective;
  fit.profiled = e.profiled;
  fit.rankDeficiency = e.rankDeficiency;
  fit.unidentifiedDiffuse = e.unidentifiedDiffuse;
  fit.logLikelihood = e.logLikelihood;
  fit.aic = e.aic;
  fit.aicc = e.aicc;
  fit.bic = e.bic;
  fit.hqic = e.hqic;
  fit.caic = e.caic;
  fit.scale = e.scale;
  fit.maxGradient = e.maxGradient;
  fit.diffuseLogLikelihood = e.diffuseLogLikelihood;
  fit.quadraticFormTotal = e.quadraticFormTotal;
  fit.marginalLogLikelihood = e.marginalLogLikelihood;
  fit.marginalAic = e.marginalAic;
  fit.marginalAicc = e.marginalAicc;
  fit.marginalBic = e.marginalBic;
  fit.marginalHqic = e.marginalHqic;
  fit.marginalCaic = e.marginalCaic;
  fit.logDetDiffuseInformation = e.logDetDiffuseInformation;
  fit.logDetDiffuseCrossProducts = e.logDetDiffuseCrossProducts;
}

void fillSignificance(const UcmFinalStateTests& tests, HostPool* pool, UvcGroupResults& results) {
  // Same order as in fillEstimateRows: zero first, the real count last. With no test rows the
  // table is still non-null, and the caller's null check passes.
  results.significanceCount = 0;
  results.significance = zeroed<UvcSignificanceRow>(pool, tests.rowCount);
  if (results.significance == nullptr) return;
  for (int32_t i = 0; i < tests.rowCount; ++i) {
    const UcmComponentTestRow& t = tests.rows[i];
    UvcSignificanceRow& row = results.significance[i];
    row.kind = t.kind;
    row.instance = t.instance;
    row.df = t.test.degreesOfFreedom;
    row.chiSquare = t.test.statistic;
    row.pValue = t.test.pValue;
    row.harmonicCount = t.harmonicCount;
    row.harmonicNumbers = t.harmonicNumbers;
    row.harmonicDf = t.harmonicDf;
    row.harmonicChiSquare = t.harmonicStatistics;
    row.harmonicPValue = t.harmonicPValues;
    row.amplitude = t.amplitude;
    row.levelRatio = t.amplitudePercent;
  }
  results.significanceCount = tests.rowCount;
}

}  // namespace

// Folds 13 to 16 into the one memory status and passes other values through, zero included: 14
// becomes kUvcNoMemory, 17 stays 17.
int32_t uvcEngineStatus(int32_t status) {
  return status >= 13 && status <= 16 ? kUvcNoMemory : status;
}

int32_t uvcModelAtEstimates(const UvcWorkArea& area, HostPool* pool, UcmStateSpace** out) {
  *out = nullptr;
  // Without a fitted description there are no estimates to build from. The output pointer is
  // already null here and is set only after the last step succeeds, so an error return leaves it
  // null.
  if (area.estimates.fitted == nullptr) return kUvcNotInitialised;
  UcmDescription* copy = nullptr;
  // The build below gets this copy of the fitted description, not the one that the work area and
  // the results point to.
  if (ucmSpecToEngine(pool, area.estimates.fitted, -1, nullptr, &copy) != 0) return kUvcNoMemory;
  auto* s = rtPoolArray<UcmStateSpace>(pool, 1);
  if (s == nullptr) return kUvcNoMemory;
  *s = UcmStateSpace{};
  if (int32_t st =
          ucmBuildForParams(area.fitSpan, copy->ucm, pool, nullptr, nullptr, *s, kUcmBuildExtended);
      st != 0)
    return uvcEngineStatus(st);
  // The refresh comes after the build, and the model is handed out only once it has succeeded, so
  // callers need not refresh it themselves.
  if (int32_t st = ucmRefreshSystem(s->model); st != 0) return uvcEngineStatus(st);
  *out = s;
  return 0;
}

int32_t uvcPrepareWorkArea(const UvcSeriesData& series, const uv_ucm& model, HostPool* pool,
                           UvcWorkArea& area) {
  // Replaces whatever an earlier group left in the area, so pointers taken from it before must not
  // be used as the new group's.
  area = UvcWorkArea{};
  auto* d = zeroed<UcmDescription>(pool, 1);
  if (d == nullptr) return kUvcNoMemory;
  d->inputCount = model.nindep;
  // One entry more than there are inputs, for the modelled series itself: 3 inputs give 4
  // transform entries and 3 differencing entries.
  d->seriesCount = model.nindep + 1;
  d->yxTrans = zeroed<SpecTransform>(pool, d->seriesCount);
  d->XDif = zeroed<UcmXDif>(pool, d->inputCount);
  if (d->yxTrans == nullptr || d->XDif == nullptr) return kUvcNoMemory;
  d->ucm = model;
  area.description = d;

  const int32_t inputs = model.nindep;
  const int32_t lags = series.lagColumnCount;
  UcmSpan& fit = area.fitSpan;
  fit.n = series.estimationCount;
  // The span points at the caller's series and does not copy it, so the series data must outlive
  // the work area. The design rows, in contrast, are built in the pool.
  fit.y = series.estimationSeries;
  fit.usable = countUsable(fit.y, fit.n);
  fit.designRows = designRows(pool, fit.n, inputs, series.estimationRegressors,
                              series.regressorCount, series.estimationLagColumns, lags);
  if (fit.designRows == nullptr) return kUvcNoMemory;
  // The extended members repeat the plain ones, because no time points are added to the span here.
  fit.extendedLength = fit.n;
  fit.extendedY = fit.y;
  fit.extendedDesignRows = fit.designRows;

  UcmSpan& forecast = area.forecastSpan;
  forecast.n = series.forecastCount;
  forecast.y = series.forecastSeries;
  forecast.usable = countUsable(forecast.y, forecast.n);
  forecast.lead = series.lead;
  // Future points need their regressors too, so the design covers the lead while the series and
  // its usable count stop at the forecast count. With 100 points and a lead of 12 it has 112 rows,
  // and a non-null regressor or lag table must hold that many.
  forecast.designRows =
      designRows(pool, series.forecastCount + series.lead, inputs, series.forecastRegressors,
                 series.regressorCount, series.forecastLagColumns, lags);
  if (forecast.designRows == nullptr) return kUvcNoMemory;
  forecast.extendedLength = forecast.n;
  forecast.extendedY = forecast.y;
  forecast.extendedDesignRows = forecast.designRows;
  return 0;
}

int32_t uvcEstimatePipeline(const UvcSeriesData& series, const uv_ucm& model, HostPool* dataPool,
                            UvcWorkArea& area, const OptimizerOptions* options,
                            OptimizerObject* optimizer, UvcGroupResults& results) {
  // The caller passes alpha inside the results record, so it has to be saved across the reset on
  // the next line.
  const double alpha = results.forecast.alpha;
  results = UvcGroupResults{};
  results.forecast.alpha = alpha;
  results.observations = series.forecastCount;
  results.lead = series.lead;
  if (int32_t status = uvcPrepareWorkArea(series, model, dataPool, area); status != 0)
    return status;
  const int32_t status =
      ucmEstimate(area.fitSpan, *area.description, dataPool, optimizer, options, &area.estimates);
  if (status != 0) {
    // The diffuse elements and parameters that outnumbered the observations, for the message
    // that says so.
    results.fit.diffuseCount = area.estimates.diffuseCount;
    results.fit.parameterCount = area.estimates.paramCount;
    return uvcEngineStatus(status);
  }
  fillEstimateRows(area.estimates, dataPool, results);
  if (results.estimates == nullptr) return kUvcNoMemory;
  fillFitRecord(area.estimates, results.fit);
  fillSignificance(area.estimates.componentTests, dataPool, results);
  if (results.significance == nullptr) return kUvcNoMemory;
  if (int32_t st = uvcRegressionEstimates(area, dataPool, results); st != 0) return st;
  results.searchStatus = area.estimates.run.status;
  results.searchIterations = area.estimates.run.iterations;
  results.estimatedCount = area.estimates.paramCount;
  // Points into the estimates held by the work area, so the results stay valid only as long as
  // those do.
  results.fittedModel = &area.estimates.fitted->ucm;
  results.fitModel =
      area.estimates.finalModel != nullptr ? &area.estimates.finalModel->model : nullptr;
  // Both flags go up once the estimates are in place and before the optional passes, which work on
  // an estimated model. uvcFilterPipeline tests the flag in the area.
  results.estimated = 1;
  area.estimated = 1;
  // The break pass runs when checkAO is set or nstsh is positive. The refit statistics come after
  // it and are reached only if it ran and succeeded.
  if (model.checkAO == 0 && model.nstsh <= 0) return 0;
  if (int32_t status = uvcCheckBreaks(area, dataPool, results); status != 0) return status;
  return model.output.refitStatistics != 0 ? uvcRefitStatistics(area, dataPool, results) : 0;
}

int32_t uvcFilterPipeline(HostPool* filterPool, UvcWorkArea& area, double alpha,
                          UvcGroupResults& results) {
  if (area.estimated == 0 || area.estimates.fitted == nullptr) return kUvcNotInitialised;
  // Both flags drop before the engine runs and rise again at the end, so a failure in between does
  // not leave an earlier forecast marked as current.
  area.forecasted = 0;
  results.forecasted = 0;
  UcmForecast& f = area.forecast;
  const int32_t status =
      ucmEngineForecast(area.forecastSpan, *area.estimates.fitted, filterPool, alpha, &f);
  if (status != 0) return uvcEngineStatus(status);
  auto* components = zeroed<UvcComponentSeries>(filterPool, f.componentCount);
  if (components == nullptr) return kUvcNoMemory;
  for (int32_t k = 0; k < f.componentCount; ++k) {
    const UcmComponentSeriesOut& c = f.components[k];
    components[k] = {c.kind,     c.instance,        c.filtered, c.filteredVariance,
                     c.smoothed, c.smoothedVariance};
  }
  UvcForecastSeries& out = results.forecast;
  out.n = f.n;
  out.lead = f.lead;
  out.diffuseEnd = f.diffuseEnd;
  out.alpha = f.alpha;
  out.actual = f.actual;
  out.predicted = f.predicted;
  out.predictionVariance = f.predictionVariance;
  out.standardError = f.standardError;
  out.lower = f.lower;
  out.upper = f.upper;
  out.error = f.error;
  out.smoothedSignal = f.smoothedSignal;
  out.smoothedSignalVariance = f.smoothedSignalVariance;
  results.componentCount = f.componentCount;
  results.components = components;
  // Laid out like the component rows above, with 11 + k in the place of the kind and 0 in that of
  // the instance; the first sum gets 11.
  for (int32_t k = 0; k < kUcmDecompositionSums; ++k) {
    const UcmDecompositionSeries& d = f.decomposition[k];
    results.decomposition[k] = {
        11 + k, 0, d.filtered, d.filteredVariance, d.smoothed, d.smoothedVariance};
  }
  // Clears a count from an earlier bootstrap, since the limits just stored come from the engine's
  // forecast.
  results.bootstrapReplications = 0;
  results.forecasted = 1;
  area.forecasted = 1;
  return 0;
}
