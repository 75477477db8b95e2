// Outlier detection on fitted ARIMA models: an additive outlier and a level shift planted in the
// log airline series are found at their dates and of their kinds under the airline model, a
// clean simulated ARIMA(0,1,1) series gives none at the default level, and the outlier modes
// and the search's refusals behave as documented.
#include "diagnose/outlier_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "diagnose/outlier_search.h"
#include "host/host_impl.h"
#include "runtime/missing.h"
#include "support/example_data.h"

namespace {

// Significance of one observation for a level alpha over n observations.
double perObservation(double alpha, int32_t n) { return 1.0 - std::pow(1.0 - alpha, 1.0 / n); }

struct Fixture {
  std::vector<double> series;
  OrderSearchSettings search;
  OrderFitSettings fit;
  OrderModel model;
  HostPool* scratch = host::createPool("outlier detection");
  // A model of the series with simple and seasonal differencing d, D at the season, MA orders
  // q, Q, no constant, and the LOG transform when `logged`.
  Fixture(std::vector<double> values, int32_t d, int32_t D, int32_t season, int32_t q, int32_t Q,
          bool logged)
      : series(std::move(values)) {
    search.n = search.fitLength = static_cast<int64_t>(series.size());
    search.transform.code = logged ? 1 : 0;
    dgsDifferenceList(d, D, season, &search.differencing);
    fit.season = season;
    fit.noIntercept = 1;
    fit.estimationMethod = 0;
    EXPECT_EQ(dgsOrderModelSetup(search, fit, series.data(), &model), 0);
    EXPECT_EQ(dgsOrderSetFactors(0, 0, q, Q, season, &model), 0);
  }
  ~Fixture() { scratch->release(scratch); }
  OutlierDetectionSettings settings(int32_t mode, int32_t maxOutliers, double alpha) const {
    OutlierDetectionSettings s;
    s.mode = mode;
    s.maxOutliers = maxOutliers;
    s.search.temporaryShift = true;
    s.search.durations = {2, 3};
    s.search.significance = perObservation(alpha, static_cast<int32_t>(series.size()));
    return s;
  }
};

std::vector<double> simulatedArima011(int32_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> y(static_cast<size_t>(n));
  double previous = 0.0;
  double level = 100.0;
  for (double& v : y) {
    const double e = normal(generator);
    level += e - 0.5 * previous;
    previous = e;
    v = level;
  }
  return y;
}

TEST(DiagnoseOutlierDetection, PlantedOutliersInTheAirlineSeriesAreFound) {
  // An additive outlier of 0.3 on the log scale at March 1953 (position 50) and a level shift of
  // 0.25 from May 1957 (position 100): about 8 and 7 times the airline model's innovation
  // standard deviation of 0.037.
  std::vector<double> raw = test_support::exampleSeries("airline.csv");
  ASSERT_EQ(raw.size(), 144u);
  raw[50] *= std::exp(0.3);
  for (size_t t = 100; t < raw.size(); ++t) raw[t] *= std::exp(0.25);
  Fixture f(raw, 1, 1, 12, 1, 1, true);
  DiagOutlierList kept;
  OutlierDetectionResult result;
  ASSERT_EQ(dgsDetectOutliers(f.scratch, f.fit, f.settings(2, 5, 0.05), f.series.data(),
                              &f.model, &kept, &result),
            0);
  bool additive = false;
  bool shift = false;
  for (int32_t k = 0; k < kept.count(); ++k) {
    if (kept.positions[k] == 50 && kept.kinds[k] == kOutlierAdditive) {
      additive = true;
      EXPECT_NEAR(kept.effects[k], 0.3, 0.08);
    }
    if (kept.positions[k] == 100 && kept.kinds[k] == kOutlierLevelShift) {
      shift = true;
      EXPECT_NEAR(kept.effects[k], 0.25, 0.08);
    }
  }
  EXPECT_TRUE(additive);
  EXPECT_TRUE(shift);
  // Both outliers are regressors of the final model, which fits better than the base model.
  EXPECT_EQ(f.model.regressorsInUse, kept.count());
  EXPECT_LT(result.criterion, result.baseCriterion);
  EXPECT_LT(result.statistic, result.baseStatistic);
}

TEST(DiagnoseOutlierDetection, CleanSimulatedSeriesHasNoOutliers) {
  Fixture f(simulatedArima011(300, 2027), 1, 0, 1, 1, 0, false);
  DiagOutlierList kept;
  OutlierDetectionResult result;
  ASSERT_EQ(dgsDetectOutliers(f.scratch, f.fit, f.settings(2, 5, 0.05), f.series.data(),
                              &f.model, &kept, &result),
            0);
  EXPECT_EQ(kept.count(), 0);
  EXPECT_EQ(f.model.regressorsInUse, 0);
  EXPECT_EQ(result.criterion, result.baseCriterion);
}

TEST(DiagnoseOutlierDetection, ModesAndMaximum) {
  // At a generous level every search finds a candidate: mode 1 keeps the maximum number whatever
  // they do to the criterion, mode 2 keeps at most as many, and a maximum of 0 keeps none.
  struct Case {
    int32_t mode;
    int32_t maximum;
  };
  for (const Case c : {Case{1, 3}, Case{2, 3}, Case{1, 0}, Case{0, 3}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " maximum " << c.maximum);
    Fixture f(simulatedArima011(120, 9), 1, 0, 1, 1, 0, false);
    DiagOutlierList kept;
    OutlierDetectionResult result;
    ASSERT_EQ(dgsDetectOutliers(f.scratch, f.fit, f.settings(c.mode, c.maximum, 0.999),
                                f.series.data(), &f.model, &kept, &result),
              0);
    if (c.mode == 1) {
      EXPECT_EQ(kept.count(), c.maximum);
    }
    if (c.mode == 0) {
      EXPECT_EQ(kept.count(), 0);
    }
    EXPECT_LE(kept.count(), c.maximum);
    EXPECT_EQ(f.model.regressorsInUse, kept.count());
    for (int32_t k = 1; k < kept.count(); ++k)
      EXPECT_NE(kept.positions[k], kept.positions[0]);
  }
}

TEST(DiagnoseOutlierDetection, SearchWorksOnTheNoiseLeftByTheInputs) {
  // A series with a step of 10 from position 40 that a regressor column explains: on the fit
  // with the regressor the step is part of the input's effect, so the search finds no level
  // shift there; on the fit without it, the level shift at 40 is the first outlier.
  std::vector<double> y = simulatedArima011(80, 4);
  for (size_t t = 40; t < y.size(); ++t) y[t] += 10.0;
  Fixture f(y, 1, 0, 1, 1, 0, false);
  OutlierSearchOptions options;
  options.significance = perObservation(0.05, 80);
  DiagOutlierList found;
  OrderFit bare = dgsOrderFit(f.scratch, 0, kOrderFitKeepModel, &f.model);
  ASSERT_EQ(bare.code, 0);
  ASSERT_EQ(dgsOutlierSearch(*bare.fitted, f.model.data, f.model.span, f.scratch, options, &found),
            0);
  ASSERT_EQ(found.count(), 1);
  EXPECT_EQ(found.positions[0], 40);
  EXPECT_EQ(found.kinds[0], kOutlierLevelShift);
  f.scratch->empty(f.scratch);
  OrderRegressor* r = dgsOrderAddRegressor(&f.model);
  ASSERT_NE(r, nullptr);
  dgsOutlierColumn(kOutlierLevelShift, 40, 0, 80, r->column.data());
  ASSERT_EQ(dgsOrderUseRegressors(1, &f.model), 0);
  OrderFit withInput = dgsOrderFit(f.scratch, 0, kOrderFitKeepModel, &f.model);
  ASSERT_EQ(withInput.code, 0);
  ASSERT_EQ(dgsOutlierSearch(*withInput.fitted, f.model.data, f.model.span, f.scratch, options,
                             &found),
            0);
  for (int32_t k = 0; k < found.count(); ++k) EXPECT_NE(found.positions[k], 40);
}

TEST(DiagnoseOutlierDetection, OrderSelectionOutlierStepOnTheAirlineSeries) {
  // The order selection proposes the airline model for the log series with a planted additive
  // outlier; its outlier step finds it, keeps the orders (0,1)(0,1) and reports the fit with it.
  std::vector<double> raw = test_support::exampleSeries("airline.csv");
  raw[50] *= std::exp(0.3);
  OrderSearchSettings search;
  search.method = 1;
  search.longArMin = 1;
  search.longArMax = 12;
  search.pmax = 3;
  search.qmax = 3;
  search.n = search.fitLength = static_cast<int64_t>(raw.size());
  search.transform.code = 1;
  dgsDifferenceList(1, 1, 12, &search.differencing);
  OrderFitSettings fit;
  fit.seasonalArMax = 2;
  fit.seasonalMaMax = 2;
  fit.season = 12;
  HostPool* scratch = host::createPool("outlier step");
  OrderModel model;
  OrderSelection selection;
  OrderChoice choice;
  ASSERT_EQ(dgsOrderSelect(scratch, search, fit, raw.data(), raw.data(), raw.data(), nullptr, 0,
                           &model, &selection, &choice),
            0);
  const double before = choice.criterion;
  OutlierDetectionSettings settings;
  settings.maxOutliers = 3;
  settings.search.significance = perObservation(0.05, 144);
  DiagOutlierList kept;
  ASSERT_EQ(dgsOrderOutlierStep(scratch, fit, settings, raw.data(), &model, &selection, &choice,
                                &kept),
            0);
  scratch->release(scratch);
  ASSERT_GE(kept.count(), 1);
  EXPECT_EQ(kept.positions[0], 50);
  EXPECT_EQ(kept.kinds[0], kOutlierAdditive);
  EXPECT_EQ(selection.p, 0);
  EXPECT_EQ(selection.q, 1);
  EXPECT_EQ(choice.seasonalQ, 1);
  EXPECT_LT(choice.criterion, before);
  EXPECT_EQ(model.regressorsInUse, kept.count());
}

TEST(DiagnoseOutlierDetection, SeasonalApproximationSearchesWithoutTheSeasonalFactor) {
  // The airline model (P = 0, Q = 1, D = 1) searched without its seasonal MA factor (the
  // seasonal difference stays) still finds the planted outliers; the final model has its
  // seasonal MA factor back and the outliers as regressors.
  std::vector<double> raw = test_support::exampleSeries("airline.csv");
  raw[50] *= std::exp(0.3);
  for (size_t t = 100; t < raw.size(); ++t) raw[t] *= std::exp(0.25);
  Fixture f(raw, 1, 1, 12, 1, 1, true);
  OutlierDetectionSettings settings = f.settings(2, 5, 0.05);
  settings.approximation = {true, 0, 1, 0, 1, 1, 1, 12};
  DiagOutlierList kept;
  OutlierDetectionResult result;
  ASSERT_EQ(dgsDetectOutliers(f.scratch, f.fit, settings, f.series.data(), &f.model, &kept,
                              &result),
            0);
  bool additive = false;
  bool shift = false;
  for (int32_t k = 0; k < kept.count(); ++k) {
    additive = additive || (kept.positions[k] == 50 && kept.kinds[k] == kOutlierAdditive);
    shift = shift || (kept.positions[k] == 100 && kept.kinds[k] == kOutlierLevelShift);
  }
  EXPECT_TRUE(additive);
  EXPECT_TRUE(shift);
  EXPECT_EQ(f.model.ma.count(), 2);  // simple and seasonal MA factors
  EXPECT_EQ(f.model.differencing.lags, (std::vector<int32_t>{1, 12}));
  EXPECT_EQ(f.model.regressorsInUse, kept.count());
  EXPECT_FALSE(rtIsMissing(result.statistic));
  // The search's base model was the approximation: its criterion is not the full model's.
  Fixture full(raw, 1, 1, 12, 1, 1, true);
  DiagOutlierList fullKept;
  OutlierDetectionResult fullResult;
  ASSERT_EQ(dgsDetectOutliers(full.scratch, full.fit, f.settings(2, 5, 0.05), full.series.data(),
                              &full.model, &fullKept, &fullResult),
            0);
  EXPECT_NE(result.baseCriterion, fullResult.baseCriterion);
}

}  // namespace
