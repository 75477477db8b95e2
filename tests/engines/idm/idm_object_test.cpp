// The intermittent demand model object through its operation table and the extension's
// interface block, as the model manager drives it: the built-in IDMBEST specification on the
// spare-parts series, per-period forecasts against the per-demand ones, the parameter modes,
// the order of steps, a busy object, bad input with its statuses and messages, character
// counts of spec text, and the intermittency test.
#include "engines/idm/idm_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/idm/idm_engine.h"
#include "framework/fit_statistics.h"
#include "framework/status_trace.h"
#include "runtime/missing.h"
#include "support/engine_object_fixture.h"
#include "support/example_data.h"

namespace {

// Each test holds at most one object in object_, filled by make and destroyed by TearDown, so a
// test can stop at a failed ASSERT without leaking it. The tests then drive the object through its
// operations table in the order prepare, fit, forecast, and read results through options, series
// and the fitting state.
class IdmObjectTest : public test_support::EngineObjectTest<idmCreateExtension> {
 protected:
  // The object goes before the base fixture is torn down. A test that destroys object_ itself must
  // set it to null, or it would be destroyed twice here.
  void TearDown() override {
    if (object_ != nullptr) object_->destroy(object_, 0, 0, 0);
    EngineObjectTest::TearDown();
  }
  // Overwrites object_, so a second call in one test needs the previous object destroyed first.
  // The creation check is an EXPECT because ASSERT macros return void and cannot stand in a
  // function that returns a value.
  ModelObject* make(const std::vector<double>& y, int32_t lead = 6, int32_t heldOut = 0) {
    object_ = createDefault(12, true);
    EXPECT_NE(object_, nullptr);
    addVariable(object_, kMoRoleDependent, u"DEMAND", y);
    setWindow(object_, static_cast<int32_t>(y.size()), lead, heldOut);
    return object_;
  }
  // Builds the specification of one weight. Names are stored as a length and UTF-16 units, with no
  // terminator written by the copy, which does not check the capacity of units either: the texts
  // passed must fit.
  static ParameterSpec weight(std::u16string_view component, std::u16string_view parameter,
                              double value, std::u16string_view model = u"SIMPLE") {
    ParameterSpec spec{};
    auto set = [](MoCountedName& name, std::u16string_view text) {
      name.length = static_cast<int16_t>(text.size());
      std::copy(text.begin(), text.end(), name.units);
    };
    set(spec.component, component);
    set(spec.componentModel, model);
    set(spec.parameter, parameter);
    spec.values[0] = value;
    return spec;
  }
  ModelObject* object_ = nullptr;
};

std::vector<double> spareParts() { return test_support::exampleSeries("spare_parts.csv"); }

TEST_F(IdmObjectTest, BuiltInSpecificationOnSpareParts) {
  const std::vector<double> y = spareParts();
  ModelObject* o = make(y);
  EXPECT_EQ(attribute<int32_t>(o, kIdmOptionHasSpec), 0);
  EXPECT_EQ(attribute<int32_t>(o, kIdmOptionSelection), 3);  // IDMBEST compares by RMSE
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const auto* state = attribute<IdmState*>(o, kIdmOptionState);
  ASSERT_NE(state, nullptr);
  const DemandSeries& d = *state->demand;
  EXPECT_EQ(d.demands, 47);  // hand count of the non-zero months
  EXPECT_EQ(d.base, 0.0);
  IdmMethodChoice choice{};
  ASSERT_EQ(o->operations->getOption(o, kIdmOptionMethodChoice, &choice), 0);
  EXPECT_TRUE(choice.method == kIdmCroston || choice.method == kIdmAdem);
  // BEST kept the method with the smaller RMSE.
  const double cs = state->crostonStatistic, as = state->ademStatistic;
  // With either statistic missing there is nothing to compare. A tie counts as Croston, since ADEM
  // must be strictly smaller to win.
  if (!rtIsMissing(cs) && !rtIsMissing(as)) {
    EXPECT_EQ(choice.method, as < cs ? kIdmAdem : kIdmCroston);
  }
  MoEstimateTable rows{};
  ASSERT_EQ(o->operations->getEstimates(o, &rows), 0);
  EXPECT_GE(rows.count, 1);
  MoEstimateTable again{};
  ASSERT_EQ(o->operations->getEstimates(o, &again), 0);
  EXPECT_EQ(again.rows, rows.rows);  // the cached table

  // Per period: each fitted demand's rate spread over the periods of its interval adds up to
  // the per-demand forecast of the size (rate times interval).
  const std::vector<double> predicted = series(o, 0);
  ASSERT_EQ(predicted.size(), y.size() + 6);
  // Starts at the second demand, because the periods of an interval are counted from the demand
  // before it.
  for (int64_t i = 1; i < d.demands; ++i) {
    double sum = 0.0;
    // The interval runs from the period after the previous demand up to and including this one.
    // Demands at periods 4 and 7 give periods 5, 6 and 7: three periods, so a rate of 1.5 in each
    // sums to 4.5, the same as 1.5 times the interval 3.
    for (int64_t p = d.demandIndexes[i - 1] + 1; p <= d.demandIndexes[i]; ++p) sum += predicted[p];
    const double perDemand = state->results.predicted[i] * d.intervals().values[i];
    EXPECT_NEAR(sum, perDemand, 1e-9 * std::fabs(perDemand)) << "demand " << i;
  }
  // The lead periods carry the forecast beyond the last demand, with limits around it.
  const std::vector<double> upper = series(o, 3), lower = series(o, 4);
  // Fitted demands occupy entries 0 to demands - 1, so the entry at index demands is the forecast
  // past the last one, and every lead period repeats it.
  const double beyond = state->results.predicted[d.demands];
  for (size_t p = y.size(); p < predicted.size(); ++p) {
    EXPECT_DOUBLE_EQ(predicted[p], beyond);
    EXPECT_LE(lower[p], predicted[p]);
    EXPECT_GE(upper[p], predicted[p]);
  }
  FitStatistics fit{};
  EXPECT_EQ(o->operations->getFitStatistics(o, 1, 0, &fit), 0);
  EXPECT_GT(fit.nobs, 0);
  // No back span: its statistics fail, and the operation says so.
  EXPECT_EQ(o->operations->getFitStatistics(o, 3, 0, &fit), kIdmBackStatisticsFailed);
  EXPECT_EQ(o->operations->getFitStatistics(o, 7, 0, &fit), kMoBadArgument);
  MoSeriesWindow window{0, 1, nullptr};
  EXPECT_EQ(o->operations->getSeriesWindow(o, 5, &window), kMoBadArgument);
}

// A method choice set before prepare replaces the one of the built-in specification, and can be
// read back after prepare without a fit. In each component row, element 0 marks it in use, 1 is
// the model and 2 the transform. ADEM uses row 2 alone, so rows 0 and 1 read back as unused.
TEST_F(IdmObjectTest, MethodChoiceOverride) {
  ModelObject* o = make(spareParts());
  IdmMethodChoice choice{};
  choice.method = kIdmAdem;
  choice.components[2][0] = 1;
  choice.components[2][1] = 1;  // SIMPLE
  choice.components[2][2] = 0;  // no transform
  ASSERT_EQ(o->operations->setOption(o, kIdmOptionMethodChoice, &choice), 0);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  IdmMethodChoice inForce{};
  ASSERT_EQ(o->operations->getOption(o, kIdmOptionMethodChoice, &inForce), 0);
  EXPECT_EQ(inForce.method, kIdmAdem);
  EXPECT_EQ(inForce.components[0][0], 0);
  EXPECT_EQ(inForce.components[1][0], 0);
  EXPECT_EQ(inForce.components[2][0], 1);
  EXPECT_EQ(inForce.components[2][1], 1);
  EXPECT_EQ(inForce.components[2][2], 0);
}

TEST_F(IdmObjectTest, FixedWeightsFromParameterSpecifications) {
  ModelObject* o = make(spareParts());
  // Without parameter specifications there are no weights to fix, so prepare refuses. The refusal
  // leaves the object usable: the same one is prepared again below, once the weights have been
  // added.
  EXPECT_EQ(o->operations->prepare(o, kIdmRunFixedWeights), kMoInvalidParameter);
  const ParameterSpec specs[] = {weight(u"INTERVAL", u"LEVEL", 0.1),
                                 weight(u"SIZE", u"LEVEL", 0.2)};
  for (const ParameterSpec& s : specs) ASSERT_EQ(o->operations->addParameterSpec(o, &s), 0);
  ASSERT_EQ(o->operations->prepare(o, kIdmRunFixedWeights), 0);
  // Fixed weights leave nothing to estimate, so in this mode forecast follows prepare directly and
  // a fit is out of order.
  EXPECT_EQ(o->operations->fit(o), kMoNotAllowed);
  ASSERT_EQ(o->operations->forecast(o), 0);
  const auto* state = attribute<IdmState*>(o, kIdmOptionState);
  EXPECT_EQ(state->method, kIdmCroston);
  // Exact equality holds because the weight is carried through as given and not the result of an
  // optimisation.
  EXPECT_EQ(state->interval.weights[kIdmLevel], 0.1);
  EXPECT_EQ(state->size.weights[kIdmLevel], 0.2);
  MoEstimateTable rows{};
  ASSERT_EQ(o->operations->getEstimates(o, &rows), 0);
  // One row for each level weight, interval and size.
  EXPECT_EQ(rows.count, 2);
}

// Unlike the fixed-weight mode, this mode has a fit step between prepare and forecast. A
// specification naming the ADEM component is enough to select that method, and the lower-case name
// shows that case does not matter.
TEST_F(IdmObjectTest, AdemFromParameterSpecificationsIsEstimated) {
  ModelObject* o = make(spareParts());
  const ParameterSpec s = weight(u"adem", u"LEVEL", 0.3);
  ASSERT_EQ(o->operations->addParameterSpec(o, &s), 0);
  ASSERT_EQ(o->operations->prepare(o, kIdmRunParameterModels), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  const auto* state = attribute<IdmState*>(o, kIdmOptionState);
  EXPECT_EQ(state->method, kIdmAdem);
  EXPECT_EQ(state->rate.parameterCount, 1);
}

TEST_F(IdmObjectTest, StepsOutOfOrderAndBusy) {
  ModelObject* o = make(spareParts());
  EXPECT_EQ(o->operations->fit(o), kMoNotAllowed);
  EXPECT_EQ(o->operations->forecast(o), kMoNotAllowed);
  double statistic = 0.0;
  EXPECT_EQ(o->operations->getOption(o, kIdmOptionFitStatistic, &statistic), kMoNotAllowed);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  ASSERT_EQ(o->operations->fit(o), 0);
  // A fit is accepted once per prepare.
  EXPECT_EQ(o->operations->fit(o), kMoNotAllowed);
  ASSERT_EQ(o->operations->forecast(o), 0);
  MoResultCursor* cursor = nullptr;
  ASSERT_EQ(o->operations->openCursor(o, 1, &cursor), 0);
  EXPECT_EQ(o->operations->prepare(o, 0), kMoBusy);
  // Reset with the cursor open is refused and frees nothing under the cursor's reader.
  EXPECT_EQ(o->operations->reset(o), kMoBusy);
  const MoVariableTableRow* row = nullptr;
  double item[8] = {};
  EXPECT_EQ(cursor->next(cursor, &row, item), 0);
  // The cursor holds one row; the next call reports the end with the stop status, which is cast to
  // match the signed return type.
  EXPECT_EQ(cursor->next(cursor, &row, item), static_cast<int32_t>(kHostStatusStopParse));
  EXPECT_EQ(cursor->release(cursor), 0);
  // Releasing the cursor lifts the busy state, so reset now succeeds. It also discards the
  // results, which is why opening a cursor afterwards is refused.
  EXPECT_EQ(o->operations->reset(o), 0);
  EXPECT_EQ(o->operations->openCursor(o, 1, &cursor), kMoNotAllowed);
}

TEST_F(IdmObjectTest, BadSeries) {
  struct Case {
    const char* what;
    std::vector<double> values;
    int32_t status;
    uint32_t message;  // named message of the engine status, 0 for none
  };
  // Both series return the same status, so the reported message is what tells them apart.
  const Case cases[] = {
      {"all zeros", std::vector<double>(24, 0.0), kMoDataUnusable, 0x833FD834},
      {"overflow", {0, 0, 1e300, 0, 0, 2}, kMoDataUnusable, 0x833FD832},
  };
  for (const Case& c : cases) {
    ModelObject* o = make(c.values);
    EXPECT_EQ(o->operations->prepare(o, 0), c.status) << c.what;
    EXPECT_TRUE(reported(c.message)) << c.what;
    o->destroy(o, 0, 0, 0);
    // Cleared after the destroy above so that TearDown does not destroy the last case's object
    // again.
    object_ = nullptr;
  }
}

// A holdout of 25 periods on a series of 20 is not an error: prepare succeeds and the held-out
// count reads back as 0.
TEST_F(IdmObjectTest, HoldoutLongerThanTheSeriesIsDropped) {
  std::vector<double> y(20, 0.0);
  for (int i = 1; i < 20; i += 3) y[i] = 2.0 + i % 4;
  ModelObject* o = make(y, 3, 25);
  ASSERT_EQ(o->operations->prepare(o, 0), 0);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionHeldOut), 0);
}

TEST_F(IdmObjectTest, ThresholdRefusesASeriesThatIsNotIntermittent) {
  // Eleven demands alternately two and one periods apart: ten intervals, median 1.5.
  std::vector<double> y;
  for (int i = 0; i < 11; ++i) {
    y.push_back(3.0);
    if (i % 2 == 0) y.push_back(0.0);
  }
  ModelObject* o = make(y);
  setDouble(o, kIdmOptionBase, 0.0);  // the automatic base would take the frequent 3
  setDouble(o, kIdmOptionThreshold, 2.0);
  EXPECT_EQ(o->operations->prepare(o, 0), kMoDataUnusable);
  EXPECT_EQ(attribute<int32_t>(o, kMoOptionRunStatus), 0);
  // The boundary case: a median equal to the threshold passes, while 1.5 against 2.0 was refused.
  // The failed prepare left the run status at 0, so the same object can be prepared again.
  setDouble(o, kIdmOptionThreshold, 1.5);
  EXPECT_EQ(o->operations->prepare(o, 0), 0);
}

TEST_F(IdmObjectTest, SpecTextCountsCharacters) {
  const std::u16string text =
      uR"(<IDMSpec><IDMSpecTable modelCode="CROSTON" selectionCode="MAE" specified="1">)"
      uR"(</IDMSpecTable></IDMSpec>)";
  const CreateSettings s = settings();
  void* document = nullptr;
  // The length is in characters on both paths, UTF-16 text included.
  ASSERT_EQ(block()->parseSpec(extension_, kEncodingUtf16, text.data(),
                               static_cast<int64_t>(text.size()), &s, &document),
            0);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(reinterpret_cast<IdmSpecRecord*>(document)->model.modelCode, kIdmCroston);
  // A successful parse hands the record to the caller, who must free it. The object created below
  // is likewise destroyed by hand, as it is not kept in object_.
  specFreeIdmSpec(reinterpret_cast<IdmSpecRecord*>(document));
  ModelObject* o = block()->createFromText(extension_, kEncodingUtf16, text.data(),
                                           static_cast<int64_t>(text.size()), &s);
  ASSERT_NE(o, nullptr);
  o->destroy(o, 0, 0, 0);
  // Smoothing specification text is not this engine's.
  const std::string esm = R"(<ESMSpec><ESMSpecTable modelCode="SIMPLE"/></ESMSpec>)";
  EXPECT_EQ(createFromText(esm), nullptr);
  // Creation can only answer with a null object; parsing the same text gives the reason as a
  // status.
  EXPECT_EQ(block()->parseSpec(extension_, kEncodingUtf8, esm.data(),
                               static_cast<int64_t>(esm.size()), &s, &document),
            kMoWrongSpecKind);
}

TEST_F(IdmObjectTest, IntermittencyTest) {
  const IntermittencyTest* test = idmIntermittencyTest(extension_);
  ASSERT_NE(test, nullptr);
  // The query carries both the input and the answer. Its values pointer refers to the caller's
  // vector, often a temporary, so after the call read the result fields and not values. A missing
  // base leaves the choice of base to the test, which returns it in baseUsed.
  auto ask = [&](const std::vector<double>& y, double threshold) {
    IntermittencyQuery q{};
    q.count = static_cast<int64_t>(y.size());
    q.values = y.data();
    q.threshold = threshold;
    q.base = kRtMissing;
    q.seasonLength = 0;
    q.alignment = u'B';
    EXPECT_EQ(test->test(extension_, &q), 0);
    return q;
  };
  // Demands at periods 1, 4 and 7 are three apart, so the median is 3: intermittent at threshold
  // 2, not at 4.
  const std::vector<double> sparse = {0, 5, 0, 0, 3, 0, 0, 4, 0};
  IntermittencyQuery q = ask(sparse, 2.0);
  EXPECT_EQ(q.intermittent, 1);
  EXPECT_EQ(q.medianInterval, 3.0);
  EXPECT_EQ(q.baseUsed, 0.0);
  q = ask(sparse, 4.0);
  EXPECT_EQ(q.intermittent, 0);
  EXPECT_EQ(q.medianInterval, 3.0);
  // A single demand has no interval between demands, so the median is missing and the answer is
  // no, even at threshold 1.
  q = ask({0, 0, 7, 0, 0}, 1.0);
  EXPECT_EQ(q.intermittent, 0);
  EXPECT_TRUE(rtIsMissing(q.medianInterval));
  // A series without demands is answered with no and status 0, whereas prepare refuses such a
  // series.
  q = ask(std::vector<double>(12, 0.0), 1.0);
  EXPECT_EQ(q.intermittent, 0);
  // The airline passengers: a demand every month, median interval 1.
  q = ask(test_support::exampleSeries("airline.csv"), 1.25);
  EXPECT_EQ(q.intermittent, 0);
  EXPECT_EQ(q.medianInterval, 1.0);
  q = ask(spareParts(), 1.25);
  EXPECT_EQ(q.intermittent, 1);
}

}  // namespace
