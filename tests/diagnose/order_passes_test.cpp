// The fitting steps of ARIMA order selection on the log airline series: the chain proposes the
// airline model (0,1,1)(0,1,1)12, its final fit is the ARIMA engine's fit of that model, and the
// maximum-likelihood estimates agree with R's.
#include "diagnose/order_passes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "engines/arima/estimation_driver.h"
#include "host/platform/host_impl.h"
#include "runtime/missing.h"
#include "support/example_data.h"

namespace {

struct Airline {
  std::vector<double> raw = test_support::exampleSeries("airline.csv");
  OrderSearchSettings search;
  OrderFitSettings fit;
  Airline(int32_t method, int32_t estimation) {
    search.method = method;
    search.longArMin = 1;
    search.longArMax = 12;
    search.pmax = 3;
    search.qmax = 3;
    search.n = search.fitLength = static_cast<int64_t>(raw.size());
    search.transform.code = 1;
    dgsDifferenceList(1, 1, 12, &search.differencing);
    fit.estimationMethod = estimation;
    fit.seasonalArMax = 2;
    fit.seasonalMaMax = 2;
    fit.season = 12;
  }
  // The selection's request over the raw series, fitted from `filled` after the set-up.
  OrderSelectRequest select(const double* filled, const int64_t* extremes = nullptr,
                            int64_t extremeCount = 0) const {
    return {&search, &fit, raw.data(), raw.data(), filled, extremes, extremeCount, nullptr};
  }
};

TEST(DiagnoseOrderPasses, AirlineSelectionProposesTheAirlineModel) {
  // SCAN's first tentative order (2,1) lets the backward pass reach (0,1); the seasonal pass then
  // adds the seasonal MA term and the constant is dropped: (0,1,1)(0,1,1)12. The passes never
  // go above the tentative orders, so the information-criterion table and ESACF, whose first
  // tentative orders have q = 0, end with q = 0. R agrees on the order of the two fits the
  // backward pass weighs on the doubly differenced logs without seasonal terms:
  //   y <- log(AirPassengers); n <- 131
  //   for (o in list(c(1,1,0), c(0,1,1))) { f <- arima(y, order = o, seasonal = c(0,1,0),
  //     method = "CSS"); print(n * log(f$sigma2) + length(coef(f)) * log(n)) }
  // gives -819.7577 for (1,1,0) and -820.8932 for (0,1,1).
  for (int32_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    Airline a(method, 0);
    HostPool* scratch = host::createPool("order passes");
    OrderModel model;
    OrderSelection selection;
    OrderChoice choice;
    ASSERT_EQ(dgsOrderSelect(scratch, a.select(a.raw.data()), &model, &selection, &choice), 0);
    scratch->release(scratch);
    EXPECT_LE(selection.p, selection.tentativeP);
    EXPECT_LE(selection.q, selection.tentativeQ);
    EXPECT_EQ(choice.seasonalP, 0);
    EXPECT_EQ(choice.seasonalQ, 1);
    EXPECT_EQ(choice.noIntercept, 1);
    EXPECT_FALSE(rtIsMissing(choice.statisticOfFit));
    if (method == 1) {
      EXPECT_EQ(selection.p, 0);
      EXPECT_EQ(selection.q, 1);
    }
  }
}

TEST(DiagnoseOrderPasses, FinalFitIsTheEnginesFitOfTheSameModel) {
  Airline a(1, 1);
  HostPool* scratch = host::createPool("order passes");
  OrderModel model;
  OrderSelection selection;
  OrderChoice choice;
  ASSERT_EQ(dgsOrderSelect(scratch, a.select(a.raw.data()), &model, &selection, &choice), 0);
  ASSERT_EQ(choice.estimates.size(), 2u);

  // The same model written out by hand and fitted by the engine's estimation driver.
  int32_t lag1 = 1, lag12 = 12;
  double c1 = kRtMissing, c12 = kRtMissing;
  LagFactor ma[2] = {{1, &lag1, &c1}, {1, &lag12, &c12}};
  int32_t diffLags[2] = {1, 12};
  DifferenceList differencing{0, 2, diffLags};
  ArimaDependentPart dependent{};
  dependent.transform = {1, 0.0, 2};
  dependent.differencing = &differencing;
  dependent.noIntercept = 1;
  dependent.mu = kRtMissing;
  dependent.errorVariance = kRtMissing;
  dependent.maFactorCount = 2;
  dependent.maFactors = ma;
  ArimaModel arima{&dependent, 0, nullptr, nullptr};
  ArimaSeriesInput series{};
  series.length = static_cast<int32_t>(a.raw.size());
  series.dependent = a.raw.data();
  ArimaxEstimation options{};
  options.method = 1;
  options.maxIter = 50;
  options.delta = options.converge = 0.001;
  options.gridVal = 0.005;
  options.singular = 1e-7;
  ArimaEstimationRequest request;
  request.model = &arima;
  request.series = &series;
  request.span = FitSpan{0, series.length, 0, {0, 0}};
  request.options = &options;
  request.resultPool = request.workPool = scratch;
  ArimaEstimationOutputs outputs;
  ASSERT_EQ(armEstimateModel(request, &outputs), 0);
  const ArimaEstimates& e = *outputs.fitResult->estimates;
  ASSERT_EQ(e.parameterCount, 2);
  EXPECT_DOUBLE_EQ(choice.estimates[0], e.estimates[0]);
  EXPECT_DOUBLE_EQ(choice.estimates[1], e.estimates[1]);
  EXPECT_DOUBLE_EQ(choice.criterion, outputs.fitResult->summary->sbc);
  scratch->release(scratch);

  // R: arima(log(AirPassengers), order = c(0,1,1), seasonal = c(0,1,1), method = "ML") gives
  // ma1 = -0.40182678, sma1 = -0.55694664 (R's MA sign is the opposite of 1 - c B).
  EXPECT_NEAR(choice.estimates[0], 0.40182678, 5e-3);
  EXPECT_NEAR(choice.estimates[1], 0.55694664, 5e-3);
}

}  // namespace

namespace {

TEST(DiagnoseOrderPasses, SeasonalResidualSearch) {
  // Log passengers differenced at lag 1 only: the search runs on the residuals of a seasonal
  // model, with the long autoregression raised to a season.
  Airline a(1, 0);
  a.search.seasonalResidual = 1;
  dgsDifferenceList(1, 0, 12, &a.search.differencing);
  HostPool* scratch = host::createPool("order passes");
  OrderTables tables;
  ASSERT_EQ(dgsOrderSetup(a.search, a.fit, &tables), 0);
  EXPECT_EQ(tables.infoCriterion.longArMax, 12);
  OrderSelection selection;
  ASSERT_EQ(dgsOrderSearch(scratch, a.search, a.fit, a.raw.data(), &tables, &selection), 0);
  EXPECT_EQ(selection.status, 1);
  EXPECT_EQ(selection.p, selection.tentativeP);
  EXPECT_EQ(selection.q, selection.tentativeQ);
  EXPECT_FALSE(selection.candidateP.empty());

  // A constant series: the seasonal fits fail, the status is -1, the orders stay 0 and the
  // fit's library code comes back.
  std::vector<double> flat(a.raw.size(), 5.0);
  OrderTables flatTables;
  dgsOrderSetup(a.search, a.fit, &flatTables);
  OrderSelection failed;
  EXPECT_GT(dgsOrderSearch(scratch, a.search, a.fit, flat.data(), &flatTables, &failed), 0);
  EXPECT_EQ(failed.status, -1);
  EXPECT_EQ(failed.p, 0);
  EXPECT_EQ(failed.q, 0);
  scratch->release(scratch);
}

TEST(DiagnoseOrderPasses, PruningKeepsTheSignificantLags) {
  // x_t = 10 + u_t, u_t = 0.6 u_(t-2) + e_t: of AR(2) only lag 2 is significant, the constant is.
  std::mt19937 engine(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> u(300, 0.0);
  for (size_t t = 2; t < u.size(); ++t) u[t] = 0.6 * u[t - 2] + noise(engine);
  std::vector<double> x;
  for (double value : u) x.push_back(10.0 + value);
  OrderSearchSettings search;
  search.n = search.fitLength = static_cast<int64_t>(x.size());
  OrderFitSettings fit;
  HostPool* scratch = host::createPool("order passes");
  OrderModel model;
  ASSERT_EQ(dgsOrderModelSetup(search, fit, x.data(), &model), 0);
  OrderSelection selection;
  selection.p = 2;
  OrderChoice choice;
  ASSERT_EQ(dgsOrderSubsetLags(scratch, fit, x.data(), &model, &selection, &choice), 0);
  scratch->release(scratch);
  EXPECT_EQ(selection.p, 2);
  EXPECT_EQ(choice.arLags, std::vector<int32_t>{2});
  EXPECT_EQ(choice.noIntercept, 0);
  ASSERT_EQ(choice.estimates.size(), 2u);  // the constant and the lag-2 coefficient
  EXPECT_NEAR(choice.estimates[0], 10.0, 0.5);
  EXPECT_NEAR(choice.estimates[1], 0.6, 0.1);
}

TEST(DiagnoseOrderPasses, PruningRunsOnlyForItsCodesAndWithoutRegressors) {
  // The airline chain keeps every lag of its orders when no pruning pass runs; with a pruning
  // pass its two MA terms are significant and stay as well.
  struct Case {
    int32_t pruningCode;
    int32_t regressors;
  };
  for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 0}, Case{7, 0}, Case{1, 1}, Case{2, 0}}) {
    SCOPED_TRACE(c.pruningCode * 10 + c.regressors);
    Airline a(1, 0);
    a.fit.pruningCode = c.pruningCode;
    a.fit.regressorCount = c.regressors;
    HostPool* scratch = host::createPool("order passes");
    OrderModel model;
    OrderSelection selection;
    OrderChoice choice;
    ASSERT_EQ(dgsOrderSelect(scratch, a.select(a.raw.data()), &model, &selection, &choice), 0);
    scratch->release(scratch);
    EXPECT_TRUE(choice.arLags.empty());
    EXPECT_EQ(choice.maLags, std::vector<int32_t>{1});
    EXPECT_EQ(choice.seasonalMaLags, std::vector<int32_t>{1});
    EXPECT_TRUE(choice.seasonalArLags.empty());
  }
}

TEST(DiagnoseOrderPasses, FinalFitRefreshesTheSeriesByTheExtremeValueOption) {
  // The filled series differs from the trimmed one at position 50 (as a smoothed extreme value
  // would). Options 1 and 2 fit the trimmed values, option 3 the trimmed value at the listed
  // position, option 0 keeps the filled series: the estimates show which series was fitted.
  Airline a(1, 0);
  std::vector<double> filled = a.raw;
  filled[50] *= 1.3;
  const int64_t positions[1] = {50};
  auto select = [&](int32_t option, const std::vector<double>& model) {
    a.fit.extremeValueOption = option;
    HostPool* scratch = host::createPool("order passes");
    OrderModel m;
    OrderSelection selection;
    OrderChoice choice;
    EXPECT_EQ(
        dgsOrderSelect(scratch, a.select(model.data(), positions, 1), &m, &selection, &choice), 0);
    scratch->release(scratch);
    return choice.estimates;
  };
  const std::vector<double> reference = select(0, a.raw);
  for (int32_t option : {1, 2, 3}) EXPECT_EQ(select(option, filled), reference) << option;
  EXPECT_NE(select(0, filled), reference);
}

TEST(DiagnoseOrderPasses, TooFewObservationsStopTheChain) {
  // Fifteen months differenced at lags 1 and 12 leave two values: every fit reports too few
  // observations, the chain stops with -500 and the flag is recorded.
  Airline a(0, 0);
  a.raw.resize(15);
  a.search.n = a.search.fitLength = 15;
  HostPool* scratch = host::createPool("order passes");
  OrderModel model;
  OrderSelection selection;
  OrderChoice choice;
  EXPECT_EQ(dgsOrderSelect(scratch, a.select(a.raw.data()), &model, &selection, &choice), -500);
  scratch->release(scratch);
  EXPECT_EQ(model.choosing.flag[2], 1);
  EXPECT_EQ(dgsFailureStatus(model.choosing), -2);
}

}  // namespace

namespace {

// A fit of the log airline series through a fresh model: what the memo must reproduce.
OrderFit freshFit(const Airline& a, const std::vector<double>& series, int32_t noIntercept,
                  int32_t method, const std::array<int32_t, 4>& orders, uint32_t keep) {
  HostPool* scratch = host::createPool("order passes fresh");
  OrderModel m;
  EXPECT_EQ(dgsOrderModelSetup(a.search, a.fit, series.data(), &m), 0);
  m.dependent.noIntercept = static_cast<uint8_t>(noIntercept);
  m.options.method = method;
  EXPECT_EQ(dgsOrderSetFactors(orders[0], orders[1], orders[2], orders[3], 12, &m), 0);
  OrderFit fit = dgsOrderFit(scratch, 0, keep, &m);
  scratch->release(scratch);
  return fit;
}

TEST(DiagnoseOrderPasses, RememberedFitsAreTheFitsOfTheModelAsItStands) {
  // One model record goes through a sequence of models that differ in one thing each (orders,
  // a seasonal against a simple lag, the intercept, the method, what is kept); every fit through
  // the memo must be the fit of a fresh record set up the same way, whether it was fitted before
  // or not. A key that left out one of these would hand back another model's fit.
  Airline a(1, 0);
  struct Step {
    std::array<int32_t, 4> orders;  // p, P, q, Q
    int32_t noIntercept;
    int32_t method;
    uint32_t keep;
  };
  const Step steps[] = {
      {{0, 0, 1, 1}, 1, 0, 0},
      {{0, 0, 1, 1}, 0, 0, 0},                  // the intercept
      {{0, 0, 1, 1}, 1, 0, kOrderFitForecast},  // more kept than before: fitted again
      {{0, 0, 1, 1}, 1, 0, 0},                  // less kept: the forecast's fit serves
      {{0, 1, 1, 0}, 1, 0, 0},                  // seasonal AR in place of seasonal MA
      {{1, 0, 0, 1}, 1, 0, 0},
      {{0, 0, 1, 1}, 1, 1, 0},  // ML in place of CLS
      {{0, 0, 1, 1}, 0, 0, 0},
  };
  HostPool* scratch = host::createPool("order passes memo");
  OrderModel m;
  ASSERT_EQ(dgsOrderModelSetup(a.search, a.fit, a.raw.data(), &m), 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.orders[0] << step.orders[1] << step.orders[2]
                                    << step.orders[3] << " noint " << step.noIntercept << " method "
                                    << step.method << " keep " << step.keep);
    m.dependent.noIntercept = static_cast<uint8_t>(step.noIntercept);
    m.options.method = step.method;
    ASSERT_EQ(
        dgsOrderSetFactors(step.orders[0], step.orders[1], step.orders[2], step.orders[3], 12, &m),
        0);
    const OrderFit got = dgsOrderFitRemembered(scratch, 0, step.keep, &m);
    const OrderFit want = freshFit(a, a.raw, step.noIntercept, step.method, step.orders, step.keep);
    ASSERT_EQ(got.code, 0);
    EXPECT_EQ(got.estimates, want.estimates);
    EXPECT_EQ(got.criterion, want.criterion);
    EXPECT_EQ(got.pValues, want.pValues);
    if ((step.keep & kOrderFitForecast) != 0) {
      // By bits: the positions before the first prediction hold the missing value.
      ASSERT_EQ(got.predicted.size(), want.predicted.size());
      EXPECT_EQ(std::memcmp(got.predicted.data(), want.predicted.data(),
                            sizeof(double) * got.predicted.size()),
                0);
    }
  }
  scratch->release(scratch);
}

TEST(DiagnoseOrderPasses, ARememberedFitDoesNotOutliveItsSeries) {
  // The airline model fitted with its forecast on the filled series (an extreme value at 50),
  // then the final fit refreshes the series from the trimmed one: its estimates are those of the
  // trimmed series, not the remembered fit of the filled one.
  Airline a(1, 0);
  a.fit.extremeValueOption = 1;
  a.fit.noIntercept = 1;
  std::vector<double> filled = a.raw;
  filled[50] *= 1.3;
  HostPool* scratch = host::createPool("order passes memo");
  OrderModel m;
  ASSERT_EQ(dgsOrderModelSetup(a.search, a.fit, filled.data(), &m), 0);
  ASSERT_EQ(dgsOrderSetFactors(0, 0, 1, 1, 12, &m), 0);
  const OrderFit onFilled = dgsOrderFitRemembered(scratch, 0, kOrderFitForecast, &m);
  OrderSelection selection;
  selection.p = 0;
  selection.q = 1;
  OrderChoice choice;
  choice.seasonalQ = 1;
  ASSERT_EQ(
      dgsOrderFinalFit(scratch, a.fit, a.raw.data(), nullptr, 0, false, &m, &selection, &choice),
      0);
  scratch->release(scratch);
  const OrderFit onTrimmed = freshFit(a, a.raw, 1, 0, {0, 0, 1, 1}, kOrderFitForecast);
  EXPECT_NE(onFilled.estimates, onTrimmed.estimates);
  EXPECT_EQ(choice.estimates, onTrimmed.estimates);
}

}  // namespace
