// The main routine's step cleanup: registered with the host before any work; a host that
// refuses it gets a step that does nothing and ends with 0, and a host that takes it calls it,
// once, with the step's context when the step ends.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_main.h"

namespace {

enum class Throw { kNothing, kNoMemory, kOther };

struct FakeStep {
  int32_t refuse = 0;
  Throw parseThrows = Throw::kNothing;
  std::string errors;
  int32_t parseCalls = 0, endCalls = 0, endStatus = -1, cleanupCalls = 0;
  void (*routine)(void*) = nullptr;
  void* context = nullptr;
  void* cleanedContext = nullptr;
};
FakeStep* fake = nullptr;

int32_t attach(ProcHost*, void (*routine)(void*), void* context) {
  if (fake->refuse) return 1;
  fake->routine = routine;
  fake->context = context;
  return 0;
}
int32_t parse(ProcHost*, const ProcGrammar*, ProcStatement** first) {
  ++fake->parseCalls;
  if (fake->parseThrows == Throw::kNoMemory) throw std::bad_alloc();
  if (fake->parseThrows == Throw::kOther) throw std::runtime_error("a host fault");
  *first = nullptr;
  return 3000;  // the statements cannot be parsed
}
void end(ProcHost*, int32_t status) {
  ++fake->endCalls;
  fake->endStatus = status;
  if (fake->routine != nullptr) {
    ++fake->cleanupCalls;
    fake->cleanedContext = fake->context;
    fake->routine(fake->context);
  }
}
void log(ProcHost*, int32_t level, int32_t, int32_t, const char* text) {
  if (level == kProcError) fake->errors += std::string(text) + "\n";
}

class UcmStepCleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &step_;
    host_.attachStepCleanup = attach;
    host_.parseStatements = parse;
    host_.endProcedure = end;
    host_.log = log;
    static const procs::ProcedureIdentity identity{"qorwim", ucm::ucpProcedureMain, 0x51, nullptr};
    procs::procModuleMain(&host_, nullptr, identity);
  }
  void TearDown() override {
    procs::procModuleMain(nullptr, nullptr, {"qorwim", ucm::ucpProcedureMain, 0x51, nullptr});
    fake = nullptr;
  }
  FakeStep step_;
  ProcHost host_{};
};

TEST_F(UcmStepCleanupTest, ARefusedCleanupEndsTheStepWithZeroWithoutWork) {
  step_.refuse = 1;
  ucm::ucpProcedureMain(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(step_.parseCalls, 0);
  EXPECT_EQ(step_.endCalls, 1);
  EXPECT_EQ(step_.endStatus, 0);
}

TEST_F(UcmStepCleanupTest, TheHostCallsTheRegisteredCleanupWhenTheStepEnds) {
  ucm::ucpProcedureMain(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(step_.parseCalls, 1);
  EXPECT_EQ(step_.endCalls, 1);
  EXPECT_EQ(step_.endStatus, 3000);
  EXPECT_EQ(step_.cleanupCalls, 1);
  EXPECT_NE(step_.cleanedContext, nullptr);
}

// No exception leaves the step: out of memory ends it with 1016, any other failure with 3000
// after an error line; the step still ends through the host, which runs the cleanup.
TEST_F(UcmStepCleanupTest, AnExceptionInsideTheStepBecomesItsStatus) {
  struct Case {
    Throw thrown;
    int32_t status;
    bool logged;
  };
  for (const Case& c : {Case{Throw::kNoMemory, kProcStatusNoMemory, false},
                        Case{Throw::kOther, kProcStatusStatementError, true}}) {
    step_ = FakeStep{};
    step_.parseThrows = c.thrown;
    ucm::ucpProcedureMain(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(step_.endCalls, 1);
    EXPECT_EQ(step_.endStatus, c.status);
    EXPECT_EQ(step_.cleanupCalls, 1);
    EXPECT_EQ(step_.errors.find("failed unexpectedly") != std::string::npos, c.logged)
        << step_.errors;
  }
}

}  // namespace
