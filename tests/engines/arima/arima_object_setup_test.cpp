// Creating ARIMA model objects and preparing them: the factories (text in UTF-8 and UTF-16, a
// parsed record, the built-in model, wrong documents), and prepare's handling of the data: the
// window, a holdout longer than the data, missing and out-of-domain values, inputs that cannot
// be used, and coefficients given without estimation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "arima_object_fixture.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/object_status.h"
#include "spec/arimax_spec.h"

namespace {

using arima_object_test::ArimaObjectTest;
using arima_object_test::logAirline;

constexpr const char* kTwoInputs = R"(<ARIMAXSpec><ARIMAXTable>
  <DependentInfo symbol="Y"/></ARIMAXTable><TransferFunction number="2">
  <TFSpec index="0" symbol="X1"/><TFSpec index="1" symbol="X2"/></TransferFunction></ARIMAXSpec>)";

std::vector<double> wave(int32_t n, double frequency) {
  std::vector<double> values;
  for (int32_t t = 0; t < n; ++t) values.push_back(std::sin(frequency * t) + 0.01 * t);
  return values;
}

TEST_F(ArimaObjectTest, FactoriesReadTextRecordsAndTheBuiltInModel) {
  // UTF-16 text: the length counts characters.
  const std::u16string wide = host::toUtf16(kTwoInputs);
  const CreateSettings s = settings();
  ModelObject* fromWide = block()->createFromText(extension_, kEncodingUtf16, wide.data(),
                                                  static_cast<int64_t>(wide.size()), &s);
  ASSERT_NE(fromWide, nullptr);
  EXPECT_EQ(attribute<ArimaModel*>(fromWide, kArmAttributeModel)->inputCount, 2);
  EXPECT_EQ(attribute<int32_t>(fromWide, kMoOptionParameterCount), 3);

  // A parsed record (a negative encoding is UTF-8) makes an object that keeps its own copy.
  void* parsed = nullptr;
  ASSERT_EQ(
      block()->parseSpec(extension_, -1, kTwoInputs,
                         static_cast<int64_t>(std::string_view(kTwoInputs).size()), &s, &parsed),
      0);
  ModelObject* fromRecord = block()->createFromSpec(extension_, parsed, &s);
  specFreeArimaxSpec(static_cast<ArimaxSpecRecord*>(parsed));
  ASSERT_NE(fromRecord, nullptr);
  EXPECT_EQ(attribute<ArimaModel*>(fromRecord, kArmAttributeModel)->inputCount, 2);

  // The built-in airline model: ML, no intercept, differences 1 and the season, two MA factors.
  ModelObject* airline = createDefault(4);
  ASSERT_NE(airline, nullptr);
  const ArimaModel* model = attribute<ArimaModel*>(airline, kArmAttributeModel);
  EXPECT_EQ(model->dependent->noIntercept, 1);
  ASSERT_EQ(model->dependent->differencing->lagCount, 2);
  EXPECT_EQ(model->dependent->differencing->lags[1], 4);
  ASSERT_EQ(model->dependent->maFactorCount, 2);
  EXPECT_EQ(model->dependent->maFactors[1].lags[0], 4);
  EXPECT_EQ(attribute<ArimaxEstimation*>(airline, kArmAttributeOptions)->method, kArimaxMethodMl);
  EXPECT_EQ(attribute<int32_t>(airline, kMoOptionParameterCount), 2);

  // Wrong documents: the reader takes ARIMAXSpec documents only.
  const std::string_view ucm = "<UCMSpec><Level/></UCMSpec>";
  EXPECT_EQ(block()->parseSpec(extension_, kEncodingUtf8, ucm.data(),
                               static_cast<int64_t>(ucm.size()), &s, &parsed),
            -17);
  EXPECT_EQ(parsed, nullptr);
  EXPECT_EQ(block()->parseSpec(extension_, kEncodingUtf8, "<ARIMAX", 7, &s, &parsed), -17);
  EXPECT_EQ(createFromText(ucm), nullptr);
  EXPECT_EQ(createFromText("not xml"), nullptr);
  ArimaxSpecRecord other{};
  other.header.kind = kSpecKindUcm;
  EXPECT_EQ(block()->createFromSpec(extension_, &other, &s), nullptr);
}

TEST_F(ArimaObjectTest, TheBuiltInModelReadOnceServesEachSeasonLength) {
  // Without reports the extension keeps the built-in model it read for each season length:
  // objects made one after another with 12, 4 and 12 again (and by several threads at once) each
  // get the differences and seasonal factor of their own season, and destroying one leaves the
  // next intact.
  auto seasonOf = [](ModelObject* o) {
    const ArimaModel* model = attribute<ArimaModel*>(o, kArmAttributeModel);
    const ArimaDependentPart& d = *model->dependent;
    EXPECT_EQ(d.differencing->lagCount, 2);
    EXPECT_EQ(d.differencing->lags[0], 1);
    EXPECT_EQ(d.maFactorCount, 2);
    EXPECT_EQ(d.maFactors[1].lags[0], d.differencing->lags[1]);
    return d.differencing->lags[1];
  };
  auto quietDefault = [&](int32_t season) {
    CreateSettings s = settings(season);
    s.reportStatuses = 0;
    return block()->createFromSpec(extension_, nullptr, &s);
  };
  for (const int32_t season : {12, 4, 12, 4, 7}) {
    ModelObject* o = quietDefault(season);
    ASSERT_NE(o, nullptr) << season;
    EXPECT_EQ(seasonOf(o), season);
    EXPECT_EQ(attribute<int32_t>(o, kMoOptionParameterCount), 2);
    o->destroy(o, 0, 0, 0);
  }
  std::vector<std::thread> threads;
  std::vector<int32_t> seen(8, 0);
  for (int32_t k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      ModelObject* o = quietDefault(k % 2 == 0 ? 6 : 3);
      if (o == nullptr) return;
      seen[static_cast<size_t>(k)] = seasonOf(o);
      o->destroy(o, 0, 0, 0);
    });
  for (std::thread& t : threads) t.join();
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(seen[static_cast<size_t>(k)], k % 2 == 0 ? 6 : 3);
}
TEST_F(ArimaObjectTest, TheWindowLimitsTheSpanAndAHoldoutTooLongBecomesNone) {
  ModelObject* o = createDefault();
  addVariable(o, kMoRoleDependent, u"PASSENGERS", logAirline());
  setWindow(o, 100, 0);  // a window shorter than the data
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(attribute<FitSpan*>(o, kArmAttributeFitSpan)->end, 100);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionFitCount), 100);

  // Holdout 5 on 4 usable values: the holdout becomes 0 and prepare warns with 3.
  ModelObject* shortSeries = createDefault();
  addVariable(shortSeries, kMoRoleDependent, u"Y", {1.0, 2.0, 3.0, 4.0, kRtMissing});
  setWindow(shortSeries, 5, 2, 5);
  EXPECT_EQ(shortSeries->operations->prepare(shortSeries, 0), 3);
  EXPECT_EQ(attribute<int32_t>(shortSeries, kMoOptionHeldOut), 0);
  EXPECT_EQ(attribute<int32_t>(shortSeries, kMoOptionFitCount), 4);  // the trailing gap is cut
  EXPECT_EQ(attribute<FitSpan*>(shortSeries, kArmAttributeFitSpan)->lead, 3);
}

TEST_F(ArimaObjectTest, DataThatCannotBeUsedIsRefusedWithItsCode) {
  // All values missing: prepare keeps the span, the estimation finds nothing usable.
  ModelObject* empty = createDefault();
  addVariable(empty, kMoRoleDependent, u"Y", std::vector<double>(30, kRtMissing));
  setWindow(empty, 30, 0);
  ASSERT_EQ(empty->operations->prepare(empty, 0), 0);
  EXPECT_EQ(empty->operations->fit(empty), -9);
  EXPECT_EQ(attribute<int32_t>(empty, kMoOptionRunStatus), kArmStatusTooFewObservations);

  // A LOG model over a value at or below 0.
  ModelObject* logged = createFromText(R"(<ARIMAXSpec><ARIMAXTable><DependentInfo symbol="Y"/>
    </ARIMAXTable><Transformation transform="LOG"/></ARIMAXSpec>)");
  std::vector<double> y(30, 2.0);
  y[7] = 0.0;
  addVariable(logged, kMoRoleDependent, u"Y", y);
  setWindow(logged, 30, 0);
  EXPECT_EQ(logged->operations->prepare(logged, 0), -7);
  EXPECT_EQ(attribute<int32_t>(logged, kMoOptionRunStatus), kArmStatusTransformFailed);

  // noest with a coefficient the spec does not give and no values from the caller.
  ModelObject* incomplete = createFromText(R"(<ARIMAXSpec><ARIMAXTable noIntercept="1">
    <EstimationOptions noest="1"/><DependentInfo symbol="Y"/><Filter type="MA"
    numPolynomials="1"><Polynomial index="0" numCoefficients="1"><Coefficient index="0"
    degree="1" coefficient="."/></Polynomial></Filter></ARIMAXTable></ARIMAXSpec>)");
  addVariable(incomplete, kMoRoleDependent, u"Y", logAirline());
  setWindow(incomplete, 144, 0);
  EXPECT_EQ(incomplete->operations->prepare(incomplete, 0), -7);
  EXPECT_EQ(attribute<int32_t>(incomplete, kMoOptionRunStatus), kArmCodeFixedIncomplete);
  EXPECT_EQ(incomplete->operations->fit(incomplete), -4);
}

TEST_F(ArimaObjectTest, InputsWithoutUsableDataAreSetAside) {
  struct Case {
    const char* what;
    std::vector<double> x2;
    int32_t x2Flags;
    int32_t inputs;  // inputs of the estimation model
  };
  std::vector<double> gappy = wave(60, 0.9);
  gappy[20] = kRtMissing;
  const std::vector<Case> cases = {
      {"usable", wave(60, 0.9), kMoRoleInput, 2},
      {"constant", std::vector<double>(60, 1.0), kMoRoleInput, 1},
      {"all missing", std::vector<double>(60, kRtMissing), kMoRoleInput, 1},
      {"missing at one position", gappy, kMoRoleInput, 1},
      {"shorter than the series", wave(50, 0.9), kMoRoleInput, 1},
      {"kept by its variable's flag", std::vector<double>(60, 1.0), kMoRoleInput | 0x20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelObject* o = createFromText(kTwoInputs, 0);
    ASSERT_NE(o, nullptr);
    const std::vector<double> x1 = wave(60, 0.4);
    std::vector<double> y;
    for (size_t t = 0; t < 60; ++t) y.push_back(1 + 2 * x1[t] + 0.1 * std::cos(2.1 * t));
    addVariable(o, kMoRoleDependent, u"Y", y);
    addVariable(o, kMoRoleInput, u"X1", x1);
    MoVariable* v = nullptr;
    ASSERT_EQ(o->operations->addVariable(o, c.x2Flags, u"X2", 2, &v), 0);
    MoDataWindow window{0, static_cast<int64_t>(c.x2.size()), c.x2.data()};
    ASSERT_EQ(o->operations->setVariableData(o, v, &window, 0), 0);
    setWindow(o, 60, 0);
    ASSERT_EQ(o->operations->prepare(o, 0), 0);
    EXPECT_EQ(attribute<ArimaModel*>(o, kArmAttributeModel)->inputCount, c.inputs);
    EXPECT_EQ(attribute<int32_t>(o, kMoOptionVariableTableRows), c.inputs + 1);
    EXPECT_EQ(attribute<int32_t*>(o, kMoOptionInputCounters)[0], c.inputs);
    EXPECT_EQ(attribute<int32_t>(o, kMoOptionParameterCount), 1 + c.inputs);
    // The spec's own model keeps both inputs for later runs.
    EXPECT_EQ(armObjectData(o)->spec->model->inputCount, 2);
    if (c.inputs == 1) {
      EXPECT_EQ(o->operations->fit(o), 0);
    }
  }
}

TEST_F(ArimaObjectTest, ALockedObjectRunsUnderBothLocks) {
  ModelObject* o = createDefault(12, true);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(armObjectData(o)->engineLock, nullptr);
  addVariable(o, kMoRoleDependent, u"PASSENGERS", logAirline());
  setWindow(o, 144, 12);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  MoEstimateTable rows{};
  EXPECT_EQ(o->operations->getEstimates(o, &rows), 0);
  // Readers on another thread never see a forecast half made: each read finds the results of
  // one complete forecast.
  std::vector<double> buffer(156);
  const int failures = readFailuresWhileForecasting(o, 50, [&] {
    MoSeriesWindow window{144, 12, buffer.data()};
    double statistic = 0;
    return o->operations->getSeriesWindow(o, kArmSeriesPredicted, &window) == 0 &&
           window.count == 12 && !rtIsMissing(buffer[0]) &&
           o->operations->getOption(o, kArmAttributeFitStatistic, &statistic) == 0;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(o->operations->reset(o), 0);
}

}  // namespace
