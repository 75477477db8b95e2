// Outlier detection on fitted ARIMA models: an additive outlier and a level shift planted in the
// log airline series are found at their dates and of their kinds under the airline model, a
// clean simulated ARIMA(0,1,1) series gives none at the default level, and the outlier modes
// and the search's refusals behave as documented.
#include "diagnose/outlier_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "diagnose/outlier_search.h"
#include "host/platform/host_impl.h"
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
  ASSERT_EQ(dgsDetectOutliers(f.scratch, f.fit, f.settings(2, 5, 0.05), f.series.data(), &f.model,
                              &kept, &result),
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
  ASSERT_EQ(dgsDetectOutliers(f.scratch, f.fit, f.settings(2, 5, 0.05), f.series.data(), &f.model,
                              &kept, &result),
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
    for (int32_t k = 1; k < kept.count(); ++k) EXPECT_NE(kept.positions[k], kept.positions[0]);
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
  ASSERT_EQ(
      dgsOutlierSearch(*withInput.fitted, f.model.data, f.model.span, f.scratch, options, &found),
      0);
  for (int32_t k = 0; k < found.count(); ++k) EXPECT_NE(found.positions[k], 40);
}

// The order selection of the log airline series (SCAN, the airline model's ranges) with an
// additive outlier of 0.3 planted at position 50.
struct AirlineSelection {
  std::vector<double> raw = test_support::exampleSeries("airline.csv");
  OrderSearchSettings search;
  OrderFitSettings fit;
  OrderModel model;
  OrderSelection selection;
  OrderChoice choice;
  AirlineSelection() {
    raw[50] *= std::exp(0.3);
    search.method = 1;
    search.longArMin = 1;
    search.longArMax = 12;
    search.pmax = 3;
    search.qmax = 3;
    search.n = search.fitLength = static_cast<int64_t>(raw.size());
    search.transform.code = 1;
    dgsDifferenceList(1, 1, 12, &search.differencing);
    fit.seasonalArMax = 2;
    fit.seasonalMaMax = 2;
    fit.season = 12;
  }
  int32_t select(const OutlierDetectionSettings* outliers, const int64_t* extremes,
                 int64_t extremeCount) {
    HostPool* scratch = host::createPool("order selection");
    const int32_t status = dgsOrderSelect(
        scratch,
        {&search, &fit, raw.data(), raw.data(), raw.data(), extremes, extremeCount, outliers},
        &model, &selection, &choice);
    scratch->release(scratch);
    return status;
  }
};

TEST(DiagnoseOutlierDetection, OrderSelectionFindsThePlantedOutlierAndKeepsTheAirlineModel) {
  // The outlier step of the selection finds the additive outlier at 50; the orders stay
  // (0,1,1)(0,1,1)12, the chosen model keeps its own criterion and the model with the outlier
  // has a smaller one. Both the plain seasonal search and its approximation (the search without
  // the seasonal MA factor) find it.
  for (bool approximate : {false, true}) {
    SCOPED_TRACE(approximate);
    AirlineSelection a;
    OutlierDetectionSettings settings;
    settings.maxOutliers = 3;
    settings.search.significance = perObservation(0.05, 144);
    settings.approximation.on = approximate;
    ASSERT_EQ(a.select(&settings, nullptr, 0), 0);
    const DiagOutlierList& kept = a.choice.outliers;
    ASSERT_GE(kept.count(), 1);
    EXPECT_EQ(kept.positions[0], 50);
    EXPECT_EQ(kept.kinds[0], kOutlierAdditive);
    EXPECT_EQ(a.selection.p, 0);
    EXPECT_EQ(a.selection.q, 1);
    EXPECT_EQ(a.selection.finalP, 0);
    EXPECT_EQ(a.selection.finalQ, 1);
    EXPECT_EQ(a.choice.seasonalP, 0);
    EXPECT_EQ(a.choice.seasonalQ, 1);
    EXPECT_EQ(a.model.differencing.lags, (std::vector<int32_t>{1, 12}));
    EXPECT_EQ(a.model.ma.count(), 2);
    EXPECT_LT(a.choice.finalCriterion, a.choice.criterion);
    EXPECT_FALSE(rtIsMissing(a.choice.finalStatisticOfFit));
    EXPECT_EQ(a.model.regressorsInUse, kept.count());
    EXPECT_EQ(a.model.regressors[0]->column[50], 1.0);
  }
}

TEST(DiagnoseOutlierDetection, WhenTheOrderSelectionRunsItsOutlierStep) {
  // Mode 0 with outliers allowed (or extreme values found) becomes mode 2; extreme values with
  // a maximum of 0 switch additive outliers on even when the kinds were off; regressors in the
  // model or mode 0 without outliers or extreme values skip the step, and the model after the
  // step is then the chosen model.
  struct Case {
    const char* name;
    int32_t mode;
    int32_t maxOutliers;
    int64_t extremes;
    int32_t regressors;
    bool kindsOff;
    bool found;
  };
  const Case cases[] = {
      {"mode 0 with a maximum", 0, 2, 0, 0, false, true},
      {"extreme values switch kinds on", 0, 0, 1, 0, true, true},
      {"mode 0 and nothing allowed", 0, 0, 0, 0, false, false},
      {"a model with regressors", 2, 2, 0, 1, false, false},
  };
  const int64_t extremes[] = {50};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AirlineSelection a;
    a.fit.regressorCount = c.regressors;
    OutlierDetectionSettings settings;
    settings.mode = c.mode;
    settings.maxOutliers = c.maxOutliers;
    settings.search.significance = perObservation(0.05, 144);
    if (c.kindsOff) settings.search.additive = settings.search.levelShift = false;
    ASSERT_EQ(a.select(&settings, c.extremes > 0 ? extremes : nullptr, c.extremes), 0);
    if (c.found) {
      ASSERT_GE(a.choice.outliers.count(), 1);
      EXPECT_EQ(a.choice.outliers.positions[0], 50);
      EXPECT_LE(a.choice.outliers.count(), std::max<int64_t>(c.maxOutliers, c.extremes));
    } else {
      EXPECT_EQ(a.choice.outliers.count(), 0);
      EXPECT_EQ(a.model.regressorsInUse, 0);
      EXPECT_EQ(a.selection.finalP, a.selection.p);
      EXPECT_EQ(a.selection.finalQ, a.selection.q);
      EXPECT_EQ(a.choice.finalCriterion, a.choice.criterion);
    }
  }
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
  ASSERT_EQ(
      dgsDetectOutliers(f.scratch, f.fit, settings, f.series.data(), &f.model, &kept, &result), 0);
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
