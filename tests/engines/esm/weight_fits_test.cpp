// The weight fits minimise the engine's own objective: the weights SIMPLE, LINEAR, DAMPTREND,
// ADDWINTERS and WINTERS reach agree with an independent bounded minimisation of the same backcast
// objective (weight_fits_reference.py, scipy L-BFGS-B from the best points of a grid); an exact
// fit is one in every unit (exact_fit_reference.py), also one the search reaches from an inexact
// grid point (an exact sinusoid).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/seasonal_fits.h"
#include "engines/esm/state_operations.h"
#include "engines/esm/trend_fits.h"
#include "engines/esm/weight_fit_records.h"
#include "support/example_data.h"
#include "tests/engines/esm/test_state.h"

namespace {

using esm_test::OwnedState;

// The local linear trend of weight_fits_reference.py (same generator, same draws).
std::vector<double> localTrend(int32_t n = 80) {
  uint64_t state = 12345;
  auto uniform = [&] {
    state = (1103515245ULL * state + 12345ULL) % 2147483648ULL;
    return 2.0 * static_cast<double>(state) / 2147483648.0 - 1.0;
  };
  double x = 50.0, d = 0.8;
  std::vector<double> out;
  for (int32_t i = 0; i < n; ++i) {
    d += 0.3 * uniform();
    x += d + 2.0 * uniform();
    out.push_back(x + 2.0 * uniform());
  }
  return out;
}

struct FitCase {
  const char* name;
  int32_t modelCode;
  std::vector<double> series;
  int32_t seasonLength;
  std::vector<double> weights;  // weight_fits_reference.py
  double mse;
};

TEST(EsmWeightFits, MinimiseTheirObjectiveAsScipyDoes) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  const std::vector<double> airline = test_support::exampleSeries("airline.csv");
  const std::vector<double> trend = localTrend();
  ASSERT_NEAR(trend[0], 50.81219225730747, 1e-12);  // the same draws as the script
  const FitCase cases[] = {
      {"SIMPLE nile", kEsmSimple, nile, 0, {0.2457281185}, 20386.7443205},
      {"LINEAR trend", kEsmLinear, trend, 0, {0.5370584187, 0.1843322917}, 3.4215740835},
      {"DAMPTREND trend",
       kEsmDampTrend,
       trend,
       0,
       {0.5350039687, 0.1883763285, 0.999},
       3.42297987036},
      {"ADDWINTERS airline",
       kEsmAddWinters,
       airline,
       12,
       {0.2525604847, 0.001, 0.999},
       149.954352714},
      {"WINTERS airline",
       kEsmWinters,
       airline,
       12,
       {0.3060612902, 0.001, 0.8755540055},
       112.025033456},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedState owned(c.modelCode, c.series, c.seasonLength);
    EsmState& s = owned.state;
    s.checkAdmissible = 0;  // the reference searches the whole box
    s.startLevel = c.series.back();
    s.startTrend = esm_test::minusSlope(c.series);
    int32_t status = 0;
    switch (c.modelCode) {
      case kEsmSimple:
        status = esmFitSimple(&s);
        break;
      case kEsmLinear:
        status = esmFitLinear(&s);
        break;
      case kEsmDampTrend:
        status = esmFitDampTrend(&s);
        break;
      default:
        status = esmFitWinters(&s);
        break;
    }
    EXPECT_TRUE(status == kEsmOk || status == kEsmFitWarning) << status;
    // The search stops once the Gauss-Newton step would explain less than 1e-8 of the error sum
    // of squares (relative offset 1e-4); on these series that leaves up to 2e-4 in a weight and
    // a mean squared error within 1e-7 of the minimum.
    for (size_t j = 0; j < c.weights.size(); ++j) {
      EXPECT_NEAR(s.estimates[j], c.weights[j], 2e-4) << "weight " << j;
    }
    const int32_t k = static_cast<int32_t>(c.weights.size());
    const double n = static_cast<double>(c.series.size());
    const double mse = s.errorVariance * (n - k) / n;
    EXPECT_GE(mse, c.mse * (1.0 - 1e-9));
    EXPECT_LE(mse, c.mse * (1.0 + 1e-7));
  }
}

// A straight line is fitted exactly by LINEAR smoothing from start values on it, whatever the
// weights (exact_fit_reference.py: the exact one-step errors are 0 over a grid of weights, in
// every unit). Its weights are therefore not identified: in every unit of the series the error
// variance and the standard errors are 0 and the t values infinite (which grid point stands for
// the weights is immaterial). Rounding leaves errors of some units in the last place, so the fit
// is recognised as exact relative to the series' scale, not by an absolute threshold: with one,
// the line in thousandths was refined on rounding noise into weights with finite t values.
TEST(EsmWeightFits, ExactLineHasNoStandardErrorInAnyUnit) {
  for (const double c : {1.0, 1e-3, 1e3, 1e-6, 1e6}) {
    SCOPED_TRACE(c);
    std::vector<double> line;
    for (int32_t t = 0; t < 60; ++t) line.push_back(c * (10.0 + 2.0 * t));
    OwnedState owned(kEsmLinear, line);
    EsmState& s = owned.state;
    s.startTrend = esm_test::minusSlope(line);
    s.startLevel = line.back() - s.startTrend;
    const int32_t status = esmFitLinear(&s);
    EXPECT_EQ(status, kEsmOk);
    EXPECT_EQ(s.errorVariance, 0.0);
    for (int32_t j = 0; j < 2; ++j) {
      EXPECT_EQ(s.stdErrors[j], 0.0) << "weight " << j;
      EXPECT_EQ(std::bit_cast<uint64_t>(s.tValues[j]), std::bit_cast<uint64_t>(kEsmPlusInfinity))
          << "weight " << j;
    }
  }
}

// y_t = c (100 + 10 sin(2 pi t / 12)) is a constant plus a pattern of period 12, a fixed point of
// the additive seasonal recursions for every pair of weights: from the level 100 c and the seasons
// 10 c sin(2 pi k / 12) each prediction L + S_k is y_t, so L' = a (y_t - S_k) + (1 - a) L = L and
// S_k' = d (y_t - L') + (1 - d) S_k = S_k. The weights are therefore not identified: the backcast
// only leaves a transient that the search shrinks until the errors are rounding. The fit must
// then be reported as exact, error variance 0, standard errors 0 and infinite t values, in every
// unit c; taken as it stood it once reported t values of 37 and 2228, 43 and 2056, 26.5 and 1657
// in the units 1, 1e-3 and 1e3.
TEST(EsmWeightFits, ExactSinusoidHasNoStandardErrorInAnyUnit) {
  for (const double c : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE(c);
    std::vector<double> wave;
    for (int32_t t = 0; t < 120; ++t)
      wave.push_back(c * (100.0 + 10.0 * std::sin(2.0 * 3.141592653589793 * t / 12.0)));
    OwnedState owned(kEsmSeasonal, wave, 12);
    EsmState& s = owned.state;
    s.startLevel = 100.0 * c;  // the seasons start neutral: the backcast leaves a transient
    const int32_t status = esmFitByCode(&s);
    EXPECT_EQ(status, kEsmOk);
    EXPECT_EQ(s.errorVariance, 0.0);
    for (int32_t j = 0; j < 2; ++j) {
      EXPECT_EQ(s.stdErrors[j], 0.0) << "weight " << j;
      EXPECT_EQ(std::bit_cast<uint64_t>(s.tValues[j]), std::bit_cast<uint64_t>(kEsmPlusInfinity))
          << "weight " << j;
    }
  }
}

}  // namespace
