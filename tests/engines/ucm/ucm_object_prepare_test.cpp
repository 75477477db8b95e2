// The UCM model object's prepare and run protocol through its operation table: the built-in
// specification, the optimizer shared by the extension's objects, seasons that take the
// series' season length, a holdout longer than the data, inputs dropped or cutting the lead,
// transforms and oversized values, the run modes, fit warnings, engine codes and their
// messages, the statistics of fit over the three spans and the component cursor's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engines/ucm/component_item.h"
#include "engines/ucm/ucm_engine.h"
#include "engines/ucm/ucm_object.h"
#include "engines/ucm/ucm_options.h"
#include "framework/fit_statistics.h"
#include "framework/model_option_codes.h"
#include "framework/status_trace.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"
#include "support/example_data.h"

namespace {

class UcmPrepareTest : public test_support::EngineObjectTest<ucmCreateExtension> {
 protected:
  static void destroy(ModelObject* o) { o->destroy(o, 0, 0, 0); }
  // Without progress notifications the object reports its engine codes itself.
  static void reportCodes(ModelObject* o) {
    const uint8_t off = 0;
    ASSERT_EQ(o->operations->setOption(o, kMoOptionNotifyProgress, &off), 0);
  }
  static int64_t option64(ModelObject* o, int32_t code) {
    int64_t value = -1;
    EXPECT_EQ(o->operations->getOption(o, code, &value), 0);
    return value;
  }
  // An object of the spec text over y with `lead` forecasts, prepared in `mode`.
  ModelObject* prepared(const std::string& spec, const std::vector<double>& y, int32_t lead,
                        int32_t heldOut = 0, int32_t mode = 0, int32_t expected = 0,
                        int32_t seasonLength = 12) {
    ModelObject* o = createFromText(spec, seasonLength);
    EXPECT_NE(o, nullptr);
    if (o == nullptr) return nullptr;
    addVariable(o, kMoRoleDependent, u"Y", y);
    setWindow(o, static_cast<int32_t>(y.size()), lead, heldOut);
    reportCodes(o);
    EXPECT_EQ(o->operations->prepare(o, mode), expected);
    return o;
  }
};

const std::string kLevel = R"(<UCMSpec version="1"><Irregular/><Level/></UCMSpec>)";

// The built-in specification: a local linear trend with an irregular, three variances, its
// label; two objects share one optimization service and count their optimizers.
TEST_F(UcmPrepareTest, BuiltInSpecAndTheSharedOptimizer) {
  ModelObject* a = createDefault();
  ModelObject* b = createDefault();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  int32_t parameters = 0;
  ASSERT_EQ(a->operations->getOption(a, kMoOptionParameterCount, &parameters), 0);
  EXPECT_EQ(parameters, 3);
  const UcmDescription* d = nullptr;
  ASSERT_EQ(a->operations->getOption(a, kUcmOptionDescription, &d), 0);
  EXPECT_TRUE(d->ucm.irregPresent && d->ucm.levelPresent && d->ucm.slopePresent);
  EXPECT_EQ(d->ucm.Level.noest, 0);
  const SpecHeader& header = static_cast<UcmObjectData*>(a->modelData)->spec->header;
  EXPECT_EQ(std::u16string(header.label, static_cast<size_t>(header.labelLength)),
            u"UCM:  Y  = TREND + ERROR");
  EXPECT_EQ(std::u16string(header.source, static_cast<size_t>(header.sourceLength)), u"VX-ZEB");
  ASSERT_EQ(header.symbolCount, 1);
  EXPECT_EQ(header.symbolsNext->name[0], u'Y');
  EXPECT_EQ(header.symbolsNext->roles & kSpecRoleDependent, kSpecRoleDependent);
  const UcmEngineState* engine = ucmEngineState(extension_);
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(engine->optimizerService, nullptr);
  EXPECT_EQ(engine->liveOptimizers.value, 2);
  EXPECT_EQ(engine->liveOptimizers.tag, kUcmOptimizerCounterTag);
  OptimizerService* service = engine->optimizerService;
  destroy(a);
  EXPECT_EQ(engine->liveOptimizers.value, 1);
  destroy(b);
  EXPECT_EQ(engine->liveOptimizers.value, 0);
  EXPECT_EQ(engine->optimizerService, service);  // loaded until the extension goes
  // The parameter count at creation counts every parameter of the description.
  ModelObject* c = createFromText(R"(<UCMSpec version="1"><Irregular/><Level/>
      <Autoregression/><Season length="4"/><Cycle nCycles="1"><CycleTerm index="0"/></Cycle>
      </UCMSpec>)");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->operations->getOption(c, kMoOptionParameterCount, &parameters), 0);
  EXPECT_EQ(parameters, 1 + 1 + 2 + 1 + 3);
  destroy(c);
}

// Without the optimization service no object is made: the creation reports -11 (message
// 0x833FD015) and leaves nothing registered; a later creation tries the load again.
TEST_F(UcmPrepareTest, NoOptimizationServiceNoObject) {
  static int32_t attempts = 0;
  attempts = 0;
  host_->registerSibling("vxpirt", [](HostServices*, HostMessageSink*) -> void* {
    ++attempts;
    return nullptr;
  });
  EXPECT_EQ(createDefault(), nullptr);
  EXPECT_TRUE(reported(0x833FD015u));
  EXPECT_EQ(createFromText(kLevel), nullptr);
  EXPECT_EQ(attempts, 2);
  const UcmEngineState* engine = ucmEngineState(extension_);
  EXPECT_EQ(engine->optimizerService, nullptr);
  EXPECT_EQ(engine->liveOptimizers.value, 0);
}

// A season without a length takes the series' season length (the object's description keeps
// it); without one, prepare fails with -7 and message 0x833FF80D (code 2504).
TEST_F(UcmPrepareTest, SeasonWithoutALengthTakesTheSeriesSeasonLength) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  const std::string spec =
      R"(<UCMSpec version="1"><Irregular/><Level/><Slope/><Season type="TRIG"/></UCMSpec>)";
  ModelObject* o = prepared(spec, air, 12);
  ASSERT_NE(o, nullptr);
  const UcmDescription* d = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionDescription, &d), 0);
  EXPECT_EQ(d->ucm.Season[0].slength, 12);
  EXPECT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  EXPECT_EQ(series(o, 0).size(), 156u);
  destroy(o);

  o = prepared(spec, air, 12, 0, 0, kMoDataUnusable, 0);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(reported(0x833FF80Du));
  destroy(o);
}

// A holdout that leaves nothing to fit is dropped: status 3, holdout 0, the whole series fitted.
TEST_F(UcmPrepareTest, HoldoutLongerThanTheDataIsDropped) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  ModelObject* o = prepared(kLevel, nile, 5, 130, 0, 3);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(option64(o, kMoOptionHeldOut64), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const UcmForecast* f = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionForecast, &f), 0);
  EXPECT_EQ(f->n, 100);
  EXPECT_EQ(f->lead, 5);
  destroy(o);
}

// Series edge cases of prepare: leading and trailing missing values, nothing usable, a LOG
// model with a zero, a LOGIT scale from the series' largest value, an oversized value.
TEST_F(UcmPrepareTest, DataWindowAndTransforms) {
  std::vector<double> y(20);
  for (int32_t t = 0; t < 20; ++t) y[t] = 10.0 + std::sin(0.9 * t) + 0.1 * t;
  std::vector<double> gaps = y;
  for (int32_t t : {0, 1, 2, 18, 19}) gaps[t] = kRtMissing;
  ModelObject* o = prepared(kLevel, gaps, 0, 2);
  ASSERT_NE(o, nullptr);
  const UcmSpan* span = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSeriesSet, &span), 0);
  EXPECT_EQ(span->n, 13);        // 15 values, 2 held out
  EXPECT_EQ(span->lead, 2 + 2);  // the holdout and the two trailing positions
  EXPECT_EQ(span->y[0], gaps[3]);
  destroy(o);

  o = prepared(kLevel, std::vector<double>(20, kRtMissing), 0, 0, 0, kMoDataUnusable);
  EXPECT_TRUE(reported(0x833FF802u));  // code 2101
  destroy(o);

  std::vector<double> zero = y;
  zero[7] = 0.0;
  o = prepared(R"(<UCMSpec version="1"><Dependent symbol="Y">
      <Transformation transform="LOG"/></Dependent><Irregular/><Level/></UCMSpec>)",
               zero, 0, 0, 0, kMoDataUnusable);
  EXPECT_TRUE(reported(0x833FF807u));  // code 2106
  destroy(o);

  // LOGIT: values below 12 take the scale 0.999999 / 100.
  o = prepared(R"(<UCMSpec version="1"><Dependent symbol="Y">
      <Transformation transform="LOGIT"/></Dependent><Irregular/><Level/></UCMSpec>)",
               y, 0);
  ASSERT_NE(o, nullptr);
  const UcmDescription* d = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionDescription, &d), 0);
  EXPECT_DOUBLE_EQ(d->yxTrans[0].parameter, 0.999999 / 100.0);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSeriesSet, &span), 0);
  const double p = y[4] * 0.999999 / 100.0;
  EXPECT_NEAR(span->y[4], std::log(p / (1.0 - p)), 1e-12);
  destroy(o);

  // 1e160 exceeds 1.3407807929943e154 / 20: it is a missing value to the model.
  std::vector<double> big = y;
  big[9] = 1e160;
  o = prepared(kLevel, big, 0);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSeriesSet, &span), 0);
  EXPECT_TRUE(rtIsMissing(span->y[9]));
  EXPECT_EQ(span->usable, 19);
  EXPECT_GE(o->operations->fit(o), 0);
  destroy(o);
}

// Inputs: a constant one is dropped (one variable row and one parameter fewer); one that ends
// two points after the data cuts a lead of 6 to 2; one missing inside the fit span fails with
// code 2105.
TEST_F(UcmPrepareTest, InputsDroppedOrCuttingTheLead) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  const std::string spec = R"(<UCMSpec version="1"><Dependent symbol="Y"/>
      <UCMSpecTable numIndependent="1"><Input symbol="X"/><Irregular/><Level/></UCMSpecTable>
      </UCMSpec>)";
  auto make = [&](const std::vector<double>& x, int32_t expected) {
    ModelObject* o = createFromText(spec, 1);
    EXPECT_NE(o, nullptr);
    addVariable(o, kMoRoleDependent, u"Y", nile);
    addVariable(o, kMoRoleInput, u"X", x);
    setWindow(o, 100, 6);
    reportCodes(o);
    EXPECT_EQ(o->operations->prepare(o, 0), expected);
    return o;
  };
  ModelObject* o = make(std::vector<double>(106, 3.0), 0);
  int32_t rows = 0, parameters = 0;
  ASSERT_EQ(o->operations->getOption(o, kMoOptionVariableTableRows, &rows), 0);
  ASSERT_EQ(o->operations->getOption(o, kMoOptionParameterCount, &parameters), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(parameters, 2);
  EXPECT_EQ(static_cast<UcmObjectData*>(o->modelData)->droppedInputs, 1);
  destroy(o);

  std::vector<double> x(102);
  for (int32_t t = 0; t < 102; ++t) x[t] = std::cos(0.3 * t);
  o = make(x, 0);
  ASSERT_EQ(o->operations->getOption(o, kMoOptionParameterCount, &parameters), 0);
  EXPECT_EQ(parameters, 3);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const UcmForecast* f = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionForecast, &f), 0);
  EXPECT_EQ(f->lead, 2);
  const std::vector<double> predicted = series(o, 0);
  ASSERT_EQ(predicted.size(), 106u);
  EXPECT_FALSE(rtIsMissing(predicted[101]));
  EXPECT_TRUE(rtIsMissing(predicted[102]));
  destroy(o);

  x[40] = kRtMissing;
  o = make(x, kMoDataUnusable);
  EXPECT_TRUE(reported(0x833FF806u));  // code 2105
  destroy(o);
}

// Run modes: with bit 0 a fit of its own is refused and the forecast fits first; without it a
// forecast before the fit is refused; the given values of mode 1 are held fixed.
TEST_F(UcmPrepareTest, RunModes) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  ModelObject* o = prepared(kLevel, nile, 4);
  EXPECT_EQ(o->operations->forecast(o), kMoNotAllowed);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const std::vector<double> plain = series(o, 0);
  destroy(o);

  // Mode 1 needs a value for every parameter: without them prepare refuses with -15.
  o = prepared(kLevel, nile, 4, 0, 1, kMoInvalidParameter);
  destroy(o);
  o = createFromText(kLevel, 1);
  addVariable(o, kMoRoleDependent, u"Y", nile);
  setWindow(o, 100, 4);
  auto add = [&](std::u16string_view component, double value) {
    ParameterSpec spec{};
    spec.component.length = static_cast<int16_t>(component.size());
    std::copy(component.begin(), component.end(), spec.component.units);
    spec.values[0] = value;
    ASSERT_EQ(o->operations->addParameterSpec(o, &spec), 0);
  };
  add(u"IRREGULAR", 15099.0);
  add(u"LEVEL", 1469.1);
  ASSERT_EQ(o->operations->prepare(o, 1), 0);
  EXPECT_EQ(o->operations->fit(o), kMoNotAllowed);
  ASSERT_EQ(o->operations->forecast(o), 0);
  // Nile local level at (15099, 1469.1): statsmodels' forecast (ucm_forecast_reference.py).
  EXPECT_NEAR(series(o, 0)[100], 798.370292608, 1e-6);
  EXPECT_GT(std::fabs(plain[100] - 798.370292608), 1e-3);  // the estimates differ
  // Mode 2: the same values start the estimation.
  ASSERT_EQ(o->operations->prepare(o, 2), 0);
  const UcmDescription* d = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionDescription, &d), 0);
  EXPECT_EQ(d->ucm.Level.noest, 0);
  EXPECT_EQ(d->ucm.Level.variance, 1469.1);
  ASSERT_EQ(o->operations->fit(o), 0);
  destroy(o);
}

// Seasons and cycles are named SEASON_i and CYCLE_i when there are several, dependent-lag terms
// DEPLAG with the term's lag.
TEST_F(UcmPrepareTest, GivenValuesByIndexedNamesAndLags) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  ModelObject* o = createFromText(R"(<UCMSpec version="1"><Irregular/><Level/>
      <Season length="12"/><Season length="4"/><DependentLags numFactors="1">
      <Filter index="0" df="2"><FilterTerm index="0" degree="1"/>
      <FilterTerm index="1" degree="12"/></Filter></DependentLags></UCMSpec>)");
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"Y", air);
  setWindow(o, 144, 0);
  struct Value {
    std::u16string_view component;
    int32_t lag;
    double value;
  };
  for (const Value& v :
       {Value{u"IRREGULAR", 0, 1e-3}, Value{u"LEVEL", 0, 2e-4}, Value{u"SEASON_1", 0, 3e-5},
        Value{u"SEASON_2", 0, 4e-6}, Value{u"DEPLAG", 1, 0.25}, Value{u"DEPLAG", 12, -0.15}}) {
    ParameterSpec spec{};
    spec.component.length = static_cast<int16_t>(v.component.size());
    std::copy(v.component.begin(), v.component.end(), spec.component.units);
    spec.lag = v.lag;
    spec.values[0] = v.value;
    ASSERT_EQ(o->operations->addParameterSpec(o, &spec), 0);
  }
  ASSERT_EQ(o->operations->prepare(o, 2), 0);
  const UcmDescription* d = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionDescription, &d), 0);
  EXPECT_EQ(d->ucm.Season[0].variance, 3e-5);
  EXPECT_EQ(d->ucm.Season[1].variance, 4e-6);
  EXPECT_EQ(d->ucm.Deplags.filt[0].coefficients[0], 0.25);
  EXPECT_EQ(d->ucm.Deplags.filt[0].coefficients[1], -0.15);
  destroy(o);
}

std::u16string text(const MoNameField& field) {
  return std::u16string(static_cast<const char16_t*>(field.buffer),
                        static_cast<size_t>(std::max(field.length, 0)));
}

// The parameter rows name the members of a family SEASON_1, SEASON_2, ... and the dependent-lag
// coefficients PHI_j with their lags: given back as values (run mode 2), they are found again.
TEST_F(UcmPrepareTest, ParameterRowsNameWhatPrepareTakesBack) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  const std::string spec = R"(<UCMSpec version="1"><Irregular/><Level/><Season length="12"/>
      <Season length="3"/><DependentLags numFactors="1"><Filter index="0" df="2">
      <FilterTerm index="0" degree="1"/><FilterTerm index="1" degree="12"/></Filter>
      </DependentLags></UCMSpec>)";
  ModelObject* o = prepared(spec, air, 0);
  ASSERT_NE(o, nullptr);
  ASSERT_GE(o->operations->fit(o), 0);
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  std::vector<std::u16string> names;
  std::vector<ParameterSpec> values;
  for (int32_t r = 0; r < table.count; ++r) {
    const MoNameRow& row = table.rows[r];
    names.push_back(text(row.names[kMoNameComponent]) + u"/" + text(row.names[kMoNameParameter]) +
                    u"/" + static_cast<char16_t>(u'0' + row.lag % 10));
    ParameterSpec p{};
    const std::u16string component = text(row.names[kMoNameComponent]);
    const std::u16string parameter = text(row.names[kMoNameParameter]);
    p.component.length = static_cast<int16_t>(component.size());
    std::copy(component.begin(), component.end(), p.component.units);
    p.parameter.length = static_cast<int16_t>(parameter.size());
    std::copy(parameter.begin(), parameter.end(), p.parameter.units);
    p.lag = row.lag;
    p.values[0] = row.values[kMoValueEstimate];
    values.push_back(p);
  }
  for (const std::u16string_view name :
       {u"SEASON_1/ERROR VARIANCE/0", u"SEASON_2/ERROR VARIANCE/0", u"DEPLAG/PHI_1/1",
        u"DEPLAG/PHI_2/2", u"IRREGULAR/ERROR VARIANCE/0"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
        << std::string(name.begin(), name.end());  // ASCII names
  destroy(o);

  o = createFromText(spec);
  addVariable(o, kMoRoleDependent, u"Y", air);
  setWindow(o, 144, 0);
  for (const ParameterSpec& p : values) ASSERT_EQ(o->operations->addParameterSpec(o, &p), 0);
  ASSERT_EQ(o->operations->prepare(o, 2), 0);
  const UcmDescription* d = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionDescription, &d), 0);
  EXPECT_EQ(d->ucm.Season[1].set, 1);
  const auto phi2 = std::find(names.begin(), names.end(), u"DEPLAG/PHI_2/2") - names.begin();
  ASSERT_LT(static_cast<size_t>(phi2), values.size());
  EXPECT_EQ(d->ucm.Deplags.filt[0].coefficients[1], values[static_cast<size_t>(phi2)].values[0]);
  destroy(o);
}

// More diffuse elements (level, slope and eleven seasonal states) than the eight observations:
// the fit fails with -9 under code 201 (too few observations), message 0x833FF802.
TEST_F(UcmPrepareTest, MoreDiffuseElementsThanObservationsIsTooFewObservations) {
  ModelObject* o = prepared(
      R"(<UCMSpec version="1"><Irregular/><Level/><Slope/><Season length="12"/></UCMSpec>)",
      {1, 2, 4, 3, 5, 6, 8, 7}, 2);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->operations->fit(o), kMoNumericalFailure);
  EXPECT_TRUE(reported(0x833FF802u));
  EXPECT_FALSE(reported(0x833FF815u));
  destroy(o);
}

// A rank-deficient covariance of the estimates is a warning: the fit returns 4 with message
// 0x833FF814 (code 351), the object is fitted and forecasts.
TEST_F(UcmPrepareTest, FitWarningGivesStatusFour) {
  // The log lynx trappings leave the irregular and level variances on their bound 0 (the
  // maximum: only the slope variance, 0.5972, away from 0), where the covariance of the
  // estimates is singular. (Three months of the passengers, one observation after the level and
  // slope's diffuse start for three variances, are refused as too few observations.)
  const std::vector<double> lynx = test_support::exampleSeries("lynx.csv", true);
  ModelObject* o = createDefault(1);
  addVariable(o, kMoRoleDependent, u"Y", lynx);
  setWindow(o, static_cast<int32_t>(lynx.size()), 3);
  reportCodes(o);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 4);
  EXPECT_TRUE(reported(0x833FF814u));
  const UcmEstimates* e = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionEstimates, &e), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->rankDeficiency, 1);
  EXPECT_EQ(o->operations->forecast(o), 0);
  destroy(o);
}

// The pinned records callers in other modules read: the component tests and the smoothed
// signal agree with the object's own results, are empty before a fit and a forecast, and a
// table too short for the tests is filled to its capacity with the full count.
TEST_F(UcmPrepareTest, ComponentTestsAndSignalReachCallersAsPinnedRecords) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv");
  ModelObject* o = createDefault(12);
  addVariable(o, kMoRoleDependent, u"Y", air);
  setWindow(o, 144, 3);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  UcmComponentTestTable table{};
  UcmSeriesView signal{};
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionComponentTests, &table), 0);
  EXPECT_EQ(table.count, 0);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSignal, &signal), 0);
  EXPECT_EQ(signal.count, 0);
  ASSERT_GE(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);

  const UcmEstimates* e = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionEstimates, &e), 0);
  const UcmFinalStateTests& tests = e->componentTests;
  ASSERT_GE(tests.rowCount, 2);
  std::vector<UcmComponentTestEntry> rows(static_cast<size_t>(tests.rowCount));
  table = UcmComponentTestTable{1, 0, rows.data()};
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionComponentTests, &table), 0);
  EXPECT_EQ(table.count, tests.rowCount);
  EXPECT_EQ(rows[1].kind, 0) << "a row beyond the capacity is left alone";
  table.capacity = tests.rowCount;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionComponentTests, &table), 0);
  for (int32_t r = 0; r < tests.rowCount; ++r) {
    const UcmComponentTestRow& own = tests.rows[r];
    const UcmComponentTestEntry& given = rows[static_cast<size_t>(r)];
    EXPECT_EQ(given.kind, own.kind) << r;
    EXPECT_EQ(given.instance, own.instance) << r;
    EXPECT_EQ(given.degreesOfFreedom, own.test.degreesOfFreedom) << r;
    EXPECT_EQ(given.chiSquare, own.test.statistic) << r;
    EXPECT_EQ(given.pValue, own.test.pValue) << r;
    EXPECT_EQ(given.harmonicCount, own.harmonicDf != nullptr ? own.harmonicCount : 0) << r;
  }

  const UcmForecast* f = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionForecast, &f), 0);
  int64_t start = -1;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSpanStart, &start), 0);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionSignal, &signal), 0);
  EXPECT_EQ(signal.first, start);
  EXPECT_EQ(signal.count, int64_t{f->n} + f->lead);
  EXPECT_EQ(signal.values, f->originalSignal);
  EXPECT_EQ(signal.standardErrors, f->originalSignalStandardError);
  destroy(o);
}

// Engine codes: 101 is -1; the general failures become code 2600; everything else is -9 with its
// own code. Each reaches the host under its message, 351 to 361 as warnings.
TEST_F(UcmPrepareTest, EngineCodesAndTheirMessages) {
  struct Case {
    int32_t code, status, detail;
  };
  for (const Case& c :
       {Case{0, 0, 0}, Case{101, kMoNoMemory, 101}, Case{-4, kMoNumericalFailure, 2600},
        Case{-10000000, kMoNumericalFailure, 2600}, Case{304, kMoNumericalFailure, 304}}) {
    int32_t code = c.code;
    EXPECT_EQ(ucmMapEngineStatus(&code), c.status) << c.code;
    EXPECT_EQ(code, c.detail) << c.code;
  }
  struct Message {
    int32_t code;
    uint32_t id;
    int32_t severity;
  };
  const Message table[] = {{201, 0x833FF802u, 4},   {2101, 0x833FF802u, 4}, {2106, 0x833FF807u, 4},
                           {-2101, 0x833FF809u, 4}, {2600, 0x833FF80Eu, 4}, {304, 0x833FF811u, 4},
                           {351, 0x833FF814u, 3},   {352, 0x833FF815u, 3},  {361, 0x833FF817u, 3},
                           {370, 0x833FF818u, 4},   {999, 0x833FF801u, 4}};
  for (const Message& m : table) {
    const size_t before = messages().size();
    EXPECT_EQ(ucmReportStatus(sink_, m.code, u"Y", 1), 1);
    const std::vector<host::JournalMessage> issued = messages();
    ASSERT_EQ(issued.size(), before + 1) << m.code;
    EXPECT_EQ(issued.back().status, static_cast<int32_t>(m.id)) << m.code;
    EXPECT_EQ(issued.back().level, m.severity) << m.code;
  }
  EXPECT_EQ(ucmReportStatus(sink_, 0, u"Y", 1), 0);
}

double meanSquare(const std::vector<double>& actual, const std::vector<double>& predicted,
                  int32_t from, int32_t count) {
  double sum = 0.0;
  for (int32_t t = from; t < from + count; ++t) {
    const double e = actual[t] - predicted[t];
    sum += e * e;
  }
  return sum / count;
}

// The statistics of the holdout (span 2) are those of the predictions over the held-out values;
// option 32 gives the chosen one (UMSE, code 4: SSE / (n - k)) of the same span with k = 0; the
// fit span's (option 31) leaves out the diffuse phase and counts the model's parameters; the
// evaluation window (span 3, option 33) covers the last `back` positions of the data.
TEST_F(UcmPrepareTest, StatisticsOfTheThreeSpans) {
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  ModelObject* o = prepared(kLevel, nile, 3, 10);
  ASSERT_NE(o, nullptr);
  FitStatistics stats{};
  EXPECT_EQ(o->operations->getFitStatistics(o, 2, 0, &stats), kMoNotAllowed);
  setInt(o, kMoOptionSelectionStatistic, 4);  // UMSE
  setInt(o, kMoOptionBack, 4);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const std::vector<double> predicted = series(o, 0);
  ASSERT_EQ(o->operations->getFitStatistics(o, 2, 0, &stats), 0);
  const double holdoutMse = meanSquare(nile, predicted, 90, 10);
  EXPECT_NEAR(stats.SSE, 10.0 * holdoutMse, 1e-6 * stats.SSE);
  double value = 0.0;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionHoldoutStatistic, &value), 0);
  EXPECT_NEAR(value, holdoutMse, 1e-9 * holdoutMse);
  // The fit span: t = 1 .. 89 (the level's diffuse phase is t = 0), MSE over SSE / (n - k).
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionFitStatistic, &value), 0);
  const double fitMse = meanSquare(nile, predicted, 1, 89);
  EXPECT_NEAR(value, 89.0 * fitMse / (89 - 2), 1e-9 * value);
  ASSERT_EQ(o->operations->getFitStatistics(o, 3, 0, &stats), 0);
  EXPECT_NEAR(stats.SSE, 4.0 * meanSquare(nile, predicted, 96, 4), 1e-6 * stats.SSE);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionEvaluationStatistic, &value), 0);
  EXPECT_NEAR(value, meanSquare(nile, predicted, 96, 4), 1e-9 * value);
  // Without a back count the window is empty: the record stays as the caller passed it.
  setInt(o, kMoOptionBack, 0);
  FitStatistics untouched{};
  untouched.SSE = -1.0;
  ASSERT_EQ(o->operations->getFitStatistics(o, 3, 0, &untouched), 0);
  EXPECT_EQ(untouched.SSE, -1.0);
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionEvaluationStatistic, &value), 0);
  EXPECT_TRUE(rtIsMissing(value));
  EXPECT_EQ(o->operations->getFitStatistics(o, 4, 0, &stats), kMoBadArgument);
  destroy(o);
}

// The component cursor: smoothed and filtered rows by the selection's bits, the filtered ones
// after the diffuse phase, limits from the standard errors, single-member families marked, an
// input's effect as its value times its coefficient, and nothing for selections above 7.
TEST_F(UcmPrepareTest, ComponentCursorRows) {
  const std::vector<double> air = test_support::exampleSeries("airline.csv", true);
  std::vector<double> x(150);
  for (int32_t t = 0; t < 150; ++t) x[t] = std::sin(0.37 * t) + 0.01 * t;
  ModelObject* o = createFromText(R"(<UCMSpec version="1"><Dependent symbol="Y"/>
      <UCMSpecTable numIndependent="1"><Input symbol="X"/><Irregular/><Level/>
      <Season length="12" type="TRIG"/><Cycle nCycles="2"><CycleTerm index="0" period="40"/>
      <CycleTerm index="1" period="60"/></Cycle></UCMSpecTable></UCMSpec>)");
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"Y", air);
  addVariable(o, kMoRoleInput, u"X", x);
  setWindow(o, 144, 6);
  setDouble(o, kMoOptionSignificance, 0.1);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_GE(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const UcmForecast* f = nullptr;
  ASSERT_EQ(o->operations->getOption(o, kUcmOptionForecast, &f), 0);
  const int64_t total = int64_t{f->n} + f->lead;
  const int64_t skip = f->diffuseEnd + 1;
  ASSERT_GT(skip, 1);

  // The rows of a selection, each with a copy of its arrays (the cursor's buffers are reused
  // by the next fetch).
  struct Fetched : UcmCursorRow {
    std::vector<double> copies[4];
  };
  auto rowsOf = [&](int32_t selection) {
    std::vector<Fetched> rows;
    MoResultCursor* cursor = nullptr;
    EXPECT_EQ(o->operations->openCursor(o, selection, &cursor), 0);
    UcmCursorRow row{};
    const MoVariableTableRow* variable = nullptr;
    while (cursor->next(cursor, &variable, &row) == 0) {
      Fetched f;
      static_cast<UcmCursorRow&>(f) = row;
      const double* arrays[] = {row.values, row.standardErrors, row.lower, row.upper};
      for (int32_t k = 0; k < 4; ++k) f.copies[k].assign(arrays[k], arrays[k] + row.count);
      f.values = f.copies[0].data();
      f.standardErrors = f.copies[1].data();
      f.lower = f.copies[2].data();
      f.upper = f.copies[3].data();
      rows.push_back(std::move(f));
    }
    EXPECT_EQ(cursor->next(cursor, &variable, &row), static_cast<int32_t>(kHostStatusStopParse));
    cursor->release(cursor);
    return rows;
  };
  const int32_t S = kUcmRowSmoothed, F = kUcmRowFiltered, one = kUcmRowSingleMember;
  std::vector<int32_t> kinds;
  for (const auto& r : rowsOf(0)) kinds.push_back(r.kind);
  EXPECT_EQ(kinds,
            (std::vector<int32_t>{kUcmRowIrregular | S, kUcmRowIrregular | F, kUcmRowLevel | S,
                                  kUcmRowLevel | F, kUcmRowSeason | S | one,
                                  kUcmRowSeason | F | one, kUcmRowCycle | S, kUcmRowCycle | F,
                                  kUcmRowCycle | S, kUcmRowCycle | F, kUcmRowInput}));
  EXPECT_TRUE(rowsOf(8).empty());
  const auto seasons = rowsOf(kUcmRowSeason | S);
  ASSERT_EQ(seasons.size(), 1u);
  EXPECT_EQ(seasons[0].count, total);
  EXPECT_EQ(seasons[0].first, 0);

  const double z = esmNormalQuantile(0.95);
  // The filtered cycles, then the input's effect (input rows come with selections 0 and 7).
  const auto cycles = rowsOf(kUcmRowCycle | F);
  ASSERT_EQ(cycles.size(), 3u);
  EXPECT_EQ(cycles[2].kind, kUcmRowInput);
  EXPECT_EQ(cycles[1].member, 1);
  EXPECT_EQ(cycles[1].first, skip);
  EXPECT_EQ(cycles[1].count, total - skip);
  for (int64_t i : {int64_t{0}, total - skip - 1}) {
    EXPECT_EQ(cycles[1].values[i], f->components[4].filtered[skip + i]);
    EXPECT_NEAR(cycles[1].standardErrors[i], std::sqrt(f->components[4].filteredVariance[skip + i]),
                1e-12);
    EXPECT_NEAR(cycles[1].lower[i], cycles[1].values[i] - z * cycles[1].standardErrors[i], 1e-12);
    EXPECT_NEAR(cycles[1].upper[i], cycles[1].values[i] + z * cycles[1].standardErrors[i], 1e-12);
  }
  const auto all = rowsOf(0);
  const auto& input = all.back();
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  const MoNameRow& coefficient = table.rows[table.count - 1];
  EXPECT_EQ(input.count, total);
  for (int64_t i : {int64_t{0}, int64_t{100}, total - 1}) {
    EXPECT_NEAR(input.values[i], x[i] * coefficient.values[kMoValueEstimate], 1e-12);
    EXPECT_EQ(input.standardErrors[i], coefficient.values[kMoValueStandardError]);
  }
  destroy(o);
}

}  // namespace
