// Tests of the sort-job runner with a stub sort service: the job runs with its start handle, and
// every routine slot and handle is released whether the sort succeeds, fails or cannot start.
#include "procs/limdep/frame/host_sort_job.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

int firstRoutine, secondRoutine, wrapperRoutine, suppliedRoutine;

// Handles are the routine addresses plus one byte, so a test sees which routine each stands for.
struct StubHost {
  int32_t sortStatus = 0;
  bool refuseHandles = false;
  int runs = 0;
  std::multiset<void*> live;  // handles made and not yet released, and routines handed over
  SortJobServices services() {
    return {this,
            [](void* context, void* routine) -> void* {
              auto* host = static_cast<StubHost*>(context);
              if (host->refuseHandles) return nullptr;
              void* handle = static_cast<char*>(routine) + 1;
              host->live.insert(handle);
              return handle;
            },
            [](void* context, CallbackSortJob* job) -> int32_t {
              auto* host = static_cast<StubHost*>(context);
              ++host->runs;
              EXPECT_EQ(job->startRoutine, reinterpret_cast<char*>(&wrapperRoutine) + 1);
              EXPECT_EQ(job->routines[0], &firstRoutine);
              // The wrapper's run: the first routine supplies a routine, kept as a handle.
              void* handle = reinterpret_cast<char*>(&suppliedRoutine) + 1;
              host->live.insert(handle);
              job->routines[3] = handle;
              return host->sortStatus;
            },
            [](void* context, void* handle) {
              auto* host = static_cast<StubHost*>(context);
              const auto at = host->live.find(handle);
              if (at != host->live.end()) host->live.erase(at);
            },
            &wrapperRoutine};
  }
};

TEST(SortJob, EveryHandleIsReleasedWhateverTheOutcome) {
  struct Case {
    const char* what;
    int32_t sortStatus;
    bool second;
    bool refuse;
    int32_t expected;
    int runs;
  };
  for (const Case& c : std::vector<Case>{{"success", 0, true, false, 0, 1},
                                         {"sort failure", -7, false, false, -7, 1},
                                         {"no handle", 0, true, true, -1, 0}}) {
    StubHost host;
    host.sortStatus = c.sortStatus;
    host.refuseHandles = c.refuse;
    CallbackSortJob job{};
    job.firstRoutine = &firstRoutine;
    job.secondRoutine = c.second ? &secondRoutine : nullptr;
    EXPECT_EQ(ldvRunCallbackJob(host.services(), &job), c.expected) << c.what;
    EXPECT_EQ(host.runs, c.runs) << c.what;
    EXPECT_TRUE(host.live.empty()) << c.what;
    for (void* slot : job.routines) EXPECT_EQ(slot, nullptr) << c.what;
    EXPECT_EQ(job.startRoutine, nullptr);
    EXPECT_EQ(job.secondHandle, nullptr);
  }
}

}  // namespace
