// Forecasts, their standard errors and the smoothed components of UCMs at given values against
// statsmodels' UnobservedComponents with exact diffuse initialisation
// (ucm_forecast_reference.py prints the references); the components add up to the series;
// a LOG model's forecasts come back as the median or the mean of the log-normal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engines/ucm/forecast_driver.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "ucm_model_fixture.h"

namespace {

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

class UcmForecastTest : public ucmtest::ModelTest {
 protected:
  // Forecasts `lead` points after y from the description's values.
  UcmForecast forecast(UcmDescription* d, const std::vector<double>& y, int32_t lead,
                       double alpha = 0.05) {
    return forecastOver(*d, y, lead, {}, alpha);
  }

  static const UcmComponentSeriesOut* component(const UcmForecast& f, int32_t kind) {
    for (int32_t k = 0; k < f.componentCount; ++k)
      if (f.components[k].kind == kind) return &f.components[k];
    return nullptr;
  }
};

TEST_F(UcmForecastTest, NileLocalLevel) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  UcmDescription* d =
      describe(spec(R"(<Irregular initialVariance="15099"/><Level initialVariance="1469.1"/>)"));
  ASSERT_NE(d, nullptr);
  const UcmForecast f = forecast(d, nile, 24);
  ASSERT_EQ(f.n, 100);
  ASSERT_EQ(f.lead, 24);
  EXPECT_EQ(f.diffuseEnd, 0);
  for (int32_t h = 0; h < 24; ++h) EXPECT_NEAR(f.predicted[100 + h], 798.370292608, 1e-6);
  EXPECT_NEAR(f.standardError[100], 143.527899524, 1e-6);
  EXPECT_NEAR(f.standardError[111], 191.729908835, 1e-6);
  EXPECT_NEAR(f.standardError[123], 233.215689742, 1e-6);
  const double z = 1.959963984540054;
  EXPECT_NEAR(f.lower[123], 798.370292608 - z * 233.215689742, 1e-5);
  EXPECT_NEAR(f.upper[123], 798.370292608 + z * 233.215689742, 1e-5);
  // Before the diffuse phase ends there is no prediction.
  EXPECT_TRUE(rtIsMissing(f.predicted[0]));
  EXPECT_TRUE(rtIsMissing(f.error[0]));
  EXPECT_NEAR(f.error[5], nile[5] - f.predicted[5], 1e-9);
  const UcmComponentSeriesOut* level = component(f, kUcmSeriesLevel);
  const UcmComponentSeriesOut* irregular = component(f, kUcmSeriesIrregular);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(irregular, nullptr);
  const int32_t times[] = {0, 27, 99};
  const double smoothed[] = {1111.66831913, 999.585218705, 798.370292608};
  const double variances[] = {4032.15794181, 2326.7569581, 4032.15794181};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(level->smoothed[times[i]], smoothed[i], 1e-6);
    EXPECT_NEAR(level->smoothedVariance[times[i]], variances[i], 1e-5);
  }
  for (int32_t t = 0; t < 100; ++t) {
    EXPECT_NEAR(f.smoothedSignal[t], level->smoothed[t], 1e-9);
    EXPECT_NEAR(level->smoothed[t] + irregular->smoothed[t], nile[t], 1e-7);
  }
  // In the lead the irregular is 0 with its variance.
  EXPECT_EQ(irregular->smoothed[110], 0.0);
  EXPECT_NEAR(irregular->smoothedVariance[110], 15099.0, 1e-9);
}

TEST_F(UcmForecastTest, LogAirlineBasicStructuralModel) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="1.3e-4"/>
      <Level initialVariance="7e-4"/><Slope initialVariance="1e-6"/>
      <Season length="12" type="TRIG" initialVariance="6.4e-5"/>)"));
  ASSERT_NE(d, nullptr);
  const UcmForecast f = forecast(d, air, 24);
  const int32_t leads[] = {0, 11, 23};
  const double forecasts[] = {6.11536988871, 6.16792453822, 6.26698753501};
  const double errors[] = {0.091238373189, 0.133985880607, 0.217371937619};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(f.predicted[144 + leads[i]], forecasts[i], 1e-8);
    EXPECT_NEAR(f.standardError[144 + leads[i]], errors[i], 1e-8);
  }
  const UcmComponentSeriesOut* level = component(f, kUcmSeriesLevel);
  const UcmComponentSeriesOut* season = component(f, kUcmSeriesSeason);
  const UcmComponentSeriesOut* irregular = component(f, kUcmSeriesIrregular);
  ASSERT_TRUE(level != nullptr && season != nullptr && irregular != nullptr);
  for (int32_t t = 0; t < 144 + 24; ++t) {
    EXPECT_NEAR(level->smoothed[t] + season->smoothed[t], f.smoothedSignal[t], 1e-9);
    if (t < 144) {
      EXPECT_NEAR(f.smoothedSignal[t] + irregular->smoothed[t], air[t], 1e-9);
    }
  }
  for (int32_t t = 144; t < 168; ++t) EXPECT_NEAR(f.smoothedSignal[t], f.predicted[t], 1e-9);
}

// The airline series on the log scale, forecast back as the median exp(m) or the mean
// exp(m + s^2 / 2); the limits are exp of the log-scale limits either way.
TEST_F(UcmForecastTest, LogTransformMedianAndMean) {
  const std::vector<double> logAir = test_support::exampleSeries("airline.csv", true);
  const std::vector<double> air = test_support::exampleSeries("airline.csv");
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="1.3e-4"/>
      <Level initialVariance="7e-4"/><Slope initialVariance="1e-6"/>
      <Season length="12" type="TRIG" initialVariance="6.4e-5"/>)"));
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->yxTrans, nullptr);
  const UcmForecast logScale = forecast(d, logAir, 12);
  std::vector<double> m(logScale.predicted, logScale.predicted + 156);
  std::vector<double> s(logScale.standardError, logScale.standardError + 156);
  std::vector<double> low(logScale.lower, logScale.lower + 156);
  d->yxTrans[0].code = 1;  // LOG
  for (int32_t option : {3, 2}) {
    SCOPED_TRACE(option);
    d->yxTrans[0].option = option;
    const UcmForecast f = forecast(d, logAir, 12);
    for (int32_t t : {20, 143, 144, 155}) {
      const double expected = option == 3 ? std::exp(m[t]) : std::exp(m[t] + 0.5 * s[t] * s[t]);
      EXPECT_NEAR(f.predicted[t], expected, 1e-9 * expected);
      EXPECT_NEAR(f.lower[t], std::exp(low[t]), 1e-9 * std::exp(low[t]));
    }
    EXPECT_NEAR(f.actual[100], air[100], 1e-9);
    // Components come back the same way (the log-normal's median exp(m), or its mean
    // exp(m + v/2) with standard deviation mean * sqrt(exp(v) - 1)); the slope, a change per
    // step, stays on the log scale.
    const UcmComponentSeriesOut* level = component(f, kUcmSeriesLevel);
    const UcmComponentSeriesOut* slope = component(f, kUcmSeriesSlope);
    const UcmComponentSeriesOut* season = component(f, kUcmSeriesSeason);
    ASSERT_TRUE(level != nullptr && slope != nullptr && season != nullptr);
    for (const UcmComponentSeriesOut* c : {level, season}) {
      for (int32_t t : {0, 60, 143, 150}) {
        const double mean = c->smoothed[t], v = c->smoothedVariance[t];
        const double expected = option == 3 ? std::exp(mean) : std::exp(mean + 0.5 * v);
        EXPECT_NEAR(c->original[t], expected, 1e-9 * expected);
        if (option == 2) {
          EXPECT_NEAR(c->originalStandardError[t], expected * std::sqrt(std::expm1(v)),
                      1e-7 * expected);
        }
      }
    }
    for (int32_t t : {5, 143, 150}) {
      EXPECT_EQ(slope->original[t], slope->smoothed[t]);
      EXPECT_NEAR(slope->originalStandardError[t], std::sqrt(slope->smoothedVariance[t]), 1e-15);
    }
    const double signal = option == 3
                              ? std::exp(f.smoothedSignal[70])
                              : std::exp(f.smoothedSignal[70] + 0.5 * f.smoothedSignalVariance[70]);
    EXPECT_NEAR(f.originalSignal[70], signal, 1e-9 * signal);
  }
}

// The decomposition sums (trend; with the law's effect; with the cycle; all but the irregular)
// of log UK driver deaths 1969-1984 with the seat-belt law in the state, against the sums
// w' a and w' P w over statsmodels' full smoothed and predicted state covariances
// (decomposition_reference.py; the damped cycle starts stationary). The variance of a sum is not
// the sum of the variances: with the cycle added the variance falls below that of the trend with
// the regression.
TEST_F(UcmForecastTest, DecompositionSumsUseTheStateCovariance) {
  std::vector<double> deaths, law;
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && law.size() < 204) {
    const size_t first = line.find(','), second = line.find(',', first + 1);
    if (deaths.size() < 192) deaths.push_back(std::log(std::stod(line.substr(first + 1))));
    law.push_back(std::stod(line.substr(second + 1)));
  }
  ASSERT_EQ(law.size(), 204u);
  UcmDescription* d = describe(spec(R"(<UCMSpecTable numIndependent="1"><Input symbol="LAW"/>
      <Irregular initialVariance="2e-3"/><Level initialVariance="5e-4"/>
      <Slope initialVariance="1e-6"/><Season length="12" type="TRIG" initialVariance="1e-5"/>
      <Cycle nCycles="1"><CycleTerm index="0" period="40" dampingFactor="0.9"
          initialVariance="1e-4"/></Cycle></UCMSpecTable>)"));
  ASSERT_NE(d, nullptr);
  const UcmForecast f = forecastOver(*d, deaths, 12, law);
  const UcmComponentSeriesOut* cycle = component(f, kUcmSeriesCycle);
  ASSERT_NE(cycle, nullptr);
  EXPECT_NEAR(cycle->smoothedVariance[100], 0.000459229877904, 1e-10);
  // Per time point: mean and variance of the four sums.
  struct Row {
    int32_t t;
    double sums[8];
  };
  const Row smoothed[] = {{30,
                           {7.53261908479, 0.000839035480127, 7.53261908479, 0.000839035480127,
                            7.52936628138, 0.000604784856796, 7.51003564505, 0.000962176535044}},
                          {100,
                           {7.37024069349, 0.00083412932234, 7.37024069349, 0.00083412932234,
                            7.36573223852, 0.000598333626576, 7.28283362094, 0.000937639485463}},
                          {191,
                           {7.51938617764, 0.0055889190419, 7.25461622895, 0.00158915929036,
                            7.25931999528, 0.00125081512731, 7.46136544319, 0.00132762068264}},
                          {192,
                           {7.52362843918, 0.00639124237067, 7.25885849049, 0.00225237536468,
                            7.26335073075, 0.00201200766841, 7.25844467546, 0.0039488413492}},
                          {203,
                           {7.57029331612, 0.0192738026395, 7.30552336743, 0.0136047558344,
                            7.30570612529, 0.014303667312, 7.5077515732, 0.0145266270449}}};
  // The law starts in 1983, so its coefficient stays diffuse until then: the filter collapses
  // after t = 169 and the filtered sums begin there.
  const Row predicted[] = {{191,
                            {7.50602847046, 0.00625638921042, 7.24144693538, 0.00223793260968,
                             7.24518197547, 0.00199854579807, 7.43489368268, 0.00394902296472}},
                           {203,
                            {7.57029331612, 0.0192738026395, 7.30552336743, 0.0136047558344,
                             7.30570612529, 0.014303667312, 7.5077515732, 0.0145266270449}}};
  for (int32_t k = 0; k < kUcmDecompositionSums; ++k) {
    SCOPED_TRACE(k);
    const UcmDecompositionSeries& s = f.decomposition[k];
    ASSERT_NE(s.smoothed, nullptr);
    for (const Row& r : smoothed) {
      EXPECT_NEAR(s.smoothed[r.t], r.sums[2 * k], 1e-8) << r.t;
      EXPECT_NEAR(s.smoothedVariance[r.t], r.sums[2 * k + 1], 1e-10) << r.t;
    }
    EXPECT_TRUE(rtIsMissing(s.filtered[100]));
    for (const Row& r : predicted) {
      EXPECT_NEAR(s.filtered[r.t], r.sums[2 * k], 1e-8) << r.t;
      EXPECT_NEAR(s.filteredVariance[r.t], r.sums[2 * k + 1], 1e-10) << r.t;
    }
  }
  // The last sum is the smoothed signal.
  for (int32_t t = 0; t < 204; ++t)
    EXPECT_NEAR(f.decomposition[3].smoothed[t], f.smoothedSignal[t], 1e-9) << t;
}

// Without a level there is no trend; the other sums stand.
TEST_F(UcmForecastTest, DecompositionWithoutALevelHasNoTrend) {
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="1.3e-4"/>
      <Season length="12" type="TRIG" initialVariance="6.4e-5"/>)"));
  ASSERT_NE(d, nullptr);
  const UcmForecast f = forecast(d, test_support::exampleSeries("airline.csv", true), 6);
  EXPECT_EQ(f.decomposition[0].smoothed, nullptr);
  EXPECT_EQ(f.decomposition[0].filtered, nullptr);
  ASSERT_NE(f.decomposition[3].smoothed, nullptr);
  for (int32_t t = 0; t < 150; ++t)
    EXPECT_NEAR(f.decomposition[3].smoothed[t], f.smoothedSignal[t], 1e-12) << t;
}

// Components that span several states, forecast over the lead: a local linear trend's level
// and slope, a trigonometric season of length 4 (a pair of states and the single state of its
// half-length harmonic, summed with their covariances) and a damped cycle started from its
// stationary distribution. Means and variances against plain Kalman recursions written out in
// component_forecast_reference.py (the diffuse states started with a prior variance of 1e8).
TEST_F(UcmForecastTest, MultiStateComponentsOverTheLeadMatchKalmanRecursions) {
  const std::vector<double> y = {10.2, 11.1, 10.7, 12.3, 12.9, 12.1, 13.8, 14.2,
                                 13.9, 15.4, 15.1, 16.8, 16.2, 17.5, 18.1, 17.7};
  struct Expected {
    int32_t kind;  // kUcmSeriesIrregular stands for the series' prediction
    int32_t t;
    double mean;
    double variance;
  };
  struct Case {
    const char* body;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {R"(<Irregular initialVariance="1.5"/><Level initialVariance="0.4"/>
          <Slope initialVariance="0.02"/>)",
       {{kUcmSeriesIrregular, 16, 18.62244269, 3.028024499},
        {kUcmSeriesLevel, 16, 18.62244269, 1.528024499},
        {kUcmSeriesSlope, 16, 0.5045160136, 0.1444933048},
        {kUcmSeriesIrregular, 19, 20.13599073, 7.113230619},
        {kUcmSeriesLevel, 19, 20.13599073, 5.613230619},
        {kUcmSeriesSlope, 19, 0.5045160136, 0.2044933048},
        {kUcmSeriesIrregular, 23, 22.15405479, 18.19265131},
        {kUcmSeriesLevel, 23, 22.15405479, 16.69265131},
        {kUcmSeriesSlope, 23, 0.5045160136, 0.2844933048}}},
      {R"(<Irregular initialVariance="0.8"/><Level initialVariance="0.3"/>
          <Season length="4" type="TRIG" initialVariance="0.05"/>)",
       {{kUcmSeriesIrregular, 16, 16.74473284, 2.530370296},
        {kUcmSeriesLevel, 16, 17.29341777, 0.736932732},
        {kUcmSeriesSeason, 16, -0.5486849293, 0.7235808224},
        {kUcmSeriesIrregular, 19, 17.63664406, 2.948227921},
        {kUcmSeriesSeason, 19, 0.3432262906, 0.8352387312},
        {kUcmSeriesLevel, 23, 17.29341777, 2.836932732},
        {kUcmSeriesSeason, 23, 0.3432262906, 1.235238731}}},
      {R"(<UCMSpecTable><Irregular initialVariance="0.6"/><Level initialVariance="0.2"/>
          <Cycle nCycles="1"><CycleTerm index="0" period="6" dampingFactor="0.85"
          initialVariance="0.5"/></Cycle></UCMSpecTable>)",
       {{kUcmSeriesIrregular, 16, 16.55222387, 2.36386167},
        {kUcmSeriesLevel, 16, 16.85699913, 0.6899261168},
        {kUcmSeriesCycle, 16, -0.3047752678, 1.078615599},
        {kUcmSeriesIrregular, 19, 17.04416924, 3.421852725},
        {kUcmSeriesCycle, 19, 0.1871701114, 1.529052476},
        {kUcmSeriesIrregular, 23, 16.60125926, 4.596293493},
        {kUcmSeriesCycle, 23, -0.2557398715, 1.73598}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    UcmDescription* d = describe(spec(c.body));
    ASSERT_NE(d, nullptr);
    const UcmForecast f = forecast(d, y, 8);
    ASSERT_EQ(f.n + f.lead, 24);
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(testing::Message() << "kind " << e.kind << " t " << e.t);
      const double tolerance = 1e-7 * std::max(1.0, std::fabs(e.mean));
      if (e.kind == kUcmSeriesIrregular) {
        EXPECT_NEAR(f.predicted[e.t], e.mean, tolerance);
        EXPECT_NEAR(f.predictionVariance[e.t], e.variance, 1e-7 * e.variance);
        continue;
      }
      const UcmComponentSeriesOut* s = component(f, e.kind);
      ASSERT_NE(s, nullptr);
      EXPECT_NEAR(s->filtered[e.t], e.mean, tolerance);
      EXPECT_NEAR(s->filteredVariance[e.t], e.variance, 1e-7 * e.variance);
      // Nothing after the data informs the lead: its smoothed values are the forecasts.
      EXPECT_NEAR(s->smoothed[e.t], e.mean, tolerance);
      EXPECT_NEAR(s->smoothedVariance[e.t], e.variance, 1e-7 * e.variance);
    }
  }
}

// A block season is a component of its own: dummy (its first state) or trigonometric (the first
// state of each harmonic); with the level it makes up the smoothed signal, and with the irregular
// the series.
TEST_F(UcmForecastTest, BlockSeasonComponentCompletesTheSignal) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  for (const char* type : {"DUMMY", "TRIG"}) {
    SCOPED_TRACE(type);
    UcmDescription* d = describe(spec(std::string(R"(<Irregular initialVariance="1e-3"/>
        <Level initialVariance="5e-4"/><BlockSeason length="4" blocksize="3" offset="2" type=")") +
                                      type + R"(" initialVariance="1e-4"/>)"));
    ASSERT_NE(d, nullptr);
    const UcmForecast f = forecast(d, air, 6);
    const UcmComponentSeriesOut* level = component(f, kUcmSeriesLevel);
    const UcmComponentSeriesOut* block = component(f, kUcmSeriesBlockSeason);
    const UcmComponentSeriesOut* irregular = component(f, kUcmSeriesIrregular);
    ASSERT_TRUE(level != nullptr && block != nullptr && irregular != nullptr);
    for (int32_t t = 0; t < 150; ++t) {
      EXPECT_NEAR(level->smoothed[t] + block->smoothed[t], f.smoothedSignal[t], 1e-9) << t;
      if (t < 144) {
        EXPECT_NEAR(f.smoothedSignal[t] + irregular->smoothed[t], air[t], 1e-9) << t;
      }
    }
  }
}

// With noSmooth the smoother does not run: over the data the smoothed series are the filtered.
TEST_F(UcmForecastTest, NoSmoothGivesTheFilteredSeries) {
  UcmDescription* d =
      describe(spec(R"(<Irregular initialVariance="15099"/><Level initialVariance="1469.1"/>)"));
  ASSERT_NE(d, nullptr);
  d->ucm.noSmooth = 1;
  const UcmForecast f = forecast(d, test_support::exampleSeries("nile.csv"), 4);
  const UcmComponentSeriesOut* level = component(f, kUcmSeriesLevel);
  ASSERT_NE(level, nullptr);
  for (int32_t t : {1, 50, 99, 102}) {
    EXPECT_EQ(level->smoothed[t], level->filtered[t]) << t;
    EXPECT_EQ(level->smoothedVariance[t], level->filteredVariance[t]) << t;
  }
  // The one-step prediction of a local level is its filtered level.
  EXPECT_NEAR(level->filtered[50], f.predicted[50], 1e-9);
}

TEST(UcmLimitMultiplierTest, AlphaOutsideItsRangeFallsBackOrIsClamped) {
  EXPECT_NEAR(ucmLimitMultiplier(0.0), 1.959963984540054, 1e-12);
  EXPECT_NEAR(ucmLimitMultiplier(2.0), 1.959963984540054, 1e-12);
  EXPECT_DOUBLE_EQ(ucmLimitMultiplier(1e-7), esmNormalQuantile(1.0 - 1e-6 / 2));
  EXPECT_DOUBLE_EQ(ucmLimitMultiplier(0.9999999), esmNormalQuantile(1.0 - 0.999999 / 2));
  EXPECT_NEAR(ucmLimitMultiplier(0.1), 1.6448536269514722, 1e-12);  // scipy norm.ppf(0.95)
}

// Components go back through LOG point by point: with a standard error s as the log-normal's
// mean exp(m + s^2 / 2) (standard deviation mean * sqrt(exp(s^2) - 1)) or median exp(m); a
// point with no standard error (known exactly, or still diffuse) as plain exp(m) instead of
// failing; a missing point stays missing.
TEST(UcmInverseWithErrorsTest, PointsWithoutAStandardErrorArePlainlyInverted) {
  const double m[] = {1.0, 2.0, kRtMissing, -0.5};
  const double s[] = {0.5, kRtMissing, 0.3, kRtMissing};
  for (int32_t option : {2, 3}) {
    SCOPED_TRACE(option);
    std::vector<double> values(std::begin(m), std::end(m)), errors(std::begin(s), std::end(s));
    ASSERT_EQ(ucmInverseWithErrors(SpecTransform{1, 0.0, option}, nullptr, 4, values.data(),
                                   errors.data()),
              0);
    const double mean = std::exp(1.0 + 0.125);
    EXPECT_NEAR(values[0], option == 3 ? std::exp(1.0) : mean, 1e-12);
    if (option == 2) {
      EXPECT_NEAR(errors[0], mean * std::sqrt(std::expm1(0.25)), 1e-12);
    }
    EXPECT_NEAR(values[1], std::exp(2.0), 1e-12);
    EXPECT_TRUE(rtIsMissing(errors[1]));
    EXPECT_TRUE(rtIsMissing(values[2]));
    EXPECT_TRUE(rtIsMissing(errors[2]));
    EXPECT_NEAR(values[3], std::exp(-0.5), 1e-12);
    EXPECT_TRUE(rtIsMissing(errors[3]));
  }
}

}  // namespace
