// The procedure's hand-off to its computation extension, against a stand-in extension whose
// operations fail on request: a failed set-up ends the step with 1012 (init) or 116 (the pool
// hand-over, the set-model call), never with status 0; a bootstrap record that cannot be made
// takes the memory-failure path without calling the bootstrap; a failed bootstrap leaves the
// group's forecasts with a warning.
#include "procs/ucm/ucm_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "procs/common/procedure_frame.h"

namespace {

// What the stand-in instance does and saw.
struct Script {
  int32_t initStatus = 0, setPoolStatus = 0, setModelStatus = 0, bootstrapStatus = 0;
  int32_t bootstrapCalls = 0;
  UvcGroupResults* results = nullptr;
};
Script* script = nullptr;  // the test's; the stand-in's operations are plain C functions

int32_t fakeInit(UvcInstance*, UvcRunOptions*) { return script->initStatus; }
int32_t fakeSetPool(UvcInstance*, HostPool*) { return script->setPoolStatus; }
int32_t fakeSetModel(UvcInstance*, const uv_ucm*, const UvcSeriesData*) {
  return script->setModelStatus;
}
int32_t fakeSetState(UvcInstance*, UvcGroupResults* results) {
  script->results = results;
  return 0;
}
int32_t fakeEstimate(UvcInstance*) {
  script->results->estimated = 1;
  script->results->estimatedCount = 2;
  script->results->observations = 5;
  script->results->lead = 1;
  return 0;
}
int32_t fakeForecast(UvcInstance*) {
  script->results->forecasted = 1;
  return 0;
}
int32_t fakeBootstrap(UvcInstance*, int32_t, int32_t, UvcBootstrapResult*) {
  ++script->bootstrapCalls;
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

}  // namespace
