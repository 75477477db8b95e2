// The UCM model object through its operation table, as the command drives it: the local level
// fit of the Nile from UCMSpec text (the estimates of statsmodels and R's StructTS, see
// ucm_estimation_reference.py), the result series and parameter rows, the component cursor,
// operations out of order, two cursors at once and a reset under an open cursor, a LOG model's
// forecasts on the series' scale, and a series too short for its components.
#include "engines/ucm/ucm_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/ucm/component_item.h"
#include "engines/ucm/model_label.h"
#include "engines/ucm/ucm_engine.h"
#include "engines/ucm/ucm_options.h"
#include "framework/model_option_codes.h"
#include "framework/output_names.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"
#include "support/example_data.h"

namespace {

const std::string kNileSpec = R"(<UCMSpec version="1" label="NILE"><Irregular/><Level/></UCMSpec>)";

std::u16string nameText(const MoNameField& field) {
  return std::u16string(static_cast<const char16_t*>(field.buffer),
                        static_cast<size_t>(std::max(field.length, 0)));
}

class UcmObjectTest : public test_support::EngineObjectTest<ucmCreateExtension> {
 protected:
  ModelObject* prepared(const std::string& spec, const std::vector<double>& y, int32_t lead) {
    ModelObject* o = createFromText(spec, 1);
    EXPECT_NE(o, nullptr);
    if (o == nullptr) return nullptr;
    addVariable(o, kMoRoleDependent, u"FLOW", y);
    setWindow(o, static_cast<int32_t>(y.size()), lead);
    EXPECT_EQ(o->operations->prepare(o, 0), 0);
    return o;
  }
  static void destroy(ModelObject* o) { o->destroy(o, 0, 0, 0); }
};

TEST_F(UcmObjectTest, NileLocalLevelFitForecastRowsAndComponents) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  ModelObject* o = prepared(kNileSpec, nile, 10);
  ASSERT_NE(o, nullptr);
  // Out of order: a forecast before the fit.
  EXPECT_EQ(o->operations->forecast(o), kMoNotAllowed);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);

  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  ASSERT_EQ(table.count, 2);
  EXPECT_NEAR(table.rows[0].values[kMoValueEstimate], 15098.51895, 15098.5 * 2e-4);
  EXPECT_NEAR(table.rows[1].values[kMoValueEstimate], 1469.176289, 1469.2 * 5e-4);
  EXPECT_NEAR(table.rows[0].values[kMoValueTValue],
              table.rows[0].values[kMoValueEstimate] / table.rows[0].values[kMoValueStandardError],
              1e-12);

  const std::vector<double> predicted = series(o, 0);
  const std::vector<double> error = series(o, 1);
  const std::vector<double> upper = series(o, 3);
  ASSERT_EQ(predicted.size(), 110u);
  EXPECT_TRUE(rtIsMissing(predicted[0]));  // the diffuse phase
  EXPECT_NEAR(error[50], nile[50] - predicted[50], 1e-9);
  EXPECT_GT(upper[105], predicted[105]);
  EXPECT_NEAR(predicted[100], predicted[109], 1e-9);  // a local level's forecasts are flat

  MoResultCursor* cursor = nullptr;
  ASSERT_EQ(o->operations->openCursor(o, kUcmRowSmoothed, &cursor), 0);
  // A second reader may open its own cursor; the object stays busy until both are released.
  MoResultCursor* second = nullptr;
  ASSERT_EQ(o->operations->openCursor(o, kUcmRowSmoothed, &second), 0);
  EXPECT_EQ(o->operations->reset(o), kMoBusy);  // the readers' arrays stay in place
  std::vector<int32_t> kinds;
  UcmCursorRow item{};
  const MoVariableTableRow* row = nullptr;
  while (cursor->next(cursor, &row, &item) == 0) {
    kinds.push_back(item.kind);
    EXPECT_EQ(item.count, 110);
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{kUcmRowIrregular | kUcmRowSmoothed,
                                         kUcmRowLevel | kUcmRowSmoothed}));
  ASSERT_EQ(second->next(second, &row, &item), 0);
  EXPECT_EQ(item.kind, kUcmRowIrregular | kUcmRowSmoothed);
  cursor->release(cursor);
  EXPECT_EQ(o->operations->reset(o), kMoBusy);
  second->release(second);
  EXPECT_EQ(o->operations->reset(o), 0);
  destroy(o);
}

TEST_F(UcmObjectTest, LogModelForecastsOnTheSeriesScale) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv");
  ModelObject* o = prepared(R"(<UCMSpec version="1"><Dependent symbol="Y">
      <Transformation transform="LOG" option="MEDIAN"/></Dependent>
      <Irregular/><Level/><Slope/><Season length="12" type="TRIG"/></UCMSpec>)",
                            air, 12);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const std::vector<double> predicted = series(o, 0);
  const std::vector<double> lower = series(o, 4);
  ASSERT_EQ(predicted.size(), 156u);
  // One-step predictions near the passengers, forecasts of the next year in their range.
  EXPECT_NEAR(predicted[143], air[143], 0.1 * air[143]);
  EXPECT_GT(predicted[150], 400.0);
  EXPECT_LT(predicted[150], 700.0);
  EXPECT_LT(lower[150], predicted[150]);
  // Every component row belongs to the dependent: its spec symbol and its transform.
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  ASSERT_EQ(table.count, 4);
  for (int32_t i = 0; i < table.count; ++i) {
    EXPECT_EQ(nameText(table.rows[i].names[kMoNameSymbol]), u"Y") << i;
    EXPECT_EQ(nameText(table.rows[i].names[kMoNameTransform]), u"LOG") << i;
    EXPECT_EQ(nameText(table.rows[i].names[kMoNameRole]), u"DEPENDENT") << i;
  }
  destroy(o);
}

// Prepared with the bit that leaves the smoother out, the forecast's result series (the
// predictions, errors, standard errors and limits, back through a LOG transform) are the full
// forecast's bit for bit: they are the filter's. Its smoothed components are then the filtered
// ones, where the full forecast's smoothed level differs from the filtered level (the smoother
// ran); the fit is the same.
TEST_F(UcmObjectTest, PredictionsOnlyForecastsGiveTheSameResultSeries) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv");
  const std::string spec = R"(<UCMSpec version="1"><Dependent symbol="Y">
      <Transformation transform="LOG"/></Dependent>
      <Irregular/><Level/><Slope/><Season length="12"/></UCMSpec>)";
  auto forecastWith = [&](int32_t mode, std::vector<std::vector<double>>* results,
                          std::vector<double>* filteredLevel, std::vector<double>* smoothedLevel,
                          double* loglik) {
    ModelObject* o = createFromText(spec, 1);
    ASSERT_NE(o, nullptr);
    addVariable(o, kMoRoleDependent, u"Y", air);
    setWindow(o, static_cast<int32_t>(air.size()), 12);
    ASSERT_EQ(o->operations->prepare(o, mode), 0);
    ASSERT_EQ(o->operations->fit(o), 0);
    ASSERT_EQ(o->operations->forecast(o), 0);
    for (int32_t type = 0; type < 5; ++type) results->push_back(series(o, type));
    const UcmForecast* f = nullptr;
    ASSERT_EQ(o->operations->getOption(o, kUcmOptionForecast, &f), 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->components[1].kind, kUcmSeriesLevel);
    filteredLevel->assign(f->components[1].filtered, f->components[1].filtered + f->n);
    smoothedLevel->assign(f->components[1].smoothed, f->components[1].smoothed + f->n);
    const UcmEstimates* e = nullptr;
    ASSERT_EQ(o->operations->getOption(o, kUcmOptionEstimates, &e), 0);
    ASSERT_NE(e, nullptr);
    *loglik = e->logLikelihood;
    o->destroy(o, 0, 0, 0);
  };
  std::vector<std::vector<double>> full, alone;
  std::vector<double> fullFiltered, fullSmoothed, aloneFiltered, aloneSmoothed;
  double fullLoglik = 0.0, aloneLoglik = 0.0;
  forecastWith(0, &full, &fullFiltered, &fullSmoothed, &fullLoglik);
  forecastWith(kUcmRunPredictionsOnly, &alone, &aloneFiltered, &aloneSmoothed, &aloneLoglik);
  if (HasFatalFailure()) return;
  // Bit for bit (the missing values of the diffuse phase are NaN patterns).
  auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
  };
  EXPECT_EQ(std::memcmp(&fullLoglik, &aloneLoglik, sizeof(double)), 0);
  ASSERT_EQ(full.size(), alone.size());
  for (size_t type = 0; type < full.size(); ++type) {
    EXPECT_EQ(full[type].size(), 156u) << type;
    EXPECT_TRUE(same(full[type], alone[type])) << type;
  }
  EXPECT_TRUE(same(aloneSmoothed, aloneFiltered));
  EXPECT_TRUE(same(fullFiltered, aloneFiltered));
  EXPECT_FALSE(same(fullSmoothed, fullFiltered));
}

// The engine's records through get-option: the estimates with the components' significance
// tests (the same tests the filter's final state gives), the scoring snapshot built on first
// request and kept, the span start; codes above the engine's are refused, and before a fit the
// records are absent.
TEST_F(UcmObjectTest, EstimatesComponentTestsAndSnapshotThroughGetOption) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv");
  ModelObject* o = prepared(R"(<UCMSpec version="1"><Dependent symbol="Y">
      <Transformation transform="LOG" option="MEDIAN"/></Dependent>
      <Irregular/><Level/><Slope/><Season length="12" type="TRIG"/></UCMSpec>)",
                            air, 12);
  ASSERT_NE(o, nullptr);
  const UcmEstimates* estimates = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionEstimates, &estimates), 0);
  EXPECT_EQ(estimates, nullptr);
  const UcmScoreSnapshot* snapshot = nullptr;
  EXPECT_EQ(o->operations->getOption(o, kUcmOptionScoreSnapshot, &snapshot), kMoNotAllowed);
  UcmScoreRecord record{};
  record.size = sizeof record;
  EXPECT_EQ(o->operations->getOption(o, kUcmOptionScoreRecord, &record), kMoNotAllowed);
  // The pinned summary of the prepared model: one series, logs, a level and a slope; a record
  // shorter than the object's is refused.
  UcmModelSummary summary{};
  summary.size = sizeof summary;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionModelSummary, &summary), 0);
  EXPECT_EQ(summary.seriesCount, 1);
  EXPECT_EQ(summary.inputCount, 0);
  EXPECT_EQ(summary.dependentTransform, 1);  // LOG
  EXPECT_EQ(summary.levelPresent, 1);
  EXPECT_EQ(summary.slopePresent, 1);
  summary.size = sizeof summary - 4;
  EXPECT_EQ(o->operations->getOption(o, kUcmOptionModelSummary, &summary), kMoBadArgument);
  int64_t start = 0;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSpanStart, &start), 0);
  EXPECT_EQ(start, -1);
  int32_t word = 0;
  EXPECT_EQ(o->operations->getOption(o, kUcmOptionLast + 1, &word), kMoBadArgument);

  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionEstimates, &estimates), 0);
  ASSERT_NE(estimates, nullptr);
  const UcmFinalStateTests& tests = estimates->componentTests;
  ASSERT_EQ(tests.rowCount, 3);  // level, slope, season
  EXPECT_EQ(tests.rows[0].kind, kUcmSeriesLevel);
  EXPECT_EQ(tests.rows[2].kind, kUcmSeriesSeason);
  EXPECT_EQ(tests.rows[2].test.degreesOfFreedom, 11);
  EXPECT_EQ(tests.rows[2].harmonicCount, 6);
  // The level's test is the square of its final state over its variance, with 1 degree.
  EXPECT_EQ(tests.rows[0].test.degreesOfFreedom, 1);
  EXPECT_NEAR(tests.rows[0].test.statistic,
              tests.rows[0].finalValue * tests.rows[0].finalValue / tests.rows[0].finalVariance,
              1e-9 * tests.rows[0].test.statistic);

  ASSERT_EQ(o->operations->getOption(o, kUcmOptionScoreSnapshot, &snapshot), 0);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->transforms[0].code, 1);  // LOG
  EXPECT_EQ(snapshot->state.a, 13);
  EXPECT_EQ(snapshot->state.observations, 144);
  // The final state's level is the level at the last data point, filtered and smoothed alike.
  const UcmForecast* f = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionForecast, &f), 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->components[1].kind, kUcmSeriesLevel);
  EXPECT_NEAR(snapshot->state.stateBlock[0], f->components[1].smoothed[143], 1e-9);
  const UcmScoreSnapshot* again = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionScoreSnapshot, &again), 0);
  EXPECT_EQ(again, snapshot);
  // The pinned score record points at the same snapshot.
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionScoreRecord, &record), 0);
  EXPECT_EQ(record.stateElements, 13);
  EXPECT_EQ(record.observations, 144);
  EXPECT_EQ(record.stateBlock, snapshot->state.stateBlock);
  EXPECT_EQ(record.stateBlockLength, snapshot->state.c);
  EXPECT_EQ(record.timePoints, snapshot->state.timePoints);
  EXPECT_EQ(record.components, snapshot->components);
  EXPECT_EQ(record.transforms[0].code, 1);
  UcmScoreRecord shortRecord{};
  shortRecord.size = 8;
  EXPECT_EQ(o->operations->getOption(o, kUcmOptionScoreRecord, &shortRecord), kMoBadArgument);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSpanStart, &start), 0);
  EXPECT_EQ(start, 0);
  destroy(o);
}

// An input is transformed, differenced and delayed as its spec says before the model sees it:
// LOG, one difference and a delay of 1 fit exactly as the column log x(t-1) - log x(t-2) given
// plainly, and the fit starts where that has a value (two positions in).
TEST_F(UcmObjectTest, InputsAreTransformedDifferencedAndDelayedAtPrepare) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  const int32_t n = static_cast<int32_t>(nile.size()), lead = 6;
  std::vector<double> x(size_t(n + lead)), z(size_t(n + lead), kRtMissing);
  for (int32_t t = 0; t < n + lead; ++t) x[t] = 50.0 + 10.0 * std::sin(0.7 * t) + 0.3 * t;
  for (int32_t t = 2; t < n + lead; ++t) z[t] = std::log(x[t - 1]) - std::log(x[t - 2]);
  std::vector<double> y = nile;
  // The series depends on the processed input, so a model given the raw values fits worse.
  for (int32_t t = 2; t < n; ++t) y[t] += 3000.0 * z[t];
  const std::string processed = R"(<UCMSpec version="1"><Dependent symbol="FLOW"/>
      <UCMSpecTable numIndependent="1"><Input symbol="X"><Transformation transform="LOG"/>
      <DelayDifference delay="1" numFactors="1"><DifferenceOrder index="0" value="1"/>
      </DelayDifference></Input><Irregular/><Level/></UCMSpecTable></UCMSpec>)";
  const std::string plain = R"(<UCMSpec version="1"><Dependent symbol="FLOW"/>
      <UCMSpecTable numIndependent="1"><Input symbol="X"/><Irregular/><Level/></UCMSpecTable>
      </UCMSpec>)";
  std::vector<std::vector<double>> predictions;
  std::vector<double> loglik;
  for (const auto& [text, input] : {std::pair{processed, x}, std::pair{plain, z}}) {
    ModelObject* o = createFromText(text, 1);
    ASSERT_NE(o, nullptr);
    addVariable(o, kMoRoleDependent, u"FLOW", y);
    addVariable(o, kMoRoleInput, u"X", input);
    setWindow(o, n, lead);
    ASSERT_EQ(o->operations->prepare(o, 0), 0);
    ASSERT_EQ(o->operations->fit(o), 0);
    ASSERT_EQ(o->operations->forecast(o), 0);
    int64_t start = -1;
    ASSERT_EQ(o->operations->getOption(o, kUcmOptionSpanStart, &start), 0);
    EXPECT_EQ(start, 2);
    const UcmEstimates* e = nullptr;
    ASSERT_EQ(o->operations->getOption(o, kUcmOptionEstimates, &e), 0);
    loglik.push_back(e->logLikelihood);
    predictions.push_back(series(o, 0));
    destroy(o);
  }
  EXPECT_NEAR(loglik[0], loglik[1], 1e-6);
  ASSERT_EQ(predictions[0].size(), size_t(n + lead));
  for (int32_t t : {10, 50, 99, 100, 105})
    EXPECT_NEAR(predictions[0][t], predictions[1][t], 1e-5 * std::fabs(predictions[1][t]));
}

TEST_F(UcmObjectTest, TooFewValuesForTheComponentsFailTheFitWithAMessage) {
  ModelObject* o = prepared(
      R"(<UCMSpec version="1"><Irregular/><Level/><Slope/><Season length="12"/></UCMSpec>)",
      {1, 2, 4, 3, 5, 6, 8, 7}, 2);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->operations->fit(o), kMoNumericalFailure);
  EXPECT_FALSE(messages().empty());
  destroy(o);
}

// Given values are checked per kind when the object is made: a cycle's period of 2 or less
// (no frequency inside (0, pi)) is refused, a negative autoregressive damping is not.
TEST_F(UcmObjectTest, GivenValuesAreCheckedPerComponentKind) {
  struct Case {
    const char* component;
    bool accepted;
  };
  const Case cases[] = {
      {R"(<Cycle nCycles="1"><CycleTerm index="0" period="2"/></Cycle>)", false},
      {R"(<Cycle nCycles="1"><CycleTerm index="0" period="8" dampingFactor="0.9"/></Cycle>)", true},
      {R"(<Autoregression dampingFactor="-0.5"/>)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    ModelObject* o = createFromText(
        std::string(R"(<UCMSpec version="1"><Irregular/><Level/>)") + c.component + "</UCMSpec>",
        1);
    EXPECT_EQ(o != nullptr, c.accepted);
    if (o != nullptr) destroy(o);
  }
}

ParameterSpec given(std::u16string_view component, std::u16string_view parameter, double value,
                    int32_t factor = 1) {
  ParameterSpec spec{};
  auto set = [](MoCountedName& name, std::u16string_view text) {
    name.length = static_cast<int16_t>(text.size());
    std::copy(text.begin(), text.end(), name.units);
  };
  set(spec.component, component);
  set(spec.parameter, parameter);
  spec.factor = factor;
  spec.values[0] = value;
  return spec;
}

// Given values are checked against the model prepare builds (run modes 1 and 2): a negative
// variance, a cycle damping outside [0, 1], a period of 2 or less, an autoregressive damping of
// 1 or more, and a parameter of the model without a value are refused with -15; a negative
// autoregressive damping is taken. Word 17 itself refuses only a missing value.
TEST_F(UcmObjectTest, GivenParameterValuesAreCheckedAtPrepare) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  struct Value {
    std::u16string_view component, parameter;
    double value;
  };
  struct Case {
    const char* name;
    std::vector<Value> values;
    int32_t status;
  };
  const std::vector<Value> good = {
      {u"IRREGULAR", u"ERROR VARIANCE", 15000.0}, {u"LEVEL", u"ERROR VARIANCE", 1500.0},
      {u"AUTOREG", u"DAMPING FACTOR", -0.5},      {u"AUTOREG", u"ERROR VARIANCE", 10.0},
      {u"CYCLE", u"DAMPING FACTOR", 0.9},         {u"CYCLE", u"PERIOD", 8.5},
      {u"CYCLE", u"ERROR VARIANCE", 5.0}};
  auto with = [&](size_t k, double value) {
    std::vector<Value> v = good;
    v[k].value = value;
    return v;
  };
  const Case cases[] = {
      {"all given", good, 0},
      {"negative variance", with(1, -1.0), kMoInvalidParameter},
      {"cycle damping above 1", with(4, 1.2), kMoInvalidParameter},
      {"negative cycle damping", with(4, -0.1), kMoInvalidParameter},
      {"period 2", with(5, 2.0), kMoInvalidParameter},
      {"autoregressive damping 1", with(2, 1.0), kMoInvalidParameter},
      {"level missing", std::vector<Value>(good.begin() + 2, good.end()), kMoInvalidParameter},
  };
  for (int32_t mode : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
      ModelObject* o = createFromText(R"(<UCMSpec version="1"><Irregular/><Level/>
          <Autoregression/><Cycle nCycles="1"><CycleTerm index="0"/></Cycle></UCMSpec>)",
                                      1);
      ASSERT_NE(o, nullptr);
      addVariable(o, kMoRoleDependent, u"FLOW", nile);
      setWindow(o, 100, 4);
      for (const Value& v : c.values) {
        const ParameterSpec spec = given(v.component, v.parameter, v.value);
        ASSERT_EQ(o->operations->addParameterSpec(o, &spec), 0);
      }
      EXPECT_EQ(o->operations->prepare(o, mode), c.status);
      if (c.status == 0) {
        const UcmDescription* d = nullptr;
        ASSERT_EQ(o->operations->getOption(o, kUcmOptionDescription, &d), 0);
        EXPECT_EQ(d->ucm.Autoreg.rho, -0.5);
        EXPECT_NEAR(d->ucm.Cycle[0].lambda, 2.0 * 3.141592653589793 / 8.5, 1e-15);
        // Held fixed with run mode bit 0; start values otherwise.
        EXPECT_EQ(d->ucm.Level.noest, mode == 1 ? 1 : 0);
        EXPECT_EQ(d->ucm.Cycle[0].noest_period, mode == 1 ? 1 : 0);
        EXPECT_EQ(d->ucm.Level.set, 1);
      }
      destroy(o);
    }
  }
  ModelObject* o = createFromText(kNileSpec, 1);
  ASSERT_NE(o, nullptr);
  const ParameterSpec missing = given(u"LEVEL", u"ERROR VARIANCE", kRtMissing);
  EXPECT_EQ(o->operations->addParameterSpec(o, &missing), kMoInvalidParameter);
  destroy(o);
}

// Fixed given values (run mode 1): the Nile's local level at 15099 and 1469.1 forecasts as
// statsmodels does at those values (ucm_forecast_reference.py). In that mode the forecast fits
// first (estimating whatever the values leave free) and a fit call of its own is refused;
// prepared for an estimation (mode 0), a forecast before the fit is refused.
TEST_F(UcmObjectTest, FixedGivenValuesAreNotEstimated) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  ModelObject* o = createFromText(kNileSpec, 1);
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"FLOW", nile);
  setWindow(o, 100, 12);
  const ParameterSpec irregular = given(u"IRREGULAR", u"ERROR VARIANCE", 15099.0);
  const ParameterSpec level = given(u"LEVEL", u"ERROR VARIANCE", 1469.1);
  ASSERT_EQ(o->operations->addParameterSpec(o, &irregular), 0);
  ASSERT_EQ(o->operations->addParameterSpec(o, &level), 0);
  ASSERT_EQ(o->operations->prepare(o, 1), 0);
  EXPECT_EQ(o->operations->fit(o), kMoNotAllowed);
  ASSERT_EQ(o->operations->forecast(o), 0);
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  EXPECT_EQ(table.count, 0);  // nothing was estimated
  EXPECT_NEAR(series(o, 0)[100], 798.370292608, 1e-6);
  EXPECT_NEAR(series(o, 2)[100], 143.527899524, 1e-6);
  destroy(o);

  o = createFromText(kNileSpec, 1);
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"FLOW", nile);
  setWindow(o, 100, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(o->operations->forecast(o), kMoNotAllowed);
  destroy(o);
}

TEST_F(UcmObjectTest, TheModuleLoadsByName) {
  ExtensionHeader* header = loadModule(u"vxhollin");
  ASSERT_NE(header, nullptr);
  expectEngineHeader(header, "VXHOLLIN");
  header->destroy(header);
}

}  // namespace

// Model-kind flags (word 4, code 106) and whether the seasons are determined (code 107), read
// from the description before prepare: LOG 4, seasonal 2 (a seasonal trend curve, or a season
// of the object's length or of length 0), trend 0x20 (a slope or a polynomial trend curve), 1
// when the object has no season length. The seasonal bit is set once however many reasons.
TEST_F(UcmObjectTest, ModelKindFlagsAndSeasonsDetermined) {
  struct Case {
    const char* name;
    const char* components;
    int32_t seasonLength;
    int32_t flags;
    int32_t determined;
    bool lengthZero = false;  // the season's length set to 0 after creation
  };
  const Case cases[] = {
      {"log airline BSM",
       R"(<Dependent symbol="Y"><Transformation transform="LOG"/></Dependent><Irregular/>
          <Level/><Slope/><Season length="12" type="TRIG"/>)",
       12, 4 | 2 | 0x20, 1},
      {"Nile level", "<Irregular/><Level/>", 12, 0, 1},
      {"Nile level, no season length", "<Irregular/><Level/>", 0, 1, 1},
      {"slope and no season", "<Irregular/><Level/><Slope/>", 12, 0x20, 1},
      {"season of another length", R"(<Level/><Season length="4"/>)", 12, 0, 1},
      {"season of length 0", R"(<Level/><Season length="4"/>)", 12, 2, 1, true},
      {"season of length 0, no season length", R"(<Level/><Season length="4"/>)", 0, 1, 0, true},
      {"seasonal curve and a season", R"(<Predefined type="SEASONAL"/><Level/>
          <Season length="12"/>)",
       12, 2, 1},
      {"linear curve", R"(<Predefined type="LINEAR"/><Level/>)", 12, 0x20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelObject* o = createFromText(
        std::string(R"(<UCMSpec version="1">)") + c.components + "</UCMSpec>", c.seasonLength);
    ASSERT_NE(o, nullptr);
    // A document's season needs a length of at least 2; a description built otherwise may
    // leave it to the object's season length.
    if (c.lengthZero)
      static_cast<UcmObjectData*>(o->modelData)->description->ucm.Season[0].slength = 0;
    int32_t flags = -1, determined = -1;
    EXPECT_EQ(o->operations->getOption(o, kUcmOptionModelKind, &flags), 0);
    EXPECT_EQ(o->operations->getOption(o, kUcmOptionSeasonsDetermined, &determined), 0);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(determined, c.determined);
    destroy(o);
  }
}

// Code 103 hands out the search's record after a fit (null before), 104 the series the engine
// is given, 108 the model label into the caller's record.
TEST_F(UcmObjectTest, FitResultSeriesSetAndLabelThroughGetOption) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  ModelObject* o = createFromText(kNileSpec, 1);
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"FLOW", nile);
  setWindow(o, 100, 10);
  const UcmFitResult* run = reinterpret_cast<const UcmFitResult*>(1);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionFitResult, &run), 0);
  EXPECT_EQ(run, nullptr);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  const UcmSpan* span = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSeriesSet, &span), 0);
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->n, 100);
  EXPECT_EQ(span->lead, 10);
  EXPECT_EQ(span->y[0], nile[0]);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionFitResult, &run), 0);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->run.paramCount, 1);  // the scale is profiled out: one variance is searched
  EXPECT_GT(run->run.iterations, 0);
  // The residuals of the fit span: missing in the diffuse phase (the level's first point),
  // then the one-step errors, whose forecast at the data's end is the flat forecast.
  ASSERT_EQ(run->n, 100);
  EXPECT_EQ(run->diffuseEnd, 0);
  EXPECT_TRUE(rtIsMissing(run->residuals[0]));
  EXPECT_EQ(run->variances[0], 0.0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const std::vector<double> predicted = series(o, 0);
  for (int32_t t : {1, 50, 99}) {
    EXPECT_NEAR(run->residuals[t], nile[t] - predicted[t], 1e-9) << t;
    EXPECT_NEAR(run->variances[t], std::pow(series(o, 2)[t], 2), 1e-6 * run->variances[t]) << t;
  }
  EXPECT_EQ(run->statusWord, 0);
  EXPECT_EQ(run->effective, 99);

  UcmModelLabel label{};
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionModelLabel, &label), 0);
  const std::u16string expected = u"UCM:  %.*s  = LEVEL + ERROR";
  EXPECT_EQ(std::u16string(label.text, size_t(std::max(label.length, 0))), expected);
  destroy(o);

  // Sixty four-digit dependent lags do not fit the label's 256 characters: the caller gets an
  // empty label and a cleared buffer, and status 0.
  std::string lags;
  for (int32_t j = 0; j < 60; ++j)
    lags += "<FilterTerm index=\"" + std::to_string(j) + "\" degree=\"" + std::to_string(1000 + j) +
            "\"/>";
  o = createFromText(R"(<UCMSpec version="1"><Irregular/><DependentLags numFactors="1">
      <Filter index="0" df="60">)" +
                     lags + "</Filter></DependentLags></UCMSpec>");
  ASSERT_NE(o, nullptr);
  std::fill(std::begin(label.text), std::end(label.text), u'x');
  label.length = 7;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionModelLabel, &label), 0);
  EXPECT_EQ(label.length, 0);
  EXPECT_TRUE(std::all_of(std::begin(label.text), std::end(label.text),
                          [](char16_t c) { return c == u'\0'; }));
  destroy(o);
}

// The seat-belt law's coefficient in log UK driver deaths (irregular, level, trigonometric
// monthly season) is a state of the model; its row holds the final state and the root of its
// variance. At statsmodels' maximum-likelihood variances, given as fixed values, it is
// statsmodels' smoothed coefficient -0.240764730 with standard error 0.0531405880
// (ucm_estimation_reference.py, the last model).
// The fit's summary (code 103) is made on its first request, whenever it comes after the fit:
// asked for after the forecast it holds the same one-step errors and variances as the forecast
// over the fit span; asked again it is the same record; a fit on another span replaces it.
TEST_F(UcmObjectTest, FitResultIsBuiltOnRequestForTheLatestFit) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  ModelObject* o = createFromText(kNileSpec, 1);
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"FLOW", nile);
  struct Case {
    int32_t n;
  };
  for (const Case& c : {Case{100}, Case{80}}) {
    SCOPED_TRACE(c.n);
    setWindow(o, c.n, 5);
    ASSERT_EQ(o->operations->prepare(o, 0), 0);
    ASSERT_EQ(o->operations->fit(o), 0);
    ASSERT_EQ(o->operations->forecast(o), 0);
    const std::vector<double> predicted = series(o, 0);
    const std::vector<double> standardError = series(o, 2);
    const UcmFitResult* run = nullptr;
    ASSERT_EQ(o->operations->getOption(o, kUcmOptionFitResult, &run), 0);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->n, c.n);
    EXPECT_EQ(run->diffuseEnd, 0);
    EXPECT_EQ(run->effective, c.n - 1);
    for (int32_t t = 1; t < c.n; ++t) {
      EXPECT_NEAR(run->residuals[t], nile[t] - predicted[t], 1e-9 * std::fabs(nile[t])) << t;
      EXPECT_NEAR(run->variances[t], standardError[t] * standardError[t], 1e-9 * run->variances[t])
          << t;
    }
    const UcmFitResult* again = nullptr;
    ASSERT_EQ(o->operations->getOption(o, kUcmOptionFitResult, &again), 0);
    EXPECT_EQ(again, run);
  }
  destroy(o);
}

TEST_F(UcmObjectTest, InputCoefficientRowMatchesTheSmoothedRegressionState) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/ukdriverdeaths.csv");
  std::vector<double> deaths, law;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && deaths.size() < 192) {
    std::istringstream fields(line);
    std::string date, d, l;
    std::getline(fields, date, ',');
    std::getline(fields, d, ',');
    std::getline(fields, l, ',');
    deaths.push_back(std::stod(d));
    law.push_back(std::stod(l));
  }
  ASSERT_EQ(deaths.size(), 192u);
  ModelObject* o = createFromText(
      R"(<UCMSpec version="1"><Dependent symbol="DEATHS"><Transformation transform="LOG"/>
      </Dependent><UCMSpecTable numIndependent="1"><Input symbol="LAW"/><Irregular/><Level/>
      <Season length="12" type="TRIG"/></UCMSpecTable></UCMSpec>)",
      12);
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"DEATHS", deaths);
  addVariable(o, kMoRoleInput, u"LAW", law);
  setWindow(o, 192, 0);
  for (const ParameterSpec& p : {given(u"IRREGULAR", u"ERROR VARIANCE", 3.63619215e-03),
                                 given(u"LEVEL", u"ERROR VARIANCE", 4.75223844e-04),
                                 given(u"SEASON", u"ERROR VARIANCE", 6.66931675e-07)})
    ASSERT_EQ(o->operations->addParameterSpec(o, &p), 0);
  ASSERT_EQ(o->operations->prepare(o, 1), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  ASSERT_EQ(table.count, 1);  // the variances were given: only the coefficient is a row
  const MoNameRow& row = table.rows[0];
  EXPECT_EQ(nameText(row.names[kMoNameVariable]), u"LAW");
  EXPECT_EQ(nameText(row.names[kMoNameSymbol]), u"LAW");
  EXPECT_EQ(nameText(row.names[kMoNameRole]), u"INPUT");
  EXPECT_EQ(nameText(row.names[kMoNameComponent]), u"SCALE");
  EXPECT_EQ(nameText(row.names[kMoNameParameter]), u"SCALE");
  EXPECT_EQ(nameText(row.names[kMoNameTransform]), u"NONE");
  EXPECT_EQ(row.factor, 0);
  const double estimate = row.values[kMoValueEstimate];
  const double se = row.values[kMoValueStandardError];
  EXPECT_NEAR(estimate, -0.240764730, 1e-6);
  EXPECT_NEAR(se, 0.0531405880, 1e-7);
  EXPECT_NEAR(row.values[kMoValueTValue], -0.240764730 / 0.0531405880, 1e-4);
  // Pr > |t| of t = -4.53071: 2 * scipy.stats.norm.sf(4.530712569) = 5.8785e-06.
  EXPECT_NEAR(row.values[kMoValueProbability], 5.8785e-06, 2e-9);
  destroy(o);
}

// With `back` the local level model of the Nile, its variances given (15099 and 1469.1), sees the
// flows less the last `back`: it forecasts flat from there at the filtered level, with variance
// P + (h - 1) sigma2_level + sigma2_irregular at step h, P the level's predicted variance after
// the last flow seen. Both come from the local level filter written out here: after the first
// flow a = y_1 and P = sigma2_irregular + sigma2_level; then K = P / (P + sigma2_irregular),
// a += K (y - a), P = P (1 - K) + sigma2_level. The held-back flows stand beside their
// forecasts. (The same filter over all 100 flows gives the 798.370292608 and 143.527899524 of
// FixedGivenValuesAreNotEstimated.)
TEST_F(UcmObjectTest, BackForecastsFromTheFlowsBeforeTheHeldBackOnes) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  constexpr double kIrregular = 15099.0, kLevel = 1469.1;
  constexpr int32_t kLead = 5;
  for (int32_t back : {1, 4, 30}) {
    SCOPED_TRACE(back);
    ModelObject* o = createFromText(kNileSpec, 1);
    ASSERT_NE(o, nullptr);
    addVariable(o, kMoRoleDependent, u"FLOW", nile);
    setWindow(o, 100, kLead);
    setInt(o, kMoOptionBack, back);
    const ParameterSpec irregular = given(u"IRREGULAR", u"ERROR VARIANCE", kIrregular);
    const ParameterSpec level = given(u"LEVEL", u"ERROR VARIANCE", kLevel);
    ASSERT_EQ(o->operations->addParameterSpec(o, &irregular), 0);
    ASSERT_EQ(o->operations->addParameterSpec(o, &level), 0);
    ASSERT_EQ(o->operations->prepare(o, 1), 0);
    ASSERT_EQ(o->operations->forecast(o), 0);

    const int32_t origin = 100 - back;
    double a = nile[0], p = kIrregular + kLevel;
    for (int32_t t = 1; t < origin; ++t) {
      const double k = p / (p + kIrregular);
      a += k * (nile[size_t(t)] - a);
      p = p * (1 - k) + kLevel;
    }
    const std::vector<double> predicted = series(o, 0), error = series(o, 1), se = series(o, 2);
    ASSERT_EQ(predicted.size(), size_t{100 + kLead});
    for (int32_t h = 1; origin + h - 1 < 100 + kLead; ++h) {
      const auto t = size_t(origin + h - 1);
      EXPECT_NEAR(predicted[t], a, 1e-9 * a) << h;
      const double variance = p + (h - 1) * kLevel + kIrregular;
      EXPECT_NEAR(se[t] * se[t], variance, 1e-9 * variance) << h;
      if (t < 100) {
        EXPECT_NEAR(error[t], nile[t] - predicted[t], 1e-9) << h;
      } else {
        EXPECT_TRUE(rtIsMissing(error[t])) << h;
      }
    }
    destroy(o);
  }
}
