// What the weight fits leave and refuse: the states the forecasts start from belong to the
// accepted weights, fixed weights stay where they are, and states that cannot be fitted get a
// clear status instead of a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/seasonal_fits.h"
#include "engines/esm/seasonal_smoothing.h"
#include "engines/esm/trend_fits.h"
#include "engines/esm/weight_estimation.h"
#include "support/example_data.h"
#include "tests/engines/esm/test_state.h"

namespace {

using esm_test::OwnedState;

int32_t fitByCode(EsmState* s) {
  switch (s->modelCode) {
    case kEsmSimple:
      return esmFitSimple(s);
    case kEsmLinear:
      return esmFitLinear(s);
    case kEsmDampTrend:
      return esmFitDampTrend(s);
    case kEsmDouble:
      return esmFitDouble(s);
    case kEsmSeasonal:
      return esmFitSeasonal(s);
    case kEsmMultSeasonal:
      return esmFitMultSeasonal(s);
    default:
      return esmFitWinters(s);
  }
}

const EsmWeightModel& modelOf(int32_t code) {
  switch (code) {
    case kEsmSimple:
      return kEsmSimpleWeights;
    case kEsmLinear:
      return kEsmLinearWeights;
    case kEsmDampTrend:
      return kEsmDampTrendWeights;
    case kEsmDouble:
      return kEsmDoubleWeights;
    case kEsmSeasonal:
      return kEsmSeasonalWeights;
    case kEsmMultSeasonal:
      return kEsmMultSeasonalWeights;
    default:
      return kEsmWintersWeights;
  }
}

void setStarts(OwnedState& o) {
  o.state.startLevel = o.series.back();
  o.state.startTrend = esm_test::minusSlope(o.series);
}

TEST(EsmWeightFits, LeaveTheStatesOfTheAcceptedWeights) {
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  // A line with a little noise: LINEAR's search ends on refused trial points (status 90), but
  // that close to an exact line the trial's states round to those of the estimates.
  std::vector<double> nearLine(40);
  for (int t = 0; t < 40; ++t) nearLine[t] = 5.0 + 2.0 * t + 1e-9 * std::sin(1.3 * t * t);
  struct Case {
    int32_t code;
    const std::vector<double>* y;
    int32_t s;
    int32_t boundsGiven;
  };
  // Unbounded, LINEAR and DAMPTREND on the Nile series want weights outside the admissible
  // region (a negative trend weight; a root of the damped-trend recursion beyond 1). The search
  // creeps up to the region's edge until even the step cut to its smallest fraction crosses it:
  // that trial is evaluated, refused as inadmissible and the search stops, so its last
  // evaluation is at other weights than the estimates.
  const Case cases[] = {{kEsmLinear, &nile, 0, 0},           {kEsmDampTrend, &nile, 0, 0},
                        {kEsmLinear, &nearLine, 0, 1},       {kEsmSimple, &nile, 0, 1},
                        {kEsmDouble, &nile, 0, 1},           {kEsmLinear, &airline, 0, 1},
                        {kEsmDampTrend, &airline, 0, 1},     {kEsmSeasonal, &airline, 12, 1},
                        {kEsmMultSeasonal, &airline, 12, 1}, {kEsmAddWinters, &airline, 12, 1},
                        {kEsmWinters, &airline, 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << (c.boundsGiven != 0 ? " bounded" : " unbounded"));
    OwnedState o(c.code, *c.y, c.s);
    setStarts(o);
    o.state.boundsGiven = c.boundsGiven;
    const int32_t status = fitByCode(&o.state);
    ASSERT_TRUE(status == kEsmOk || status == kEsmFitWarning) << status;
    const EsmState fitted = o.state;
    const std::vector<double> initSeasons = o.initSeasons;
    // A fresh evaluation at the estimates must find the very states the fit left.
    const EsmWeightModel& model = modelOf(c.code);
    std::vector<double> derivatives(3 * std::max(c.s, 1));
    EsmFitWork work{};
    esmInitFitWork(&model, &o.state, &work);
    for (int j = 0; j < 3 && c.s > 0; ++j) work.dSeasons[j] = derivatives.data() + j * c.s;
    EsmWeightIterate at{};
    for (int j = 0; j < model.weightCount; ++j) at.weights[j] = o.estimates[j];
    at.freeCount = at.interiorCount = static_cast<uint8_t>(model.weightCount);
    ASSERT_EQ(esmEvaluateWeights(&o.state, &work, &at), kEsmOk);
    EXPECT_EQ(fitted.initLevel, o.state.initLevel);
    EXPECT_EQ(fitted.level, o.state.level);
    EXPECT_EQ(fitted.lastPrediction, o.state.lastPrediction);
    if (esmModelHasTrend(c.code)) {
      EXPECT_EQ(fitted.initTrend, o.state.initTrend);
    }
    for (int32_t j = 0; j < c.s; ++j) EXPECT_EQ(initSeasons[j], o.initSeasons[j]);
    for (int j = 0; j < model.weightCount; ++j) EXPECT_EQ(o.weights[j], o.estimates[j]);
  }
}

TEST(EsmWeightFits, FixedWeightsStayAndExactFitsStop) {
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  // LINEAR with the trend weight fixed at 0.2 (its value in the lower bound): only α moves.
  OwnedState linear(kEsmLinear, airline);
  setStarts(linear);
  linear.state.trendFixed = 1;
  linear.state.trendBounds[0] = linear.state.trendBounds[1] = 0.2;
  EXPECT_GE(esmFitLinear(&linear.state), 0);
  EXPECT_EQ(linear.estimates[1], 0.2);
  EXPECT_GT(linear.estimates[0], 0.001);
  // Every weight fixed: no iteration, status 0, the fixed values.
  OwnedState simple(kEsmSimple, airline);
  setStarts(simple);
  simple.state.levelFixed = 1;
  simple.state.levelBounds[0] = simple.state.levelBounds[1] = 0.3;
  EXPECT_EQ(esmFitSimple(&simple.state), kEsmOk);
  EXPECT_EQ(simple.estimates[0], 0.3);
  // A constant series is fitted exactly by the first grid point: status 0, variance 0.
  OwnedState flat(kEsmSimple, std::vector<double>(30, 7.0));
  setStarts(flat);
  EXPECT_EQ(esmFitSimple(&flat.state), kEsmOk);
  EXPECT_EQ(flat.state.errorVariance, 0.0);
  EXPECT_EQ(flat.estimates[0], 0.01);
}

TEST(EsmWeightFits, RefuseWhatCannotBeFitted) {
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  std::vector<double> withZero = airline;
  withZero[30] = 0.0;
  std::vector<double> twoValid(10, kRtMissing);
  twoValid[3] = 5.0;
  twoValid[8] = 6.0;
  struct Case {
    const char* name;
    int32_t code;
    std::vector<double> y;
    int32_t s;
    void (*spoil)(OwnedState&);
    int32_t expected;
  };
  const Case cases[] = {
      {"DAMPTREND with two valid values", kEsmDampTrend, twoValid, 0, nullptr, kEsmNoData},
      {"WINTERS on a series with a zero", kEsmWinters, withZero, 12, nullptr, kEsmNotPositive},
      {"crossed bounds", kEsmLinear, airline, 0,
       [](OwnedState& o) {
         o.state.trendBounds[0] = 0.9;
         o.state.trendBounds[1] = 0.1;
       },
       kEsmInvalidArgument},
      {"a missing bound", kEsmSimple, airline, 0,
       [](OwnedState& o) { o.state.levelBounds[1] = kRtMissing; }, kEsmInvalidArgument},
      {"a start weight outside its bounds", kEsmDampTrend, airline, 0,
       [](OwnedState& o) { o.weights[2] = 1.5; }, kEsmInvalidArgument},
      {"SEASONAL with a season length of 1", kEsmSeasonal, airline, 12,
       [](OwnedState& o) { o.state.seasonLength = 1; }, kEsmInvalidArgument},
      {"WINTERS without season arrays", kEsmWinters, airline, 0,
       [](OwnedState& o) { o.state.seasonLength = 12; }, kEsmInvalidArgument},
      {"a fit span beyond the series", kEsmSimple, airline, 0,
       [](OwnedState& o) { o.state.fitSpan.count = 200; }, kEsmInvalidArgument},
      {"no estimate arrays", kEsmSimple, airline, 0,
       [](OwnedState& o) { o.state.estimates = nullptr; }, kEsmInvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedState o(c.code, c.y, c.s);
    o.state.startLevel = 5.0;
    o.state.startTrend = 0.0;
    if (c.spoil != nullptr) c.spoil(o);
    EXPECT_EQ(fitByCode(&o.state), c.expected);
  }
  // ADDWINTERS takes the series with a zero that WINTERS refuses.
  OwnedState additive(kEsmAddWinters, withZero, 12);
  setStarts(additive);
  EXPECT_GE(esmFitWinters(&additive.state), 0);
  EXPECT_EQ(esmFitSimple(nullptr), kEsmInvalidArgument);
  // No pool memory for the season derivatives.
  OwnedState refused(kEsmSeasonal, airline, 12);
  setStarts(refused);
  test_support::TrackingPool empty(nullptr, 0);
  refused.state.pool = empty.pool();
  EXPECT_EQ(esmFitSeasonal(&refused.state), kEsmNoMemory);
}

}  // namespace
