// Creating smoothing model objects (from text in either encoding, from a parsed record, from the
// built-in BEST spec) and preparing them: parameter mode, fixed weights, the holdout, and the bad
// input that must end in a clear status and message rather than a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/esm/model_selection.h"
#include "engines/esm/object_status.h"
#include "engines/esm/state_operations.h"
#include "esm_object_fixture.h"
#include "framework/model_options.h"
#include "spec/esm_spec.h"
#include "support/tracking_pool.h"

namespace {

using esm_object_test::airline;
using esm_object_test::EsmObjectTest;
using esm_object_test::specText;
using esm_object_test::weightSpec;

TEST_F(EsmObjectTest, BuiltInSpecIsBestByRmseWithFourBoundedWeights) {
  ModelObject* o = createDefault();
  ASSERT_NE(o, nullptr);
  const auto* spec = attribute<const EsmSpecRecord*>(o, kMoOptionModelSpec);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->header.kind, kSpecKindEsm);
  const EsmModel& model = spec->model;
  EXPECT_EQ(model.modelCode, kEsmBest);
  EXPECT_EQ(model.selectionCode, 3);
  EXPECT_EQ(model.transformCode, 0);
  EXPECT_EQ(model.backTransform, 2);  // MEAN
  for (const EsmParameter& p : model.parameters) {
    EXPECT_EQ(p.lower, 0.001);
    EXPECT_EQ(p.upper, 0.999);
    EXPECT_EQ(p.noEstimate, 0);
  }
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionParameterCount), 0);
  MoSpecNameUnits label{};
  ASSERT_EQ(o->operations->getOption(o, kMoOptionSpecName, &label), 0);
  EXPECT_EQ(std::u16string(label.units, 7), u"ESMBEST");
}

TEST_F(EsmObjectTest, CreatedFromTextRecordsAndTheirParameterCounts) {
  // UTF-16 text counts characters; a negative encoding reads 8-bit text.
  const std::string text = specText("BESTS");
  const std::u16string wide(text.begin(), text.end());
  const CreateSettings s = settings();
  ModelObject* fromWide = block()->createFromText(extension_, kEncodingUtf16, wide.data(),
                                                  static_cast<int64_t>(wide.size()), &s);
  ASSERT_NE(fromWide, nullptr);
  // BESTS counts three weights and checks the second minimum; MULTSEASONAL two without it.
  EXPECT_EQ(attribute<int32_t>(fromWide, kMoOptionParameterCount), 3);
  EXPECT_EQ(moState(fromWide)->limitBySecondMinimum, 1);
  ModelObject* fromDefault =
      block()->createFromText(extension_, -1, specText("MULTSEASONAL").data(),
                              static_cast<int64_t>(specText("MULTSEASONAL").size()), &s);
  ASSERT_NE(fromDefault, nullptr);
  EXPECT_EQ(attribute<int32_t>(fromDefault, kMoOptionParameterCount), 2);
  EXPECT_EQ(moState(fromDefault)->limitBySecondMinimum, 0);

  // A parsed record is copied: the object outlives the caller's record.
  void* parsed = nullptr;
  ASSERT_EQ(block()->parseSpec(extension_, -1, text.data(), static_cast<int64_t>(text.size()), &s,
                               &parsed),
            0);
  ModelObject* fromRecord = block()->createFromSpec(extension_, parsed, &s);
  ASSERT_NE(fromRecord, nullptr);
  specFreeEsmSpec(static_cast<EsmSpecRecord*>(parsed));
  addVariable(fromRecord, kMoRoleDependent, u"PASSENGERS", airline());
  setWindow(fromRecord, 144, 12);
  ASSERT_EQ(fromRecord->operations->prepare(fromRecord, 0), 0);
  EXPECT_TRUE(esmModelHasSeason(state(fromRecord)->modelCode));

  // Documents that are not an ESMSpec, and records of another kind.
  EXPECT_EQ(createFromText("<ARIMAXSpec/>"), nullptr);
  EXPECT_EQ(createFromText("not xml"), nullptr);
  EXPECT_EQ(block()->parseSpec(extension_, -1, "<UCMSpec/>", 10, &s, &parsed), kMoSpecParseFailed);
  EsmSpecRecord other{};
  other.header.kind = kSpecKindArimax;
  EXPECT_EQ(block()->createFromSpec(extension_, &other, &s), nullptr);
}

// Each bad input: the spec, the season length, what the caller does, the status of the failing
// step, the engine code kept as the run status and the host message it reported.
TEST_F(EsmObjectTest, BadInputEndsInAStatusAndAMessage) {
  std::vector<double> withZero = airline();
  withZero[10] = 0.0;
  const std::vector<double> allMissing(20, kRtMissing);
  struct Case {
    const char* name;
    std::string spec;
    int32_t seasonLength;
    const std::vector<double>* values;
    int32_t status;
    int32_t code;
    uint32_t message;
  };
  const std::vector<double> y = airline();
  const Case cases[] = {
      {"BESTS with a season of one", specText("BESTS"), 1, &y, kMoDataUnusable, kEsmCodeNotAllowed,
       0x833FE803u},
      {"SEASONAL with a season of one", specText("SEASONAL"), 1, &y, kMoDataUnusable,
       kEsmInvalidArgument, 0x833FE802u},
      {"ADDWINTERS without a season", specText("ADDWINTERS"), 0, &y, kMoDataUnusable,
       kEsmInvalidArgument, 0x833FE802u},
      {"a log of a zero", specText("SIMPLE", "LOG"), 12, &withZero, kMoDataUnusable,
       kEsmCodeTransformFailed, 0x833FE807u},
      {"WINTERS on a zero", specText("WINTERS"), 12, &withZero, kMoDataUnusable, kEsmNotPositive,
       0x833FE804u},
      {"no value at all", specText("SIMPLE"), 12, &allMissing, kMoDataUnusable, kEsmCodeNotAllowed,
       0x833FE803u},
  };
  for (const Case& c : cases) {
    ModelObject* o = createFromText(c.spec, c.seasonLength);
    ASSERT_NE(o, nullptr) << c.name;
    addVariable(o, kMoRoleDependent, u"PASSENGERS", *c.values);
    setWindow(o, static_cast<int32_t>(c.values->size()), 12);
    quiet(o);
    EXPECT_EQ(o->operations->prepare(o, 0), c.status) << c.name;
    EXPECT_EQ(runStatus(o), c.code) << c.name;
    EXPECT_TRUE(reported(c.message)) << c.name;
    EXPECT_EQ(o->operations->fit(o), kMoNotAllowed) << c.name;
    sink_->clear(sink_);
  }
  // Without a dependent there is nothing to prepare.
  ModelObject* empty = createDefault();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->operations->prepare(empty, 0), kMoNotAllowed);
}

TEST_F(EsmObjectTest, ParameterSpecificationsNameTheModelAndItsWeights) {
  // A fifth specification is refused and four stay.
  ModelObject* o = createDefault();
  ASSERT_NE(o, nullptr);
  const ParameterSpec level = weightSpec(u"LEVEL", 0.3, u"LINEAR");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(o->operations->addParameterSpec(o, &level), 0);
  EXPECT_EQ(o->operations->addParameterSpec(o, &level), kMoInvalidParameter);
  EXPECT_EQ(moState(o)->parameterSpecCount, 4);

  // Parameter mode without any specification, and without the LEVEL a model needs.
  struct Case {
    const char* name;
    std::vector<ParameterSpec> specs;
  };
  const Case refused[] = {
      {"no specification", {}},
      {"no LEVEL", {weightSpec(u"TREND", 0.1, u"LINEAR")}},
      {"a missing LEVEL", {weightSpec(u"LEVEL", kRtMissing, u"LINEAR")}},
      {"WINTERS without SEASON",
       {weightSpec(u"LEVEL", 0.3, u"WINTERS"), weightSpec(u"trend", 0.1)}},
  };
  for (const Case& c : refused) {
    ModelObject* p = createDefault();
    addVariable(p, kMoRoleDependent, u"PASSENGERS", airline());
    setWindow(p, 144, 12);
    for (const ParameterSpec& spec : c.specs)
      ASSERT_EQ(p->operations->addParameterSpec(p, &spec), 0);
    EXPECT_EQ(p->operations->prepare(p, 2), kMoInvalidParameter) << c.name;
  }

  // BEST named LINEAR with LEVEL 0.3 and TREND 0.1 (component names without regard to case):
  // fixed in run mode 1, so estimate is refused and forecast fits the fixed weights.
  ModelObject* fixed = createDefault();
  addVariable(fixed, kMoRoleDependent, u"PASSENGERS", airline());
  setWindow(fixed, 144, 12);
  const ParameterSpec specs[] = {weightSpec(u"LEVEL", 0.3, u"LINEAR"), weightSpec(u"Trend", 0.1)};
  for (const ParameterSpec& spec : specs) {
    ASSERT_EQ(fixed->operations->addParameterSpec(fixed, &spec), 0);
  }
  ASSERT_EQ(fixed->operations->prepare(fixed, 1), 0);
  const EsmState& s = *state(fixed);
  EXPECT_EQ(s.modelCode, kEsmLinear);
  EXPECT_EQ(s.weights[0], 0.3);
  EXPECT_EQ(s.weights[1], 0.1);
  EXPECT_EQ(s.levelBounds[0], 0.3);
  EXPECT_EQ(s.levelBounds[1], 0.3);
  EXPECT_EQ(s.trendFixed, 1);
  EXPECT_EQ(fixed->operations->fit(fixed), kMoNotAllowed);
  ASSERT_EQ(fixed->operations->forecast(fixed), 0);
  EXPECT_EQ(s.estimates[0], 0.3);
  EXPECT_EQ(s.estimates[1], 0.1);
  // The same weights fixed by the spec itself (noEstimate with a value) forecast the same.
  ModelObject* bySpec =
      forecast(specText("LINEAR", "NONE", "MEAN",
                        R"(<ESMParameter component="LEVEL" parameter="0.3" noEstimate="1"/>)"
                        R"(<ESMParameter component="TREND" parameter="0.1" noEstimate="1"/>)"),
               airline());
  ASSERT_NE(bySpec, nullptr);
  EXPECT_EQ(state(bySpec)->estimates[0], 0.3);
  const std::vector<double> a = series(fixed, 0), b = series(bySpec, 0);
  for (size_t t = 140; t < 156; ++t) EXPECT_DOUBLE_EQ(a[t], b[t]) << t;
}

// Run mode 2 estimates from the given weights and writes the estimates into the spec's values;
// the next prepare starts from the spec as it was created.
TEST_F(EsmObjectTest, EstimatesStoredInTheSpecAndEachPrepareStartsAfresh) {
  ModelObject* o = createDefault();
  addVariable(o, kMoRoleDependent, u"PASSENGERS", airline());
  setWindow(o, 144, 12);
  const ParameterSpec specs[] = {weightSpec(u"LEVEL", 0.5, u"WINTERS", u"LOG"),
                                 weightSpec(u"TREND", 0.05), weightSpec(u"SEASON", 0.3)};
  for (const ParameterSpec& spec : specs) ASSERT_EQ(o->operations->addParameterSpec(o, &spec), 0);
  ASSERT_EQ(o->operations->prepare(o, 2), 0);
  EXPECT_EQ(state(o)->transformCode, 1);
  ASSERT_EQ(o->operations->fit(o), 0);
  const auto* spec = attribute<const EsmSpecRecord*>(o, kMoOptionModelSpec);
  EXPECT_EQ(spec->model.modelCode, kEsmWinters);
  EXPECT_EQ(spec->model.parameters[kEsmSpecLevel].value, state(o)->estimates[0]);
  EXPECT_EQ(spec->model.parameters[kEsmSpecSeason].value, state(o)->estimates[2]);
  EXPECT_TRUE(rtIsMissing(spec->model.parameters[kEsmSpecDamping].value));
  ASSERT_EQ(o->operations->prepare(o, 0), 0);  // plain mode: BEST again
  EXPECT_TRUE(rtIsMissing(spec->model.parameters[kEsmSpecLevel].value));
  EXPECT_EQ(state(o)->transformCode, 0);
}

TEST_F(EsmObjectTest, AHoldoutAsLongAsTheDataIsDropped) {
  ModelObject* o = createFromText(specText("SIMPLE"));
  addVariable(o, kMoRoleDependent, u"PASSENGERS", airline());
  setWindow(o, 144, 12, 144);
  EXPECT_EQ(o->operations->prepare(o, 0), 3);  // the warning: holdout set to 0
  EXPECT_EQ(attribute<int64_t>(o, kMoOptionHeldOut64), 0);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionFitCount), 144);
}

// With a transform and the inverse option NONE, the selection measures its candidates on the
// series' scale (as the object's forecasts are made), not log predictions against passengers.
TEST(EsmSelectModel, TransformedCandidatesAreMeasuredOnTheSeriesScale) {
  test_support::TrackingPool pool;
  const std::vector<double> y = airline();
  const int32_t candidates[] = {kEsmSimple, kEsmWinters};
  EsmSelection selection;
  selection.pool = pool.pool();
  selection.series = y.data();
  selection.count = 144;
  selection.seasonLength = 12;
  selection.candidates = candidates;
  selection.candidateCount = 2;
  double none[2] = {}, mean[2] = {};
  selection.transform = SeriesTransform{kArmTransformLog, kRtMissing, kArmInverseNone};
  const int32_t chosen = esmSelectModel(selection, none, nullptr);
  selection.transform.option = kArmInverseMean;
  EXPECT_EQ(esmSelectModel(selection, mean, nullptr), chosen);
  EXPECT_EQ(chosen, 1);  // WINTERS follows the seasons that SIMPLE cannot
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(none[c], mean[c]) << c;
    // Log predictions against passenger counts would be off by about 280 (the mean count).
    EXPECT_LT(none[c], 60.0) << c;
  }
  // Bad requests: no candidates, or a holdout leaving fewer than two values.
  selection.candidateCount = 0;
  EXPECT_EQ(esmSelectModel(selection, none, nullptr), kEsmInvalidArgument);
  selection.candidateCount = 2;
  selection.holdout = 143;
  EXPECT_EQ(esmSelectModel(selection, none, nullptr), kEsmInvalidArgument);
  EXPECT_EQ(pool.live(), 0);
}

TEST(EsmCandidateModels, ListsByRequestAndCount) {
  struct Case {
    int32_t request;
    int64_t nonMissing;
    bool few;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {kEsmBest, 4, false, {1, 2, 5, 3, 6, 7}},
      {kEsmBest, 3, false, {1, 2, 5}},
      {kEsmBest, 10, true, {1}},
      {kEsmBest, 1, false, {}},
      {kEsmBestN, 4, false, {1, 2, 3}},
      {kEsmBestN, 4, true, {1}},
      {kEsmBestS, 3, true, {5}},
      {kEsmBestS, 4, false, {5, 6, 7}},
      {kEsmMultSeasonal, 2, false, {11}},
  };
  for (const Case& c : cases) {
    const EsmCandidates list = esmCandidateModels(c.request, c.nonMissing, c.few);
    EXPECT_EQ(std::vector<int32_t>(list.codes, list.codes + list.count), c.codes)
        << c.request << " " << c.nonMissing;
  }
}

TEST(EsmObjectStatus, TransformNamesAndReportedCodes) {
  EXPECT_EQ(esmTransformCode(u"LOG", 3), 1);
  EXPECT_EQ(esmTransformCode(u"BOXCOX", 6), 4);
  EXPECT_EQ(esmTransformCode(u"log", 3), 0);
  EXPECT_EQ(esmTransformCode(u"AUTO", 4), 0);
  EXPECT_EQ(esmTransformCode(u"NONE", 4), 0);
  EXPECT_EQ(esmCodeMessage(90), 0u);
  EXPECT_EQ(esmCodeMessage(0), 0u);
  EXPECT_EQ(esmCodeMessage(-9), 0x833FE806u);
  EXPECT_EQ(esmCodeMessage(-101), 0x833FE808u);
  EXPECT_EQ(esmCodeMessage(-5), kEsmMessageGeneral);
}

}  // namespace
