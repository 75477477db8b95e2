// The stages of one BY group in the order both run paths share: which stages run, in which
// order, with which status and message when one of them fails; the starting values and the
// optimizer's search flags around the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/group_sequence.h"
#include "runtime/missing.h"

namespace {

using namespace ssm;

// Stages that note their names as they run; the stage named `failAt` fails with `status`.
class RecordedStages final : public SspGroupStages, public SspDataGroupStages {
 public:
  // Both interfaces write to this one list, because dataStages() returns the same object, so it
  // shows the order across the data stages and the group stages together.
  std::vector<std::string> calls;
  // Must be spelled like the name a stage passes to code() or done(). Stages that push their name
  // directly, such as cyclePeriods, diagnostics or groupDone, have no way to fail here.
  std::string failAt;
  // Needs a nonzero value when failAt is set: code() would return 0 and done() would take the
  // stage as passed.
  int32_t status = 0;
  int32_t points = -1;
  int32_t convergence = 0;
  // Zeros that differ from start, so a test can tell that the sequence copied the starting values
  // here.
  double values[2] = {0.0, 0.0};
  double start[2] = {3.0, 4.0};
  int32_t parmCount = 2;
  bool smoothing = true;
  // The search flag as optimize() found it; the sequence clears the flag afterwards, so it has to
  // be caught during the call.
  bool searchingDuringSearch = false;
  double responses[4] = {1.0, 2.0, 3.0, 4.0};

  SspDataGroupStages& dataStages() override { return *this; }
  int32_t idInformation(SspContext&) override { return code("idInformation"); }
  int32_t checkResponses(SspContext&) override { return code("checkResponses"); }
  int32_t evaluateObservations(SspContext&) override { return code("evaluateObservations"); }
  int32_t responseInfo(SspContext&) override { return code("responseInfo"); }
  int32_t engineSetup(SspContext&) override { return code("engineSetup"); }

  bool loadData(SspContext& c) override { return done(c, "loadData"); }
  int32_t timePoints(const SspContext&) const override { return points; }
  // Hands out pointers to the members above, so whatever the sequence writes to the values can be
  // read from the object after the run.
  SspGroupParms parms(SspContext&) override { return {values, start, parmCount}; }
  void cyclePeriods(SspContext&) override { calls.push_back("cyclePeriods"); }
  void stageBegins(SspContext&, SspRunStage stage) override {
    calls.push_back(stage == SspRunStage::kEstimation ? "beginEstimation" : "beginResults");
  }
  int32_t readParmData(SspContext&) override { return code("readParmData"); }
  // Not recorded in calls, like the other const queries. A group refused on this data therefore
  // ends with beginEstimation as its last call.
  SspIdentifyingData identifyingData(const SspContext&) const override {
    // Four values identify up to four parameters.
    SspIdentifyingData data;
    data.responses = responses;
    data.valueCount = 4;
    data.parmCount = parmCount;
    data.responseCount = 1;
    data.names = {"y"};
    return data;
  }
  int32_t optimize(SspContext& c) override {
    searchingDuringSearch = c.estimation.optimizerSearching != 0;
    c.estimation.missingNoteCount = 1;  // a warning at a trial point
    return code("optimize");
  }
  int32_t convergenceCode(const SspContext&) const override { return convergence; }
  bool atEstimates(SspContext& c) override { return done(c, "atEstimates"); }
  bool atFixedValues(SspContext& c) override { return done(c, "atFixedValues"); }
  int32_t fitStatistics(SspContext&) override { return code("fitStatistics"); }
  void systemMatrices(SspContext&) override { calls.push_back("systemMatrices"); }
  bool afterEstimates(SspContext& c) override { return done(c, "afterEstimates"); }
  // False leaves out the smoothing pass and also diagnostics, results and outputData: the group
  // then goes from beginResults straight to groupDone.
  bool needsSmoothing(const SspContext&) const override { return smoothing; }
  int32_t smoothingPass(SspContext&) override { return code("smoothingPass"); }
  void diagnostics(SspContext&) override { calls.push_back("diagnostics"); }
  void results(SspContext&) override { calls.push_back("results"); }
  bool outputData(SspContext& c) override { return done(c, "outputData"); }
  void groupDone(SspContext&) override { calls.push_back("groupDone"); }

 private:
  // The name is noted before the failure is decided, so the stage that fails is itself the last
  // entry in calls.
  int32_t code(const char* name) {
    calls.push_back(name);
    return failAt == name ? status : 0;
  }
  // A bool stage keeps its own status.
  bool done(SspContext& c, const char* name) {
    // The sequence sees just true or false from such a stage, so the status must be in the context
    // before false is returned.
    if (code(name) == 0) return true;
    c.estimation.stageStatus = status;
    return false;
  }
};

// c.host points into the same object, so a copied or moved Group would still refer to the host
// table of the first one.
struct Group {
  ssm_test::TestHost host;
  SspContext c{};
  Group() { c.host = &host.table; }
};

// The path with parameters, no parameter data set and smoothing on; readParmData and atFixedValues
// are absent for that reason. The failure test cuts its expected calls from the front of this
// list, so the order here matters to both tests.
const std::vector<std::string> kEstimated = {
    "loadData",      "cyclePeriods",   "idInformation",   "checkResponses", "evaluateObservations",
    "responseInfo",  "engineSetup",    "beginEstimation", "optimize",       "atEstimates",
    "fitStatistics", "systemMatrices", "afterEstimates",  "beginResults",   "smoothingPass",
    "diagnostics",   "results",        "outputData",      "groupDone"};

TEST(SspGroupSequence, AGroupThatEstimatesRunsEveryStageInOrderFromItsStartingValues) {
  Group g;
  RecordedStages stages;
  sspRunGroupStages(g.c, stages);
  EXPECT_EQ(stages.calls, kEstimated);
  EXPECT_EQ(g.c.estimation.stageStatus, 0);
  EXPECT_EQ(g.c.estimation.runStage, SspRunStage::kResults);
  // Both values were 0 before the run; 3 and 4 are the entries of start.
  EXPECT_EQ(stages.values[0], 3.0);
  EXPECT_EQ(stages.values[1], 4.0);
  // The search runs flagged (its notes are warnings); the flag and the search's note count are
  // cleared after it, so that a failure at the estimates is told again as an error.
  EXPECT_TRUE(stages.searchingDuringSearch);
  EXPECT_EQ(g.c.estimation.optimizerSearching, 0);
  // The optimize stage left this at 1, so a 0 here shows that the sequence reset it.
  EXPECT_EQ(g.c.estimation.missingNoteCount, 0);
  EXPECT_TRUE(g.host.log.empty());
}

TEST(SspGroupSequence, GivenValuesAreEvaluatedWithoutTheSearch) {
  // No parameters, or a parameter data set taken as it is, leads to atFixedValues. With
  // parmInStart the same data set is read first and the search still runs.
  const struct {
    int32_t parmCount;
    bool parmData;
    bool startOnly;  // the data set's values only start the search
    std::vector<std::string> estimation;
  } cases[] = {
      {0, false, false, {"atFixedValues"}},
      {2, true, false, {"readParmData", "atFixedValues"}},
      {2, true, true, {"readParmData", "optimize", "atEstimates"}},
  };
  for (const auto& k : cases) {
    Group g;
    int dataSet = 0;
    // The address of a local int is enough for a handle that is not null, since the recorded
    // readParmData opens nothing.
    if (k.parmData) g.c.options.parmInData.handle = reinterpret_cast<ProcDataSet*>(&dataSet);
    g.c.options.parmInStart = k.startOnly;
    RecordedStages stages;
    stages.parmCount = k.parmCount;
    stages.smoothing = false;
    sspRunGroupStages(g.c, stages);
    std::vector<std::string> expected = {"loadData"};
    // The free cycles' periods start an estimation only.
    if (k.estimation.back() == "atEstimates") expected.push_back("cyclePeriods");
    for (const char* s : {"idInformation", "checkResponses", "evaluateObservations", "responseInfo",
                          "engineSetup", "beginEstimation"})
      expected.push_back(s);
    // The part that differs between the cases sits between beginEstimation and fitStatistics.
    expected.insert(expected.end(), k.estimation.begin(), k.estimation.end());
    for (const char* s :
         {"fitStatistics", "systemMatrices", "afterEstimates", "beginResults", "groupDone"})
      expected.push_back(s);
    // The failure text is the three settings run together: 210 is two parameters, a data set, and
    // no start-only flag.
    EXPECT_EQ(stages.calls, expected) << k.parmCount << k.parmData << k.startOnly;
  }
}

// The stage that fails, the status the group keeps, the message the sequence adds (0: none,
// the stage tells its own) and the last stage that runs.
TEST(SspGroupSequence, AFailingStageEndsTheGroupWithItsStatusAndMessage) {
  // The statuses differ from the 1 the sequence sets on its own, except for fitStatistics, so a
  // replaced status would show. The -1 checks that a negative status also counts as a failure.
  const struct {
    const char* failAt;
    int32_t status;
    int32_t expectedStatus;
    int32_t message;
    std::vector<std::string> arguments;
  } cases[] = {
      {"loadData", 80, 80, 0, {}},
      {"idInformation", 3, 3, 0, {}},
      {"checkResponses", 4, 4, 0, {}},
      {"evaluateObservations", -1, -1, 0, {}},
      {"responseInfo", 2, 2, 0, {}},
      {"engineSetup", 7, 7, kMsgNoFilter, {}},
      {"optimize", 5, 5, kMsgOptimizerFailed, {}},
      {"atEstimates", 6, 6, 0, {}},
      {"fitStatistics", 1, 1, kMsgResultsError, {sspMessageText(kMsgFitStatisticsFailed)}},
      {"afterEstimates", 9, 9, 0, {}},
      {"smoothingPass", 4, 4, 0, {}},
      {"outputData", 8, 8, 0, {}},
  };
  for (const auto& k : cases) {
    Group g;
    RecordedStages stages;
    stages.failAt = k.failAt;
    stages.status = k.status;
    sspRunGroupStages(g.c, stages);
    EXPECT_EQ(g.c.estimation.stageStatus, k.expectedStatus) << k.failAt;
    EXPECT_EQ(stages.calls.back(), k.failAt);
    // The name must occur in kEstimated, or at + 1 would step past the end; readParmData has a
    // test of its own for that reason. For engineSetup, the seventh name, the expected calls are
    // the first seven, the failing one included.
    const auto at = std::find(kEstimated.begin(), kEstimated.end(), k.failAt);
    EXPECT_EQ(stages.calls, std::vector<std::string>(kEstimated.begin(), at + 1)) << k.failAt;
    if (k.message != 0) {
      EXPECT_TRUE(g.host.said(k.message, k.arguments)) << k.failAt;
      // One line in all: the failure is not told a second time by a later step.
      EXPECT_EQ(g.host.log.size(), 1u) << k.failAt;
    } else {
      EXPECT_TRUE(g.host.log.empty()) << k.failAt;
    }
  }
}

TEST(SspGroupSequence, RefusedParameterDataAndSetUpOnlyStopBeforeTheEstimates) {
  {
    Group g;
    int dataSet = 0;
    g.c.options.parmInData.handle = reinterpret_cast<ProcDataSet*>(&dataSet);
    RecordedStages stages;
    stages.failAt = "readParmData";
    stages.status = 3;
    sspRunGroupStages(g.c, stages);
    // The stage returned 3, but here the group keeps 1, unlike the failures in the table above.
    EXPECT_EQ(g.c.estimation.stageStatus, 1);
    EXPECT_EQ(stages.calls.back(), "readParmData");
    EXPECT_TRUE(g.host.said(kMsgParmDataUnusable));
  }
  {
    Group g;
    // Setup only is no failure: the status stays 0 and the group stops after beginEstimation,
    // before the search is reached.
    g.c.estimation.setupOnly = 1;
    RecordedStages stages;
    sspRunGroupStages(g.c, stages);
    EXPECT_EQ(g.c.estimation.stageStatus, 0);
    EXPECT_EQ(stages.calls.back(), "beginEstimation");
  }
}

TEST(SspGroupSequence, TooFewValuesForTheParametersEndTheGroupBeforeTheSearch) {
  Group g;
  RecordedStages stages;
  stages.parmCount = 2;
  // One observed value of four: it cannot identify two parameters.
  stages.responses[1] = stages.responses[2] = stages.responses[3] = kRtMissing;
  sspRunGroupStages(g.c, stages);
  EXPECT_EQ(g.c.estimation.stageStatus, 1);
  // The check comes after the estimation stage has begun and before optimize, which is not called.
  EXPECT_EQ(stages.calls.back(), "beginEstimation");
  EXPECT_FALSE(g.host.log.empty());
}

TEST(SspGroupSequence, EstimatesThatDidNotConvergeAreShownWithAWarning) {
  Group g;
  RecordedStages stages;
  stages.convergence = 1;
  sspRunGroupStages(g.c, stages);
  // A nonzero convergence code does not end the group: every stage of the full path still runs,
  // and the code appears as text in the warning.
  EXPECT_EQ(stages.calls, kEstimated);
  EXPECT_TRUE(g.host.said(kMsgNotConverged, {"1"}));
  ASSERT_EQ(g.host.log.size(), 1u);
  EXPECT_EQ(g.host.log[0].level, kProcWarning);
}

TEST(SspGroupSequence, AFailedEvaluationIsToldUnlessItsStageSaidWhy) {
  // A count of 1 means that a note about the failure was already given, so the general message is
  // held back; with 0 it is the sole explanation.
  for (const int32_t notes : {0, 1}) {
    Group g;
    g.c.estimation.missingNoteCount = notes;
    // Status 0 counts as evaluated even when notes were counted, and it adds nothing to the log.
    EXPECT_TRUE(sspEvaluatedAt(g.c, 0));
    EXPECT_TRUE(g.host.log.empty());
    EXPECT_FALSE(sspEvaluatedAt(g.c, 12));
    // The status is kept in both rounds; the note count decides about the message and not about
    // the result.
    EXPECT_EQ(g.c.estimation.stageStatus, 12);
    EXPECT_EQ(g.host.said(kMsgNotEvaluated), notes == 0);
  }
}

}  // namespace
