// Series preparation: the transform step (copy and in-place, LOGIT scale kept in the model),
// the fit-span set-up (trimming, differencing by hand, input delays and filter orders, lead
// limits, masks and their absence, magnitude replacement, the 2101 and 2105 failures), and the
// classification of single series.
#include "engines/arima/series_preparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/arima/arima_status.h"
#include "runtime/missing.h"
#include "series_input.h"
#include "support/tracking_pool.h"

namespace {

constexpr double M = kRtMissing;

// A model without ARMA factors: the preparation reads only differencing, delays and the
// inputs' factor orders.
struct Model {
  std::vector<int32_t> lags;
  DifferenceList differencing{0, 0, nullptr};
  ArimaDependentPart dependent{};
  std::vector<ArimaInputPart> inputs;
  std::vector<DifferenceList> inputDifferencing;
  std::vector<std::vector<int32_t>> inputLags;
  int32_t numLags[1] = {1};
  double numValues[1] = {0.5};
  LagFactor num{1, numLags, numValues};
  ArimaModel model{};

  explicit Model(std::vector<int32_t> differencingLags = {}) : lags(std::move(differencingLags)) {
    dependent.transform = {kArmTransformNone, M, kArmInverseNone};
    if (!lags.empty()) {
      differencing = {0, static_cast<int32_t>(lags.size()), lags.data()};
      dependent.differencing = &differencing;
    }
    inputs.reserve(4);
    inputDifferencing.reserve(4);
    inputLags.reserve(4);
    model = {&dependent, 0, nullptr, nullptr};
  }
  // An input with the given delay, differencing lags and (when withNumerator) NUM 1 - 0.5B.
  void addInput(int32_t delay, std::vector<int32_t> differencingLags, bool withNumerator) {
    inputLags.push_back(std::move(differencingLags));
    inputDifferencing.push_back(
        {delay, static_cast<int32_t>(inputLags.back().size()), inputLags.back().data()});
    ArimaInputPart part{};
    part.transform = {kArmTransformNone, M, kArmInverseNone};
    part.differencing = &inputDifferencing.back();
    part.scale = 1.0;
    if (withNumerator) {
      part.numFactorCount = 1;
      part.numFactors = &num;
    }
    inputs.push_back(part);
    model.inputCount = static_cast<int32_t>(inputs.size());
    model.inputs = inputs.data();
  }
};

using arima_test::Series;

struct Prepared {
  int32_t status;
  UsableSpan usable;
  ArimaSeriesSet set;
};

Prepared prepare(test_support::TrackingPool& pool, const Model& m, const Series& s, int32_t start,
                 int32_t end, int32_t lead) {
  Prepared p{};
  p.status = armPrepareSeries(&m.model, FitSpan{start, end, lead, {0, 0}}, &s.record, pool.pool(),
                              &p.usable, &p.set);
  return p;
}

TEST(TransformInputs, CopyModeTransformsIntoAPoolBlockAndKeepsTheLogitScale) {
  Model m;
  m.dependent.transform = {kArmTransformLog, M, kArmInverseNone};
  m.addInput(0, {}, false);
  m.inputs[0].transform = {kArmTransformLogit, 7.0, kArmInverseNone};
  Series s({1.0, std::exp(1.0), std::exp(2.0)}, {{0.5, 2.0, 5.0}});
  test_support::TrackingPool pool;
  ArimaSeriesInput out{};
  ASSERT_EQ(armTransformInputs(&m.model, &s.record, 0, pool.pool(), &out), 0);
  ASSERT_EQ(out.length, 3);
  ASSERT_EQ(out.inputCount, 1);
  EXPECT_NE(out.dependent, s.dependent.data());
  EXPECT_EQ(out.inputs[0], out.dependent + 3);  // one block, dependent first
  EXPECT_NEAR(out.dependent[0], 0.0, 1e-15);
  EXPECT_NEAR(out.dependent[1], 1.0, 1e-15);
  EXPECT_NEAR(out.dependent[2], 2.0, 1e-15);
  // The largest value 5 gives the scale 0.999999 / 10 (least power of ten at or above 5); the
  // given 7.0 is replaced. python3: math.log(s*y/(1-s*y)) for s = 0.0999999.
  EXPECT_DOUBLE_EQ(m.inputs[0].transform.parameter, 0.0999999);
  EXPECT_NEAR(out.inputs[0][0], -2.9444400317985178, 1e-13);
  EXPECT_NEAR(out.inputs[0][1], -1.3862956111203593, 1e-13);
  EXPECT_NEAR(out.inputs[0][2], -1.9999999998783766e-06, 1e-13);
  EXPECT_EQ(s.dependent[0], 1.0);  // the given series is untouched

  // In place: the series' own arrays change; a value outside the domain only becomes missing.
  Series t({4.0, -1.0}, {{0.5, 0.25}});
  m.dependent.transform = {kArmTransformSqrt, M, kArmInverseNone};
  ASSERT_EQ(armTransformInputs(&m.model, &t.record, 1, pool.pool(), &out), 0);
  EXPECT_EQ(out.dependent, t.dependent.data());
  EXPECT_DOUBLE_EQ(t.dependent[0], 2.0);
  EXPECT_TRUE(rtIsMissing(t.dependent[1]));
}

TEST(TransformInputs, FailuresAreReported) {
  Model m;
  m.dependent.transform = {kArmTransformLogit, M, kArmInverseNone};
  Series noPositive({0.0, -3.0});
  test_support::TrackingPool pool;
  ArimaSeriesInput out{};
  EXPECT_EQ(armTransformInputs(&m.model, &noPositive.record, 0, pool.pool(), &out), -1);
  Series empty({});
  EXPECT_EQ(armTransformInputs(&m.model, &empty.record, 0, pool.pool(), &out), -1);
  // The model has an input but the series carries none.
  Model withInput;
  withInput.addInput(0, {}, false);
  Series noInputs({1.0, 2.0});
  EXPECT_EQ(armTransformInputs(&withInput.model, &noInputs.record, 0, pool.pool(), &out), -1);
  test_support::TrackingPool full;
  full.setBudget(0);
  Series fine({1.0, 2.0});
  EXPECT_EQ(armTransformInputs(&m.model, &fine.record, 0, full.pool(), &out), kArmStatusNoMemory);
}

TEST(PrepareSeries, SpansWithNothingUsableGive2101) {
  test_support::TrackingPool pool;
  Model plain;
  Series allMissing({1.0, M, M, M, 2.0});
  EXPECT_EQ(prepare(pool, plain, allMissing, 1, 4, 0).status, kArmStatusTooFewObservations);
  EXPECT_EQ(prepare(pool, plain, allMissing, 3, 3, 0).status, kArmStatusTooFewObservations);
  // 13 values differenced by (1 - B)(1 - B^12): the 13 lags use up the data.
  Model seasonal({1, 12});
  Series thirteen(std::vector<double>(13, 1.0));
  EXPECT_EQ(prepare(pool, seasonal, thirteen, 0, 13, 0).status, kArmStatusTooFewObservations);
  Series fourteen({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15});
  const Prepared p = prepare(pool, seasonal, fourteen, 0, 14, 0);
  ASSERT_EQ(p.status, kArmStatusOk);
  // One value left: (15 - 13) - (2 - 1) = 1 at position 13.
  EXPECT_EQ(p.usable.first, 13);
  EXPECT_EQ(p.usable.end, 14);
  EXPECT_DOUBLE_EQ(p.set.dependent[13], 1.0);
}

TEST(PrepareSeries, CompleteDifferencedSeriesHasNoMasks) {
  test_support::TrackingPool pool;
  Model m({1});
  Series s({1, 3, 6, 10, 15, 21});
  const Prepared p = prepare(pool, m, s, 0, 5, 2);
  ASSERT_EQ(p.status, kArmStatusOk);
  EXPECT_EQ(p.usable.first, 1);
  EXPECT_EQ(p.usable.end, 5);
  EXPECT_EQ(p.usable.leadAvailable, 2);
  EXPECT_EQ(p.set.dependentMask, nullptr);
  EXPECT_EQ(p.set.combinedMask, nullptr);
  // First differences by hand: 3-1, 6-3, 10-6, 15-10.
  const double expected[] = {2, 3, 4, 5};
  for (int32_t t = 1; t < 5; ++t) EXPECT_DOUBLE_EQ(p.set.dependent[t], expected[t - 1]);
}

TEST(PrepareSeries, TrailingGapsOfTheDifferencedSeriesBecomeLeadPositions) {
  test_support::TrackingPool pool;
  Model m({1});
  // Position 3 is missing; the differences at 3 and 4 touch it and are trimmed at the end.
  Series s({1, 2, 4, M, 11});
  const Prepared p = prepare(pool, m, s, 0, 5, 1);
  ASSERT_EQ(p.status, kArmStatusOk);
  EXPECT_EQ(p.usable.first, 1);
  EXPECT_EQ(p.usable.end, 3);
  EXPECT_EQ(p.usable.leadAvailable, 3);  // 1 asked + 2 trailing
  EXPECT_DOUBLE_EQ(p.set.dependent[1], 1.0);
  EXPECT_DOUBLE_EQ(p.set.dependent[2], 2.0);
  // The embedded gap asks for masks: valid on the span and on the lead.
  ASSERT_NE(p.set.dependentMask, nullptr);
  ASSERT_NE(p.set.combinedMask, nullptr);
  for (int32_t t = 1; t < 6; ++t) EXPECT_EQ(p.set.dependentMask[t], 1) << t;
  EXPECT_EQ(p.set.combinedMask[1], 1);
  EXPECT_EQ(p.set.combinedMask[2], 1);
  // Without a lead the trailing gaps are not added.
  EXPECT_EQ(prepare(pool, m, s, 0, 5, 0).usable.leadAvailable, 0);
}

TEST(PrepareSeries, EmbeddedGapIsMaskedAndLeadingGapsAreSkipped) {
  test_support::TrackingPool pool;
  Model m;
  Series s({M, 1, 2, M, 4, 5, M});
  const Prepared p = prepare(pool, m, s, 0, 7, 0);
  ASSERT_EQ(p.status, kArmStatusOk);
  EXPECT_EQ(p.usable.first, 1);
  EXPECT_EQ(p.usable.end, 6);
  EXPECT_EQ(p.usable.leadAvailable, 0);
  ASSERT_NE(p.set.combinedMask, nullptr);
  const uint8_t expected[] = {1, 1, 0, 1, 1};
  for (int32_t t = 1; t < 6; ++t) {
    EXPECT_EQ(p.set.combinedMask[t], expected[t - 1]) << t;
    EXPECT_EQ(p.set.dependentMask[t], expected[t - 1]) << t;
  }
}

TEST(PrepareSeries, DelayedInputStartsLaterAndItsFilterOrderRaisesTheFirstPosition) {
  test_support::TrackingPool pool;
  Model m;
  m.addInput(3, {}, true);  // B^3 x through 1 - 0.5B: filter order 1
  std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Series s({5, 3, 8, 1, 9, 2, 7, 4, 6, 0}, {x});
  const Prepared p = prepare(pool, m, s, 0, 10, 2);
  ASSERT_EQ(p.status, kArmStatusOk);
  EXPECT_EQ(p.set.inputStarts[0], 3);
  EXPECT_EQ(p.usable.first, 4);  // 3 + order 1
  EXPECT_EQ(p.usable.end, 10);
  EXPECT_EQ(p.usable.leadAvailable, 2);  // the delay makes x known up to position 12
  for (int32_t t = 0; t < 3; ++t) EXPECT_TRUE(rtIsMissing(p.set.inputs[0][t])) << t;
  for (int32_t t = 3; t < 13; ++t) EXPECT_DOUBLE_EQ(p.set.inputs[0][t], x[t - 3]) << t;
  EXPECT_EQ(p.set.combinedMask, nullptr);
  EXPECT_EQ(p.set.inputMasks[0], nullptr);

  // Without the delay x reaches only position 9: no lead can be forecast.
  Model undelayed;
  undelayed.addInput(0, {}, false);
  const Prepared q = prepare(pool, undelayed, s, 0, 10, 2);
  ASSERT_EQ(q.status, kArmStatusOk);
  EXPECT_EQ(q.usable.first, 0);
  EXPECT_EQ(q.usable.leadAvailable, 0);
}

TEST(PrepareSeries, DifferencedInputIsTrimmedAndDifferencedByHand) {
  test_support::TrackingPool pool;
  Model m;
  m.addInput(1, {1}, false);
  Series s({1, 2, 3, 5, 8, 13, 21, 34}, {{M, 1, 4, 9, 16, 25, 36, 49}});
  const Prepared p = prepare(pool, m, s, 0, 8, 1);
  ASSERT_EQ(p.status, kArmStatusOk);
  // Leading gap skipped (C = 1); first difference from position 2; then the delay of 1.
  EXPECT_EQ(p.set.inputStarts[0], 3);
  EXPECT_EQ(p.usable.first, 3);
  EXPECT_EQ(p.usable.leadAvailable, 1);
  const double differences[] = {3, 5, 7, 9, 11, 13};  // (t+1)^2 - t^2 for t = 1..6
  for (int32_t t = 3; t < 9; ++t) EXPECT_DOUBLE_EQ(p.set.inputs[0][t], differences[t - 3]) << t;
  EXPECT_EQ(p.set.dependentMask, nullptr);
}

TEST(PrepareSeries, InputGapsNeedMasksWithoutFactorsAndFailWithFactors) {
  test_support::TrackingPool pool;
  Series s({5, 3, 8, 1, 9, 2, 7, 4}, {{1, 2, 3, M, 5, 6, 7, 8}});
  Model plain;
  plain.addInput(0, {}, false);
  const Prepared p = prepare(pool, plain, s, 0, 8, 0);
  ASSERT_EQ(p.status, kArmStatusOk);
  ASSERT_NE(p.set.combinedMask, nullptr);
  ASSERT_NE(p.set.inputMasks[0], nullptr);
  for (int32_t t = 0; t < 8; ++t) {
    EXPECT_EQ(p.set.combinedMask[t], t == 3 ? 0 : 1) << t;
    EXPECT_EQ(p.set.inputMasks[0][t], t == 3 ? 0 : 1) << t;
    EXPECT_EQ(p.set.dependentMask[t], 1) << t;
  }
  Model filtered;
  filtered.addInput(0, {}, true);
  EXPECT_EQ(prepare(pool, filtered, s, 0, 8, 0).status, kArmStatusInputMissingValues);
}

TEST(PrepareSeries, ValuesBeyondTheMagnitudeLimitBecomeMissing) {
  test_support::TrackingPool pool;
  Model m;
  // Limit 1.3407807929943e154 / 4 over four positions.
  Series s({1.0, 2e154, 3.0, 4.0});
  const Prepared p = prepare(pool, m, s, 0, 4, 0);
  ASSERT_EQ(p.status, kArmStatusOk);
  EXPECT_TRUE(rtIsMissing(p.set.dependent[1]));
  ASSERT_NE(p.set.dependentMask, nullptr);
  EXPECT_EQ(p.set.dependentMask[1], 0);
  EXPECT_EQ(p.set.combinedMask[1], 0);
  EXPECT_EQ(p.set.combinedMask[2], 1);
}

TEST(PrepareSeries, EveryFailedAllocationGivesOutOfMemory) {
  Model m;
  m.addInput(0, {}, false);
  Series s({1, 2, 3}, {{1, 2, 3}});
  for (int budget = 0; budget < 6; ++budget) {
    test_support::TrackingPool pool;
    pool.setBudget(budget);
    EXPECT_EQ(prepare(pool, m, s, 0, 3, 0).status, kArmStatusNoMemory) << budget;
  }
}

TEST(CheckSeries, ClassifiesSeriesAfterTransformAndDifferencing) {
  struct Case {
    const char* what;
    SeriesTransform transform;
    std::vector<int32_t> lags;
    std::vector<double> values;
    int32_t expected;
  };
  const SeriesTransform none{kArmTransformNone, M, 0};
  const SeriesTransform log{kArmTransformLog, M, 0};
  const SeriesTransform logit{kArmTransformLogit, M, 0};
  const Case cases[] = {
      {"varying", none, {}, {1, 4, 2, 8}, 0},
      {"constant", none, {}, {3, 3, 3, 3}, 1},
      {"one gap", none, {}, {1, M, 2, 8}, 3},
      {"all missing", none, {}, {M, M}, 2},
      {"log of a zero", log, {}, {1, 0, 2, 8}, 3},
      {"linear trend, differenced", none, {1}, {1, 3, 5, 7, 9}, 1},
      {"differencing uses up the data", none, {1, 2}, {1, 4, 2}, 1},
      {"gap, differenced", none, {1}, {1, 4, M, 2, 8, 3}, 3},
      {"only gaps after differencing", none, {1}, {1, M, 4}, 1},
      {"logit without a positive value", logit, {}, {0, -3}, -1},
      {"logit varying", logit, {}, {0.5, 2, 5}, 0},
  };
  for (const Case& c : cases) {
    const DifferenceList list{0, static_cast<int32_t>(c.lags.size()),
                              const_cast<int32_t*>(c.lags.data())};
    const DifferenceList* differencing = c.lags.empty() ? nullptr : &list;
    const int32_t n = static_cast<int32_t>(c.values.size());
    std::vector<double> work(n);
    std::vector<uint8_t> mask(n);
    EXPECT_EQ(
        armCheckSeries(&c.transform, differencing, c.values.data(), n, work.data(), mask.data()),
        c.expected)
        << c.what;
    // The same without a mask to fill.
    EXPECT_EQ(armCheckSeries(&c.transform, differencing, c.values.data(), n, work.data(), nullptr),
              c.expected)
        << c.what << " (no mask)";
  }
  // The transform itself is left as it was, and an empty series is refused.
  EXPECT_TRUE(rtIsMissing(logit.parameter));
  double work[1];
  EXPECT_EQ(armCheckSeries(&none, nullptr, work, 0, work, nullptr), -1);
}

}  // namespace

namespace {

// x_t = scale · (0.1 + 0.7 t): its first differences are 0.7 · scale but for the rounding of the
// values, which leaves them a few units in the last place apart.
std::vector<double> roundedTrend(double scale, int32_t n) {
  std::vector<double> x;
  for (int32_t t = 0; t < n; ++t) x.push_back(scale * (0.1 + 0.7 * t));
  return x;
}

}  // namespace

TEST(CheckSeries, ConstancyIsTheSameVerdictInEveryUnit) {
  // A series is constant when its (differenced) variation is no more than the rounding of its
  // values: y and c·y get the same verdict, however small or large c. A series varying by a
  // few units around a level of 1e9 is not constant either, whatever its units.
  const SeriesTransform none{kArmTransformNone, M, 0};
  std::vector<int32_t> first{1};
  const DifferenceList once{0, 1, first.data()};
  bool roundingSeen = false;
  for (const double scale : {1.0, 1e-7, 1e7}) {
    SCOPED_TRACE(scale);
    const auto scaled = [scale](std::vector<double> v) {
      for (double& x : v) x *= scale;
      return v;
    };
    struct Case {
      const char* what;
      const DifferenceList* differencing;
      std::vector<double> values;
      int32_t expected;
    };
    const Case cases[] = {
        {"varying", nullptr, scaled({1, 4, 2, 8}), 0},
        {"varying about a large level", nullptr, scaled({1e9 + 1, 1e9 + 4, 1e9 + 2, 1e9 + 8}), 0},
        {"exactly constant", nullptr, scaled({3, 3, 3, 3}), 1},
        {"all zero", nullptr, {0, 0, 0, 0}, 1},
        {"trend, differenced: constant but for rounding", &once, roundedTrend(scale, 40), 1},
        {"trend with a kink, differenced", &once, scaled({1, 2, 3, 5, 7, 9}), 0},
    };
    for (const Case& c : cases) {
      const auto n = static_cast<int32_t>(c.values.size());
      std::vector<double> work(n);
      EXPECT_EQ(armCheckSeries(&none, c.differencing, c.values.data(), n, work.data(), nullptr),
                c.expected)
          << c.what;
    }
    const std::vector<double> trend = roundedTrend(scale, 40);
    for (size_t t = 2; t < trend.size(); ++t)
      roundingSeen = roundingSeen || trend[t] - trend[t - 1] != trend[1] - trend[0];
  }
  // The rounded trend's differences do differ: the case is not an exactly constant one.
  EXPECT_TRUE(roundingSeen);
}
