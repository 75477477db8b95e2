// Croston and ADEM fits and forecasts: Croston with fixed weights against R's forecast package,
// the weights of the few-demand rules, the candidate rules of the best non-seasonal component,
// BEST's choice, the standard-error cases and the bounds of the interval forecast.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/idm/idm_component.h"
#include "tests/engines/idm/idm_fixture.h"

namespace {

using idm_test::Fitted;
using idm_test::plainComponent;

// The periodic intermittent series of croston_reference.R: r = (37 i^2 + 11 i + 3) mod 17,
// demand r + 1 where r < 5, cut after its last demand (1992 periods, 354 demands).
std::vector<double> periodicDemand() {
  std::vector<double> y;
  for (int64_t i = 0; i < 2000; ++i) {
    const int64_t r = (i * i * 37 + i * 11 + 3) % 17;
    y.push_back(r < 5 ? static_cast<double>(r + 1) : 0.0);
  }
  while (y.back() == 0.0) y.pop_back();
  return y;
}

TEST(CrostonFit, FixedWeightForecastAgreesWithR) {
  // forecast::croston(y, h = 1, alpha = a)$mean, R 4.2.2 with forecast 8.20 (croston_reference.R):
  // alpha 0.1 gives 0.57935943060498252, alpha 0.3 gives 0.73591160220994489. R starts both
  // smoothers at the first value; after 354 demands the start no longer shows.
  const std::vector<double> y = periodicDemand();
  ASSERT_EQ(y.size(), 1992u);
  const struct {
    double weight;
    double expected;
  } cases[] = {{0.1, 0.57935943060498252}, {0.3, 0.73591160220994489}};
  for (const auto& c : cases) {
    Fitted f(y, [&](IdmModel& s) {
      s.modelCode = kIdmCroston;
      plainComponent(s.interval, kEsmSpecModelSimple, c.weight);
      plainComponent(s.size, kEsmSpecModelSimple, c.weight);
    });
    ASSERT_EQ(f.setup, 0);
    ASSERT_EQ(f.demand->demands, 354);
    ASSERT_EQ(idmFitSelect(f.state, 0.05), 0);
    ASSERT_GE(idmFitByMethod(f.state, kIdmSpanFitHoldout), 0);
    ASSERT_EQ(idmForecastByMethod(f.state, kIdmSpanFitHoldout, 0.05), 0);
    EXPECT_EQ(f.state->method, kIdmCroston);
    EXPECT_EQ(f.state->interval.weights[kIdmLevel], c.weight);
    const double forecast = f.state->results.predicted[f.state->demands];
    EXPECT_NEAR(forecast, c.expected, 1e-9 * c.expected) << "weight " << c.weight;
  }
}

TEST(CrostonFit, FewDemandRules) {
  struct Case {
    const char* what;
    std::vector<double> values;
    double intervalWeight;
    double sizeWeight;
  };
  const Case cases[] = {
      {"one demand", {0, 0, 4, 0}, 0.15, 0.15},
      {"two demands, constant interval, varying sizes", {0, 3, 0, 5, 0}, 0.1, 0.2},
  };
  for (const Case& c : cases) {
    Fitted f(c.values, [](IdmModel& s) {
      s.modelCode = kIdmCroston;
      plainComponent(s.interval, kEsmSpecModelSimple);
      plainComponent(s.size, kEsmSpecModelSimple);
    });
    ASSERT_EQ(f.setup, 0) << c.what;
    ASSERT_EQ(idmFitSelect(f.state, 0.05), 0) << c.what;
    EXPECT_EQ(idmFitByMethod(f.state, kIdmSpanFitHoldout), kIdmFewDemands) << c.what;
    EXPECT_DOUBLE_EQ(f.state->interval.weights[kIdmLevel], c.intervalWeight) << c.what;
    EXPECT_DOUBLE_EQ(f.state->size.weights[kIdmLevel], c.sizeWeight) << c.what;
    EXPECT_EQ(f.state->parameterCount, 2) << c.what;
  }
  Fitted linear({0, 0, 4, 0}, [](IdmModel& s) {
    s.modelCode = kIdmCroston;
    plainComponent(s.interval, kEsmSpecModelLinear);
  });
  EXPECT_EQ(idmFitSelect(linear.state, 0.05), kIdmNoCandidate);
  EXPECT_EQ(idmFitCrostonObj(linear.state, kIdmSpanFit), kIdmTooFew);
}

TEST(ComponentChoice, FiveDemandsTryOnlySimple) {
  Fitted f({0, 3, 0, 0, 5, 0, 2, 0, 0, 0, 6, 0, 4}, [](IdmModel& s) {
    s.modelCode = kIdmCroston;
    s.size.transformCode = 0;
  });
  ASSERT_EQ(f.setup, 0);
  ASSERT_EQ(idmFitComponent(f.state, &f.state->size, 0.05), 0);
  EXPECT_EQ(f.state->size.chosenModel, kEsmSimple);
  EXPECT_FALSE(rtIsMissing(f.state->size.plainStatistics[0]));
  EXPECT_TRUE(rtIsMissing(f.state->size.plainStatistics[1]));  // LINEAR not tried
  EXPECT_TRUE(rtIsMissing(f.state->size.plainStatistics[2]));  // nor DAMPTREND
}

TEST(ComponentChoice, NamedTransformWithoutItsSeriesFails) {
  // Sizes below the base cannot be logged: the LOG pass has no series and nothing is fitted.
  Fitted f(
      {5, 0, 5, 5, 7, 5, 9, 5, 2, 5},
      [](IdmModel& s) {
        s.modelCode = kIdmCroston;
        s.size.transformCode = 1;
      },
      5.0);
  ASSERT_EQ(f.setup, 0);
  EXPECT_EQ(idmFitComponent(f.state, &f.state->size, 0.05), kIdmNoCandidate);
  EXPECT_EQ(f.state->size.chosenModel, -1);
}

TEST(BestMethod, EqualStatisticsKeepCroston) {
  // Demand 3 every third period: intervals and sizes constant, both methods predict the rate
  // 1 exactly and tie.
  std::vector<double> y;
  for (int i = 0; i < 30; ++i) y.push_back(i % 3 == 2 ? 3.0 : 0.0);
  Fitted f(y, [](IdmModel&) {});
  ASSERT_EQ(f.setup, 0);
  ASSERT_EQ(idmFitSelect(f.state, 0.05), 0);
  EXPECT_EQ(f.state->method, kIdmCroston);
  EXPECT_EQ(f.state->crostonStatistic, f.state->ademStatistic);
  ASSERT_GE(idmFitByMethod(f.state, kIdmSpanFitHoldout), 0);
  ASSERT_EQ(idmForecastByMethod(f.state, kIdmSpanFitHoldout, 0.05), 0);
  // Both series constant: the standard errors vanish and the limits close on the forecast.
  const IdmResults& r = f.state->results;
  const int64_t t = f.state->demands;
  EXPECT_NEAR(r.predicted[t], 1.0, 1e-12);
  EXPECT_EQ(r.stdError[t], 0.0);
  EXPECT_EQ(r.lower[t], r.upper[t]);
}

TEST(BestMethod, ChoosesTheMethodWithTheSmallerStatistic) {
  // Sizes proportional to the intervals (rate 2 throughout): ADEM's rate series is constant
  // and fits exactly, Croston's ratio of two smoothed series does not.
  const std::vector<double> y = {0, 0, 6, 0, 4, 0, 0, 0, 8, 2, 0, 0, 6, 0, 4,
                                 0, 0, 0, 8, 0, 0, 6, 2, 0, 4, 0, 0, 0, 0, 10};
  Fitted f(y, [](IdmModel&) {});
  ASSERT_EQ(f.setup, 0);
  ASSERT_EQ(idmFitSelect(f.state, 0.05), 0);
  EXPECT_LT(f.state->ademStatistic, f.state->crostonStatistic);
  EXPECT_EQ(f.state->method, kIdmAdem);
  // The constant rate series: one weight, known exactly.
  EXPECT_EQ(f.state->rate.estimates[kIdmLevel].stdError, 0.0);
  EXPECT_EQ(f.state->parameterCount, 1);
}

TEST(CrostonForecast, UnitIntervalsGiveTheSizeStandardError) {
  // A demand every period: intervals constant at 1, so the rate is the size and its standard
  // error the size model's.
  Fitted f({3, 5, 2, 6, 4, 5, 3, 7, 4, 6}, [](IdmModel& s) {
    s.modelCode = kIdmCroston;
    plainComponent(s.interval, kEsmSpecModelSimple);
    plainComponent(s.size, kEsmSpecModelSimple);
  });
  ASSERT_EQ(f.setup, 0);
  ASSERT_EQ(idmFitSelect(f.state, 0.05), 0);
  ASSERT_GE(idmFitByMethod(f.state, kIdmSpanFitHoldout), 0);
  ASSERT_EQ(idmForecastByMethod(f.state, kIdmSpanFitHoldout, 0.05), 0);
  const IdmResults& r = f.state->results;
  for (int64_t i = 1; i < f.state->demands; ++i) {
    EXPECT_DOUBLE_EQ(r.stdError[i], f.state->size.results.stdError[i]) << i;
    EXPECT_NEAR(r.predicted[i], f.state->size.results.predicted[i], 1e-12) << i;
  }
}

TEST(CrostonForecast, IntervalForecastBoundedBelowByOne) {
  // Every period a demand except one gap: the smoothed interval stays near 1 and the lead
  // forecast is held at the PREDICT bound 1.0 when it would fall below.
  Fitted f({1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, [](IdmModel& s) {
    s.modelCode = kIdmCroston;
    plainComponent(s.interval, kEsmSpecModelSimple);
    plainComponent(s.size, kEsmSpecModelSimple);
  });
  ASSERT_EQ(f.setup, 0);
  ASSERT_EQ(idmFitSelect(f.state, 0.05), 0);
  ASSERT_EQ(idmForecastByMethod(f.state, kIdmSpanFitHoldout, 0.05), 0);
  const IdmComponentResults& r = f.state->interval.results;
  EXPECT_GE(r.predicted[r.length - 1], 1.0);
  EXPECT_GE(f.state->interval.forecastBeyond, 1.0);
}

TEST(Forecast, AlphaOutsideTheUnitIntervalIsRefused) {
  Fitted f({0, 3, 0, 5, 0, 0, 2, 0, 4}, [](IdmModel& s) { s.modelCode = kIdmCroston; });
  ASSERT_EQ(idmFitSelect(f.state, 0.05), 0);
  EXPECT_EQ(idmForecastByMethod(f.state, kIdmSpanFitHoldout, 1.5), kIdmBadArgument);
  EXPECT_EQ(idmForecastByMethod(f.state, kIdmSpanFitHoldout, kRtMissing), 0);
  EXPECT_EQ(f.state->alpha, 0.05);
}

TEST(Discretize, Codes) {
  struct Case {
    int32_t code;
    double in[3];
    double out[3];  // -1 stands for missing
  };
  const Case cases[] = {
      {1, {2.7, 0.4, 5.1}, {3, 0, 5}},  // ROUND: the nearest multiple
      {2, {2.7, 0.4, 5.1}, {2, 0, 5}},  {3, {2.7, 0.4, 5.1}, {3, 1, 6}},
      {4, {2.7, 0.4, 5.1}, {-1, 1, 5}}, {5, {2.7, 0.4, 5.1}, {-1, 0, 6}},
  };
  for (const Case& c : cases) {
    double f = c.in[0], lo = c.in[1], hi = c.in[2];
    EXPECT_EQ(idmDiscretize(1.0, c.code, &f, &lo, &hi), 0) << c.code;
    const double got[3] = {f, lo, hi};
    for (int k = 0; k < 3; ++k) {
      if (c.out[k] < 0) {
        EXPECT_TRUE(rtIsMissing(got[k])) << c.code;
      } else {
        EXPECT_EQ(got[k], c.out[k]) << c.code << " value " << k;
      }
    }
  }
  double f = 2.5, lo = 1.0, hi = 3.0;
  EXPECT_EQ(idmDiscretize(0.5, 2, &f, &lo, &hi), 2);  // already on the grid
  EXPECT_EQ(idmDiscretize(1.0, 7, &f, &lo, &hi), kIdmBadArgument);
}

TEST(SpecValidation, Codes) {
  struct Case {
    const char* what;
    void (*edit)(IdmModel&);
    int32_t status;
  };
  const Case cases[] = {
      {"defaults", [](IdmModel&) {}, 0},
      {"method", [](IdmModel& s) { s.modelCode = 3; }, -15},
      {"interval model", [](IdmModel& s) { s.interval.modelCode = 5; }, -16},
      {"size model", [](IdmModel& s) { s.size.modelCode = 8; }, -17},
      {"rate model", [](IdmModel& s) { s.adem.modelCode = 0; }, -18},
      {"interval transform", [](IdmModel& s) { s.interval.transformCode = 5; }, -6},
      {"size transform", [](IdmModel& s) { s.size.transformCode = 9; }, -7},
      {"rate transform", [](IdmModel& s) { s.adem.transformCode = -1; }, -8},
      {"interval parameter", [](IdmModel& s) { s.interval.transformParameter = kRtMissing; }, -11},
      {"size parameter", [](IdmModel& s) { s.size.transformParameter = kRtMissing; }, -12},
      {"interval weight", [](IdmModel& s) { s.interval.parameters[0].value = 1.5; }, -23},
      {"size bounds", [](IdmModel& s) { s.size.parameters[1].lower = 200; }, -24},
      {"rate value", [](IdmModel& s) { s.adem.parameters[3].value = 0.0001; }, -25},
      {"interval bounds code", [](IdmModel& s) { s.interval.boundsCode = 0; }, -31},
      {"interval lower bound", [](IdmModel& s) { s.interval.boundsLower = 0.5; }, -31},
      {"size bounds",
       [](IdmModel& s) {
         s.size.boundsCode = 1;
         s.size.boundsLower = 3;
         s.size.boundsUpper = 2;
       },
       -32},
      {"rate bounds code", [](IdmModel& s) { s.adem.boundsCode = 4; }, -33},
      {"discretization without increment", [](IdmModel& s) { s.discretization = 2; }, -40},
      {"discretization code",
       [](IdmModel& s) {
         s.discretization = 6;
         s.increment = 1;
       },
       -40},
      {"discretization 5 with increment",
       [](IdmModel& s) {
         s.discretization = 5;
         s.increment = 1;
       },
       0},
  };
  for (const Case& c : cases) {
    IdmModel spec;
    idmSpecInit(&spec);
    c.edit(spec);
    EXPECT_EQ(idmSpecValidate(&spec), c.status) << c.what;
  }
}

TEST(StateSpec, UnspecifiedRecordTakesTheDefaults) {
  test_support::TrackingPool pool;
  IdmState* state = nullptr;
  ASSERT_EQ(idmStateCreate(pool.pool(), &state), 0);
  IdmModel spec;
  idmSpecInit(&spec);
  spec.modelCode = 99;  // invalid, but never looked at: the record is not specified
  EXPECT_EQ(idmStateSetSpec(state, &spec, 1), 0);
  EXPECT_EQ(state->spec.modelCode, kIdmBest);
  // AUTO fills both candidate lists with the three non-seasonal models.
  EXPECT_EQ(state->size.plainCandidates[2], kEsmDampTrend);
  EXPECT_EQ(state->size.transformedCandidates[0], kEsmSimple);
  spec.specified = 1;
  EXPECT_EQ(idmStateSetSpec(state, &spec, 1), kIdmSpecBadMethod);
  EXPECT_EQ(state->lastStatus, kIdmSpecBadMethod);
  idmStateFree(&state);
}

}  // namespace
