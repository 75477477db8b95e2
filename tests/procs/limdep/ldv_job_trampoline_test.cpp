// The job-step trampoline with a stub host: the pending first step runs with the record and the
// three words unchanged, its status comes back as it is, and each step function it chose gets
// a handle that the host can call (none where the host makes none).
#include "procs/limdep/frame/job_trampoline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int gWords[3];
std::vector<int> gCalls;  // which steps ran, in order

int32_t secondStep(LdvJobStepRecord*, void*, void*, void*) {
  gCalls.push_back(2);
  return 0;
}
int32_t fourthStep(LdvJobStepRecord*, void*, void*, void*) {
  gCalls.push_back(4);
  return 5;
}

// The first step: sees its own handle field cleared and the words unchanged, chooses the steps
// of slots 1 and 3, and ends with status 7.
int32_t firstStep(LdvJobStepRecord* record, void* a, void* b, void* c) {
  gCalls.push_back(1);
  EXPECT_EQ(record->handles[0], nullptr);
  EXPECT_EQ(a, &gWords[0]);
  EXPECT_EQ(b, &gWords[1]);
  EXPECT_EQ(c, &gWords[2]);
  record->steps[1] = secondStep;
  record->steps[3] = fourthStep;
  return 7;
}

// A host whose handles are records of the step they stand for.
struct StubHost {
  bool refuse = false;
  std::vector<LdvJobStep> made;  // a handle is the address of its entry
  LdvCallableMaker maker{this, [](void* context, LdvJobStep step) -> void* {
                           auto* host = static_cast<StubHost*>(context);
                           if (host->refuse) return nullptr;
                           host->made.push_back(step);
                           return &host->made.back();
                         }};
  StubHost() { made.reserve(kJobStepSlots); }
};

TEST(LdvJobTrampoline, RunsThePendingStepAndMakesHandlesForTheStepsItChose) {
  StubHost host;
  LdvJobStepRecord record{};
  record.host = &host.maker;
  record.handles[0] = reinterpret_cast<void*>(firstStep);
  gCalls.clear();
  EXPECT_EQ(ldvJobStepTrampoline(&record, &gWords[0], &gWords[1], &gWords[2]), 7);
  EXPECT_EQ(gCalls, std::vector<int>({1}));
  for (int k = 0; k < kJobStepSlots; ++k) {
    SCOPED_TRACE(k);
    if (k == 1 || k == 3) {
      ASSERT_NE(record.handles[k], nullptr);
      EXPECT_EQ(*static_cast<LdvJobStep*>(record.handles[k]), record.steps[k]);
    } else {
      EXPECT_EQ(record.handles[k], nullptr);  // the pending step's field stays cleared
    }
  }
  // The host's job service calls the handles; each runs its step, statuses unchanged.
  EXPECT_EQ((*static_cast<LdvJobStep*>(record.handles[1]))(&record, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ((*static_cast<LdvJobStep*>(record.handles[3]))(&record, nullptr, nullptr, nullptr), 5);
  EXPECT_EQ(gCalls, std::vector<int>({1, 2, 4}));
}

TEST(LdvJobTrampoline, AHostThatMakesNoHandleLeavesTheFieldsEmptyAndTheStatusAsItIs) {
  StubHost host;
  host.refuse = true;
  LdvJobStepRecord record{};
  record.host = &host.maker;
  record.handles[0] = reinterpret_cast<void*>(firstStep);
  gCalls.clear();
  EXPECT_EQ(ldvJobStepTrampoline(&record, &gWords[0], &gWords[1], &gWords[2]), 7);
  for (void* handle : record.handles) EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(record.steps[1], secondStep);
  EXPECT_EQ(record.steps[3], fourthStep);
}

}  // namespace
