// The state operations of the smoothing library: creation (flags and summary, season length and
// indexes, the start-value span, the refusals), the forecast pass into a ForecastResult (stored
// or start states, dates, errors), and the release of every array through the pool.
#include "engines/esm/state_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/winters_smoothing.h"
#include "interval/name_parser.h"
#include "runtime/missing.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

TimeInterval interval(const char16_t* name) {
  TimeInterval descriptor{};
  EXPECT_EQ(ivlParseName(name, std::char_traits<char16_t>::length(name), &descriptor), 0);
  return descriptor;
}

std::vector<double> airline() { return test_support::exampleSeries("airline.csv"); }

class StateOperationsTest : public ::testing::Test {
 protected:
  // A state of the model over the series, on a monthly interval from 1 January 1960 (day 0).
  int32_t create(int32_t model, const std::vector<double>& series, int32_t seasonLength,
                 EsmState** out, int32_t startCount = 0) {
    EsmStateSetup setup;
    setup.pool = pool_.pool();
    setup.series = series.data();
    setup.count = static_cast<int32_t>(series.size());
    setup.interval = &month_;
    setup.seasonLength = seasonLength;
    setup.modelCode = model;
    setup.startCount = startCount;
    return esmCreateState(setup, out);
  }
  void TearDown() override { EXPECT_EQ(pool_.live(), 0) << "blocks left in the pool"; }

  test_support::TrackingPool pool_;
  TimeInterval month_ = interval(u"MONTH");
};

// Each refused creation: model, series, season length and the status; the out state stays null
// and nothing is left in the pool.
TEST_F(StateOperationsTest, RefusedCreationsLeaveNothing) {
  std::vector<double> nineMissing(10, kRtMissing);
  nineMissing[4] = 3.0;
  std::vector<double> withZero = {4, 3, 0, 5, 6, 7, 5, 4, 6, 8, 7, 6, 5};
  const std::vector<double> series = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    int32_t model;
    const std::vector<double>* values;
    int32_t seasonLength;
    int32_t status;
  };
  const Case cases[] = {
      {"one valid value of ten", kEsmSimple, &nineMissing, 0, kEsmNoData},
      {"WINTERS on a zero", kEsmWinters, &withZero, 4, kEsmNotPositive},
      {"a season of one position", kEsmSeasonal, &series, 1, kEsmInvalidArgument},
      {"WINTERS with a season of one", kEsmWinters, &series, 1, kEsmInvalidArgument},
      {"no season given to MULTSEASONAL", kEsmMultSeasonal, &series, 0, kEsmInvalidArgument},
      {"a selection request", 8, &series, 0, kEsmInvalidArgument},
  };
  for (const Case& c : cases) {
    EsmState* state = reinterpret_cast<EsmState*>(1);
    EXPECT_EQ(create(c.model, *c.values, c.seasonLength, &state), c.status) << c.name;
    EXPECT_EQ(state, nullptr) << c.name;
  }
  // A season derived from an interval without one.
  TimeInterval none{};
  EsmStateSetup setup;
  setup.pool = pool_.pool();
  setup.series = series.data();
  setup.count = 6;
  setup.interval = &none;
  setup.modelCode = kEsmSeasonal;
  EsmState* state = nullptr;
  EXPECT_EQ(esmCreateState(setup, &state), kEsmInvalidArgument);
  // ADDWINTERS takes the series with a zero that WINTERS refuses.
  ASSERT_EQ(create(kEsmAddWinters, withZero, 4, &state), 0);
  esmFreeState(state);
}

TEST_F(StateOperationsTest, SummaryFlagsHugeValuesAndDerivesTheSeason) {
  std::vector<double> y = airline();
  y[5] = 2e154;
  y[9] = kRtMissing;
  EsmState* state = nullptr;
  ASSERT_EQ(create(kEsmSeasonal, y, -1, &state), 0);
  EXPECT_EQ(state->seasonLength, 12);  // MONTH's season
  EXPECT_EQ(state->hugeCount, 1);
  EXPECT_EQ(state->missingCount, 2);
  EXPECT_EQ(state->validCount, 142);
  EXPECT_EQ(state->missing[5], 1);
  EXPECT_EQ(state->minValue, 104.0);  // the airline series' smallest and largest values
  EXPECT_EQ(state->maxValue, 622.0);
  EXPECT_EQ(state->scale, 622.0);
  // Day 0 is January: the season index of position i is its month.
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(state->seasonIndex[i], i % 12);
  EXPECT_EQ(state->weightCount, 2);
  EXPECT_TRUE(rtIsMissing(state->weights[0]) && rtIsMissing(state->estimates[1]));
  esmFreeState(state);
}

// Start count 3 of ADDWINTERS with season 12 asks for 3 * 14 = 42 observations: a series of 100
// takes its start values from its last 42, one of 40 from all 40.
TEST_F(StateOperationsTest, StartCountChoosesTheStartValueSpan) {
  const std::vector<double> all = airline();
  for (const int32_t n : {100, 40}) {
    const std::vector<double> y(all.begin(), all.begin() + n);
    EsmState* state = nullptr;
    ASSERT_EQ(create(kEsmAddWinters, y, 12, &state, 3), 0);
    const int32_t span = n == 100 ? 42 : 40;
    const int32_t offset = n - span;
    double level = 0.0, trend = 0.0;
    std::vector<double> seasons(12, 0.0);
    ASSERT_EQ(esmStartWinters(pool_.pool(), y.data() + offset, nullptr, span, 12, offset % 12, 1, 1,
                              &level, &trend, seasons.data()),
              0);
    EXPECT_EQ(state->startLevel, level) << n;
    EXPECT_EQ(state->startTrend, trend) << n;
    for (int32_t j = 0; j < 12; ++j) EXPECT_EQ(state->startSeasons[j], seasons[j]) << n;
    esmFreeState(state);
  }
}

TEST_F(StateOperationsTest, OutOfMemoryAtEachAllocationFreesWhatExists) {
  const std::vector<double> y = airline();
  for (int64_t budget = 0; budget < 12; ++budget) {
    test_support::TrackingPool limited(nullptr, budget);
    EsmStateSetup setup;
    setup.pool = limited.pool();
    setup.series = y.data();
    setup.count = 144;
    setup.interval = &month_;
    setup.seasonLength = 12;
    setup.modelCode = kEsmWinters;
    EsmState* state = nullptr;
    const int32_t status = esmCreateState(setup, &state);
    if (status == 0) {
      esmFreeState(state);
    } else {
      EXPECT_EQ(status, kEsmNoMemory) << budget;
      EXPECT_EQ(state, nullptr);
    }
    EXPECT_EQ(limited.live(), 0) << budget;
  }
}

// A forecast of the series the state was fitted on starts from the stored states after the
// fit's backcast; one that starts on another date smooths backwards from the start values.
TEST_F(StateOperationsTest, ForecastStartsFromStoredStatesOnlyAtTheFitDate) {
  const std::vector<double> y = airline();
  EsmState* state = nullptr;
  ASSERT_EQ(create(kEsmSimple, y, 0, &state), 0);
  state->weights[0] = 0.5;
  state->errorVariance = 4.0;
  state->initLevel = 1000.0;  // a marker no backcast of this series reaches
  std::vector<double> predicted(150), actual(150), error(150), dates(150);
  ForecastResult result{};
  result.predicted = predicted.data();
  result.actual = actual.data();
  result.error = error.data();
  result.dates = dates.data();
  EsmForecastRequest request;
  request.series = y.data();
  request.count = 144;
  request.lead = 6;
  ASSERT_EQ(esmForecastByCode(state, request, &result), 0);
  EXPECT_EQ(result.length, 150);
  EXPECT_EQ(predicted[0], 1000.0);
  // SIMPLE with weight 0.5: the next level halves the distance to the observation.
  EXPECT_EQ(predicted[1], 0.5 * 112.0 + 0.5 * 1000.0);
  EXPECT_EQ(error[1], 118.0 - predicted[1]);
  EXPECT_TRUE(rtIsMissing(actual[144]) && rtIsMissing(error[144]));
  // Months from 1 January 1960: day numbers of the first of each month.
  const double firstDays[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
  for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(dates[i], firstDays[i]) << i;

  request.startDate = 31.0;  // another start: the backcast from the start values
  ASSERT_EQ(esmForecastByCode(state, request, &result), 0);
  EXPECT_NE(predicted[0], 1000.0);
  EXPECT_EQ(dates[0], 31.0);
  EXPECT_EQ(state->initLevel, 1000.0);  // the state's own values stay
  esmFreeState(state);
}

TEST_F(StateOperationsTest, ForecastRefusals) {
  const std::vector<double> y = {5, 6, 7, 8, 9, 10, 11, 12};
  EsmState* state = nullptr;
  ASSERT_EQ(create(kEsmWinters, y, 4, &state), 0);
  state->weights[0] = state->weights[1] = state->weights[2] = 0.3;
  const std::vector<double> withZero = {5, 0, 7, 8, 9, 10, 11, 12};
  const std::vector<double> single = {5, kRtMissing, kRtMissing, kRtMissing};
  EsmForecastRequest request;
  request.count = 8;
  request.series = withZero.data();
  EXPECT_EQ(esmForecastByCode(state, request, nullptr), kEsmNotPositive);
  request.series = single.data();
  request.count = 4;
  EXPECT_EQ(esmForecastByCode(state, request, nullptr), kEsmNoData);
  request.series = nullptr;
  EXPECT_EQ(esmForecastByCode(state, request, nullptr), kEsmInvalidArgument);
  EXPECT_EQ(esmForecastByCode(nullptr, request, nullptr), kEsmInvalidArgument);
  EXPECT_EQ(esmFitByCode(nullptr), kEsmInvalidArgument);
  esmFreeState(state);
}

}  // namespace
