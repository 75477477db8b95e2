// The settings builders: the session's options copied into the records the diagnosis numerics
// take. Each builder starts from a cleared record, so nothing of an earlier family leaks in.
#include "diagnose/settings_builders.h"

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"

namespace {

// Observations left for fitting once the holdout is taken off: n = 120 with a holdout of 12 gives
// 108.
int64_t fitLength(const DiagSessionState& s) { return s.series.n - s.series.holdout; }

// The criterion selector of the ARIMA families: 1 AIC, otherwise SBC.
int32_t criterionSwitch(const DiagSessionState& s) {
  return s.arimaOptions.optionWord == 1 ? 1 : 0;
}

// The pruning level: the identification significance when given, else the session's.
double pruningLevel(const DiagSessionState& s) {
  const double a = s.arimaOptions.identificationSignificance;
  // A missing, zero or negative level falls back to the session's. The default ARIMA block carries
  // 0.05, so the fallback applies just when the caller changed it.
  return rtIsMissing(a) || a <= 0.0 ? s.settings.significance : a;
}

// The level of the unit-root tests: the block's own when it is a level, else the session's.
// A level of 0 (the block's unset value) would never reject a root.
double testLevel(const DiagSessionState& s, double own) {
  // Both bounds are exclusive, so 0, 1 and missing are not levels. An own level of 0 with a
  // session level of 0.1 gives 0.1; if the session's is no level either, the result is 0.05.
  const auto isLevel = [](double a) { return !rtIsMissing(a) && a > 0.0 && a < 1.0; };
  if (isLevel(own)) return own;
  return isLevel(s.settings.significance) ? s.settings.significance : 0.05;
}

}  // namespace

bool dgSeasonReduced(const DiagSessionState& s) {
  // True when the caller asked for a season but the prepared series has none, as with a
  // seasonality of 12 and a prepared season of 1. A seasonality of 1 gives false, since nothing
  // was lost.
  return s.series.season <= 1 && s.settings.seasonality > 1;
}

void dgOptimizerDefaults(const DiagSessionState& s, ArimaxEstimation* options, FitSpan* span) {
  dgsInitEstimationOptions(options, span, 50, s.arimaOptions.estimationMethod, s.series.n,
                           s.series.holdout);
}

void dgArimaSettings(const DiagSessionState& s, DiagCandidate* candidate) {
  *candidate = DiagCandidate{};
  const DiagArimaOptions& o = s.arimaOptions;
  const bool reduced = dgSeasonReduced(s);
  OrderSearchSettings& search = candidate->search;
  search.centring = o.optionWord;
  search.method = o.identificationMethod;
  search.longArMin = o.longArMin;
  search.longArMax = o.longArMax;
  search.pmin = o.pMin;
  search.pmax = o.pMax;
  search.qmin = o.qMin;
  search.qmax = o.qMax;
  search.significance = o.identificationSignificance;
  search.n = s.series.n;
  search.fitLength = fitLength(s);
  // Code 10 means the transform test left the choice open; a default transform is passed in its
  // place.
  search.transform = s.transform.code == 10 ? DiagTransform{} : s.transform;
  OrderFitSettings& fit = candidate->fit;
  fit.criterionSwitch = criterionSwitch(s);
  fit.statisticCode = s.settings.criterionCode;
  fit.estimationMethod = o.estimationMethod;
  // Without a usable season the seasonal ranges shrink to 0..0 whatever the options say, so no
  // seasonal order is tried.
  fit.seasonalArMin = reduced ? 0 : o.seasonalPMin;
  fit.seasonalArMax = reduced ? 0 : o.seasonalPMax;
  fit.seasonalMaMin = reduced ? 0 : o.seasonalQMin;
  fit.seasonalMaMax = reduced ? 0 : o.seasonalQMax;
  fit.season = static_cast<int32_t>(std::max<int64_t>(1, s.series.season));
  fit.significance = o.identificationSignificance;
  fit.noIntercept = o.noIntercept;
  fit.holdout = s.series.holdout;
  fit.pruningCode = dgMapTestCode(o.testOption);
  fit.pruningLevel = pruningLevel(s);
  // Inputs and events are counted together, so both lists must be filled before this runs.
  fit.regressorCount = static_cast<int32_t>(s.inputs.size() + s.eventEntries.size());
  fit.extremeValueOption = s.settings.extremeValueOption;
  candidate->outlierMode = o.outlierMode;
  // The limit comes from the prepared series, not from maxOutliers in the option block.
  candidate->maxOutliers = static_cast<int32_t>(s.series.maxOutliers);
  candidate->outlierSignificance = o.outlierSignificance;
}

void dgRegressorSettings(const DiagSessionState& s, RegressorSelectionSettings* settings) {
  *settings = RegressorSelectionSettings{};
  const DiagArimaOptions& o = s.arimaOptions;
  const bool reduced = dgSeasonReduced(s);
  const int64_t m = fitLength(s);
  settings->n = s.series.n;
  settings->criterionSwitch = criterionSwitch(s);
  settings->significance = o.identificationSignificance;
  settings->season = static_cast<int32_t>(std::max<int64_t>(1, s.series.season));
  settings->noIntercept = o.noIntercept;
  settings->transform = s.transform.code == 10 ? DiagTransform{} : s.transform;
  settings->estimationMethod = o.estimationMethod;
  settings->intermittencyThreshold = s.idmOptions.intermittencyThreshold;
  InputIdentificationSettings& id = settings->identification;
  id.n = s.series.n;
  // Transform, criterion switch and season are copied from the outer record, which therefore has
  // to be filled first.
  id.transform = settings->transform;
  id.criterionSwitch = settings->criterionSwitch;
  id.season = settings->season;
  id.noIntercept = o.noIntercept;
  // With both maxima at 0 the record keeps its initial bounds. One positive maximum is enough to
  // take over all four values, a zero for the other one included.
  if (o.numeratorMax > 0 || o.denominatorMax > 0) {
    id.numeratorMin = o.numeratorMin;
    id.numeratorMax = o.numeratorMax;
    id.denominatorMin = o.denominatorMin;
    id.denominatorMax = o.denominatorMax;
  }
  settings->pruningCode = dgMapTestCode(o.testOption);
  settings->pruningLevel = pruningLevel(s);
  settings->statisticCode = s.settings.criterionCode;
  OutlierDetectionSettings& outliers = settings->outliers;
  outliers.maxOutliers = static_cast<int32_t>(s.series.maxOutliers);
  // With no outliers allowed the mode is forced to 0, whatever the option says.
  outliers.mode = s.series.maxOutliers == 0 ? 0 : o.outlierMode;
  // The outlier significance is spread over the fit observations: a' = 1 - (1 - a)^(1/m).
  const double a = rtIsMissing(o.outlierSignificance) ? 0.01 : o.outlierSignificance;
  // With a = 0.05 and m = 100 each observation is tested at about 0.00051, so the chance of a
  // false find over the whole span stays near 0.05. The test on m avoids a division by zero when
  // the holdout takes the whole span.
  outliers.search.significance = m > 0 ? 1.0 - std::pow(1.0 - a, 1.0 / static_cast<double>(m)) : a;
  outliers.approximation.on = !reduced && o.seasonalOption != 0;
  // The pool is null unless the caller set one through the selection-pool option.
  settings->threads.pool = s.selectionPool;
  settings->threads.host = s.host;
  settings->threads.journal = s.journal;
}

void dgUnitRootSettings(const DiagSessionState& s, UnitRootSettings* settings) {
  *settings = UnitRootSettings{};
  const DiagUnitRootOptions& o = s.unitRootOptions;
  const int64_t m = fitLength(s);
  // A tenth of the fit length caps the lags: 50 observations allow 5 even if the limit is 12,
  // while 200 allow 20 and the limit of 12 holds. Below 10 observations no lag is left.
  const int64_t byLength = std::max<int64_t>(0, m / 10);
  settings->lag = static_cast<int32_t>(std::min<int64_t>(o.lagLimit, byLength));
  settings->significance = testLevel(s, o.significance);
  settings->regressionType = 1;
  settings->deterministicTerms = -1;
  settings->season = static_cast<int32_t>(std::max<int64_t>(1, s.series.season));
  settings->effectiveSeason = settings->season;
  settings->lagCount = 1;
  settings->reserved = -1;
  settings->doubleRootVariant = 0;
  settings->end = s.series.n;
  settings->givenD = o.givenD;
  settings->givenSeasonalD = o.givenSeasonalD;
  settings->testKind = o.testKind;
  settings->maximumD = o.maximumD;
  settings->start = s.series.holdout;
  settings->carried = s.series.n > s.settings.shortSeriesLimit ? 1 : 0;
  // With the season lost, the seasonal difference is fixed at 0 and the test kind is replaced: 3
  // becomes 0, and 1, the session's default, becomes 2. The two replacements do not chain, because
  // 3 never turns into 1.
  if (dgSeasonReduced(s)) {
    settings->givenSeasonalD = 0;
    if (settings->testKind == 3) settings->testKind = 0;
    if (settings->testKind == 1) settings->testKind = 2;
  }
}

void dgTransformSettings(const DiagSessionState& s, TransformTestSettings* settings) {
  *settings = TransformTestSettings{};
  const DiagTransformOptions& o = s.transformOptions;
  settings->code = o.transformKind;
  settings->parameter = o.parameter;
  settings->option = o.forecastOption;
  // The season is at least 1, so the numerics do not receive a zero or negative period.
  settings->season = static_cast<int32_t>(std::max<int64_t>(1, s.series.season));
  settings->logTestOrder = 2;
  settings->end = s.series.n;
  settings->significance = rtIsMissing(o.significance) ? s.settings.significance : o.significance;
  settings->start = s.series.holdout;
}
