// Memory the step cannot get: a pool buffer that fails names the bytes it asked for, and the
// step's handler turns every allocation failure that reaches it into message 2006 and status
// 1016, keeping the other ways a step ends as they are.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ldv_test_support.h"
#include "procs/common/procedure_frame.h"
#include "procs/limdep/frame/allocation_failure.h"
#include "procs/limdep/groups/group_pools.h"
#include "procs/limdep/proc_main.h"

namespace {

// A pool that has no block to give.
HostPool emptyPool() {
  HostPool pool{};
  pool.allocate = [](HostPool*, int64_t, uint32_t) -> void* { return nullptr; };
  return pool;
}

TEST(LdvPoolAllocator, ABlockThePoolCannotGiveNamesItsBytes) {
  HostPool pool = emptyPool();
  limdep::LdvRowBuffer rows{limdep::LdvPoolAllocator<double>(&pool)};
  try {
    rows.reserve(100);
    ADD_FAILURE() << "the reserve went through";
  } catch (const limdep::LdvAllocationFailure& failure) {
    EXPECT_EQ(failure.bytes(), 800);  // 100 doubles of 8 bytes
  }
}

TEST(LdvStepHandler, AllocationFailuresEndTheStepWithMessage2006AndStatus1016) {
  // Message (688, 2006), once, with the size as its argument.
  const auto outOfMemory = [](const ldvtest::LogHost& log, const std::string& size) {
    return log.lines.size() == 1 && log.logged(688, 2006) &&
           log.lines[0].find(size) != std::string::npos;
  };
  {
    // A group's rows in a pool that is full: the bytes of the buffer.
    ldvtest::Step step;
    HostPool pool = emptyPool();
    const int32_t status = limdep::ldvRunStepBody(step.context, [&pool] {
      limdep::LdvRowBuffer rows{limdep::LdvPoolAllocator<double>(&pool)};
      rows.reserve(100);
      return int32_t{0};
    });
    EXPECT_EQ(status, 1016);
    EXPECT_EQ(step.context.status, 1016);
    EXPECT_TRUE(outOfMemory(step.log, "800"));
  }
  {
    // Any other container of the step: the size is not known.
    ldvtest::Step step;
    const int32_t status =
        limdep::ldvRunStepBody(step.context, []() -> int32_t { throw std::bad_alloc(); });
    EXPECT_EQ(status, 1016);
    EXPECT_TRUE(outOfMemory(step.log, "an unknown number of"));
  }
  {
    // A step exit and an ordinary end keep their statuses and say nothing of memory.
    ldvtest::Step step;
    EXPECT_EQ(
        limdep::ldvRunStepBody(step.context, []() -> int32_t { throw procs::ProcStepEnd{1012}; }),
        1012);
    EXPECT_EQ(limdep::ldvRunStepBody(step.context, [] { return int32_t{4}; }), 4);
    EXPECT_TRUE(step.log.lines.empty());
  }
}

}  // namespace
