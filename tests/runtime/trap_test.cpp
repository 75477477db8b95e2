// Guarded work from the module's side when the module is bound to no host: no context exists
// to push a trap frame on, so the work runs unguarded, and a trap raised without a host ends
// the process with a message instead of following a null context.
#include "runtime/trap.h"

#include <gtest/gtest.h>

#include "host/trap_handlers.h"
#include "runtime/host_binding.h"

namespace {

TEST(TrapWithoutHost, GuardedWorkRunsUnguarded) {
  rtBindHost(nullptr);
  ASSERT_EQ(rtCurrentContext(), nullptr);
  HostJumpBuffer jump;
  jump.trapCode = 99;
  bool ran = false;
  EXPECT_FALSE(rtRunGuarded(takeTrap, jump, [&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(jump.trapCode, 0u);  // the jump buffer is cleared as for a guarded run
}

TEST(TrapWithoutHostDeathTest, TrapIsFatalAndSaysWhy) {
  rtBindHost(nullptr);
  EXPECT_DEATH(
      {
        HostJumpBuffer jump;
        rtRunGuarded(takeTrap, jump, [] { rtRaiseTrap(kTrapFloatOverflow); });
      },
      "0xC0000091.*not bound to a host");
}

}  // namespace
