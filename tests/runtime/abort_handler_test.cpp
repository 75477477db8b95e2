// rtAbortHandler as the guarded operations use it: overflow and undefined-power traps become
// the guard's trap status and the process goes on; host abort codes 0 and 12 are declined.
#include "runtime/abort_handler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "runtime/trap.h"
#include "runtime/trap_math.h"

namespace {

class AbortHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions options;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    rtBindHost(host_->services());
  }
  void TearDown() override { rtBindHost(nullptr); }
  std::unique_ptr<host::Host> host_;
};

TEST_F(AbortHandlerTest, OverflowingExpReturnsTheTrapStatusAndWorkGoesOn) {
  HostJumpBuffer jump;
  double result = 0;
  EXPECT_TRUE(rtRunGuarded(rtAbortHandler, jump, [&] { result = rtExp(709.79); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  EXPECT_EQ(result, 0);  // the assignment never happened
  // The same thread goes on guarding and computing.
  EXPECT_FALSE(rtRunGuarded(rtAbortHandler, jump, [&] { result = rtExp(1.0); }));
  EXPECT_NEAR(result, std::exp(1.0), 1e-15);
}

TEST_F(AbortHandlerTest, NegativeBaseWithFractionalPowerRaisesTheUndefinedPowerTrap) {
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(rtAbortHandler, jump, [] { rtPow(-2.0, 0.5); }));
  EXPECT_EQ(jump.trapCode, kTrapUndefinedPower);
  int32_t result = 0;
  host_->services()->statusAfterTrap(33, &result, 0x10000000);
  EXPECT_EQ(static_cast<uint32_t>(result), kTrapUndefinedPower);
}

TEST_F(AbortHandlerTest, HostAbortCodesZeroAndTwelveAreDeclined) {
  HostContext* context = rtCurrentContext();
  HostJumpBuffer jump{};
  HostTrapFrame* frame = context->pushTrapFrame(context, rtAbortHandler, &jump, 0);
  EXPECT_EQ(rtAbortHandler(context, frame, 0, 0), kTrapHandlerDeclined);
  EXPECT_EQ(rtAbortHandler(context, frame, 12, 0), kTrapHandlerDeclined);
  EXPECT_EQ(jump.trapCode, 0u);  // nothing was written
  context->popTrapFrame(context, frame);
}

}  // namespace
