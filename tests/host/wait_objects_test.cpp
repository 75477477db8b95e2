// Wait objects, host threads and each thread's own trap frames, through the HostServices
// table: a worker that waits for work or a stop, the end object the host signals, a trap taken
// on the worker by a handler it registered itself, and a trap no handler of the worker takes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host_fixture.h"
#include "runtime/trap.h"
#include "trap_handlers.h"

namespace {

class WaitObjectsTest : public HostTest {
 protected:
  HostWaitObject* make(bool signalled = false) {
    uint8_t record[32] = {};
    record[0] = signalled ? 1 : 0;
    HostWaitObject* object = services_->createWaitObject(services_, record);
    EXPECT_NE(object, nullptr);
    return object;
  }
};

TEST_F(WaitObjectsTest, SignalCarriesAStatusUntilReset) {
  HostWaitObject* object = make();
  int32_t status = -7;
  EXPECT_EQ(object->test(object, &status), 0);
  EXPECT_EQ(status, -7);  // untouched while clear
  object->signal(object, static_cast<int32_t>(0x803FC002u));
  EXPECT_EQ(object->test(object, &status), 1);
  EXPECT_EQ(static_cast<uint32_t>(status), 0x803FC002u);
  object->reset(object);
  EXPECT_EQ(object->test(object, nullptr), 0);
  object->release(object);

  HostWaitObject* initially = make(true);
  EXPECT_EQ(initially->test(initially, nullptr), 1);
  initially->release(initially);
}

TEST_F(WaitObjectsTest, WaitAnyGivesTheFirstSignalledOrTheCountOnTimeOut) {
  HostContext* context = services_->currentContext(services_);
  HostWaitObject* objects[3] = {make(), make(), make()};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(context->waitAny(context, 3, objects, 0, 30), 3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
  objects[2]->signal(objects[2], 0);
  objects[1]->signal(objects[1], 0);
  EXPECT_EQ(context->waitAny(context, 3, objects, 0, -1), 1);  // list order, not signal order
  EXPECT_EQ(context->waitAny(context, 1, objects, 0, 0), 1);   // a test of objects[0] alone
  HostWaitObject* withNull[2] = {objects[1], nullptr};
  EXPECT_EQ(context->waitAny(context, 2, withNull, 0, -1), 2);  // refused, not a hang
  for (HostWaitObject* object : objects) object->release(object);
}

// A worker in the manner of the threaded levelization: waits for work or a stop, sums the
// buffer it is handed, clears its work object and waits again.
struct Worker {
  HostServices* services = nullptr;
  HostWaitObject* work = nullptr;
  HostWaitObject* stop = nullptr;
  const int* buffer = nullptr;
  int count = 0;
  int64_t total = 0;
  HostContext* context = nullptr;
};

int32_t workerMain(void* argument) {
  auto* worker = static_cast<Worker*>(argument);
  worker->context = worker->services->currentContext(worker->services);
  HostWaitObject* objects[2] = {worker->work, worker->stop};
  for (;;) {
    const int64_t which = worker->context->waitAny(worker->context, 2, objects, 0, -1);
    if (which != 0) return which == 1 ? 0 : 5;
    for (int i = 0; i < worker->count; ++i) worker->total += worker->buffer[i];
    worker->work->reset(worker->work);
  }
}

TEST_F(WaitObjectsTest, AWorkerServesBuffersUntilItIsStopped) {
  Worker worker;
  worker.services = services_;
  worker.work = make();
  worker.stop = make();
  HostWaitObject* ended = make();
  HostThreadStart start{workerMain, &worker, ended, 0x80000000u, 0};
  HostThread* thread = services_->startThread(services_, &start);
  ASSERT_NE(thread, nullptr);
  const int data[4] = {1, 2, 3, 4};
  int64_t expected = 0;
  for (int round = 1; round <= 50; ++round) {
    worker.buffer = data;
    worker.count = round % 5;
    for (int i = 0; i < worker.count; ++i) expected += data[i];
    worker.work->signal(worker.work, 0);
    while (worker.work->test(worker.work, nullptr) == 1) services_->yield(services_);
  }
  EXPECT_EQ(worker.total, expected);  // 10 rounds of each count 0..4: 10 * (0+1+3+6+10)
  EXPECT_EQ(expected, 200);
  EXPECT_EQ(thread->finished(thread, nullptr), 0);
  EXPECT_EQ(thread->endRequested(thread), 0);
  thread->requestEnd(thread);
  EXPECT_EQ(thread->endRequested(thread), 1);
  worker.stop->signal(worker.stop, 0);
  HostContext* mine = services_->currentContext(services_);
  EXPECT_EQ(mine->waitAny(mine, 1, &ended, 0, 10000), 0);
  int32_t result = -1;
  EXPECT_EQ(ended->test(ended, &result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(thread->finished(thread, &result), 1);
  EXPECT_NE(worker.context, mine);  // the worker had a context of its own
  thread->release(thread);
  for (HostWaitObject* object : {worker.work, worker.stop, ended}) object->release(object);
}

struct TrapWorker {
  bool registerHandler = false;
  uint32_t caught = 0;
  size_t framesSeenOnCaller = 0;
};

int32_t trapWorkerMain(void* argument) {
  auto* worker = static_cast<TrapWorker*>(argument);
  if (!worker->registerHandler) {
    rtRaiseTrap(kTrapFloatOverflow);  // no frame of the worker takes it
    return 0;
  }
  HostJumpBuffer jump{};
  const bool trapped = rtRunGuarded(takeTrap, jump, [] { rtRaiseTrap(kTrapUndefinedPower); });
  worker->caught = trapped ? jump.trapCode : 0;
  return 3;
}

TEST_F(WaitObjectsTest, TrapsOnAThreadStayOnThatThread) {
  // The calling thread holds a frame of its own that declines every trap: a trap on the worker
  // must never be offered to it.
  HostJumpBuffer outerJump{};
  rtRunGuarded(declineTrap, outerJump, [&] {
    for (const bool registerHandler : {true, false}) {
      TrapWorker worker;
      worker.registerHandler = registerHandler;
      HostWaitObject* ended = make();
      HostThreadStart start{trapWorkerMain, &worker, ended, 0, 0};
      HostThread* thread = services_->startThread(services_, &start);
      ASSERT_NE(thread, nullptr);
      thread->release(thread);  // joins
      int32_t result = 0;
      ASSERT_EQ(ended->test(ended, &result), 1);
      if (registerHandler) {
        EXPECT_EQ(worker.caught, kTrapUndefinedPower);
        EXPECT_EQ(result, 3);
      } else {
        EXPECT_EQ(static_cast<uint32_t>(result), kHostStatusInvalid);  // ended, not aborted
      }
      ended->release(ended);
    }
  });
}

struct SelfReleasing {
  HostServices* services = nullptr;
  HostWaitObject* go = nullptr;
  HostThread* self = nullptr;
};

int32_t releaseItself(void* argument) {
  auto* state = static_cast<SelfReleasing*>(argument);
  HostContext* context = state->services->currentContext(state->services);
  context->waitAny(context, 1, &state->go, 0, -1);
  state->self->release(state->self);  // must neither wait for itself nor end the process
  return 9;
}

TEST_F(WaitObjectsTest, AThreadMayReleaseItsOwnHandle) {
  SelfReleasing state;
  state.services = services_;
  state.go = make();
  HostWaitObject* ended = make();
  HostThreadStart start{releaseItself, &state, ended, 0, 0};
  state.self = services_->startThread(services_, &start);
  ASSERT_NE(state.self, nullptr);
  state.go->signal(state.go, 0);
  HostContext* mine = services_->currentContext(services_);
  ASSERT_EQ(mine->waitAny(mine, 1, &ended, 0, 10000), 0);
  int32_t result = 0;
  EXPECT_EQ(ended->test(ended, &result), 1);
  EXPECT_EQ(result, 9);
  ended->release(ended);
  state.go->release(state.go);
}

TEST_F(WaitObjectsTest, TheClockIsWallTimeInSeconds) {
  const double before = services_->clock(services_);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double after = services_->clock(services_);
  EXPECT_GT(before, 1.6e9);  // after September 2020, as seconds since 1970
  EXPECT_GE(after - before, 0.015);
  EXPECT_LT(after - before, 5.0);
}

}  // namespace
