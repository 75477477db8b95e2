// The procedure's hand-off to its computation extension, against a stand-in extension whose
// operations fail on request: a failed set-up ends the step with 1012 (init) or 116 (the pool
// hand-over, the set-model call), never with status 0; a bootstrap record that cannot be made
// takes the memory-failure path without calling the bootstrap; a failed bootstrap leaves the
// group's forecasts with a warning; a trap inside the extension ends its BY group, not the step.
#include "procs/ucm/ucm_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engines/ucm/optimizer_handoff.h"
#include "host/host_fixture.h"
#include "kept_catalogue.h"
#include "procs/common/proc_runtime.h"
#include "procs/common/procedure_frame.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "tidemark/host/grid_bridge_abi.h"

namespace {

// What the stand-in instance does and saw.
struct Script {
  int32_t initStatus = 0, setPoolStatus = 0, setModelStatus = 0, bootstrapStatus = 0;
  int32_t bootstrapCalls = 0;
  int32_t trapIn = 0;          // 1 the estimation, 2 the forecast, 3 the bootstrap raises a trap
  uint32_t trapCode = 0x20;    // the trap they raise
  int32_t estimateStatus = 0;  // what the estimation returns (0: it succeeds)
  int32_t searchStatus = 0;    // the search's status it leaves (negative: stopped short)
  int32_t rankDeficiency = 0;  // singular directions of the estimates' covariance it leaves
  UvcGroupResults* results = nullptr;
  UvcRunOptions options{};  // what init was given
};
Script* script = nullptr;  // the test's; the stand-in's operations are plain C functions

int32_t fakeInit(UvcInstance*, UvcRunOptions* options) {
  script->options = *options;
  return script->initStatus;
}
int32_t fakeSetPool(UvcInstance*, HostPool*) { return script->setPoolStatus; }
int32_t fakeSetModel(UvcInstance*, const uv_ucm*, const UvcSeriesData*) {
  return script->setModelStatus;
}
int32_t fakeSetState(UvcInstance*, UvcGroupResults* results) {
  script->results = results;
  return 0;
}
int32_t fakeEstimate(UvcInstance*) {
  if (script->trapIn == 1) rtRaiseTrap(script->trapCode);
  if (script->estimateStatus != 0) return script->estimateStatus;
  script->results->estimated = 1;
  script->results->estimatedCount = 2;
  script->results->searchStatus = script->searchStatus;
  script->results->fit.rankDeficiency = script->rankDeficiency;
  script->results->observations = 5;
  script->results->lead = 1;
  return 0;
}
int32_t fakeForecast(UvcInstance*) {
  if (script->trapIn == 2) rtRaiseTrap(0x20);
  script->results->forecasted = 1;
  return 0;
}
int32_t fakeBootstrap(UvcInstance*, int32_t, int32_t, UvcBootstrapResult* result) {
  ++script->bootstrapCalls;
  if (script->trapIn == 3) rtRaiseTrap(0x21);
  if (script->bootstrapStatus == 0) result->replications = 1;  // sums of zero
  return script->bootstrapStatus;
}
int32_t fakeQueryThreads(UvcInstance*, int32_t* out) {
  *out = 1;
  return 0;
}
int32_t fakeDestroy(ExtensionHeader*) { return 0; }

UvcInstance fakeInstance{};
UvcExtension fakeExtension{};
UvcInstance* fakeCreate(UvcExtension*) { return &fakeInstance; }

void* loadFake(HostServices*, const char16_t*, int64_t, HostMessageSink*) { return &fakeExtension; }

// A pool that has no memory to give.
void* noMemory(HostPool*, int64_t, uint32_t) { return nullptr; }
void noFree(HostPool*, void*) {}
void noEmpty(HostPool*) {}
void noRelease(HostPool*) {}
HostPool emptyPool{};
HostPool* createEmptyPool(HostServices*, const void*, void*, const char*) { return &emptyPool; }

std::vector<std::string> logged;
void capture(ProcHost*, int32_t, int32_t, int32_t, const char* text) { logged.push_back(text); }

class UcmDriverTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    script = &script_;
    logged.clear();
    fakeInstance = UvcInstance{};
    fakeInstance.init = fakeInit;
    fakeInstance.setPool = fakeSetPool;
    fakeInstance.setModel = fakeSetModel;
    fakeInstance.setState = fakeSetState;
    fakeInstance.estimate = fakeEstimate;
    fakeInstance.forecast = fakeForecast;
    fakeInstance.bootstrap = fakeBootstrap;
    fakeInstance.queryRunnerThreads = fakeQueryThreads;
    fakeExtension = UvcExtension{};
    fakeExtension.header.destroy = fakeDestroy;
    fakeExtension.createInstance = fakeCreate;
    services_copy_ = *services_;
    services_copy_.loadExtension = loadFake;
    emptyPool = HostPool{};
    emptyPool.allocate = noMemory;
    emptyPool.free = noFree;
    emptyPool.empty = noEmpty;
    emptyPool.release = noRelease;
    host_table_.services = &services_copy_;
    host_table_.log = capture;
    context_.host = &host_table_;
    context_.bootstrapReplications = 10;
    group_.dependent = {1, 2, 3, 4, 5};
    group_.usedCount = group_.estimationCount = group_.forecastCount = 5;
    group_.lead = 1;
  }
  void TearDown() override {
    script = nullptr;
    HostTest::TearDown();
  }
  // The step's end status when making the computation ends the step, else -1.
  int32_t setUpStatus() {
    try {
      ucm::UcpComputation computation(context_);
    } catch (const procs::ProcStepEnd& end) {
      return end.status;
    }
    return -1;
  }
  bool loggedSomething(const std::string& part) const {
    for (const std::string& line : logged)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  testing_output::KeptCatalogue catalogue_;
  Script script_;
  HostServices services_copy_{};
  ProcHost host_table_{};
  ucm::UcpContext context_;
  ucm::UcpByGroupData group_;
  ucm::UcpModelRecord model_;
};

TEST_F(UcmDriverTest, AFailedSetUpEndsTheStepWithAFailureStatus) {
  EXPECT_EQ(setUpStatus(), -1);
  script_.initStatus = 1;
  EXPECT_EQ(setUpStatus(), 1012);
  EXPECT_TRUE(loggedSomething("could not be initialised"));
  script_.initStatus = 0;
  script_.setPoolStatus = -1;
  context_.status = 0;
  EXPECT_EQ(setUpStatus(), 116);
}

TEST_F(UcmDriverTest, ASetModelFailureEndsTheStep) {
  ucm::UcpComputation computation(context_);
  script_.setModelStatus = -1004;
  ucm::UcpGroupOutcome outcome;
  try {
    computation.runGroup(group_, model_, outcome);
    FAIL() << "the step went on";
  } catch (const procs::ProcStepEnd& end) {
    EXPECT_EQ(end.status, 116);
  }
}

TEST_F(UcmDriverTest, ABootstrapRecordThatCannotBeMadeTakesTheMemoryFailurePath) {
  services_copy_.createPool = createEmptyPool;
  ucm::UcpComputation computation(context_);
  ucm::UcpGroupOutcome outcome;
  computation.runGroup(group_, model_, outcome);
  EXPECT_EQ(script_.bootstrapCalls, 0);
  EXPECT_EQ(outcome.status, 116);
  EXPECT_TRUE(loggedSomething("not enough memory for the forecasts"));
}

TEST_F(UcmDriverTest, AFailedBootstrapKeepsTheForecastsWithAWarning) {
  script_.bootstrapStatus = -1003;
  ucm::UcpComputation computation(context_);
  ucm::UcpGroupOutcome outcome;
  computation.runGroup(group_, model_, outcome);
  EXPECT_EQ(script_.bootstrapCalls, 1);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.bootstrapStatus, -1003);
  EXPECT_EQ(outcome.bootstrap, nullptr);
  ASSERT_NE(outcome.results, nullptr);
  EXPECT_EQ(outcome.results->forecasted, 1);
  EXPECT_TRUE(loggedSomething("bootstrap of the component variances failed (status -1003)"));
}

// A successful estimation's remarks: a search that stopped short (908) and a singular
// covariance of the estimates (901), each on its own; the group goes on to its forecasts.
TEST_F(UcmDriverTest, TheEstimationsRemarksFollowItsResults) {
  const struct {
    int32_t searchStatus, rankDeficiency;
    bool stoppedShort, singular;
  } cases[] = {
      {0, 0, false, false}, {-5, 0, true, false}, {0, 1, false, true}, {-8, 2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.searchStatus * 10 + c.rankDeficiency);
    logged.clear();
    script_.searchStatus = c.searchStatus;
    script_.rankDeficiency = c.rankDeficiency;
    ucm::UcpComputation computation(context_);
    ucm::UcpGroupOutcome outcome;
    computation.runGroup(group_, model_, outcome);
    EXPECT_EQ(outcome.status, 0);
    ASSERT_NE(outcome.results, nullptr);
    EXPECT_EQ(outcome.results->forecasted, 1);
    EXPECT_EQ(loggedSomething("did not converge"), c.stoppedShort);
    EXPECT_EQ(loggedSomething("covariance matrix of the parameter estimates is singular"),
              c.singular);
  }
}

// A fatal error (a trap) inside the extension's estimation, forecast or bootstrap ends that BY
// group with 116 and its message; the next group runs as usual.
TEST_F(UcmDriverTest, ATrapInsideTheExtensionEndsOnlyItsGroup) {
  ucm::UcpComputation computation(context_);
  struct Case {
    int32_t trapIn;
    const char* message;
    int32_t bootstrapCalls;
  };
  for (const Case& c : {Case{1, "stopped the estimation", 0}, Case{2, "stopped the forecasts", 0},
                        Case{3, "stopped the forecasts", 1}}) {
    SCOPED_TRACE(c.trapIn);
    logged.clear();
    script_.bootstrapCalls = 0;
    script_.trapIn = c.trapIn;
    ucm::UcpGroupOutcome failed;
    computation.runGroup(group_, model_, failed);
    EXPECT_EQ(failed.status, 116);
    EXPECT_EQ(failed.bootstrap, nullptr);
    EXPECT_EQ(script_.bootstrapCalls, c.bootstrapCalls);
    EXPECT_TRUE(loggedSomething(c.message));
    script_.trapIn = 0;
    ucm::UcpGroupOutcome next;
    computation.runGroup(group_, model_, next);
    EXPECT_EQ(next.status, 0);
    ASSERT_NE(next.results, nullptr);
    EXPECT_EQ(next.results->forecasted, 1);
  }
}

// The messages of a failed estimation and of a failed forecast, by status, and the group's
// status, through the step's message cache: its catalogue here answers "#N {0} {1}" for every
// message N, so the log shows which messages were issued, in order, with their arguments.
const char* numberedText(int32_t group, int32_t number) {
  static std::vector<std::string> texts;
  if (group != 727) return nullptr;
  std::string text = std::to_string(number);
  text.insert(text.begin(), '#');
  text.append(" {0} {1}");
  texts.push_back(text);
  return texts.back().c_str();
}

TEST_F(UcmDriverTest, FailureTablesOfTheEstimationAndTheForecast) {
  procs::ProcRuntime runtime;
  procs::ucpStartup(runtime, &host_table_, numberedText);
  context_.runtime = &runtime;
  ucm::UcpFailureCounts counts;
  counts.depLagNeed = 5;
  counts.transferLagNeed = 7;
  counts.observations = 4;
  struct Case {
    int32_t status;
    std::vector<std::string> lines;
    int32_t groupStatus;
  };
  const Case estimate[] = {
      {11, {"#801 Filtration History "}, 116},
      {12, {"#801 Smoothing History "}, 116},
      {31, {"#903  "}, 116},
      {101, {"#801 estimation "}, 116},
      {201, {"#904  "}, 116},
      {303, {"#911  "}, 112},
      {305, {"#905  "}, 116},
      {306, {"#906  "}, 116},
      // The larger of the two lag needs and the group's observations.
      {352, {"#907 7 4"}, 116},
      {-1, {"#5008  ", "#5005 -1 "}, 112},
      {-3, {"#5008  ", "#5005 -3 "}, 112},
      {-4, {"#5008  ", "#5005 -4 "}, 112},
      {-10000000, {"#5011  ", "#5005 -10000000 "}, 112},
      {-7, {"#5005 -7 "}, 116},
  };
  for (const Case& c : estimate) {
    SCOPED_TRACE(c.status);
    logged.clear();
    EXPECT_EQ(ucm::ucpReportEstimateFailure(context_, c.status, counts), c.groupStatus);
    EXPECT_EQ(logged, c.lines);
  }
  const Case forecast[] = {
      {11, {"#801 Filtration History "}, 116},
      {12, {"#801 Smoothing History "}, 116},
      {31, {"#903  "}, 116},
      {101, {"#850  "}, 116},
      {201, {"#904  "}, 116},
      {7, {}, 116},
  };
  for (const Case& c : forecast) {
    SCOPED_TRACE(c.status);
    logged.clear();
    EXPECT_EQ(ucm::ucpReportForecastFailure(context_, c.status), c.groupStatus);
    EXPECT_EQ(logged, c.lines);
  }
  logged.clear();
  ucm::ucpReportFilterStatus(context_, 304);
  EXPECT_TRUE(logged.empty());
  context_.runtime = nullptr;
}

// A failed estimation inside a group: the counts of message 907 come from the statements (the
// dependent lags' total, the largest transfer lag with its delay), the group's observations and
// the diffuse elements the estimation counted.
TEST_F(UcmDriverTest, AFailedEstimationEndsTheGroupWithItsMessages) {
  context_.bootstrapReplications = 0;
  context_.depLag.present = true;
  context_.depLag.maxTotalLag = 3;
  ucm::UcpTransfer transfer;
  transfer.delay = 2;
  transfer.lags = {0, 1, 4};
  context_.transfers.push_back(transfer);
  group_.usedNonMissing = 5;
  ucm::UcpComputation computation(context_);
  script_.estimateStatus = 352;
  ucm::UcpGroupOutcome outcome;
  computation.runGroup(group_, model_, outcome);
  EXPECT_EQ(outcome.status, 116);
  EXPECT_EQ(outcome.results, nullptr);
  EXPECT_TRUE(loggedSomething("its lags need 6 before the first one they explain"))
      << (logged.empty() ? "" : logged[0]);
  EXPECT_TRUE(loggedSomething("than the 5 usable ones of the BY group"));
  EXPECT_TRUE(loggedSomething("each of the 0 diffuse elements"));
}

// An arithmetic trap while estimating a model with estimated dependent lags adds the advice to
// hold the lags; with the lags fixed, or another kind of trap, it does not.
TEST_F(UcmDriverTest, AnArithmeticTrapWithEstimatedDependentLagsSaysSo) {
  context_.bootstrapReplications = 0;
  ucm::UcpComputation computation(context_);
  struct Case {
    bool depLags, fixed;
    uint32_t code;
    bool advice;
  };
  for (const Case& c :
       {Case{true, false, kTrapFloatOverflow, true}, Case{true, true, kTrapFloatOverflow, false},
        Case{false, false, kTrapFloatOverflow, false}, Case{true, false, 0x20, false}}) {
    logged.clear();
    context_.depLag.present = c.depLags;
    context_.depLag.fixed = c.fixed;
    script_.trapIn = 1;
    script_.trapCode = c.code;
    ucm::UcpGroupOutcome outcome;
    computation.runGroup(group_, model_, outcome);
    EXPECT_EQ(outcome.status, 116);
    EXPECT_EQ(loggedSomething("DEPLAG statement's NOEST"), c.advice) << c.depLags << c.fixed;
  }
}

}  // namespace

// NLOPTIONS reach the extension as the engine's optimizer options with the given limits in
// place: options the statement left unset keep the engine's values (a block copied whole would
// hand the optimizer a missing iteration limit and zero function calls).
TEST_F(UcmDriverTest, NloptionsReachTheExtensionOverTheEnginesDefaults) {
  context_.bootstrapReplications = 0;
  { ucm::UcpComputation computation(context_); }
  EXPECT_EQ(script_.options.optimizerOptionsGiven, 0);

  context_.hasNloptions = true;
  std::memset(&context_.nloptions, 0, sizeof context_.nloptions);
  for (double* unset : {&context_.nloptions.gradientTolerance, &context_.nloptions.maxIterations,
                        &context_.nloptions.stepTolerance, &context_.nloptions.functionTolerance,
                        &context_.nloptions.maxStep, &context_.nloptions.targetObjective,
                        &context_.nloptions.stepFraction})
    *unset = kRtMissing;
  context_.nloptions.maxIterations = 7;
  context_.nloptions.functionTolerance = 1e-9;
  { ucm::UcpComputation computation(context_); }
  ASSERT_EQ(script_.options.optimizerOptionsGiven, 1);
  OptimizerOptions given;
  std::memcpy(&given, script_.options.optimizerOptions, sizeof given);
  OptimizerOptions defaults;
  ucmDefaultOptimizerOptions(defaults);
  EXPECT_EQ(given.maxIterations, 7);
  EXPECT_EQ(given.functionTolerance, 1e-9);
  EXPECT_EQ(given.gradientTolerance, defaults.gradientTolerance);
  EXPECT_EQ(given.stepTolerance, defaults.stepTolerance);
  EXPECT_EQ(given.maxFunctionCalls, defaults.maxFunctionCalls);
}

// A stand-in distributed-computing bridge: what it answers and the order of the releases.
struct BridgeScript {
  bool present = true;
  int32_t processes = 3, remoteStatus = 0;
  uint64_t handle = 77;
  const char* message = "2 node processes started on this machine";
  const ProcStatement* statementSeen = nullptr;
  std::vector<std::string> events;
};
BridgeScript* bridgeScript = nullptr;
GridBridgeAnswer bridgeAnswer{};
GridBridgeService fakeBridge{};

int32_t bridgeOpen(GridBridgeService*, const GridBridgeArgs* args) {
  bridgeScript->statementSeen = args->performance;
  bridgeScript->events.push_back("open");
  return 0;
}
int32_t bridgeQuery(GridBridgeService*, int32_t code, GridBridgeAnswer** answer, int64_t) {
  bridgeAnswer.processes = bridgeScript->processes;
  *answer = code == kGridBridgeQueryGrid ? &bridgeAnswer : nullptr;
  return 0;
}
int32_t bridgeRemoteLoad(GridBridgeService*, const char16_t* name, int64_t length, int64_t,
                         HostMessageSink*, uint64_t* handle) {
  bridgeScript->events.push_back(std::u16string(name, length) == u"vxpelt" ? "load" : "load?");
  *handle = bridgeScript->remoteStatus == 0 ? bridgeScript->handle : 0;
  return bridgeScript->remoteStatus;
}
const char* bridgeMessage(GridBridgeService*) { return bridgeScript->message; }
void bridgeRelease(GridBridgeService*) { bridgeScript->events.push_back("bridge released"); }
int32_t recordedDestroy(ExtensionHeader*) {
  bridgeScript->events.push_back("extension destroyed");
  return 0;
}
void* loadWithBridge(HostServices*, const char16_t* name, int64_t length, HostMessageSink*) {
  if (std::u16string(name, length) != u"qordamson") return &fakeExtension;
  return bridgeScript->present ? &fakeBridge : nullptr;
}

class UcmGridBridgeTest : public UcmDriverTest {
 protected:
  void SetUp() override {
    UcmDriverTest::SetUp();
    bridgeScript = &bridge_;
    fakeBridge = GridBridgeService{};
    fakeBridge.open = bridgeOpen;
    fakeBridge.query = bridgeQuery;
    fakeBridge.remoteLoad = bridgeRemoteLoad;
    fakeBridge.message = bridgeMessage;
    fakeBridge.release = bridgeRelease;
    fakeExtension.header.destroy = recordedDestroy;
    services_copy_.loadExtension = loadWithBridge;
    statement_.values = values_;
    context_.performance = true;
    context_.performanceStatement = &statement_;
    context_.gridNodes = 2;
  }
  void TearDown() override {
    bridgeScript = nullptr;
    UcmDriverTest::TearDown();
  }
  BridgeScript bridge_;
  ProcValue values_[kProcValueSlots]{};
  ProcStatement statement_{};
};

TEST_F(UcmGridBridgeTest, TheBridgesGridReachesTheExtensionAndEndsAfterIt) {
  { ucm::UcpComputation computation(context_); }
  EXPECT_EQ(script_.options.gridHandle, 77u);
  EXPECT_EQ(bridge_.statementSeen, &statement_);
  EXPECT_TRUE(loggedSomething("the bootstrap runs on a grid of 3 processes (2 node processes"));
  // The extension's runner uses the grid: the grid ends after it.
  const std::vector<std::string> order = {"open", "load", "extension destroyed", "bridge released"};
  EXPECT_EQ(bridge_.events, order);
}

// Without nodes the step runs in process: with a warning that says why when NODES= asked for
// them, silently otherwise; no bootstrap or no PERFORMANCE statement never loads the bridge.
TEST_F(UcmGridBridgeTest, WithoutNodesTheStepRunsInProcess) {
  struct Case {
    const char* what;
    bool present;
    int32_t processes, remoteStatus, gridNodes;
    bool performance;
    int32_t replications;
    const char* warning;  // null: nothing logged
    size_t events;        // the bridge's operations and the extension's destroy
  } cases[] = {
      {"no bridge", false, 3, 0, 2, true, 10, "not available (no distributed-computing bridge", 1},
      {"nodes fail", true, 3, kGridBridgeNoNodes, 2, true, 10,
       "not available (the node program /x cannot be run); the bootstrap runs in process", 4},
      {"NODES=0", true, 1, 0, 0, true, 10, nullptr, 3},
      {"no statement", true, 3, 0, 2, false, 10, nullptr, 1},
      {"no bootstrap", true, 3, 0, 2, true, 1, nullptr, 1},
  };
  for (const Case& c : cases) {
    logged.clear();
    bridge_.events.clear();
    bridge_.present = c.present;
    bridge_.processes = c.processes;
    bridge_.remoteStatus = c.remoteStatus;
    bridge_.message = "the node program /x cannot be run";
    context_.gridNodes = c.gridNodes;
    context_.performance = c.performance;
    context_.bootstrapReplications = c.replications;
    { ucm::UcpComputation computation(context_); }
    EXPECT_EQ(script_.options.gridHandle, 0u) << c.what;
    if (c.warning != nullptr)
      EXPECT_TRUE(loggedSomething(c.warning)) << c.what;
    else
      EXPECT_TRUE(logged.empty()) << c.what << ": " << (logged.empty() ? "" : logged[0]);
    EXPECT_EQ(bridge_.events.size(), c.events) << c.what;
  }
}

namespace {

// The step cleanup releases what the computation still holds, once: the extension's release
// runs at the cleanup and not again when the computation goes.
int32_t destroyCalls = 0;
int32_t countingDestroy(ExtensionHeader*) {
  ++destroyCalls;
  return 0;
}

TEST_F(UcmDriverTest, TheStepCleanupReleasesWhatTheStepStillHoldsOnce) {
  fakeExtension.header.destroy = countingDestroy;
  destroyCalls = 0;
  {
    ucm::UcpComputation computation(context_);
    EXPECT_EQ(context_.computation, &computation);
    ucm::ucpStepCleanup(&context_);
    EXPECT_EQ(destroyCalls, 1);
    EXPECT_EQ(context_.computation, nullptr);
    ucm::ucpStepCleanup(&context_);  // nothing left
  }
  EXPECT_EQ(destroyCalls, 1);
  { ucm::UcpComputation computation(context_); }
  // A normal end released it; the cleanup then finds nothing.
  EXPECT_EQ(destroyCalls, 2);
  ucm::ucpStepCleanup(&context_);
  EXPECT_EQ(destroyCalls, 2);
}

}  // namespace
