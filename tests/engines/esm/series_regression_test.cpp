// The summary regressions against ordinary least squares on the same masked series
// (series_regression_reference.py, numpy lstsq), their residuals, and their statuses on
// requests and series that cannot be fitted.
#include "engines/esm/series_regression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/mult_series_regression.h"
#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

// Never compared as a number: expectTerms reads a NaN in an expected list as the demand that the
// result be missing.
constexpr double kNaN = NAN;  // the reference's empty position

// The first 40 airline values, elements 5, 17 and 29 masked (season position 5 of 12 empty).
struct MaskedAirline {
  // Masked elements keep their real airline values here, so the residual checks can tell that y
  // itself comes back at them.
  std::vector<double> y;
  std::vector<uint8_t> mask;
  MaskedAirline() : mask(40, 0) {
    const std::vector<double> all = test_support::exampleSeries("airline.csv");
    y.assign(all.begin(), all.begin() + 40);
    // A nonzero mask byte excludes an element. With 40 values and a season of 12, position 5 holds
    // just the elements 5, 17 and 29, since 41 would lie past the end; masking these three
    // therefore empties the position.
    mask[5] = mask[17] = mask[29] = 1;
  }
};

// The length of want sets how many terms are read, so got must hold at least that many and an
// empty want checks nothing. NaN is tested for first because EXPECT_NEAR can't succeed against it.
void expectTerms(const double* got, const std::vector<double>& want, double tolerance) {
  for (size_t j = 0; j < want.size(); ++j) {
    if (std::isnan(want[j])) {
      EXPECT_TRUE(rtIsMissing(got[j])) << "term " << j;
    } else {
      EXPECT_NEAR(got[j], want[j], tolerance) << "term " << j;
    }
  }
}

TEST(EsmSeriesRegression, AgreesWithLeastSquaresForEveryTrendAndSeasonRequest) {
  const MaskedAirline s;
  test_support::TrackingPool pool;
  struct Case {
    const char* name;
    bool level, slope, curvature, seasons;
    // 1 where seasons are requested, because position 5 then has no term. The same mask gives 0
    // for the requests without seasons.
    int32_t status;
    std::vector<double> trend;  // the requested level, slope, curvature in that order
    // Without a level the terms are the intercepts of the positions; with one they are those
    // intercepts less the level, and the slope stays the same. The expected level is the sum of
    // the eleven intercepts divided by 12, not 11: 1220.205882 / 12 = 101.683824, and the first
    // term is 101.079657 - 101.683824 = -0.604167.
    std::vector<double> terms;
  };
  const Case cases[] = {
      {"level and slope", true, true, false, false, 0, {112.774084519171, 1.7341499644787}, {}},
      {"slope through 0", false, true, false, false, 0, {5.87136015325671}, {}},
      {"slope and curvature",
       false,
       true,
       true,
       false,
       0,
       {12.5006149818593, -0.216498643659864},
       {}},
      {"quadratic",
       true,
       true,
       true,
       false,
       0,
       {118.949527606789, 0.85416902830836, 0.0213397510950477},
       {}},
      {"slope and seasons",
       false,
       true,
       false,
       true,
       1,
       {1.82475490196079},
       {101.079656862745, 107.004901960784, 122.680147058823, 111.855392156863, 108.3125, kNaN,
        137.662990196078, 135.838235294118, 121.013480392157, 97.8553921568627, 79.3639705882353,
        97.5392156862745}},
      {"level, slope and seasons",
       true,
       true,
       false,
       true,
       1,
       {101.683823529412, 1.82475490196079},
       {-0.604166666666842, 5.32107843137253, 20.9963235294117, 10.171568627451, 6.62867647058822,
        kNaN, 35.9791666666667, 34.1544117647059, 19.3296568627451, -3.82843137254903,
        -22.3198529411764, -4.14460784313722}},
      {"slope, curvature and seasons",
       false,
       true,
       true,
       true,
       1,
       {0.720883534136542, 0.0267319277108377},
       {107.591239959839, 113.57781124498, 129.260918674699, 118.390562248996, 116.786521084337,
        kNaN, 146.420055220884, 144.656626506024, 129.839733935743, 106.636044176707,
        88.0455572289157, 106.068273092369}},
      {"all four",
       true,
       true,
       true,
       true,
       1,
       {108.939445281124, 0.720883534136542, 0.0267319277108377},
       {-1.34820532128528, 4.63836596385529, 20.3214733935742, 9.4511169678713, 7.84707580321297,
        kNaN, 37.4806099397591, 35.7171812248997, 20.9002886546185, -2.30340110441762,
        -20.8938880522087, -2.87117218875497}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three trend values start at 0 for requests that leave them out. The season array has no
    // start values, so it may be read only when seasons were requested.
    double level = 0.0, slope = 0.0, curvature = 0.0, seasonal[12];
    std::vector<double> residuals(40);
    // A null output pointer is how a request leaves a term out of the model, so each case picks
    // its regression by the pointers it passes.
    const int32_t status = esmSeriesRegression(
        pool.pool(), s.y.data(), s.mask.data(), 40, 12, c.level ? &level : nullptr,
        c.slope ? &slope : nullptr, c.curvature ? &curvature : nullptr,
        c.seasons ? seasonal : nullptr, residuals.data());
    EXPECT_EQ(status, c.status);
    std::vector<double> trend;
    // Pushed in the order level, slope, curvature, which has to match the order of the expected
    // list because the comparison goes by index.
    if (c.level) trend.push_back(level);
    if (c.slope) trend.push_back(slope);
    if (c.curvature) trend.push_back(curvature);
    for (size_t j = 0; j < trend.size(); ++j) EXPECT_NEAR(trend[j], c.trend[j], 1e-9);
    if (c.seasons) expectTerms(seasonal, c.terms, 1e-9);
    // Residuals: y - fitted at usable elements of non-empty positions, y itself elsewhere.
    for (int k = 0; k < 40; ++k) {
      // Time counts from 1, so the element at index 0 has t = 1. Counting from 0 would shift the
      // level and, with a curvature, the slope too.
      const double t = k + 1.0;
      double fitted = (c.level ? level : 0.0) + (c.slope ? slope * t : 0.0) +
                      (c.curvature ? curvature * t * t : 0.0);
      // The term of this position is missing, so it must stay out of the fitted value.
      const bool emptyPosition = c.seasons && k % 12 == 5;
      if (c.seasons && !emptyPosition) fitted += seasonal[k % 12];
      // The mask matters on its own in the requests without seasons: no position counts as empty
      // there, yet elements 5, 17 and 29 still return y.
      const double want = s.mask[k] != 0 || emptyPosition ? s.y[k] : s.y[k] - fitted;
      EXPECT_NEAR(residuals[k], want, 1e-9) << "residual " << k;
    }
  }
  EXPECT_EQ(pool.live(), 0);
}

TEST(EsmSeriesRegression, SeasonMeansDeviationPathAndRefusals) {
  test_support::TrackingPool pool;
  const double y[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double level = 0.0, slope = 0.0, seasonal[12];

  // Season means (3, 4, 5, 6) less the overall mean 4.5 of 1..8 in four positions.
  ASSERT_EQ(esmSeriesRegression(pool.pool(), y, nullptr, 8, 4, &level, nullptr, nullptr, seasonal,
                                nullptr),
            0);
  EXPECT_DOUBLE_EQ(level, 4.5);
  expectTerms(seasonal, {-1.5, -0.5, 0.5, 1.5}, 1e-15);
  // A line with slope 1 through 1..8 leaves every position's intercept at 0.
  ASSERT_EQ(esmSeriesRegression(pool.pool(), y, nullptr, 8, 4, &level, &slope, nullptr, seasonal,
                                nullptr),
            0);
  // The mean times of the four positions are 3, 4, 5 and 6, equal to their mean values, so each
  // intercept is 3 - 1 * 3 = 0 and so on.
  EXPECT_NEAR(slope, 1.0, 1e-14);
  EXPECT_NEAR(level, 0.0, 1e-13);
  expectTerms(seasonal, {0.0, 0.0, 0.0, 0.0}, 1e-13);

  // S >= n: the values less their mean are the terms, the rest missing, status 1.
  ASSERT_EQ(esmSeriesRegression(pool.pool(), y, nullptr, 8, 12, &level, nullptr, nullptr, seasonal,
                                nullptr),
            1);
  // The first term is 1 - 4.5 = -3.5. All S slots are written, not just the n with data, so the
  // array needs room for 12.
  expectTerms(seasonal, {-3.5, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 3.5, kNaN, kNaN, kNaN, kNaN},
              1e-15);

  // Nothing asked for (a season array with S < 3 forms no request), one element, all masked.
  const uint8_t all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(esmSeriesRegression(pool.pool(), y, nullptr, 8, 2, nullptr, nullptr, nullptr, seasonal,
                                nullptr),
            kEsmRegressionNoRequest);
  // The array still held terms from the call before, so this shows that a refused request
  // overwrites it with missing values.
  EXPECT_TRUE(rtIsMissing(seasonal[0]) && rtIsMissing(seasonal[1]));
  EXPECT_EQ(
      esmSeriesRegression(pool.pool(), y, nullptr, 1, 4, &level, &slope, nullptr, nullptr, nullptr),
      kEsmRegressionTooFew);
  EXPECT_TRUE(rtIsMissing(level) && rtIsMissing(slope));
  EXPECT_EQ(
      esmSeriesRegression(pool.pool(), y, all, 8, 4, &level, &slope, nullptr, seasonal, nullptr),
      kEsmRegressionTooFew);
  // No memory for the position sums: -1, outputs left missing.
  test_support::TrackingPool refusing(nullptr, 0);
  EXPECT_EQ(esmSeriesRegression(refusing.pool(), y, nullptr, 8, 4, &level, nullptr, nullptr,
                                seasonal, nullptr),
            kEsmRegressionNoMemory);
  EXPECT_TRUE(rtIsMissing(level));
  // Counts the calls that ended in a refusal as well as the successful fits.
  EXPECT_EQ(pool.live(), 0);
}

TEST(EsmScreenValue, MissingOutOfRangeAndInRange) {
  int32_t counter = 0;
  EXPECT_EQ(esmScreenValue(kRtMissing, kEsmHuge, &counter), 1);
  EXPECT_EQ(esmScreenValue(2e154, kEsmHuge, &counter), -1);
  // The limit itself is still in range; only values beyond it are rejected.
  EXPECT_EQ(esmScreenValue(kEsmHuge, kEsmHuge, &counter), 0);
  // The three calls share the counter, and just one of them raises it.
  EXPECT_EQ(counter, 1);
}

TEST(EsmMultSeriesRegression, FactorsOfThePositionLinesAgreeWithLeastSquares) {
  const MaskedAirline s;
  test_support::TrackingPool pool;
  double level = 0.0, slope = 0.0, factors[12];
  std::vector<double> residuals(40);
  ASSERT_EQ(esmMultSeriesRegression(pool.pool(), s.y.data(), s.mask.data(), 40, 12, &level, &slope,
                                    factors, residuals.data()),
            1);  // position 5 is empty
  EXPECT_NEAR(level, 109.779545454545, 1e-9);
  EXPECT_NEAR(slope, 1.88712121212121, 1e-9);
  // The eleven factors sum to 11, so they average 1 over the filled positions; the empty one takes
  // no part in the scaling.
  expectTerms(factors,
              {0.937611940298508, 0.987313432835821, 1.1134328358209, 1.07283582089552,
               0.943283582089552, kNaN, 1.20074626865672, 1.18171641791045, 1.06865671641791,
               0.898880597014925, 0.741791044776119, 0.853731343283583},
              1e-12);
  // Residuals: y - f (level + slope t); masked elements and the empty position as told.
  EXPECT_NEAR(residuals[0], s.y[0] - factors[0] * (level + slope), 1e-9);
  EXPECT_EQ(residuals[5], s.y[5]);
  EXPECT_EQ(pool.live(), 0);
}

TEST(EsmMultSeriesRegression, ShortSeriesRatioPathAndRefusals) {
  test_support::TrackingPool pool;
  // The 7s are markers: a slot that a call leaves alone would still show one.
  double level = 0.0, slope = 0.0, factors[4] = {7, 7, 7, 7};
  const double rising[3] = {2, 4, 6};
  // S >= n without a level: y/t = 2, 2, 2, so slope 2 and factors 1; position 3 missing.
  ASSERT_EQ(esmMultSeriesRegression(pool.pool(), rising, nullptr, 3, 4, nullptr, &slope, factors,
                                    nullptr),
            0);
  EXPECT_DOUBLE_EQ(slope, 2.0);
  // The status is 0 although the fourth factor is missing, whereas esmSeriesRegression returns 1
  // when S >= n leaves positions without data.
  expectTerms(factors, {1.0, 1.0, 1.0, kNaN}, 1e-15);
  // Exact seasonal pattern, level and slope: S = 4, n = 8.
  const double pattern[8] = {12, 8, 11, 9, 12, 8, 11, 9};
  ASSERT_EQ(esmMultSeriesRegression(pool.pool(), pattern, nullptr, 8, 4, &level, &slope, factors,
                                    nullptr),
            0);
  EXPECT_NEAR(level, 10.0, 1e-13);
  // One straight line through all eight values would have slope -6 / 42, about -0.14, because of
  // the order of the seasons. Each position repeats its value exactly, so the expected slope is 0,
  // and the factors are the values over 10.
  EXPECT_NEAR(slope, 0.0, 1e-13);
  expectTerms(factors, {1.2, 0.8, 1.1, 0.9}, 1e-13);
  // One element: level y[0], slope 0, factors 1, whatever the mask.
  const uint8_t masked[1] = {1};
  ASSERT_EQ(
      esmMultSeriesRegression(pool.pool(), pattern, masked, 1, 4, &level, &slope, factors, nullptr),
      0);
  EXPECT_EQ(level, 12.0);
  // A tolerance of 0 asks for exactly 1. One element is accepted here, while esmSeriesRegression
  // refuses it as too few.
  expectTerms(factors, {1.0, 1.0, 1.0, 1.0}, 0.0);

  // Refused: a season length below 1 (nothing written), no element at all, everything masked.
  factors[0] = 7.0;
  EXPECT_EQ(esmMultSeriesRegression(pool.pool(), pattern, nullptr, 8, 0, &level, &slope, factors,
                                    nullptr),
            kEsmRegressionTooFew);
  EXPECT_EQ(factors[0], 7.0);
  EXPECT_EQ(esmMultSeriesRegression(pool.pool(), pattern, nullptr, 0, 4, &level, &slope, factors,
                                    nullptr),
            kEsmRegressionTooFew);
  const uint8_t all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(
      esmMultSeriesRegression(pool.pool(), pattern, all, 8, 4, &level, &slope, factors, nullptr),
      kEsmRegressionTooFew);
  EXPECT_EQ(
      esmMultSeriesRegression(pool.pool(), pattern, all, 8, 12, &level, nullptr, factors, nullptr),
      kEsmRegressionTooFew);
  EXPECT_EQ(pool.live(), 0);
}

}  // namespace
