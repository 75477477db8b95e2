// Forecast passes of SIMPLE, DOUBLE, LINEAR and DAMPTREND: in-sample records, re-estimated
// variances, lead forecasts with their prediction-error variances and normal limits, all
// against python3 transcriptions of the recursions and variance formulas; the use-initial
// path, partial record ranges, missing variance, and the statuses of unusable input.
#include "engines/esm/trend_forecasts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/esm/esm_state.h"
#include "runtime/missing.h"

namespace {

// Runs the forecast functions over one short series and compares the flat record buffer, the
// re-estimated variance and the returned states with numbers worked out beforehand. A buffer is
// rows times width, 7 values for SIMPLE and 8 for the models with a trend, with the in-sample rows
// first and the leads after them. The states go in and out through pointers, so a second call that
// needs the same start has to set them again. Unless use-initial is set, a pass first smooths
// backwards from those states. The last test covers input without usable observations and passes
// that diverge.
const double kY[] = {3.0, 5.0, 4.0, 6.0, 5.5};
// python3: statistics.NormalDist().inv_cdf(0.975)
const double kZ = 1.9599639845400536;

// The given variance of 2 feeds the standard errors and limits, while the re-estimate is only
// reported. The two must stay apart: leads built on the re-estimate would begin at sqrt(1.8453) =
// 1.358 and not at 1.414.
TEST(EsmForecasts, LinearFromGivenStates) {
  // python3, no backcast: L = 4, T = 0.5, α = 0.5, γ = 0.2 over kY gives L = 5.6877,
  // T = 0.41986, SSE/(5 - 2) = 1.8453070533333333; with v = 2 the leads have
  // V_k = 1 + sum_{j<k} (α + jαγ)^2 = 1, 1.36, 1.85.
  const int w = 8;
  // The 8 counts rows, 5 in-sample and 3 leads; that the width is 8 too is a coincidence.
  std::vector<double> rec(8 * w);
  double level = 4.0, trend = 0.5, reest = 0.0;
  ASSERT_EQ(esmForecastLinear({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.5,
                               .trendWeight = 0.2,
                               .level = &level,
                               .trend = &trend,
                               .lastObs = 4,
                               .leads = 3,
                               .variance = 2.0,
                               .useInitial = true,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmOk);
  EXPECT_NEAR(reest, 1.8453070533333333, 1e-13);
  // First step by hand: p = 4.5, error 1.5, L' = 0.5·3 + 0.5·4.5 = 3.75,
  // T' = 0.8·0.5 + 0.2·(3.75 - 4) = 0.35.
  const double first[] = {
      3.0,  4.5, 4.5 + kZ * std::sqrt(2.0), 4.5 - kZ * std::sqrt(2.0), 1.5, std::sqrt(2.0),
      3.75, 0.35};
  // Compares by position, so the list above depends on the column order. An in-sample row is a
  // one-step prediction, hence the plain sqrt(2) and limits of 4.5 ± 2.772. Its level and trend
  // are those after the update, not the 4 and 0.5 that gave the prediction.
  for (int c = 0; c < w; ++c) EXPECT_NEAR(rec[c], first[c], 1e-13) << c;
  const double f[] = {6.107559999999999, 6.527419999999999, 6.947279999999999};
  const double s[] = {1.4142135623730951, 1.649242250247064, 1.9235384061671343};
  for (int k = 0; k < 3; ++k) {
    const double* r = &rec[(5 + k) * w];
    // Leads have no observation to compare with, so both columns are missing rather than zero.
    EXPECT_TRUE(rtIsMissing(r[kEsmColActual]));
    EXPECT_TRUE(rtIsMissing(r[kEsmColError]));
    EXPECT_NEAR(r[kEsmColPredicted], f[k], 1e-13);
    EXPECT_NEAR(r[kEsmColStdError], s[k], 1e-14);
    EXPECT_NEAR(r[kEsmColUpper], f[k] + kZ * s[k], 1e-13);
    EXPECT_NEAR(r[kEsmColLower], f[k] - kZ * s[k], 1e-13);
    // In the lead rows of this model the level column repeats the forecast, 5.6877 + k · 0.41986,
    // while the trend column stays at its last value.
    EXPECT_NEAR(r[kEsmColLevel], f[k], 1e-13);
    EXPECT_NEAR(r[kEsmColTrend], 0.41986, 1e-13);
  }
  // The states come back as they stood after the last observation.
  EXPECT_NEAR(level, 5.6877, 1e-13);
  EXPECT_NEAR(trend, 0.41986, 1e-13);
}

// Row r holds observation 2 + r, not observation r. The series has five values, but lastObs = 3
// ends the in-sample part, so the first lead stands in the place of observation 4.
TEST(EsmForecasts, PartialRecordRangeAndNoLeads) {
  // Records from observation 2 to 3 only; the leads start from the states after 3.
  const int w = 8;
  // 3 - 2 + 1 = 2 in-sample rows plus 2 leads.
  std::vector<double> rec(4 * w, -7.0);
  double level = 4.0, trend = 0.5, reest = 0.0;
  ASSERT_EQ(esmForecastLinear({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.5,
                               .trendWeight = 0.2,
                               .level = &level,
                               .trend = &trend,
                               .firstRecord = 2,
                               .lastObs = 3,
                               .leads = 2,
                               .variance = 2.0,
                               .useInitial = true,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmOk);
  EXPECT_EQ(rec[kEsmColActual], 4.0);
  EXPECT_EQ(rec[w + kEsmColActual], 6.0);
  const double* last = &rec[w];
  // The leads are checked against the last in-sample row instead of constants, which ties them to
  // the states after observation 3: one trend step for lead 1, two for lead 2.
  EXPECT_NEAR(rec[2 * w + kEsmColPredicted], last[kEsmColLevel] + last[kEsmColTrend], 1e-14);
  EXPECT_NEAR(rec[3 * w + kEsmColPredicted], last[kEsmColLevel] + 2 * last[kEsmColTrend], 1e-14);

  // H = 0: in-sample records only, and the re-estimate is still returned.
  std::vector<double> only(5 * w + 1, -7.0);
  // The first call left its end states in these variables. Without the reset this pass would start
  // from them and miss the 1.8453 that belongs to L = 4, T = 0.5.
  level = 4.0;
  trend = 0.5;
  reest = 0.0;
  ASSERT_EQ(esmForecastLinear({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.5,
                               .trendWeight = 0.2,
                               .level = &level,
                               .trend = &trend,
                               .lastObs = 4,
                               .leads = 0,
                               .variance = 2.0,
                               .useInitial = true,
                               .reestimate = &reest,
                               .records = only.data()}),
            kEsmOk);
  EXPECT_NEAR(reest, 1.8453070533333333, 1e-13);
  // The buffer has one value more than the five rows need. It keeps its filler only if no lead row
  // is begun.
  EXPECT_EQ(only[5 * w], -7.0);
}

// Use-initial is left out, so the level first runs backwards over the data: 5.5, 5.65, 5.155,
// 5.1085, 4.47595. The forward pass starts from 4.47595, and with one weight the divisor is 4.
TEST(EsmForecasts, SimpleWithoutAGivenVariance) {
  // python3: backcast from L = 5.5 with w = 0.3, forward SSE/(5 - 1) = 1.7284648460956458,
  // L = 4.980862916499999; leads s_k = sqrt(reest·(1 + (k-1) w^2)).
  const int w = 7;
  std::vector<double> rec(8 * w);
  double level = 5.5, reest = 0.0;
  ASSERT_EQ(esmForecastSimple({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.3,
                               .level = &level,
                               .lastObs = 4,
                               .leads = 3,
                               .variance = kRtMissing,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmOk);
  EXPECT_NEAR(reest, 1.7284648460956458, 1e-13);
  // The re-estimate needs the SSE of the whole pass, so without a given variance the in-sample
  // rows carry a standard error of 0 and missing limits. That 0 means no variance was available,
  // not a perfect fit.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rec[i * w + kEsmColStdError], 0.0);
    EXPECT_TRUE(rtIsMissing(rec[i * w + kEsmColUpper]));
    EXPECT_TRUE(rtIsMissing(rec[i * w + kEsmColLower]));
  }
  // The lead rows do use the re-estimate: the second value is sqrt(1.72846 · 1.09) = 1.3726, the
  // third has the factor 1.18.
  const double s[] = {1.3147109363261742, 1.372598514586204, 1.4281416310691533};
  for (int k = 0; k < 3; ++k) {
    const double* r = &rec[(5 + k) * w];
    EXPECT_NEAR(r[kEsmColPredicted], 4.980862916499999, 1e-13);
    EXPECT_NEAR(r[kEsmColLevel], 4.980862916499999, 1e-13);
    EXPECT_NEAR(r[kEsmColStdError], s[k], 1e-13);
  }
}

// The terms added to V are squares of 2w + (j-1)w², which at w = 0.5 is 1 for j = 1 and 1.25 for j
// = 2; hence the 1 and the 1.5625.
TEST(EsmForecasts, DoubleLeadsFollowBrownsVariance) {
  // python3, no backcast: S = 4, T = 0.5, w = 0.5 over kY gives S = 5.28125, T = 0.375; leads
  // F_k = S + T/w + (k-1)T, level column S + kT, V = 1, 2, 1 + 1 + 1.5625 = 3.5625 with v = 1.
  const int w = 8;
  std::vector<double> rec(8 * w);
  double s = 4.0, t = 0.5, reest = 0.0;
  ASSERT_EQ(esmForecastDouble({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.5,
                               .level = &s,
                               .trend = &t,
                               .lastObs = 4,
                               .leads = 3,
                               .variance = 1.0,
                               .useInitial = true,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmOk);
  // Forecast and level column differ for this model. Lead 1 predicts 5.28125 + 0.375/0.5 =
  // 6.03125, while its level is 5.28125 + 0.375 = 5.65625. The gap T/w - T is 0.375 at each lead.
  const double f[] = {6.03125, 6.40625, 6.78125}, lv[] = {5.65625, 6.03125, 6.40625};
  const double v[] = {1.0, 2.0, 3.5625};
  for (int k = 0; k < 3; ++k) {
    const double* r = &rec[(5 + k) * w];
    EXPECT_NEAR(r[kEsmColPredicted], f[k], 1e-13);
    EXPECT_NEAR(r[kEsmColLevel], lv[k], 1e-13);
    EXPECT_NEAR(r[kEsmColTrend], 0.375, 1e-13);
    EXPECT_NEAR(r[kEsmColStdError], std::sqrt(v[k]), 1e-14);
  }
  // Back to the states that worked above, so that the weight alone accounts for the status of the
  // next call.
  s = 4.0;
  t = 0.5;
  // The prediction S + T/w has no finite value at w = 0 with T = 0.5, and the pass must say so
  // through its status instead of returning forecasts.
  EXPECT_EQ(esmForecastDouble({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.0,
                               .level = &s,
                               .trend = &t,
                               .lastObs = 4,
                               .leads = 3,
                               .variance = 1.0,
                               .useInitial = true,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmDiverged);
}

// The gap lowers N but not the number of rows: 4 valid values less 3 weights give a divisor of 1,
// while the leads still begin at row 5.
TEST(EsmForecasts, DampTrendWithBackcastAndAMissingObservation) {
  // python3: backcast from L = 5.5, T = -0.6 with (0.5, 0.2, 0.8), observation 3 missing, turn,
  // forward pass: L = 4.966536658263422, T = 0.20864933583324857, SSE/(4 - 3) =
  // 4.235296506485988; F_k = L + (φ + .. + φ^k) T, trend column φ^k T, with v = 1.5
  // s_k = sqrt(1.5 (1 + sum_{j<k} (α + αγφ(φ^j - 1)/(φ - 1))^2)).
  const int w = 8;
  // A value of 1 marks the observation as missing. The series does hold 6.0 at position 3, so a
  // pass that ignored the flag would give other states.
  const uint8_t gap[] = {0, 0, 0, 1, 0};
  std::vector<double> rec(8 * w);
  // The start states belong to the backward pass: 5.5 is the last observation, and -0.6 is minus
  // the least-squares slope of the five values, since a rising series falls when it is read from
  // its end.
  double l = 5.5, t = -0.6, reest = 0.0;
  ASSERT_EQ(esmForecastDampTrend({.series = kY,
                                  .missing = gap,
                                  .scale = 6.0,
                                  .count = 5,
                                  .levelWeight = 0.5,
                                  .trendWeight = 0.2,
                                  .damping = 0.8,
                                  .level = &l,
                                  .trend = &t,
                                  .lastObs = 4,
                                  .leads = 3,
                                  .variance = 1.5,
                                  .reestimate = &reest,
                                  .records = rec.data()}),
            kEsmOk);
  EXPECT_NEAR(reest, 4.235296506485988, 1e-12);
  EXPECT_TRUE(rtIsMissing(rec[3 * w + kEsmColError]));
  // Each step of the forecast is 0.8 times the one before, and the trend column holds that step:
  // 5.133456 + 0.133536 = 5.266992 for lead 2.
  const double f[] = {5.133456126930021, 5.2669917018633, 5.373820161809923};
  const double tr[] = {0.16691946866659887, 0.1335355749332791, 0.1068284599466233};
  // For lead 2 the added term is (0.5 + 0.1 · 0.8)² = 0.58² = 0.3364, so s = sqrt(1.5 · 1.3364) =
  // 1.41584. Lead 3 adds 0.644² as well.
  const double s[] = {1.224744871391589, 1.4158389738949835, 1.620710955105814};
  for (int k = 0; k < 3; ++k) {
    const double* r = &rec[(5 + k) * w];
    EXPECT_NEAR(r[kEsmColPredicted], f[k], 1e-13);
    EXPECT_NEAR(r[kEsmColLevel], f[k], 1e-13);
    EXPECT_NEAR(r[kEsmColTrend], tr[k], 1e-14);
    EXPECT_NEAR(r[kEsmColStdError], s[k], 1e-13);
  }
}

// The closed form of the damped sum divides by φ - 1 and is 0/0 at φ = 1, where the sum φ + .. +
// φ^j is simply j. The first half holds that case against LINEAR itself, so it needs no constants.
TEST(EsmForecasts, DampingOfOneIsLinearAndOneHalfConvergesToLevelPlusTrend) {
  const int w = 8;
  std::vector<double> a(9 * w), b(9 * w);
  // Two copies of the same start, because each pass overwrites its own. The re-estimates r1 and r2
  // are not compared: the same SSE is divided by 5 - 2 for LINEAR and by 5 - 3 for DAMPTREND. The
  // given variance of 1 keeps that difference out of the records.
  double l1 = 5.5, t1 = -0.6, l2 = 5.5, t2 = -0.6, r1 = 0.0, r2 = 0.0;
  ASSERT_EQ(esmForecastLinear({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.4,
                               .trendWeight = 0.3,
                               .level = &l1,
                               .trend = &t1,
                               .lastObs = 4,
                               .leads = 4,
                               .variance = 1.0,
                               .significance = 0.1,
                               .reestimate = &r1,
                               .records = a.data()}),
            kEsmOk);
  ASSERT_EQ(esmForecastDampTrend({.series = kY,
                                  .scale = 6.0,
                                  .count = 5,
                                  .levelWeight = 0.4,
                                  .trendWeight = 0.3,
                                  .damping = 1.0,
                                  .level = &l2,
                                  .trend = &t2,
                                  .lastObs = 4,
                                  .leads = 4,
                                  .variance = 1.0,
                                  .significance = 0.1,
                                  .reestimate = &r2,
                                  .records = b.data()}),
            kEsmOk);
  // Covers all nine rows and every column, limits included. Slots missing in one buffer, such as
  // the actual values of the leads, must be missing in the other and are kept out of the numeric
  // comparison.
  for (size_t i = 0; i < a.size(); ++i) {
    if (rtIsMissing(a[i])) {
      EXPECT_TRUE(rtIsMissing(b[i])) << i;
    } else {
      EXPECT_NEAR(a[i], b[i], 1e-12) << i;
    }
  }

  // φ = 0.5: sum of φ^j over j = 1..60 is 1 to double precision.
  std::vector<double> c((5 + 60) * w);
  double l = 4.0, t = 0.5, r = 0.0;
  ASSERT_EQ(esmForecastDampTrend({.series = kY,
                                  .scale = 6.0,
                                  .count = 5,
                                  .levelWeight = 0.5,
                                  .trendWeight = 0.2,
                                  .damping = 0.5,
                                  .level = &l,
                                  .trend = &t,
                                  .lastObs = 4,
                                  .leads = 60,
                                  .variance = 1.0,
                                  .useInitial = true,
                                  .reestimate = &r,
                                  .records = c.data()}),
            kEsmOk);
  // By now l and t hold the states after the last observation. Row 64 is lead 60, where the damped
  // sum is 1 - 2^-60. The limit is φ/(1 - φ), so level plus exactly one trend holds for φ = 0.5
  // only; 0.8 would give four trends.
  EXPECT_NEAR(c[(5 + 59) * w + kEsmColPredicted], l + t, 1e-13);
}

TEST(EsmForecasts, AllMissingAndUnusableInput) {
  const int w = 7;
  const uint8_t all[] = {1, 1, 1, 1, 1};
  // Room for the five in-sample rows only, although two leads are requested: with no valid value
  // the pass has to end before it writes a lead.
  std::vector<double> rec(5 * w, -7.0);
  double level = 2.0, reest = -1.0;
  EXPECT_EQ(esmForecastSimple({.series = kY,
                               .missing = all,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.3,
                               .level = &level,
                               .lastObs = 4,
                               .leads = 2,
                               .variance = 1.0,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmNoData);
  // Without data there is no estimate, and the caller's variable keeps what it held.
  EXPECT_EQ(reest, -1.0);
  for (int i = 0; i < 5; ++i) {
    // The in-sample rows are still written. No observation moves the level, so the backcast and
    // the forward pass both leave it at 2.0.
    EXPECT_EQ(rec[i * w + kEsmColPredicted], 2.0);
    EXPECT_TRUE(rtIsMissing(rec[i * w + kEsmColError]));
  }
  // An update moves the level by the weight times the error, so one non-zero error throws it to
  // the order of 1e152 and the pass ends as diverged.
  EXPECT_EQ(esmForecastSimple({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 3e152,
                               .level = &level,
                               .lastObs = 4,
                               .leads = 2,
                               .variance = 1.0,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmDiverged);
  // In an empty series even index 0 lies past the end. The status is the one for missing data, not
  // one for a bad argument.
  EXPECT_EQ(esmForecastSimple({.series = kY,
                               .scale = 6.0,
                               .count = 0,
                               .levelWeight = 0.3,
                               .level = &level,
                               .lastObs = 0,
                               .leads = 2,
                               .variance = 1.0,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmNoData);
  EXPECT_EQ(esmForecastSimple({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.3,
                               .level = &level,
                               .lastObs = 5,
                               .leads = 2,
                               .variance = 1.0,
                               .reestimate = &reest,
                               .records = rec.data()}),
            kEsmNoData);    // last observation beyond the series
  double l = 1e6, t = 0.0;  // a prediction above 10000·A ends the pass
  // With scale 6 the bound is 60000, and the first prediction is already 1e6. Use-initial matters
  // here, because a backcast would change the level before the forward pass. The null records
  // pointer shows that a pass can be run without storing rows.
  EXPECT_EQ(esmForecastLinear({.series = kY,
                               .scale = 6.0,
                               .count = 5,
                               .levelWeight = 0.5,
                               .trendWeight = 0.2,
                               .level = &l,
                               .trend = &t,
                               .lastObs = 4,
                               .leads = 2,
                               .variance = 1.0,
                               .useInitial = true,
                               .reestimate = &reest,
                               .records = nullptr}),
            kEsmDiverged);
  // A diverged pass hands back a missing level, so a caller that goes on using the state sees that
  // it holds no result.
  EXPECT_TRUE(rtIsMissing(l));
}

}  // namespace
