// The UCM model object through its operation table, as the command drives it: the local level
// fit of the Nile from UCMSpec text (the estimates of statsmodels and R's StructTS, see
// ucm_estimation_reference.py), the result series and parameter rows, the component cursor,
// operations out of order, a cursor opened twice and a reset under an open cursor, a LOG model's
// forecasts on the series' scale, and a series too short for its components.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/ucm/component_item.h"
#include "engines/ucm/ucm_engine.h"
#include "engines/ucm/ucm_object.h"
#include "framework/model_option_codes.h"
#include "framework/output_names.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"
#include "support/example_data.h"

namespace {

const std::string kNileSpec =
    R"(<UCMSpec version="1" label="NILE"><Irregular/><Level/></UCMSpec>)";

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
  EXPECT_EQ(o->operations->fit(o), kMoNotAllowed);  // fitted already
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
  ASSERT_EQ(o->operations->openCursor(o, 0, &cursor), 0);
  MoResultCursor* second = nullptr;
  EXPECT_EQ(o->operations->openCursor(o, 0, &second), kMoBusy);
  EXPECT_EQ(o->operations->reset(o), kMoBusy);  // the reader's arrays stay in place
  std::vector<int32_t> kinds;
  UcmComponentItem item{};
  const MoVariableTableRow* row = nullptr;
  while (cursor->next(cursor, &row, &item) == 0) {
    kinds.push_back(item.kind);
    EXPECT_EQ(item.positions, 110);
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{kUcmSeriesIrregular, kUcmSeriesLevel, kUcmSeriesSignal}));
  cursor->release(cursor);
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
  destroy(o);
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
      {R"(<Cycle nCycles="1"><CycleTerm index="0" period="8" dampingFactor="0.9"/></Cycle>)",
       true},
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

// Values given through word 17 are checked per kind: a negative variance, a cycle damping
// outside [0, 1], a period of 2 or less are refused with -15; a negative autoregressive damping
// is taken.
TEST_F(UcmObjectTest, GivenParameterValuesAreCheckedPerKind) {
  ModelObject* o = createFromText(R"(<UCMSpec version="1"><Irregular/><Level/>
      <Autoregression/><Cycle nCycles="1"><CycleTerm index="0"/></Cycle></UCMSpec>)",
                                  1);
  ASSERT_NE(o, nullptr);
  struct Case {
    std::u16string_view component, parameter;
    double value;
    int32_t status;
  };
  const Case cases[] = {
      {u"LEVEL", u"ERROR VARIANCE", -1.0, kMoInvalidParameter},
      {u"LEVEL", u"ERROR VARIANCE", 0.0, 0},
      {u"CYCLE", u"DAMPING FACTOR", 1.2, kMoInvalidParameter},
      {u"CYCLE", u"DAMPING FACTOR", -0.1, kMoInvalidParameter},
      {u"CYCLE", u"PERIOD", 2.0, kMoInvalidParameter},
      {u"CYCLE", u"PERIOD", 8.5, 0},
      {u"AUTOREG", u"DAMPING FACTOR", -0.5, 0},
      {u"AUTOREG", u"DAMPING FACTOR", 1.0, kMoInvalidParameter},
      {u"TREND", u"ERROR VARIANCE", 1.0, kMoInvalidParameter},
  };
  for (const Case& c : cases) {
    const ParameterSpec spec = given(c.component, c.parameter, c.value);
    EXPECT_EQ(o->operations->addParameterSpec(o, &spec), c.status)
        << std::string(c.component.begin(), c.component.end()) << " " << c.value;
  }
  destroy(o);
}

// Fixed given values (run mode 1): the Nile's local level at 15099 and 1469.1 forecasts as
// statsmodels does at those values (ucm_forecast_reference.py).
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
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  MoEstimateTable table{};
  ASSERT_EQ(o->operations->getEstimates(o, &table), 0);
  EXPECT_EQ(table.count, 0);  // nothing was estimated
  EXPECT_NEAR(series(o, 0)[100], 798.370292608, 1e-6);
  EXPECT_NEAR(series(o, 2)[100], 143.527899524, 1e-6);
  destroy(o);
}

TEST_F(UcmObjectTest, TheModuleLoadsByName) {
  ExtensionHeader* header = loadModule(u"vxhollin");
  ASSERT_NE(header, nullptr);
  expectEngineHeader(header, "VXHOLLIN");
  header->destroy(header);
}

}  // namespace
