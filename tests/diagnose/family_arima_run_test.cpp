// The numeric course of the ARIMA family diagnoses: the log airline series gets the airline
// model (0,1,1)(0,1,1)12, an input that drives the series is selected with its delay, a series
// too short to fit says why, and the proposal's model code and label follow the model.
#include "diagnose/family_arima_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "diagnose/model_codes.h"
#include "host/platform/host_impl.h"
#include "runtime/missing.h"
#include "support/example_data.h"

namespace {

// Settings as a session with default options gives them for a monthly series of n values.
ArimaFamilySettings monthlySettings(int64_t n, int32_t season) {
  ArimaFamilySettings s;
  DiagCandidate& c = s.candidate;
  c.search.method = 1;  // SCAN
  c.search.longArMin = 1;
  c.search.longArMax = season > 1 ? season : 6;
  c.search.pmax = 3;
  c.search.qmax = 3;
  c.search.n = c.search.fitLength = n;
  c.fit.season = season;
  c.fit.seasonalArMax = season > 1 ? 2 : 0;
  c.fit.seasonalMaMax = season > 1 ? 2 : 0;
  c.fit.statisticCode = 3;  // RMSE
  c.outlierMode = 2;
  c.maxOutliers = 2;
  c.outlierSignificance = 0.05;
  UnitRootSettings& u = s.unitRoot;
  u.season = u.effectiveSeason = season;
  u.end = n;
  u.lag = season > 1 ? 12 : 2;
  u.testKind = season > 1 ? 1 : 2;
  s.regressors.inputDelay = -1;
  s.regressors.identification.numeratorMax = 1;
  s.regressors.identification.denominatorMax = 1;
  s.regressors.identification.inputSearch.longArMin = 1;
  s.regressors.identification.inputSearch.longArMax = 6;
  s.regressors.identification.inputSearch.pmax = 2;
  s.regressors.identification.inputSearch.qmax = 2;
  return s;
}

struct FamilyRun {
  HostPool* scratch = host::createPool("family scratch");
  HostPool* work = host::createPool("family work");
  ArimaFamilyOutcome out;
  ~FamilyRun() {
    scratch->release(scratch);
    work->release(work);
  }
};

ArimaFamilyData dataOf(const std::vector<double>& y) {
  ArimaFamilyData d;
  d.trimmed = d.filled = d.identification = y.data();
  d.n = static_cast<int64_t>(y.size());
  return d;
}

TEST(DiagnoseFamilyArimaRun, LogAirlineGetsTheAirlineModel) {
  // The classic model of Box and Jenkins (Time Series Analysis, series G): log passengers,
  // (0,1,1)(0,1,1)12 without a constant. R agrees as a sanity check:
  //   arima(log(AirPassengers), order = c(0,1,1), seasonal = c(0,1,1)) gives ma1 -0.4018,
  //   sma1 -0.5569; forecast::auto.arima(log(AirPassengers)) proposes the same orders.
  // Unit-root tests decide both differences; the outlier step keeps no outlier (none below the
  // per-observation level).
  const std::vector<double> y = test_support::exampleSeries("airline.csv");
  ArimaFamilySettings s = monthlySettings(static_cast<int64_t>(y.size()), 12);
  s.transform = DiagTransform{1, 0.0, 2};  // the transform test's LOG
  FamilyRun r;
  ASSERT_EQ(dgArimaFamilyRun(r.scratch, r.work, s, dataOf(y), &r.out), 0);
  ASSERT_TRUE(r.out.hasModel);
  EXPECT_EQ(r.out.candidate.d, 1);
  EXPECT_EQ(r.out.candidate.seasonalD, 1);
  const ArimaxSeries& series = *r.out.proposal.spec.series;
  EXPECT_EQ(series.transform.code, 1);
  ASSERT_NE(series.differencing, nullptr);
  EXPECT_EQ(std::vector<int32_t>(series.differencing->orders,
                                 series.differencing->orders + series.differencing->factorCount),
            (std::vector<int32_t>{1, 12}));
  EXPECT_EQ(series.arCount, 0);
  ASSERT_EQ(series.maCount, 2);
  EXPECT_EQ(series.ma[0].coefficientCount, 1);
  EXPECT_EQ(series.ma[0].degrees[0], 1);
  EXPECT_EQ(series.ma[1].coefficientCount, 1);
  EXPECT_EQ(series.ma[1].degrees[0], 12);
  EXPECT_EQ(series.noIntercept, 1);
  EXPECT_TRUE(rtIsMissing(series.ma[0].coefficients[0]));
  EXPECT_EQ(r.out.proposal.spec.inputCount, 0);
  EXPECT_FALSE(rtIsMissing(r.out.criterion));
  // Lags 1 and 12, LOG, no inputs: seasonal undecided, trend and simple difference yes.
  char code[18];
  dgArimaModelCode(r.out.proposal.spec, 1, 0, 2, code);
  EXPECT_EQ(std::string(code, 18), "102202220000000000");
  EXPECT_EQ(dgArimaModelLabel(r.out.proposal, {u"passengers"}),
            u"ARIMA: Log( passengers ) ~ D = (1,s)  Q = ((1)(1)s)   NOINT");
}

TEST(DiagnoseFamilyArimaRun, ModelCodeFlagsFromTheDifferencing) {
  // The code's flags follow the dependent's differencing lags: a lag 0 marks it seasonal, a
  // lag above 2 leaves it undecided, a positive lag marks a trend and a lag 1 a simple
  // difference; the transform position is code + 1 and positions 9-10 count the inputs.
  struct Case {
    std::vector<int32_t> lags;
    int32_t transform;
    int32_t inputs;
    const char* code;
  };
  const Case cases[] = {{{1, 12}, 0, 0, "102202210000000000"},
                        {{1}, 1, 3, "102212220300000000"},
                        {{}, 0, 0, "102211110000000000"},
                        {{2}, 4, 40, "102212151400000000"},
                        {{0}, 7, 0, "102221100000000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<int32_t> lags = c.lags;
    SpecDifferencing differencing{0, static_cast<int32_t>(lags.size()), lags.data()};
    ArimaxSeries series{};
    series.transform.code = c.transform;
    series.differencing = lags.empty() ? nullptr : &differencing;
    const ArimaxModel model{&series, c.inputs, nullptr};
    char code[18];
    dgArimaModelCode(model, 1, 0, 2, code);
    EXPECT_EQ(std::string(code, 18), std::string(c.code, 18));
  }
}

// y_t = 3 x_{t-2} + u_t (zero mean, so that the unit-root tests reject the root), u an AR(1) with
// phi 0.6, x an AR(1) input with phi 0.5.
struct TransferScenario {
  std::vector<double> y, x, unrelated;
  explicit TransferScenario(int32_t n) {
    std::mt19937 generator(2026);
    std::normal_distribution<double> normal(0.0, 1.0);
    double u = 0.0, a = 0.0, b = 0.0;
    for (int32_t t = 0; t < n; ++t) {
      a = 0.5 * a + normal(generator);
      b = 0.5 * b + normal(generator);
      u = 0.6 * u + normal(generator);
      x.push_back(a);
      unrelated.push_back(b);
      y.push_back(3.0 * (t >= 2 ? x[t - 2] : 0.0) + u);
    }
  }
};

TEST(DiagnoseFamilyArimaRun, BothFamiliesSelectTheDrivingInput) {
  const TransferScenario sc(200);
  for (bool regression : {false, true}) {
    SCOPED_TRACE(regression);
    ArimaFamilySettings s = monthlySettings(200, 1);
    ArimaFamilyData d = dataOf(sc.y);
    d.inputs = {{sc.x.data(), 0, 0}, {sc.unrelated.data(), 0, 0}};
    FamilyRun r;
    const int32_t status = regression ? dgRegArimaFamilyRun(r.scratch, r.work, s, d, &r.out)
                                      : dgArimaFamilyRun(r.scratch, r.work, s, d, &r.out);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(r.out.hasModel) << r.out.regressorStatus << " " << r.out.searchStatus;
    EXPECT_EQ(r.out.selectedInputs, std::vector<int32_t>{0});
    ASSERT_EQ(r.out.proposal.spec.inputCount, 1);
    const ArimaxInput& input = r.out.proposal.spec.inputs[0];
    ASSERT_NE(input.differencing, nullptr);
    EXPECT_EQ(input.differencing->delay, 2);
    EXPECT_EQ(r.out.proposal.spec.series->differencing, nullptr);
    EXPECT_FALSE(rtIsMissing(r.out.criterion));
    // The noise is an AR(1): the regression family finds an autoregression on it.
    if (regression) {
      EXPECT_GE(r.out.proposal.spec.series->arCount, 1);
    }
  }
}

TEST(DiagnoseFamilyArimaRun, RegressionFamilyWithoutRegressorWhenOneIsRequired) {
  // The only event is constant and is screened out: nothing is selected. With regressors
  // required the family ends without a model and says so; otherwise it goes on as a plain
  // ARIMA diagnosis of the series and proposes a model without inputs.
  const TransferScenario sc(150);
  const std::vector<double> constant(150, 1.0);
  for (int32_t required : {1, 0}) {
    SCOPED_TRACE(required);
    ArimaFamilySettings s = monthlySettings(150, 1);
    s.requireRegressors = required;
    ArimaFamilyData d = dataOf(sc.y);
    d.events = {{constant.data(), 0, 0}};
    FamilyRun r;
    ASSERT_EQ(dgRegArimaFamilyRun(r.scratch, r.work, s, d, &r.out), 0);
    EXPECT_TRUE(r.out.selectedEvents.empty());
    EXPECT_EQ(r.out.regressors.events[0].reason, kDgsReasonAllSame);
    EXPECT_EQ(r.out.hasModel, required == 0);
    if (required == 1) {
      EXPECT_EQ(r.out.regressorStatus, kDgArimaNoRegressor);
    } else {
      EXPECT_EQ(r.out.proposal.spec.inputCount, 0);
      EXPECT_GE(r.out.proposal.spec.series->arCount, 1);
    }
  }
}

TEST(DiagnoseFamilyArimaRun, SeriesTooShortSaysWhy) {
  // Eight monthly values cannot carry a seasonal difference and a fit: the search fails with
  // the reason "Not Enough Data" (the failure status -2) and no model is proposed.
  const std::vector<double> y = {112, 118, 132, 129, 121, 135, 148, 148};
  ArimaFamilySettings s = monthlySettings(8, 12);
  s.unitRoot.testKind = 0;
  s.unitRoot.givenD = 1;
  s.unitRoot.givenSeasonalD = 1;
  FamilyRun r;
  ASSERT_EQ(dgArimaFamilyRun(r.scratch, r.work, s, dataOf(y), &r.out), 0);
  EXPECT_FALSE(r.out.hasModel);
  EXPECT_LT(r.out.searchStatus, 0);
  EXPECT_EQ(dgsFailureStatus(r.out.searchFlags), -2);
}

TEST(DiagnoseFamilyArimaRun, AbortWordEndsTheRun) {
  const std::vector<double> y = test_support::exampleSeries("airline.csv");
  int64_t abort = -9999;
  ArimaFamilyData d = dataOf(y);
  d.abortWord = &abort;
  FamilyRun r;
  EXPECT_EQ(dgArimaFamilyRun(r.scratch, r.work, monthlySettings(144, 12), d, &r.out), -9999);
  EXPECT_FALSE(r.out.hasModel);
}

}  // namespace
