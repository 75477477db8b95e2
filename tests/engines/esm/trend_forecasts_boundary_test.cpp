// The forecast passes of SIMPLE, DOUBLE, LINEAR and DAMPTREND where the count N of valid values
// meets the number of weights p: the re-estimated error variance is SSE / (N - p) only for
// N > p and the SSE itself otherwise, and the lead standard errors follow from it when no
// positive error variance is given. Expected values: tests/engines/esm/trend_forecasts_reference.py
// (plain python3 transcriptions of the smoothing equations and variance formulas).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engines/esm/esm_state.h"
#include "engines/esm/trend_forecasts.h"
#include "runtime/missing.h"

namespace {

// Checks the lead forecasts, standard errors and limits of the four trend models when a series has
// as many valid values as the model has weights, or one or two more. A table of cases carries the
// expected numbers; runPass turns a case into a call of the matching forecast function, and the
// test reads the lead rows from the flat record buffer that the call fills. Each case runs with a
// missing and with a zero error variance, since both must send the leads to the re-estimate. A
// case uses the first n of the five observations, so n can't exceed 5.
const double kY[] = {3.0, 5.0, 4.0, 6.0, 5.5};

enum class Kind { Simple, Double, Linear, DampTrend };

// The table fills these members by position, so their order is part of the data: a field moved or
// inserted here shifts the values after it in each row.
struct Case {
  Kind kind;
  int n;
  // Zero-based positions below n. runPass indexes a vector of n flags with them and checks no
  // range. N is n minus the size of this set: n = 5 with {1, 4} gives N = 3.
  std::set<int> missing;
  // True smooths backwards before the forward pass. For SIMPLE with n = 3 and {1, 2} missing, only
  // 3.0 counts: the backcast takes the level from 4 to 3.7, the forward pass has squared error
  // 0.49 and ends at 3.49.
  bool backcast;
  // Must be above zero, because the tolerance of its check is a fraction of this value.
  double reestimate;
  double forecast[3];
  // Root of the re-estimate times the variance factor of the lead. SIMPLE with n = 1 has 1.0 · (1
  // + 0.3²) at lead 2, so 1.0440.
  double standardError[3];
};

// Weights and states of every case: SIMPLE w 0.3 from L 4; DOUBLE w 0.5 from S 4, T 0.5; LINEAR
// (0.5, 0.2) and DAMPTREND (0.5, 0.2, 0.8) from L 4, T 0.5.
int32_t runPass(const Case& c, double variance, double* reestimate, std::vector<double>& records) {
  std::vector<uint8_t> flags(static_cast<size_t>(c.n), 0);
  for (int i : c.missing) flags[static_cast<size_t>(i)] = 1;
  // The case says whether to backcast, the pass whether to take the states as given, hence the
  // inversion.
  const int32_t useInitial = c.backcast ? 0 : 1;
  const int32_t last = c.n - 1;
  // Fresh for each call: the pass writes its end states back through the pointers, and the second
  // variance run has to start where the first did.
  double level = 4.0, trend = 0.5;
  switch (c.kind) {
    case Kind::Simple:
      // SIMPLE has no trend column, so a row has 7 values instead of 8. The filler makes a row the
      // pass left out fail the comparison.
      records.assign(static_cast<size_t>(c.n + 3) * 7, -7.0);
      return esmForecastSimple({.series = kY,
                                .missing = flags.data(),
                                .scale = 6.0,
                                .count = c.n,
                                .levelWeight = 0.3,
                                .level = &level,
                                .lastObs = last,
                                .leads = 3,
                                .variance = variance,
                                .useInitial = useInitial != 0,
                                .reestimate = reestimate,
                                .records = records.data()});
    // One weight drives both states, so p is 1 despite the trend. With n = 1 the prediction is 4 +
    // 0.5/0.5 = 5 against 3.0, and the re-estimate is the SSE, 4.
    case Kind::Double:
      records.assign(static_cast<size_t>(c.n + 3) * 8, -7.0);
      return esmForecastDouble({.series = kY,
                                .missing = flags.data(),
                                .scale = 6.0,
                                .count = c.n,
                                .levelWeight = 0.5,
                                .level = &level,
                                .trend = &trend,
                                .lastObs = last,
                                .leads = 3,
                                .variance = variance,
                                .useInitial = useInitial != 0,
                                .reestimate = reestimate,
                                .records = records.data()});
    // Here p is 2. The squared errors 2.25 and 0.81 give 3.06 undivided at n = 2.
    case Kind::Linear:
      records.assign(static_cast<size_t>(c.n + 3) * 8, -7.0);
      return esmForecastLinear({.series = kY,
                                .missing = flags.data(),
                                .scale = 6.0,
                                .count = c.n,
                                .levelWeight = 0.5,
                                .trendWeight = 0.2,
                                .level = &level,
                                .trend = &trend,
                                .lastObs = last,
                                .leads = 3,
                                .variance = variance,
                                .useInitial = useInitial != 0,
                                .reestimate = reestimate,
                                .records = records.data()});
    // The damping factor counts as a weight, so p is 3 and the case with n = 3 still returns the
    // bare SSE.
    case Kind::DampTrend:
      records.assign(static_cast<size_t>(c.n + 3) * 8, -7.0);
      return esmForecastDampTrend({.series = kY,
                                   .missing = flags.data(),
                                   .scale = 6.0,
                                   .count = c.n,
                                   .levelWeight = 0.5,
                                   .trendWeight = 0.2,
                                   .damping = 0.8,
                                   .level = &level,
                                   .trend = &trend,
                                   .lastObs = last,
                                   .leads = 3,
                                   .variance = variance,
                                   .useInitial = useInitial != 0,
                                   .reestimate = reestimate,
                                   .records = records.data()});
  }
  return -1;
}

// N = p and N = p + 1 both leave the SSE as it is, the latter through a divisor of 1, so p + 2 is
// the first row to show the division: SIMPLE gives 1, then 2.69, then 2.6981 / 2 = 1.34905. The
// cases with gaps have p + 2 positions but N = p; counting positions instead of valid values would
// halve their estimate.
TEST(EsmForecastBoundary, ReestimatedVarianceAtAndAboveTheWeightCount) {
  // Per model: N = p, p + 1 and p + 2 without gaps and from the given states, then N = p over
  // p + 2 positions with two missing values and the backcast.
  const Case cases[] = {
      {Kind::Simple,
       1,
       {},
       false,
       1.0,
       {3.7, 3.7, 3.7},
       {1.0, 1.044030650891055, 1.0862780491200217}},
      {Kind::Simple,
       2,
       {},
       false,
       2.6900000000000004,
       {4.09, 4.09, 4.09},
       {1.6401219466856727, 1.7123375835389472, 1.7816284685646446}},
      {Kind::Simple,
       3,
       {},
       false,
       1.34905,
       {4.063, 4.063, 4.063},
       {1.1614861170070008, 1.2126271067397432, 1.261696873262354}},
      {Kind::Simple,
       3,
       {1, 2},
       true,
       0.4899999999999996,
       {3.49, 3.49, 3.49},
       {0.6999999999999997, 0.7308214556237382, 0.7603946343840149}},
      {Kind::Double,
       1,
       {},
       false,
       4.0,
       {3.5, 3.5, 3.5},
       {2.0, 2.8284271247461903, 3.774917217635375}},
      {Kind::Double,
       2,
       {},
       false,
       6.25,
       {5.0, 5.375, 5.75},
       {2.5, 3.5355339059327378, 4.718646522044218}},
      {Kind::Double,
       3,
       {},
       false,
       3.625,
       {4.375, 4.5, 4.625},
       {1.9039432764659772, 2.692582403567252, 3.5936141278662626}},
      {Kind::Double,
       3,
       {1, 2},
       true,
       1.5625,
       {3.125, 3.0625, 3.0},
       {1.25, 1.7677669529663689, 2.359323261022109}},
      {Kind::Linear,
       2,
       {},
       false,
       3.0600000000000005,
       {4.99, 5.43, 5.87},
       {1.7492855684535902, 2.04, 2.379285607067802}},
      {Kind::Linear,
       3,
       {},
       false,
       4.040100000000001,
       {4.836, 5.177, 5.518},
       {2.0100000000000002, 2.3440426617278107, 2.733895572255824}},
      {Kind::Linear,
       4,
       {},
       false,
       2.697498,
       {5.8754, 6.3328, 6.7902},
       {1.6424061617030057, 1.9153582641375477, 2.2339138971768806}},
      {Kind::Linear,
       4,
       {1, 3},
       true,
       2.3125250000000013,
       {3.1315, 2.946, 2.7605},
       {1.5206988525017047, 1.7734243710967776, 2.0683740594969766}},
      {Kind::DampTrend,
       3,
       {},
       false,
       3.6533882176000008,
       {4.500267200000001, 4.6173769600000005, 4.711064768},
       {1.9113838488383228, 2.2096126389031725, 2.5293437152382423}},
      {Kind::DampTrend,
       4,
       {},
       false,
       5.902586688995839,
       {5.487221984, 5.6768926912, 5.82862925696},
       {2.4295239634537134, 2.80859695420579, 3.2150010955241397}},
      {Kind::DampTrend,
       5,
       {},
       false,
       2.9513749833443677,
       {5.68430394048, 5.836858299264, 5.9589017862912},
       {1.7179566302280065, 1.9860054198670791, 2.273380518706387}},
      {Kind::DampTrend,
       5,
       {1, 4},
       true,
       6.455522594005639,
       {5.227949861196563, 5.3534637934944, 5.453874939332669},
       {2.5407720468404165, 2.9372028180956686, 3.3622162353389258}},
  };
  // python3: statistics.NormalDist().inv_cdf(0.975)
  const double z = 1.9599639845400536;
  for (const Case& c : cases) {
    // Has to agree with the row widths in runPass, or the row addresses below drift.
    const int width = c.kind == Kind::Simple ? 7 : 8;
    // No error variance, and a zero one: both leave the leads to the re-estimate.
    for (double variance : {kRtMissing, 0.0}) {
      SCOPED_TRACE(testing::Message() << "model " << static_cast<int>(c.kind) << ", n " << c.n
                                      << ", " << c.missing.size() << " missing, variance "
                                      << (rtIsMissing(variance) ? "missing" : "0"));
      // No variance is negative, so an output the pass never wrote can't match.
      double reestimate = -1.0;
      std::vector<double> records;
      ASSERT_EQ(runPass(c, variance, &reestimate, records), kEsmOk);
      EXPECT_NEAR(reestimate, c.reestimate, 1e-13 * c.reestimate);
      for (int k = 0; k < 3; ++k) {
        // Leads follow all n in-sample rows, gaps included: for LINEAR with n = 4, lead 1 starts
        // at 4 · 8 = 32.
        const double* r = &records[static_cast<size_t>(c.n + k) * width];
        EXPECT_NEAR(r[kEsmColPredicted], c.forecast[k], 1e-13 * std::fabs(c.forecast[k])) << k;
        EXPECT_NEAR(r[kEsmColStdError], c.standardError[k], 1e-13 * c.standardError[k]) << k;
        EXPECT_NEAR(r[kEsmColUpper], c.forecast[k] + z * c.standardError[k], 1e-12) << k;
        EXPECT_NEAR(r[kEsmColLower], c.forecast[k] - z * c.standardError[k], 1e-12) << k;
      }
    }
  }
}

}  // namespace
