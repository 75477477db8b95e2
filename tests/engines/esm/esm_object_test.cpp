// The smoothing model object driven through its operation table as the model manager drives it:
// the built-in BEST spec on the airline passengers and on a random walk, the AUTO transform, the
// order of operations, the result series, the weight rows (rebuilt after every prepare), the
// attributes, the state iterator, the statistics of fit and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "esm_object_fixture.h"
#include "framework/fit_statistics.h"
#include "framework/output_names.h"

namespace {

using esm_object_test::airline;
using esm_object_test::EsmObjectTest;
using esm_object_test::randomWalk;
using esm_object_test::specText;

constexpr double kZ975 = 1.959963984540054;  // qnorm(0.975)

std::u16string nameText(const MoNameField& field) {
  return std::u16string(static_cast<const char16_t*>(field.buffer),
                        static_cast<size_t>(field.length));
}

std::u16string countedText(const EsmCountedText& text) {
  return std::u16string(text.units, static_cast<size_t>(text.length));
}

// The root mean square of actual minus predicted over positions [start, end) where both exist.
double rmse(const std::vector<double>& actual, const std::vector<double>& predicted, size_t start,
            size_t end) {
  double sum = 0.0;
  int count = 0;
  for (size_t t = start; t < end; ++t) {
    if (rtIsMissing(actual[t]) || rtIsMissing(predicted[t])) continue;
    sum += (actual[t] - predicted[t]) * (actual[t] - predicted[t]);
    ++count;
  }
  return std::sqrt(sum / count);
}

// The candidate a selection request should choose: the model whose own object fits the series
// with the smallest statistic over the fit span (RMSE), the earlier one on a tie.
struct Fitted {
  int32_t model = 0;
  double statistic = 0.0;
};

class EsmSelectionTest : public EsmObjectTest {
 protected:
  Fitted bestOf(std::initializer_list<const char*> models, const std::vector<double>& y,
                const char* transform = "NONE") {
    return bestOfSeason(models, y, 12, transform);
  }
  Fitted bestOfSeason(std::initializer_list<const char*> models, const std::vector<double>& y,
                      int32_t seasonLength, const char* transform = "NONE") {
    Fitted best{0, 0.0};
    for (const char* name : models) {
      ModelObject* o = forecast(specText(name, transform), y, 12, seasonLength);
      if (o == nullptr || state(o) == nullptr) continue;
      const auto value = attribute<double>(o, kEsmAttributeFitStatistic);
      if (best.model == 0 || value < best.statistic) best = Fitted{state(o)->modelCode, value};
    }
    return best;
  }
};

TEST_F(EsmSelectionTest, BestIsSeasonalOnTheAirlineSeriesAndForecastsTwelveMonths) {
  const std::vector<double> y = airline();
  ModelObject* o = forecast("", y);
  ASSERT_NE(o, nullptr);
  const Fitted expected = bestOf({"SEASONAL", "ADDWINTERS", "WINTERS"}, y);
  EXPECT_EQ(state(o)->modelCode, expected.model);
  EXPECT_NEAR(attribute<double>(o, kEsmAttributeFitStatistic), expected.statistic, 1e-9);
  // The spec now holds the resolved model: a seasonal family word.
  EXPECT_EQ(attribute<int32_t>(o, kEsmAttributeFamily), 2);

  const std::vector<double> predicted = series(o, 0), error = series(o, 1), stdError = series(o, 2),
                            upper = series(o, 3), lower = series(o, 4);
  ASSERT_EQ(predicted.size(), 156u);
  for (size_t t = 0; t < 156; ++t) {
    ASSERT_FALSE(rtIsMissing(predicted[t])) << t;
    if (t < 144) {
      EXPECT_NEAR(error[t], y[t] - predicted[t], 1e-9 * y[t]) << t;
    } else {
      EXPECT_TRUE(rtIsMissing(error[t])) << t;
    }
    EXPECT_GT(stdError[t], 0.0);
    EXPECT_NEAR(upper[t], predicted[t] + kZ975 * stdError[t], 1e-9 * upper[t]) << t;
    EXPECT_NEAR(lower[t], predicted[t] - kZ975 * stdError[t], 1e-9 * upper[t]) << t;
  }
  // The forecasts keep the summer peak of the passengers: July above November.
  EXPECT_GT(predicted[150], predicted[154]);
  // Attribute 31 is the RMSE of the fit span (the statistic-of-fit code 3 by default).
  FitStatistics statistics{};
  ASSERT_EQ(o->operations->getFitStatistics(o, kEsmSpanFit, 0, &statistics), 0);
  EXPECT_EQ(statistics.nobs, 144);
  EXPECT_EQ(statistics.nparms, state(o)->weightCount);
  EXPECT_NEAR(statistics.SSE, std::pow(rmse(y, predicted, 0, 144), 2) * 144, 1e-6 * statistics.SSE);
}

TEST_F(EsmSelectionTest, BestIsNonSeasonalOnARandomWalk) {
  const std::vector<double> y = randomWalk(120);
  ModelObject* o = forecast("", y);
  ASSERT_NE(o, nullptr);
  const Fitted expected = bestOf({"SIMPLE", "LINEAR", "DAMPTREND"}, y);
  EXPECT_EQ(state(o)->modelCode, expected.model);
  EXPECT_EQ(state(o)->seasonLength, 0);
}

// AUTO fits the candidates on the series and on its log and keeps the log only when its
// statistic, measured on the series' scale, is better.
TEST_F(EsmSelectionTest, AutoKeepsTheLogOnlyWhenItWins) {
  const std::vector<double> y = airline();
  ModelObject* o = forecast(specText("BESTS", "AUTO"), y);
  ASSERT_NE(o, nullptr);
  const Fitted plain = bestOf({"SEASONAL", "ADDWINTERS", "WINTERS"}, y);
  const Fitted logged = bestOf({"SEASONAL", "ADDWINTERS", "WINTERS"}, y, "LOG");
  const bool logWins = logged.statistic < plain.statistic;
  EXPECT_EQ(state(o)->transformCode, logWins ? 1 : 0);
  EXPECT_EQ(state(o)->modelCode, logWins ? logged.model : plain.model);
  EXPECT_NEAR(attribute<double>(o, kEsmAttributeFitStatistic),
              logWins ? logged.statistic : plain.statistic, 1e-9);

  // With a zero in the series the log cannot be taken: the untransformed candidate stays.
  std::vector<double> withZero = y;
  withZero[30] = 0.0;
  ModelObject* zero = forecast(specText("BESTS", "AUTO"), withZero);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(state(zero)->transformCode, 0);
}

// BEST without two seasons of data is BESTN whatever the data; with a season of 2 and five
// observations the seasonality test cannot decide and every candidate is fitted.
TEST_F(EsmSelectionTest, BestWithoutEnoughSeasonsForATest) {
  std::vector<double> seasonal;
  for (int t = 0; t < 20; ++t) seasonal.push_back(100.0 + (t % 12 < 6 ? 30.0 : -30.0) + t);
  ModelObject* shortSeries = forecast("", seasonal, 12, 12);
  ASSERT_NE(shortSeries, nullptr);
  EXPECT_EQ(state(shortSeries)->modelCode,
            bestOf({"SIMPLE", "LINEAR", "DAMPTREND"}, seasonal).model);
  const std::vector<double> five = {10, 20, 11, 21, 12};
  ModelObject* undecided = forecast("", five, 2, 2);
  ASSERT_NE(undecided, nullptr);
  const Fitted all =
      bestOfSeason({"SIMPLE", "LINEAR", "SEASONAL", "DAMPTREND", "ADDWINTERS", "WINTERS"}, five, 2);
  EXPECT_EQ(state(undecided)->modelCode, all.model);
}

TEST_F(EsmObjectTest, OperationsRefusedOutOfOrder) {
  ModelObject* o = createFromText(specText("WINTERS"));
  ASSERT_NE(o, nullptr);
  ModelOperationTable& t = *o->operations;
  MoEstimateTable rows{};
  MoResultSeries* descriptor = nullptr;
  EXPECT_EQ(t.fit(o), kMoNotAllowed);
  EXPECT_EQ(t.forecast(o), kMoNotAllowed);
  EXPECT_EQ(t.getEstimates(o, &rows), kMoNotAllowed);
  EXPECT_EQ(t.getSeries(o, 0, &descriptor), kMoNotAllowed);
  attribute<EsmCountedText>(o, kEsmAttributeModelName, kMoNotAllowed);
  EXPECT_EQ(attribute<const EsmState*>(o, kEsmAttributeState), nullptr);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", airline());
  setWindow(o, 144, 12);
  ASSERT_EQ(t.prepare(o, 0), 0);
  EXPECT_EQ(t.forecast(o), kMoNotAllowed);  // not estimated
  ASSERT_EQ(t.fit(o), 0);
  EXPECT_EQ(t.fit(o), kMoNotAllowed);  // once per prepare
  EXPECT_EQ(t.getSeries(o, 0, &descriptor), kMoNotAllowed);
  ASSERT_EQ(t.forecast(o), 0);
  EXPECT_EQ(t.getSeries(o, 5, &descriptor), kMoBadArgument);
  ASSERT_EQ(t.getSeries(o, 0, &descriptor), 0);
  EXPECT_EQ(descriptor->engineWord0, 156);

  // An open iterator keeps the runs and reset waiting.
  MoResultCursor* cursor = nullptr;
  ASSERT_EQ(t.openCursor(o, 0, &cursor), 0);
  EXPECT_EQ(t.prepare(o, 0), kMoBusy);
  EXPECT_EQ(t.forecast(o), kMoBusy);
  EXPECT_EQ(t.reset(o), kMoBusy);
  EXPECT_EQ(cursor->release(cursor), 0);

  // Reset returns to the created object: no state, the spec's model, the symbol Y declared.
  ASSERT_EQ(t.reset(o), 0);
  EXPECT_EQ(attribute<const EsmState*>(o, kEsmAttributeState), nullptr);
  EXPECT_EQ(t.getSeries(o, 0, &descriptor), kMoNotAllowed);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", airline());
  setWindow(o, 144, 6);
  ASSERT_EQ(t.prepare(o, 0), 0);
  EXPECT_EQ(state(o)->modelCode, kEsmWinters);
  ASSERT_EQ(t.fit(o), 0);
  ASSERT_EQ(t.forecast(o), 0);
  EXPECT_EQ(series(o, 0).size(), 150u);
}

TEST_F(EsmObjectTest, ResultSeriesStartWithTheMissingValuesBeforeTheFirstObservation) {
  std::vector<double> y = airline();
  y[0] = y[1] = y[2] = kRtMissing;
  ModelObject* o = forecast(specText("SIMPLE"), y, 6);
  ASSERT_NE(o, nullptr);
  for (int32_t type = 0; type < 5; ++type) {
    const std::vector<double> values = series(o, type);
    ASSERT_EQ(values.size(), 150u);
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(rtIsMissing(values[t])) << type;
    EXPECT_FALSE(rtIsMissing(values[type == 1 ? 3 : 149])) << type;
  }
  // A window asked for beyond the result series is refused; one reaching past it is cut.
  MoSeriesWindow beyond{150, 1, nullptr};
  EXPECT_EQ(o->operations->getSeriesWindow(o, 0, &beyond), kMoBadArgument);
  MoSeriesWindow past{145, 20, nullptr};
  ASSERT_EQ(o->operations->getSeriesWindow(o, 0, &past), 0);
  EXPECT_EQ(past.count, 5);
}

TEST_F(EsmObjectTest, WeightRowsNameEachWeightOfTheModel) {
  ModelObject* o = forecast(specText("WINTERS"), airline());
  ASSERT_NE(o, nullptr);
  MoEstimateTable rows{};
  ASSERT_EQ(o->operations->getEstimates(o, &rows), 0);
  ASSERT_EQ(rows.count, 3);
  const EsmState& s = *state(o);
  const char16_t* components[] = {u"LEVEL", u"TREND", u"SEASON"};
  for (int32_t j = 0; j < 3; ++j) {
    const MoNameRow& row = rows.rows[j];
    EXPECT_EQ(nameText(row.names[kMoNameVariable]), u"PASSENGERS");
    EXPECT_EQ(nameText(row.names[kMoNameSymbol]), u"Y");
    EXPECT_EQ(nameText(row.names[kMoNameRole]), u"DEPENDENT");
    EXPECT_EQ(nameText(row.names[kMoNameComponent]), components[j]);
    EXPECT_EQ(nameText(row.names[kMoNameComponentLabel]), components[j]);
    EXPECT_EQ(nameText(row.names[kMoNameModel]), u"WINTERS");
    EXPECT_EQ(nameText(row.names[kMoNameParameter]), u"");
    EXPECT_EQ(nameText(row.names[kMoNameTransform]), u"NONE");
    EXPECT_EQ(row.factor, 1);
    EXPECT_EQ(row.values[kMoValueEstimate], s.estimates[j]);
    EXPECT_GT(row.values[kMoValueEstimate], 0.0);
    EXPECT_LT(row.values[kMoValueEstimate], 1.0);
    EXPECT_EQ(row.values[kMoValueStandardError], s.stdErrors[j]);
    EXPECT_EQ(row.values[kMoValueTValue], s.tValues[j]);
    // The two-sided p-value of the t value: 2(1 - Phi(|t|)) is close to it with 140 degrees.
    const double t = s.tValues[j];
    if (!rtIsMissing(t) && std::fabs(t) < 1000) {
      EXPECT_NEAR(row.values[kMoValueProbability], std::erfc(std::fabs(t) / std::sqrt(2.0)), 0.01);
    }
  }
  MoEstimateTable again{};
  ASSERT_EQ(o->operations->getEstimates(o, &again), 0);
  EXPECT_EQ(again.rows, rows.rows);  // built once, then kept
}

// Prepared again on other data, a BEST object resolves again, and its weight rows are those of
// the model it chose now, never the earlier model's.
TEST_F(EsmObjectTest, RowsAreRebuiltAfterEveryPrepare) {
  ModelObject* o = forecast("", airline());
  ASSERT_NE(o, nullptr);
  MoEstimateTable rows{};
  ASSERT_EQ(o->operations->getEstimates(o, &rows), 0);
  const std::u16string seasonalModel = nameText(rows.rows[0].names[kMoNameModel]);
  EXPECT_EQ(nameText(rows.rows[rows.count - 1].names[kMoNameComponent]), u"SEASON");

  const std::vector<double> walk = randomWalk(144);
  MoVariable* dependent = nullptr;
  ASSERT_EQ(o->operations->getVariableAt(o, 0, &dependent, 0), 0);
  MoDataWindow window{0, 144, walk.data()};
  ASSERT_EQ(o->operations->setVariableData(o, dependent, &window, 0), 0);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->getEstimates(o, &rows), 0);
  const int32_t model = state(o)->modelCode;
  EXPECT_TRUE(model == kEsmSimple || model == kEsmLinear || model == kEsmDampTrend) << model;
  EXPECT_EQ(rows.count, state(o)->weightCount);
  EXPECT_NE(nameText(rows.rows[0].names[kMoNameModel]), seasonalModel);
  EXPECT_EQ(nameText(rows.rows[0].names[kMoNameModel]), esmModelName(model));
  for (int32_t j = 0; j < rows.count; ++j) {
    EXPECT_NE(nameText(rows.rows[j].names[kMoNameComponent]), u"SEASON");
    EXPECT_TRUE(rtIsMissing(rows.rows[j].values[kMoValueEstimate]));  // not estimated yet
  }
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->getEstimates(o, &rows), 0);
  EXPECT_EQ(rows.rows[0].values[kMoValueEstimate], state(o)->estimates[0]);
}

TEST_F(EsmObjectTest, Attributes) {
  struct Family {
    const char* model;
    const char* transform;
    int32_t word;
  };
  const Family families[] = {{"BEST", "LOG", 7},   {"SIMPLE", "NONE", 17},  {"BESTN", "NONE", 1},
                             {"BESTS", "SQRT", 2}, {"DAMPTREND", "LOG", 5}, {"BEST", "NONE", 3}};
  for (const Family& f : families) {
    ModelObject* o = createFromText(specText(f.model, f.transform));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(attribute<int32_t>(o, kEsmAttributeFamily), f.word) << f.model << f.transform;
  }

  ModelObject* linear = forecast(specText("LINEAR"), airline());
  ASSERT_NE(linear, nullptr);
  // The label of a model without a transform is the model's label alone.
  EXPECT_EQ(countedText(attribute<EsmCountedText>(linear, kEsmAttributeLabel)),
            u"Linear (Holt) exponential smoothing");
  EXPECT_EQ(countedText(attribute<EsmCountedText>(linear, kEsmAttributeModelName)), u"LINEAR");
  ModelObject* logged = prepared(specText("SEASONAL", "LOG"), airline());
  EXPECT_EQ(countedText(attribute<EsmCountedText>(logged, kEsmAttributeLabel)),
            u"Log Additive seasonal exponential smoothing");

  // The selection statistic: 3 (RMSE) from the spec, then as set.
  EXPECT_EQ(attribute<int32_t>(linear, kEsmAttributeSelection), 3);
  const int32_t mape = 43;
  ASSERT_EQ(linear->operations->setOption(linear, kEsmAttributeSelection, &mape), 0);
  EXPECT_EQ(attribute<int32_t>(linear, kEsmAttributeSelection), 43);
  EXPECT_EQ(linear->operations->setOption(linear, kEsmAttributeState, &mape), kMoBadArgument);
  attribute<int32_t>(linear, 107, kMoBadArgument);
  // The result record: the positions from the first observation with the window's lead.
  const auto* result = attribute<const ForecastResult*>(linear, kEsmAttributeResult);
  EXPECT_EQ(result->length, 156);
  EXPECT_EQ(result->actual[0], 112.0);
  // Without a holdout the holdout statistic stays missing; without values in the lead, so
  // does the statistic of the forecasts.
  EXPECT_TRUE(rtIsMissing(attribute<double>(linear, kEsmAttributeHoldoutStatistic)));
  EXPECT_TRUE(rtIsMissing(attribute<double>(linear, kEsmAttributeForecastStatistic)));
}

// With a holdout, the fit stops before it and the holdout statistic measures the forecasts over
// it; values given for the forecast periods are measured by attribute 33.
TEST_F(EsmObjectTest, HoldoutAndForecastStatistics) {
  const std::vector<double> y = airline();
  ModelObject* o = createFromText(specText("WINTERS"));
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", y);  // all 144 values: the last 12 as lead
  setWindow(o, 132, 12, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionFitCount), 120);
  const std::vector<double> predicted = series(o, 0);
  EXPECT_NEAR(attribute<double>(o, kEsmAttributeHoldoutStatistic), rmse(y, predicted, 120, 132),
              1e-9);
  EXPECT_NEAR(attribute<double>(o, kEsmAttributeForecastStatistic), rmse(y, predicted, 132, 144),
              1e-9);
  FitStatistics holdout{};
  ASSERT_EQ(o->operations->getFitStatistics(o, kEsmSpanHoldout, 0, &holdout), 0);
  EXPECT_EQ(holdout.nobs, 12);
  EXPECT_EQ(o->operations->getFitStatistics(o, 4, 0, &holdout), kMoBadArgument);
}

TEST_F(EsmObjectTest, IteratorListsTheSmoothedStates) {
  ModelObject* o = forecast(specText("WINTERS"), airline());
  ASSERT_NE(o, nullptr);
  const auto* result = attribute<const ForecastResult*>(o, kEsmAttributeResult);
  struct Case {
    int32_t selector;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {{0, {1, 2, 3}}, {2, {2}}, {3, {3}}, {7, {}}};
  for (const Case& c : cases) {
    MoResultCursor* cursor = nullptr;
    ASSERT_EQ(o->operations->openCursor(o, c.selector, &cursor), 0);
    for (int pass = 0; pass < 2; ++pass) {  // the second after a rewind
      for (int32_t code : c.codes) {
        const MoVariableTableRow* row = nullptr;
        EsmIteratorItem item{};
        ASSERT_EQ(cursor->next(cursor, &row, &item), 0);
        EXPECT_EQ(item.code, code);
        EXPECT_EQ(item.positions, 156);
        EXPECT_EQ(item.first, 0);
        EXPECT_EQ(item.series, code == 1   ? result->level
                               : code == 2 ? result->trend
                                           : result->season);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::u16string(row->variableName->units, 10), u"PASSENGERS");
      }
      EsmIteratorItem item{};
      EXPECT_EQ(cursor->next(cursor, nullptr, &item), static_cast<int32_t>(kHostStatusStopParse));
      ASSERT_EQ(cursor->reset(cursor), 0);
    }
    ASSERT_EQ(cursor->release(cursor), 0);
  }
}

// A logged model's forecasts come back as medians or means of log-normal predictions: with m
// and s the prediction and its standard error on the log scale (the limits are exp(m -+ z s),
// transformed point by point), the MEDIAN option gives exp(m) and the MEAN option
// exp(m + s^2 / 2) with the standard error exp(m + s^2 / 2) sqrt(exp(s^2) - 1).
TEST_F(EsmObjectTest, LoggedForecastsAreLogNormalMediansOrMeans) {
  const std::vector<double> y = airline();
  ModelObject* median = forecast(specText("WINTERS", "LOG", "MEDIAN"), y);
  ModelObject* mean = forecast(specText("WINTERS", "LOG", "MEAN"), y);
  ASSERT_NE(median, nullptr);
  ASSERT_NE(mean, nullptr);
  const std::vector<double> medians = series(median, 0), means = series(mean, 0),
                            meanErrors = series(mean, 2), upper = series(mean, 3),
                            lower = series(mean, 4), error = series(median, 1);
  for (size_t t = 100; t < 156; ++t) {
    const double m = (std::log(upper[t]) + std::log(lower[t])) / 2;
    const double s = (std::log(upper[t]) - std::log(lower[t])) / (2 * kZ975);
    EXPECT_NEAR(medians[t], std::exp(m), 1e-9 * medians[t]) << t;
    EXPECT_NEAR(means[t], std::exp(m + s * s / 2), 1e-9 * means[t]) << t;
    EXPECT_NEAR(meanErrors[t], std::exp(m + s * s / 2) * std::sqrt(std::expm1(s * s)),
                1e-9 * meanErrors[t])
        << t;
    // The errors on the passengers' scale wherever there is an actual value.
    if (t < 144) {
      EXPECT_NEAR(error[t], y[t] - medians[t], 1e-9 * y[t]) << t;
    }
  }
}

// A locked object serves readers on other threads while it forecasts: each read finds the
// results of one complete forecast.
TEST_F(EsmObjectTest, ALockedObjectRunsUnderBothLocks) {
  ModelObject* o = createDefault(12, true);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(esmObjectData(o)->engineLock, nullptr);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", airline());
  setWindow(o, 144, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  std::vector<double> buffer(12);
  const int failures = readFailuresWhileForecasting(o, 50, [&] {
    MoSeriesWindow window{144, 12, buffer.data()};
    double statistic = 0;
    MoEstimateTable rows{};
    return o->operations->getSeriesWindow(o, 0, &window) == 0 && window.count == 12 &&
           !rtIsMissing(buffer[0]) &&
           o->operations->getOption(o, kEsmAttributeFitStatistic, &statistic) == 0 &&
           !rtIsMissing(statistic) && o->operations->getEstimates(o, &rows) == 0 && rows.count == 3;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(o->operations->reset(o), 0);
  EXPECT_EQ(attribute<int32_t>(o, kEsmAttributeFamily), 3);  // BEST again
}

}  // namespace

// An object fitted to the data less the last `back` values forecasts from there: over the values
// held back and the lead after them it gives what an object given the shortened series gives
// for `back` + `lead` periods, and the held-back values stand beside their forecasts. With a
// fixed weight, simple smoothing forecasts flat from the origin with the variance
// sigma^2 (1 + (h - 1) alpha^2) at step h (the random-walk-plus-noise form of its errors).
TEST_F(EsmObjectTest, BackForecastsFromTheValuesBeforeTheHeldBackOnes) {
  struct Case {
    const char* model;
    double weight;  // a fixed LEVEL weight, or missing to estimate
    int32_t back, lead, heldOut;
  } cases[] = {
      {"WINTERS", kRtMissing, 12, 3, 0},
      {"LINEAR", kRtMissing, 7, 12, 10},
      {"SIMPLE", 0.3, 5, 4, 0},
  };
  const std::vector<double> y = airline();
  const auto n = static_cast<int32_t>(y.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const auto run = [&](const std::vector<double>& data, int32_t lead, int32_t back) {
      ModelObject* o = createFromText(specText(c.model));
      EXPECT_NE(o, nullptr);
      if (o == nullptr) return o;
      addVariable(o, kMoRoleDependent, u"PASSENGERS", data);
      setWindow(o, static_cast<int32_t>(data.size()), lead, c.heldOut);
      setInt(o, kMoOptionBack, back);
      const bool fixed = !rtIsMissing(c.weight);
      if (fixed) {
        const ParameterSpec level = esm_object_test::weightSpec(u"LEVEL", c.weight, u"SIMPLE");
        EXPECT_EQ(o->operations->addParameterSpec(o, &level), 0);
      }
      EXPECT_EQ(o->operations->prepare(o, fixed ? 1 : 0), 0);
      if (!fixed) {
        EXPECT_EQ(o->operations->fit(o), 0);
      }
      EXPECT_EQ(o->operations->forecast(o), 0);
      return o;
    };
    const int32_t origin = n - c.back;
    ModelObject* back = run(y, c.lead, c.back);
    ModelObject* cut = run(std::vector<double>(y.begin(), y.begin() + origin), c.back + c.lead, 0);
    ASSERT_TRUE(back != nullptr && cut != nullptr);
    EXPECT_EQ(attribute<int32_t>(back, kMoOptionFitCount), origin - c.heldOut);
    for (int32_t type : {0, 2, 3, 4}) {
      const std::vector<double> a = series(back, type), b = series(cut, type);
      ASSERT_EQ(a.size(), static_cast<size_t>(n + c.lead)) << type;
      ASSERT_EQ(b.size(), a.size()) << type;
      for (size_t t = 0; t < a.size(); ++t) {
        ASSERT_EQ(rtIsMissing(a[t]), rtIsMissing(b[t])) << type << " at " << t;
        if (!rtIsMissing(a[t])) {
          EXPECT_NEAR(a[t], b[t], 1e-9 * std::fabs(b[t])) << type << " at " << t;
        }
      }
    }
    const std::vector<double> predicted = series(back, 0), error = series(back, 1);
    for (int32_t t = origin; t < n + c.lead; ++t) {
      ASSERT_FALSE(rtIsMissing(predicted[size_t(t)])) << t;
      if (t < n) {
        EXPECT_NEAR(error[size_t(t)], y[size_t(t)] - predicted[size_t(t)], 1e-9) << t;
      } else {
        EXPECT_TRUE(rtIsMissing(error[size_t(t)])) << t;
      }
    }
    if (!rtIsMissing(c.weight)) {
      const std::vector<double> se = series(back, 2);
      const double a2 = c.weight * c.weight;
      for (int32_t h = 1; origin + h - 1 < n + c.lead; ++h) {
        const auto t = size_t(origin + h - 1);
        EXPECT_NEAR(predicted[t], predicted[size_t(origin)], 1e-9) << h;
        EXPECT_NEAR(se[t] * se[t], se[size_t(origin)] * se[size_t(origin)] * (1 + (h - 1) * a2),
                    1e-9 * se[t] * se[t])
            << h;
      }
    }
  }
}
