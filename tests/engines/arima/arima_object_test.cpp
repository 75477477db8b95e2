// The ARIMA model object driven through its operation table as the model manager drives it: the
// airline model estimated and forecast against R, with a holdout and with fixed parameters; the
// order of operations; the result series; the estimate rows and the model label; attributes;
// the component cursor; reset with another window; and fits that fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arima_object_fixture.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/model_texts.h"
#include "engines/arima/object_status.h"
#include "engines/arima/score_state.h"
#include "framework/fit_statistics.h"

namespace {

using arima_object_test::ArimaObjectTest;
using arima_object_test::logAirline;

// R 4: fit <- arima(log(y), order = c(0, 1, 1), seasonal = list(order = c(0, 1, 1),
// period = 12), method = "ML") on the 144 passengers of examples/data/airline.csv; ma1 and sma1
// are -theta and -Theta in our 1 - theta B convention; predict(fit, n.ahead = 12).
constexpr double kRTheta = 0.4018267824;
constexpr double kRSeasonalTheta = 0.5569466383;
const std::vector<double> kRForecast = {6.110185711, 6.053775299, 6.171715027, 6.199300405,
                                        6.232555913, 6.368778663, 6.507293689, 6.502906358,
                                        6.324698258, 6.209007978, 6.063487439, 6.168024913};
const std::vector<double> kRForecastSe = {
    0.03671561774, 0.04278292510, 0.04809075560, 0.05286835413, 0.05724862410, 0.06131677630,
    0.06513132234, 0.06873449820, 0.07215797487, 0.07542622509, 0.07855862477, 0.08157082578};
// R's sigma^2 is S / N over the N = 131 differenced values; ours is S / (N - k), k = 2.
const double kVarianceRatio = std::sqrt(131.0 / 129.0);
constexpr double kZ975 = 1.959963984540054;  // qnorm(0.975)
// The same fit on the first 132 values (a holdout of 12): arima(log(y)[1:132], ...).
constexpr double kRHoldoutTheta = 0.3484246593;
constexpr double kRHoldoutSeasonalTheta = 0.5621573094;
const std::vector<double> kRHoldoutForecast = {6.038649096, 5.988761595, 6.145427728, 6.118992868,
                                               6.159657071, 6.304669671, 6.433296059, 6.445969449,
                                               6.266722793, 6.136196023, 6.007903679, 6.114340954};

ParameterSpec parameterSpec(std::u16string_view variable, std::u16string_view parameter,
                            int32_t factor, int32_t lag, double value) {
  ParameterSpec spec{};
  spec.variable.length = static_cast<int16_t>(variable.size());
  std::copy(variable.begin(), variable.end(), spec.variable.units);
  spec.parameter.length = static_cast<int16_t>(parameter.size());
  std::copy(parameter.begin(), parameter.end(), spec.parameter.units);
  spec.factor = factor;
  spec.lag = lag;
  spec.values[0] = value;
  return spec;
}

std::u16string nameText(const MoNameField& field) {
  return std::u16string(static_cast<const char16_t*>(field.buffer),
                        static_cast<size_t>(field.length));
}

// A regression on two inputs (CLS, with intercept): y = 3 + 2 x1 - x2 + e over t = 1..60.
constexpr const char* kTwoInputSpec = R"(<ARIMAXSpec><ARIMAXTable>
  <DependentInfo symbol="Y"/></ARIMAXTable><TransferFunction number="2">
  <TFSpec index="0" symbol="X1"/><TFSpec index="1" symbol="X2"/></TransferFunction></ARIMAXSpec>)";
struct TwoInputData {
  std::vector<double> x1, x2, y;
  TwoInputData() {
    for (int t = 1; t <= 60; ++t) {
      x1.push_back(std::sin(0.3 * t) + 0.05 * t);
      x2.push_back(std::cos(0.7 * t));
      y.push_back(3 + 2 * x1.back() - x2.back() + 0.1 * std::sin(1.3 * t * t));
    }
  }
};

TEST_F(ArimaObjectTest, AirlineModelMatchesRInEstimatesForecastsAndLimits) {
  ModelObject* o = preparedAirline();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);

  const ArimaFitResult* fit = attribute<ArimaFitResult*>(o, kArmAttributeFitResult);
  ASSERT_NE(fit, nullptr);
  ASSERT_EQ(fit->estimates->parameterCount, 2);
  EXPECT_NEAR(fit->estimates->estimates[0], kRTheta, 2e-4);
  EXPECT_NEAR(fit->estimates->estimates[1], kRSeasonalTheta, 2e-4);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionParameterCount), 2);

  const std::vector<double> y = logAirline();
  const std::vector<double> predicted = series(o, kArmSeriesPredicted);
  const std::vector<double> error = series(o, kArmSeriesError);
  const std::vector<double> se = series(o, kArmSeriesStandardError);
  const std::vector<double> upper = series(o, kArmSeriesUpper);
  const std::vector<double> lower = series(o, kArmSeriesLower);
  ASSERT_EQ(predicted.size(), 156u);
  for (size_t j = 0; j < 12; ++j) {
    SCOPED_TRACE(j);
    const size_t t = 144 + j;
    EXPECT_NEAR(predicted[t], kRForecast[j], 1e-4);
    EXPECT_NEAR(se[t], kRForecastSe[j] * kVarianceRatio, 2e-4);
    EXPECT_NEAR(upper[t], predicted[t] + kZ975 * se[t], 1e-12);
    EXPECT_NEAR(lower[t], predicted[t] - kZ975 * se[t], 1e-12);
    EXPECT_TRUE(rtIsMissing(error[t]));  // no actual value
  }
  // Nothing is predicted before the first position the differencing leaves (1 + 12).
  for (size_t t = 0; t < 13; ++t) {
    EXPECT_TRUE(rtIsMissing(predicted[t]) && rtIsMissing(se[t]) && rtIsMissing(error[t]) &&
                rtIsMissing(upper[t]) && rtIsMissing(lower[t]))
        << t;
  }
  for (size_t t = 13; t < 144; ++t) EXPECT_NEAR(error[t], y[t] - predicted[t], 1e-12) << t;
  // One-step predictions: the last one is close to the data (within a few standard errors).
  EXPECT_NEAR(predicted[143], y[143], 4 * se[143]);

  // Attribute 31: the RMSE (the default selection statistic) of positions 13 to 143.
  double squares = 0;
  for (size_t t = 13; t < 144; ++t) squares += error[t] * error[t];
  EXPECT_NEAR(attribute<double>(o, kArmAttributeFitStatistic), std::sqrt(squares / 131), 1e-12);
  // Without a holdout or forecasts beyond data, attributes 32 and 33 stay missing.
  EXPECT_TRUE(rtIsMissing(attribute<double>(o, kArmAttributeHoldoutStatistic)));
  FitStatistics statistics{};
  ASSERT_EQ(o->operations->getFitStatistics(o, kArmSpanFit, 0, &statistics), 0);
  EXPECT_EQ(statistics.nobs, 144);
  EXPECT_EQ(statistics.nparms, 2);
  EXPECT_EQ(statistics.dfError, 129);
  EXPECT_NEAR(statistics.RMSE, std::sqrt(squares / 131), 1e-12);
  EXPECT_EQ(o->operations->getFitStatistics(o, 4, 0, &statistics), -3);
}

TEST_F(ArimaObjectTest, HoldoutIsHiddenFromTheFitAndMeasuredByItsStatistic) {
  ModelObject* o = preparedAirline(12, 12);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const ArimaFitResult* fit = attribute<ArimaFitResult*>(o, kArmAttributeFitResult);
  EXPECT_NEAR(fit->estimates->estimates[0], kRHoldoutTheta, 5e-4);
  EXPECT_NEAR(fit->estimates->estimates[1], kRHoldoutSeasonalTheta, 5e-4);
  const std::vector<double> y = logAirline();
  const std::vector<double> predicted = series(o, kArmSeriesPredicted);
  const std::vector<double> error = series(o, kArmSeriesError);
  double squares = 0;
  for (size_t j = 0; j < 12; ++j) {
    const size_t t = 132 + j;
    EXPECT_NEAR(predicted[t], kRHoldoutForecast[j], 3e-4) << t;
    // The holdout's errors are against the data the fit did not see.
    EXPECT_NEAR(error[t], y[t] - predicted[t], 1e-12) << t;
    squares += (y[t] - kRHoldoutForecast[j]) * (y[t] - kRHoldoutForecast[j]);
  }
  EXPECT_NEAR(attribute<double>(o, kArmAttributeHoldoutStatistic), std::sqrt(squares / 12), 3e-4);
  FitStatistics statistics{};
  ASSERT_EQ(o->operations->getFitStatistics(o, kArmSpanHoldout, 0, &statistics), 0);
  EXPECT_EQ(statistics.nobs, 12);
  EXPECT_NEAR(statistics.RMSE, std::sqrt(squares / 12), 3e-4);
}

TEST_F(ArimaObjectTest, FixedParametersForecastWithoutEstimating) {
  ModelObject* o = createDefault();
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"Passengers", logAirline());
  setWindow(o, 144, 12);
  // Names match without regard to case; the seasonal factor's lag is in periods.
  for (const ParameterSpec& spec : {parameterSpec(u"PASSENGERS", u"ma", 1, 1, kRTheta),
                                    parameterSpec(u"passengers", u"MA", 2, 12, kRSeasonalTheta)}) {
    ASSERT_EQ(o->operations->addParameterSpec(o, &spec), 0);
  }
  ASSERT_EQ(o->operations->prepare(o, kArmRunFixedParameters), 0);
  EXPECT_EQ(o->operations->fit(o), -4);  // nothing to estimate in this mode
  ASSERT_EQ(o->operations->forecast(o), 0);
  const std::vector<double> predicted = series(o, kArmSeriesPredicted);
  // At R's coefficients the forecasts are R's.
  for (size_t j = 0; j < 12; ++j) EXPECT_NEAR(predicted[144 + j], kRForecast[j], 1e-6) << j;
  const ArimaModel* model = attribute<ArimaModel*>(o, kArmAttributeFittedModel);
  EXPECT_EQ(model->dependent->maFactors[0].coefficients[0], kRTheta);

  // A specification for a lag the model does not have matches nothing: 1103, the values stay.
  ModelObject* other = createDefault();
  addVariable(other, kMoRoleDependent, u"PASSENGERS", logAirline());
  setWindow(other, 144, 12);
  const ParameterSpec wrongLag = parameterSpec(u"PASSENGERS", u"MA", 1, 2, 0.3);
  ASSERT_EQ(other->operations->addParameterSpec(other, &wrongLag), 0);
  EXPECT_EQ(other->operations->prepare(other, kArmRunFixedParameters), -7);
  EXPECT_EQ(attribute<int32_t>(other, kMoOptionRunStatus), kArmCodeFixedUnmatched);
  const ArimaModel* spec = attribute<ArimaModel*>(other, kArmAttributeModel);
  EXPECT_TRUE(rtIsMissing(spec->dependent->maFactors[0].coefficients[0]));
  EXPECT_EQ(spec->dependent->parmSet, 0);
}

TEST_F(ArimaObjectTest, TheFitUsesTheDataAsPreparedWhenTheVariableGetsNewData) {
  ModelObject* o = createDefault();
  MoVariable* y = addVariable(o, kMoRoleDependent, u"PASSENGERS", logAirline());
  setWindow(o, 144, 0);  // no lead: the series is exactly the data
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  // New, longer data for the variable after prepare: the store may move its values.
  std::vector<double> other(600, 1.0);
  MoDataWindow window{0, static_cast<int64_t>(other.size()), other.data()};
  ASSERT_EQ(o->operations->setVariableData(o, y, &window, 0), 0);
  other.assign(other.size(), -1.0);
  ASSERT_EQ(o->operations->fit(o), 0);
  const ArimaFitResult* fit = attribute<ArimaFitResult*>(o, kArmAttributeFitResult);
  EXPECT_NEAR(fit->estimates->estimates[0], kRTheta, 2e-4);
  EXPECT_NEAR(fit->estimates->estimates[1], kRSeasonalTheta, 2e-4);
}

TEST_F(ArimaObjectTest, OperationsOutOfOrderAreRefused) {
  ModelObject* o = createDefault();
  ASSERT_NE(o, nullptr);
  MoResultSeries* descriptor = nullptr;
  MoEstimateTable rows{};
  MoResultCursor* cursor = nullptr;
  FitStatistics statistics{};
  EXPECT_EQ(o->operations->prepare(o, 0), -4);  // no dependent variable
  EXPECT_EQ(o->operations->fit(o), -4);
  EXPECT_EQ(o->operations->forecast(o), -4);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", logAirline());
  setWindow(o, 144, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(o->operations->forecast(o), -4);  // not estimated
  EXPECT_EQ(o->operations->getSeries(o, kArmSeriesPredicted, &descriptor), -4);
  EXPECT_EQ(o->operations->getEstimates(o, &rows), -4);
  EXPECT_EQ(o->operations->openCursor(o, 0, &cursor), -4);
  EXPECT_EQ(o->operations->getFitStatistics(o, kArmSpanFit, 0, &statistics), -4);
  EXPECT_EQ(attribute<ArimaFitResult*>(o, kArmAttributeFitResult), nullptr);
  ASSERT_EQ(o->operations->fit(o), 0);
  EXPECT_EQ(o->operations->getSeries(o, kArmSeriesPredicted, &descriptor), -4);  // no forecast
  ASSERT_EQ(o->operations->forecast(o), 0);
  EXPECT_EQ(o->operations->getSeries(o, 5, &descriptor), -3);
  // A window is cut to the series the forecast made, also when the dependent end grew since.
  setInt(o, kMoOptionDependentEnd, 400);
  std::vector<double> buffer(400);
  MoSeriesWindow window{100, 300, buffer.data()};
  EXPECT_EQ(o->operations->getSeriesWindow(o, kArmSeriesPredicted, &window), 0);
  const int64_t made = armObjectData(o)->resultLength;  // at least the window of 156
  EXPECT_GE(made, 156);
  EXPECT_EQ(window.count, made - 100);
  MoSeriesWindow beyond{made, 10, buffer.data()};
  EXPECT_EQ(o->operations->getSeriesWindow(o, kArmSeriesPredicted, &beyond), -3);
  setInt(o, kMoOptionDependentEnd, 156);
  // An open cursor keeps the object busy.
  ASSERT_EQ(o->operations->openCursor(o, 0, &cursor), 0);
  EXPECT_EQ(o->operations->prepare(o, 0), -5);
  EXPECT_EQ(o->operations->fit(o), -5);
  EXPECT_EQ(o->operations->forecast(o), -5);
  EXPECT_EQ(o->operations->reset(o), -5);
  cursor->release(cursor);
  EXPECT_EQ(o->operations->forecast(o), 0);
}

TEST_F(ArimaObjectTest, EstimateRowsAndLabelOfTheAirlineModel) {
  ModelObject* o = preparedAirline();
  ASSERT_EQ(o->operations->fit(o), 0);
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  ASSERT_EQ(table.count, 2);
  const ArimaFitResult* fit = attribute<ArimaFitResult*>(o, kArmAttributeFitResult);
  struct Expected {
    const char16_t* parameter;
    int32_t factor, lag;
  };
  const Expected expected[] = {{u"MA1_1", 1, 1}, {u"MA2_12", 2, 12}};
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const MoNameRow& row = table.rows[r];
    EXPECT_EQ(nameText(row.names[kMoNameVariable]), u"PASSENGERS");
    EXPECT_EQ(nameText(row.names[kMoNameSymbol]), u"Y");
    EXPECT_EQ(nameText(row.names[kMoNameRole]), u"DEPENDENT");
    EXPECT_EQ(nameText(row.names[kMoNameComponent]), u"MA");
    EXPECT_EQ(nameText(row.names[kMoNameComponentLabel]), u"PASSENGERS");
    EXPECT_EQ(nameText(row.names[kMoNameModel]), u"");
    EXPECT_EQ(nameText(row.names[kMoNameParameter]), expected[r].parameter);
    EXPECT_EQ(nameText(row.names[kMoNameTransform]), u"NONE");
    EXPECT_EQ(row.factor, expected[r].factor);
    EXPECT_EQ(row.lag, expected[r].lag);
    EXPECT_EQ(row.shift, 0);
    EXPECT_EQ(row.values[kMoValueEstimate], fit->estimates->estimates[r]);
    EXPECT_EQ(row.values[kMoValueStandardError], fit->estimates->standardErrors[r]);
    EXPECT_EQ(row.values[kMoValueTValue], fit->estimates->tValues[r]);
    EXPECT_EQ(row.values[kMoValueProbability], fit->estimates->pValues[r]);
  }
  // The same table is handed out until the next estimate.
  MoEstimateTable again{};
  ASSERT_EQ(o->operations->getEstimates(o, &again), 0);
  EXPECT_EQ(again.rows, table.rows);

  const auto label = std::make_unique<ArimaModelLabel>();
  ASSERT_EQ(o->operations->getOption(o, kArmAttributeLabel, label.get()), 0);
  EXPECT_EQ(std::u16string(label->text, static_cast<size_t>(label->length)),
            u"ARIMA:  %.*s  ~ D = (1,s)  Q = ((1)(1)s)   NOINT");
}

TEST_F(ArimaObjectTest, RowsAndCachedAttributesFollowEveryEstimate) {
  ModelObject* o = preparedAirline();
  ASSERT_EQ(o->operations->fit(o), 0);
  MoEstimateTable first{};
  ASSERT_EQ(o->operations->getEstimates(o, &first), 0);
  const double firstTheta = first.rows[0].values[kMoValueEstimate];
  EXPECT_NEAR(firstTheta, kRTheta, 2e-4);
  ASSERT_NE(attribute<ArimaComponents*>(o, kArmAttributeComponents), nullptr);
  const ArimaScoreState* firstScore = attribute<ArimaScoreState*>(o, kArmAttributeScoreState);
  ASSERT_NE(firstScore, nullptr);
  EXPECT_EQ(firstScore->response->response[12], logAirline()[143]);

  // A holdout of 12: a new prepare and estimate give new rows, components and score state.
  setInt(o, kMoOptionHeldOut, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(o->operations->getEstimates(o, &first), -4);  // the old rows went with the old fit
  ASSERT_EQ(o->operations->fit(o), 0);
  MoEstimateTable second{};
  ASSERT_EQ(o->operations->getEstimates(o, &second), 0);
  EXPECT_NEAR(second.rows[0].values[kMoValueEstimate], kRHoldoutTheta, 5e-4);
  const ArimaComponents* components = attribute<ArimaComponents*>(o, kArmAttributeComponents);
  ASSERT_NE(components, nullptr);
  EXPECT_EQ(components->end, 132);
  const ArimaScoreState* score = attribute<ArimaScoreState*>(o, kArmAttributeScoreState);
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->response->response[12], logAirline()[131]);  // the data end before the holdout
}

TEST_F(ArimaObjectTest, AttributesOfTheModel) {
  ModelObject* o = createDefault();
  ASSERT_NE(o, nullptr);
  // Before prepare attribute 100 is the spec's model: the airline model read with season 12.
  const ArimaModel* spec = attribute<ArimaModel*>(o, kArmAttributeModel);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->dependent->noIntercept, 1);
  EXPECT_EQ(spec->dependent->differencing->lags[1], 12);
  EXPECT_EQ(spec->dependent->maFactors[1].lags[0], 12);
  EXPECT_EQ(attribute<ArimaxEstimation*>(o, kArmAttributeOptions)->method, kArimaxMethodMl);
  EXPECT_EQ(attribute<ArimaxEstimation*>(o, kArmAttributeOptions)->maxIter, 150);
  EXPECT_EQ(attribute<int32_t>(o, kArmAttributeLagsValid), 1);
  // Bits 0 and 1: the seasonal difference and the MA lag of one season both set the seasonal
  // flag (added twice it would carry into the LOG bit).
  EXPECT_EQ(attribute<int32_t>(o, kArmAttributeSeasonality), 3);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionParameterCount), 2);
  EXPECT_EQ(attribute<void*>(o, 106, -3), nullptr);
  const int32_t integrate = 1;
  EXPECT_EQ(o->operations->setOption(o, kArmAttributeIntegrate, &integrate), 0);
  EXPECT_EQ(o->operations->setOption(o, 110, &integrate), -3);

  addVariable(o, kMoRoleDependent, u"PASSENGERS", logAirline());
  setWindow(o, 144, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(attribute<ArimaModel*>(o, kArmAttributeModel), spec);  // the spec's own model
  const ArimaSeriesInput* input = attribute<ArimaSeriesInput*>(o, kArmAttributeSeries);
  EXPECT_EQ(input->length, 156);
  const FitSpan* span = attribute<FitSpan*>(o, kArmAttributeFitSpan);
  EXPECT_EQ(span->end, 156);
  EXPECT_EQ(span->lead, 12);
  EXPECT_EQ(attribute<ArimaModel*>(o, kArmAttributeFittedModel), nullptr);
  EXPECT_EQ(attribute<void*>(o, kArmAttributeScoreState, -4), nullptr);
  ASSERT_EQ(o->operations->fit(o), 0);
  // The score state: the MA product (1 - theta B)(1 - Theta B^12) as a coefficient array with
  // entries 1, -theta at 1, -Theta at 12 and theta Theta at 13; the last 13 values for the
  // differencing; built once per fit.
  const ArimaScoreState* score = attribute<ArimaScoreState*>(o, kArmAttributeScoreState);
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(attribute<ArimaScoreState*>(o, kArmAttributeScoreState), score);
  const ArimaModel* fitted = attribute<ArimaModel*>(o, kArmAttributeFittedModel);
  const double theta = fitted->dependent->maFactors[0].coefficients[0];
  const double seasonalTheta = fitted->dependent->maFactors[1].coefficients[0];
  EXPECT_EQ(score->method, kArimaxMethodMl);
  EXPECT_EQ(score->inputCount, 0);
  ASSERT_EQ(score->response->maMaxDegree, 13);
  EXPECT_EQ(score->response->maPolynomial[0], 1.0);
  EXPECT_NEAR(score->response->maPolynomial[1], -theta, 1e-15);
  EXPECT_NEAR(score->response->maPolynomial[12], -seasonalTheta, 1e-15);
  EXPECT_NEAR(score->response->maPolynomial[13], theta * seasonalTheta, 1e-15);
  EXPECT_EQ(score->response->numResponse, 13);
  EXPECT_EQ(score->response->response[12], logAirline()[143]);
  EXPECT_EQ(score->response->errorVariance, fitted->dependent->errorVariance);
  ASSERT_EQ(o->operations->forecast(o), 0);
  EXPECT_NE(attribute<ArimaForecastResult*>(o, kArmAttributeForecast), nullptr);
  // Attribute 33 covers the forecasts beyond the data window; without actual values there it
  // stays missing.
  EXPECT_TRUE(rtIsMissing(attribute<double>(o, kArmAttributeForecastStatistic)));

  // Without a season length the seasonal lags are 0: 105 says so; 112 is then 1.
  ModelObject* noSeason = createDefault(0);
  EXPECT_EQ(attribute<int32_t>(noSeason, kArmAttributeLagsValid), 0);
  EXPECT_EQ(attribute<int32_t>(noSeason, kArmAttributeSeasonality), 1);
  // Differences 1 and 12 alone give 3, and a LOG transform adds 4.
  ModelObject* logged = createFromText(R"(<ARIMAXSpec><ARIMAXTable noIntercept="1">
    <DependentInfo symbol="Y"/></ARIMAXTable><Transformation transform="LOG"/>
    <DelayDifference delay="0" numFactors="2"/><DifferenceOrder index="0" value="1"/>
    <DifferenceOrder index="1" value="S"/></ARIMAXSpec>)");
  ASSERT_NE(logged, nullptr);
  EXPECT_EQ(attribute<int32_t>(logged, kArmAttributeSeasonality), 7);
  // A seasonal MA lag without a seasonal difference sets the seasonal flag alone.
  ModelObject* seasonalMa = createFromText(R"(<ARIMAXSpec><ARIMAXTable noIntercept="1">
    <DependentInfo symbol="Y"/></ARIMAXTable><Transformation transform="LOG"/>
    <DelayDifference delay="0" numFactors="1"/><DifferenceOrder index="0" value="1"/>
    <Filter type="MA" numPolynomials="1"><Polynomial index="0" numCoefficients="1"
    type="SEASONAL"><Coefficient index="0" degree="1" coefficient="."/></Polynomial></Filter>
    </ARIMAXSpec>)");
  ASSERT_NE(seasonalMa, nullptr);
  EXPECT_EQ(attribute<int32_t>(seasonalMa, kArmAttributeSeasonality), 7);
}

TEST_F(ArimaObjectTest, ComponentsAddUpToThePredictions) {
  ModelObject* o = preparedAirline();
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const std::vector<double> predicted = series(o, kArmSeriesPredicted);
  MoResultCursor* cursor = nullptr;
  ASSERT_EQ(o->operations->openCursor(o, 0, &cursor), 0);
  std::vector<int32_t> codes;
  std::vector<double> sum(156, 0.0);
  ArimaComponentItem item{};
  const MoVariableTableRow* row = nullptr;
  while (cursor->next(cursor, &row, &item) == 0) {
    codes.push_back(item.code);
    ASSERT_EQ(item.positions, 156);
    ASSERT_NE(row, nullptr);
    for (int t = 13; t < 156; ++t) sum[static_cast<size_t>(t)] += item.series[t];
    EXPECT_TRUE(rtIsMissing(item.code == 1 ? kRtMissing : item.series[12]));
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 3}));
  for (int t = 13; t < 156; ++t) EXPECT_NEAR(sum[static_cast<size_t>(t)], predicted[t], 1e-9) << t;
  // Rewound, it starts again.
  ASSERT_EQ(cursor->reset(cursor), 0);
  ASSERT_EQ(cursor->next(cursor, &row, &item), 0);
  EXPECT_EQ(item.code, 1);
  cursor->release(cursor);
}

TEST_F(ArimaObjectTest, RegressionOnTwoInputsMatchesLeastSquaresAndListsItsInputs) {
  ModelObject* o = createFromText(kTwoInputSpec, 0);
  ASSERT_NE(o, nullptr);
  const TwoInputData data;
  addVariable(o, kMoRoleDependent, u"SALES", data.y);
  addVariable(o, kMoRoleInput, u"X1", data.x1);
  addVariable(o, kMoRoleInput, u"X2", data.x2);
  setWindow(o, 60, 0);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  ASSERT_EQ(table.count, 3);
  // R: coef(lm(y ~ x1 + x2)) with the same formulas.
  const double expected[] = {2.99243819163, 2.00543984600, -1.00565781514};
  const char16_t* parameters[] = {u"CONSTANT", u"SCALE", u"SCALE"};
  const char16_t* variables[] = {u"SALES", u"X1", u"X2"};
  const char16_t* roles[] = {u"DEPENDENT", u"INPUT", u"INPUT"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(table.rows[r].values[kMoValueEstimate], expected[r], 1e-6) << r;
    EXPECT_EQ(nameText(table.rows[r].names[kMoNameParameter]), parameters[r]);
    EXPECT_EQ(nameText(table.rows[r].names[kMoNameVariable]), variables[r]);
    EXPECT_EQ(nameText(table.rows[r].names[kMoNameRole]), roles[r]);
  }
  // The label names the two inputs.
  const auto label = std::make_unique<ArimaModelLabel>();
  ASSERT_EQ(o->operations->getOption(o, kArmAttributeLabel, label.get()), 0);
  EXPECT_EQ(std::u16string(label->text, static_cast<size_t>(label->length)),
            u"ARIMA:  %.*s  ~  CONST +  INPUT1:  %.*s   +  INPUT2:  %.*s");

  // The cursor lists mean, ARMA, differencing and one entry per input; selector 4 the inputs.
  for (const auto& [selector, expectedCodes] :
       std::vector<std::pair<int32_t, std::vector<int32_t>>>{{0, {1, 2, 3, 4, 4}}, {4, {4, 4}}}) {
    MoResultCursor* cursor = nullptr;
    ASSERT_EQ(o->operations->openCursor(o, selector, &cursor), 0);
    std::vector<int32_t> codes;
    std::vector<std::u16string> names;
    ArimaComponentItem item{};
    const MoVariableTableRow* row = nullptr;
    while (cursor->next(cursor, &row, &item) == 0) {
      codes.push_back(item.code);
      names.emplace_back(row->variableName->units, static_cast<size_t>(row->variableName->length));
    }
    EXPECT_EQ(codes, expectedCodes) << selector;
    EXPECT_EQ(names.back(), u"X2");
    cursor->release(cursor);
  }
}

TEST_F(ArimaObjectTest, ResetDropsEverythingAndAnotherWindowFitsAgain) {
  ModelObject* o = preparedAirline();
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  ASSERT_EQ(o->operations->reset(o), 0);
  MoResultSeries* descriptor = nullptr;
  EXPECT_EQ(o->operations->getSeries(o, 0, &descriptor), -4);
  EXPECT_EQ(attribute<ArimaFitResult*>(o, kArmAttributeFitResult), nullptr);
  EXPECT_EQ(o->operations->fit(o), -4);
  // The variables went with the reset; the symbols were declared again.
  EXPECT_EQ(o->operations->prepare(o, 0), -4);
  std::vector<double> y = logAirline();
  y.resize(132);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", y);
  setWindow(o, 132, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const std::vector<double> predicted = series(o, kArmSeriesPredicted);
  ASSERT_EQ(predicted.size(), 144u);
  for (size_t j = 0; j < 12; ++j) EXPECT_NEAR(predicted[132 + j], kRHoldoutForecast[j], 3e-4) << j;
}

TEST_F(ArimaObjectTest, AFailingFitLeavesNothingToForecastFrom) {
  // An AR(1) coefficient of 1.5 given and not estimated: the maximum likelihood fit cannot
  // start (no stationary variance) and fails with 2502.
  constexpr const char* kExplosive = R"(<ARIMAXSpec><ARIMAXTable noIntercept="1">
    <EstimationOptions method="ML" noest="1"/><DependentInfo symbol="Y"/>
    <Filter type="AR" numPolynomials="1"><Polynomial index="0" numCoefficients="1">
    <Coefficient index="0" degree="1" coefficient="1.5"/></Polynomial></Filter>
    </ARIMAXTable></ARIMAXSpec>)";
  ModelObject* o = createFromText(kExplosive);
  ASSERT_NE(o, nullptr);
  const uint8_t notificationsOff = 0;  // report library codes without asking
  ASSERT_EQ(o->operations->setOption(o, kMoOptionNotifyProgress, &notificationsOff), 0);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", logAirline());
  setWindow(o, 144, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(o->operations->fit(o), -9);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionRunStatus), kArmStatusFilterFailed);
  EXPECT_TRUE(reported(0x833FF010u));
  EXPECT_EQ(attribute<ArimaModel*>(o, kArmAttributeFittedModel), nullptr);
  EXPECT_EQ(attribute<ArimaFitResult*>(o, kArmAttributeFitResult), nullptr);
  EXPECT_EQ(o->operations->forecast(o), -4);

  // After a good fit and forecast, a fixed-parameter run whose values cannot be used fails the
  // forecast and leaves no results of the earlier run behind.
  ModelObject* airline = preparedAirline();
  ASSERT_EQ(airline->operations->fit(airline), 0);
  ASSERT_EQ(airline->operations->forecast(airline), 0);
  for (const ParameterSpec& spec : {parameterSpec(u"PASSENGERS", u"MA", 1, 1, 1e200),
                                    parameterSpec(u"PASSENGERS", u"MA", 2, 12, 1e200)}) {
    ASSERT_EQ(airline->operations->addParameterSpec(airline, &spec), 0);
  }
  ASSERT_EQ(airline->operations->prepare(airline, kArmRunFixedParameters), 0);
  EXPECT_EQ(airline->operations->forecast(airline), -10);
  MoResultSeries* descriptor = nullptr;
  EXPECT_EQ(airline->operations->getSeries(airline, 0, &descriptor), -4);
  EXPECT_EQ(attribute<ArimaModel*>(airline, kArmAttributeFittedModel), nullptr);
}

}  // namespace

// With `back` the model sees the data less the last `back` values (and the holdout before them):
// the airline model on the first 132 log passengers, whichever way the last 12 are set apart,
// estimates R's holdout fit and forecasts R's values from there; the values set apart stand
// beside their forecasts, the lead follows the data, and the score state lies at the origin.
// The result series equal those of an object given the 132 values alone.
TEST_F(ArimaObjectTest, BackForecastsFromTheValuesBeforeTheHeldBackOnes) {
  struct Case {
    int32_t back, heldOut;
  } cases[] = {{12, 0}, {6, 6}};
  const std::vector<double> y = logAirline();
  constexpr int32_t kLead = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.back);
    ModelObject* o = createDefault();
    ASSERT_NE(o, nullptr);
    addVariable(o, kMoRoleDependent, u"PASSENGERS", y);
    setWindow(o, 144, kLead, c.heldOut);
    setInt(o, kMoOptionBack, c.back);
    ASSERT_EQ(o->operations->prepare(o, 0), 0);
    ASSERT_EQ(o->operations->fit(o), 0);
    ASSERT_EQ(o->operations->forecast(o), 0);
    const ArimaFitResult* fit = attribute<ArimaFitResult*>(o, kArmAttributeFitResult);
    EXPECT_NEAR(fit->estimates->estimates[0], kRHoldoutTheta, 5e-4);
    EXPECT_NEAR(fit->estimates->estimates[1], kRHoldoutSeasonalTheta, 5e-4);
    const std::vector<double> predicted = series(o, kArmSeriesPredicted);
    const std::vector<double> error = series(o, kArmSeriesError);
    ASSERT_EQ(predicted.size(), size_t{144 + kLead});
    for (size_t t = 132; t < predicted.size(); ++t) {
      ASSERT_FALSE(rtIsMissing(predicted[t])) << t;
      if (t < 144) {
        EXPECT_NEAR(predicted[t], kRHoldoutForecast[t - 132], 3e-4) << t;
        EXPECT_NEAR(error[t], y[t] - predicted[t], 1e-12) << t;
      } else {
        EXPECT_TRUE(rtIsMissing(error[t])) << t;
      }
    }
    const ArimaScoreState* score = attribute<ArimaScoreState*>(o, kArmAttributeScoreState);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->response->response[12], y[131]);

    ModelObject* cut = createDefault();
    ASSERT_NE(cut, nullptr);
    addVariable(cut, kMoRoleDependent, u"PASSENGERS", std::vector<double>(y.begin(), y.end() - 12));
    setWindow(cut, 132, 12 + kLead);
    ASSERT_EQ(cut->operations->prepare(cut, 0), 0);
    ASSERT_EQ(cut->operations->fit(cut), 0);
    ASSERT_EQ(cut->operations->forecast(cut), 0);
    for (int32_t type :
         {kArmSeriesPredicted, kArmSeriesStandardError, kArmSeriesUpper, kArmSeriesLower}) {
      const std::vector<double> a = series(o, type), b = series(cut, type);
      ASSERT_EQ(a.size(), b.size()) << type;
      for (size_t t = 0; t < a.size(); ++t) {
        ASSERT_EQ(rtIsMissing(a[t]), rtIsMissing(b[t])) << type << " at " << t;
        if (!rtIsMissing(a[t])) {
          EXPECT_NEAR(a[t], b[t], 1e-9 * std::fabs(b[t])) << type << " at " << t;
        }
      }
    }
  }
}
