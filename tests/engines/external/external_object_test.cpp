// The external-model object through its operation table and the extension's interface block,
// as the model manager drives it: the dependent and the handed-in series as variables, the
// window options, prepare, fit and forecast, the result series, the parameter table, the model
// record and the criteria; bad input with its statuses; and the module loaded by name.
// References: python3 with numpy 1.24 and scipy 1.10 (/usr/bin/python3), the errors
// e = actual - predicted over the eight data positions (error_models_test.cpp gives the
// standard errors of each model):
//   x, y = e[:-1], e[1:]; rho = x @ y / (x @ x); ssr = sum((y - rho x)^2)
//   se = sqrt(ssr / 6 / (x @ x)); t = rho / se; p = 2 scipy.stats.t.sf(|t|, 6)
//   variance = ssr / 7; z = scipy.stats.norm.ppf(0.95) (alpha 0.1)
//   RMSE = sqrt(mean(e^2)) over the fit span
#include "engines/external/external_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "engines/external/external_engine.h"
#include "framework/fit_statistics.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"

namespace {

constexpr double kZ = 1.6448536269514722;
const std::vector<double> kActual = {10.0, 12.0, 11.5, 13.0, 14.2, 13.8, 15.1, 16.0};
const std::vector<double> kPredicted = {9.6,  11.8, 11.9, 12.5, 13.9, 14.2,
                                        14.8, 16.3, 16.9, 17.4, 18.0};
constexpr int32_t kLead = 3;

std::string specText(std::string_view method) {
  return "<EXTSpec version=\"1\"><EXTSpecTable method=\"" + std::string(method) + "\"/></EXTSpec>";
}

class ExternalObjectTest : public test_support::EngineObjectTest<extCreateExtension> {
 protected:
  void TearDown() override {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    EngineObjectTest::TearDown();
  }
  // An object of the method with the dependent, the predictions and the window set.
  ModelObject* make(std::string_view method, int32_t heldOut = 0,
                    const std::vector<double>& predicted = kPredicted) {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    object_ = createFromText(specText(method));
    EXPECT_NE(object_, nullptr);
    addVariable(object_, kMoRoleDependent, u"SALES", kActual);
    addVariable(object_, kExtRoleHandedIn, kExtVarPredict, predicted);
    setWindow(object_, static_cast<int32_t>(kActual.size()), kLead, heldOut);
    setDouble(object_, kMoOptionSignificance, 0.1);
    setInt(object_, kMoOptionSelectionStatistic, static_cast<int32_t>(FitStatisticCode::RMSE));
    return object_;
  }
  static int32_t run(ModelObject* o) {
    int32_t status = o->operations->prepare(o, 0);
    if (status < 0) return status;
    if ((status = o->operations->fit(o)) != 0) return status;
    return o->operations->forecast(o);
  }
  ModelObject* object_ = nullptr;
};

TEST_F(ExternalObjectTest, ForecastsComeBackAsGivenWithTheErrorModelsStandardErrors) {
  ModelObject* o = make("ERRORAUTO");
  ASSERT_EQ(run(o), 0);
  EXPECT_EQ(series(o, 0), kPredicted);
  const std::vector<double> se = series(o, 2), upper = series(o, 3), lower = series(o, 4);
  const double expected[] = {0.32249030993194167, 0.3473326935374782, 0.35114441473558955};
  for (int h = 0; h < kLead; ++h) {
    EXPECT_NEAR(se[8 + h], expected[h], 1e-14) << h;
    EXPECT_NEAR(upper[8 + h] - kPredicted[8 + h], kZ * expected[h], 1e-12);
    EXPECT_NEAR(kPredicted[8 + h] - lower[8 + h], kZ * expected[h], 1e-12);
  }
  EXPECT_NEAR(se[3], expected[0], 1e-14);  // one step ahead within the data
  const std::vector<double> errors = series(o, 1);
  EXPECT_NEAR(errors[3], 0.5, 1e-14);
  EXPECT_TRUE(rtIsMissing(errors[9]));
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionParameterCount), 1);
  EXPECT_EQ(attribute<int32_t>(o, kExtOptionCharacteristics),
            kExtHasStandardErrors | kExtEstimatesParameter);
  EXPECT_EQ(attribute<int64_t>(o, kMoOptionFitCount64), 8);
  const auto* record = attribute<const ExtModelRecord*>(o, kExtOptionModelRecord);
  ASSERT_NE(record, nullptr);
  EXPECT_NEAR(record->first.estimate, -0.39999999999999997, 1e-14);
  EXPECT_NEAR(record->first.standardError, 0.3573783684634732, 1e-14);
  EXPECT_NEAR(record->first.tValue, -1.1192619232097787, 1e-12);
  EXPECT_NEAR(record->first.pValue, 0.3058242160137271, 1e-10);
  EXPECT_TRUE(rtIsMissing(record->second.estimate));
  EXPECT_NEAR(record->variance, 0.10399999999999998, 1e-14);
  EXPECT_NEAR(record->meanError, 0.075, 1e-14);
  EXPECT_EQ(record->errorCount, 8);
  MoEstimateTable rows{};
  ASSERT_EQ(o->operations->getEstimates(o, &rows), 0);
  ASSERT_EQ(rows.count, 2);
  EXPECT_NEAR(rows.rows[0].values[kMoValueEstimate], std::sqrt(0.10399999999999998), 1e-14);
  EXPECT_NEAR(rows.rows[1].values[kMoValueEstimate], -0.39999999999999997, 1e-14);
  EXPECT_NEAR(rows.rows[1].values[kMoValueProbability], 0.3058242160137271, 1e-10);
}

// The criteria over the fit span and the holdout; a holdout longer than the data is dropped.
TEST_F(ExternalObjectTest, CriteriaOverTheFitSpanAndTheHoldout) {
  ModelObject* o = make("WHITENOISE");
  ASSERT_EQ(run(o), 0);
  EXPECT_NEAR(attribute<double>(o, kExtOptionFitCriterion), 0.3605551275463986, 1e-14);
  o = make("WHITENOISE", 2);
  ASSERT_EQ(run(o), 0);
  // Positions 6 and 7: errors 0.3 and -0.3.
  EXPECT_NEAR(attribute<double>(o, kExtOptionHoldoutCriterion), 0.3, 1e-14);
  EXPECT_EQ(attribute<int64_t>(o, kMoOptionFitCount64), 6);
  o = make("WHITENOISE", 20);
  EXPECT_EQ(o->operations->prepare(o, 0), kExtHoldoutDropped);
  EXPECT_EQ(attribute<int64_t>(o, kMoOptionHeldOut64), 0);
}

// NONE takes the handed-in standard errors (limits from them where none are given) and the
// handed-in limits; handed-in errors replace actual minus predicted.
TEST_F(ExternalObjectTest, HandedInStandardErrorsLimitsAndErrors) {
  ModelObject* o = make("NONE");
  std::vector<double> se(kPredicted.size(), 2.0), upper(kPredicted.size(), kRtMissing);
  upper[10] = 99.0;
  std::vector<double> errors(kActual.size(), 1.0);
  addVariable(o, kExtRoleHandedIn, kExtVarStd, se);
  addVariable(o, kExtRoleHandedIn, kExtVarUpper, upper);
  addVariable(o, kExtRoleHandedIn, kExtVarError, errors);
  ASSERT_EQ(run(o), 0);
  EXPECT_EQ(series(o, 2)[9], 2.0);
  EXPECT_NEAR(series(o, 3)[9], 17.4 + kZ * 2.0, 1e-12);
  EXPECT_EQ(series(o, 3)[10], 99.0);
  EXPECT_NEAR(series(o, 4)[10], 18.0 - kZ * 2.0, 1e-12);
  EXPECT_EQ(series(o, 1)[3], 1.0);
  EXPECT_EQ(attribute<int32_t>(o, kExtOptionCharacteristics), 0);
  o = make("NONE");  // nothing handed in: no standard errors, no limits
  ASSERT_EQ(run(o), 0);
  EXPECT_TRUE(rtIsMissing(series(o, 2)[9]));
  EXPECT_TRUE(rtIsMissing(series(o, 3)[9]));
}

TEST_F(ExternalObjectTest, BadInputGivesItsStatusAndDetail) {
  const std::vector<double> none(kPredicted.size(), kRtMissing);
  ModelObject* o = make("WHITENOISE", 0, none);  // predictions without a value
  EXPECT_EQ(o->operations->prepare(o, 0), kMoDataUnusable);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionRunStatus), kExtDetailNoPredictions);
  EXPECT_EQ(o->operations->fit(o), kMoNotAllowed);
  // No prediction variable at all.
  object_->destroy(object_, 0, 0, 0);
  object_ = createFromText(specText("WHITENOISE"));
  addVariable(object_, kMoRoleDependent, u"SALES", kActual);
  setWindow(object_, 8, kLead);
  EXPECT_EQ(object_->operations->prepare(object_, 0), kMoDataUnusable);
  // Too few errors for the AR(1) model: the actual values stop after two.
  const std::vector<double> two = {10.0, 12.0};
  object_->destroy(object_, 0, 0, 0);
  object_ = createFromText(specText("AUTOCORRELATED"));
  addVariable(object_, kMoRoleDependent, u"SALES", two);
  addVariable(object_, kExtRoleHandedIn, kExtVarPredict, kPredicted);
  setWindow(object_, 2, kLead);
  ASSERT_EQ(object_->operations->prepare(object_, 0), 0);
  EXPECT_EQ(object_->operations->fit(object_), kMoNumericalFailure);
  EXPECT_EQ(attribute<int32_t>(object_, kMoOptionRunStatus), kExtDetailNoPredictions);
  // The parameter modes ask for a plain fit; the engine's options are read only.
  o = make("WHITENOISE");
  EXPECT_EQ(o->operations->prepare(o, 1), kMoInvalidParameter);
  EXPECT_EQ(o->operations->prepare(o, 2), kMoInvalidParameter);
  const int32_t word = 1;
  EXPECT_EQ(o->operations->setOption(o, kExtOptionCharacteristics, &word), kMoBadArgument);
  // A reset object runs again from new variables.
  ASSERT_EQ(o->operations->reset(o), 0);
  addVariable(o, kMoRoleDependent, u"SALES", kActual);
  addVariable(o, kExtRoleHandedIn, kExtVarPredict, kPredicted);
  setWindow(o, 8, kLead);
  EXPECT_EQ(run(o), 0);
}

// The module as the model manager loads it: by name through the host's loader; its built-in
// specification reads the predictions as given with white-noise errors.
TEST_F(ExternalObjectTest, ModuleLoadsAndForecastsTheBuiltInSpec) {
  ExtensionHeader* header = loadModule(u"vxlattice");
  expectEngineHeader(header, "VXLATTICE");
  const CreateSettings s = settings();
  auto* moduleBlock = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
  ModelObject* o = moduleBlock->createFromSpec(header, nullptr, &s);
  ASSERT_NE(o, nullptr);
  addVariable(o, kMoRoleDependent, u"SALES", kActual);
  addVariable(o, kExtRoleHandedIn, kExtVarPredict, kPredicted);
  setWindow(o, 8, kLead);
  ASSERT_EQ(run(o), 0);
  EXPECT_EQ(series(o, 0), kPredicted);
  EXPECT_NEAR(series(o, 2)[10], 0.3605551275463986, 1e-14);
  o->destroy(o, 0, 0, 0);
  EXPECT_EQ(header->destroy(header), 0);
}

}  // namespace
