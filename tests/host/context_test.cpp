// Trap frames of the host context: a trap goes to the innermost frame that takes it, unwinds
// through C++ destructors, and the status after a trap tells its code.
#include <string>
#include <thread>

#include "host_fixture.h"
#include "runtime/trap.h"
#include "trap_handlers.h"

namespace {

using ContextTest = HostTest;

TEST_F(ContextTest, TrapUnwindsToTheGuardAndRunsDestructors) {
  bool destroyed = false;
  struct Sentinel {
    bool* flag;
    ~Sentinel() { *flag = true; }
  };
  HostJumpBuffer jump;
  const bool trapped = rtRunGuarded(takeTrap, jump, [&] {
    Sentinel sentinel{&destroyed};
    rtRaiseTrap(kTrapFloatOverflow);
    FAIL() << "the trap returned";
  });
  EXPECT_TRUE(trapped);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  int32_t result = 0;
  EXPECT_EQ(services_->statusAfterTrap(33, &result, 0x10000000),
            static_cast<int32_t>(kTrapFloatOverflow));
  EXPECT_EQ(result, static_cast<int32_t>(kTrapFloatOverflow));
}

TEST_F(ContextTest, DeclinedTrapGoesToTheOuterFrame) {
  HostJumpBuffer outer, inner;
  bool innerTrapped = true;
  const bool outerTrapped = rtRunGuarded(takeTrap, outer, [&] {
    innerTrapped = rtRunGuarded(declineTrap, inner, [] { rtRaiseTrap(kTrapUndefinedPower); });
  });
  EXPECT_TRUE(outerTrapped);
  EXPECT_EQ(outer.trapCode, kTrapUndefinedPower);
  // The inner guard never returned: its frame was popped as the unwind passed it.
  EXPECT_TRUE(innerTrapped);
  // The stack is empty again: a new guard works as the first one did.
  HostJumpBuffer again;
  EXPECT_FALSE(rtRunGuarded(takeTrap, again, [] {}));
}

TEST_F(ContextTest, TrapDeclinedByEveryFrameReturnsToTheRaiser) {
  HostJumpBuffer jump;
  bool continued = false;
  EXPECT_FALSE(rtRunGuarded(declineTrap, jump, [&] {
    rtRaiseTrap(12);  // a host abort code that the frame does not take
    continued = true;
  }));
  EXPECT_TRUE(continued);
}

TEST_F(ContextTest, OtherExceptionsPopTheFrameToo) {
  HostJumpBuffer jump;
  EXPECT_THROW(rtRunGuarded(takeTrap, jump, [] { throw std::string("not a trap"); }), std::string);
  // Nothing is left on the stack: the next trap reaches the next guard.
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [] { rtRaiseTrap(kTrapFloatOverflow); }));
}

using ContextDeathTest = HostTest;

TEST_F(ContextDeathTest, TrapWithNoFrameIsFatalAndNamesTheTrap) {
  EXPECT_DEATH(rtRaiseTrap(kTrapFloatOverflow), "0xC0000091.*floating-point overflow");
}

TEST_F(ContextTest, ContextIsPerThreadAndNeverNull) {
  HostContext* mine = services_->currentContext(services_);
  HostContext* theirs = nullptr;
  std::thread other([&] { theirs = services_->currentContext(services_); });
  other.join();
  EXPECT_NE(mine, nullptr);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(services_->defaultContext(services_), mine);
}

}  // namespace
