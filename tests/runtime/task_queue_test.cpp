// The task counter and runner: batches run inline and on a small pool of std::threads standing
// in for the host's, tasks that trap (only that task ends, its abort routine runs, the count
// still reaches 0), host aborts that the handler declines, partial submissions, and the waits.
#include "runtime/task_queue.h"

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/abort_handler.h"
#include "runtime/host_binding.h"
#include "runtime/trap.h"
#include "runtime/trap_math.h"

namespace {

constexpr int32_t kNoEvent = static_cast<int32_t>(kHostStatusNoMemory);
constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);

// An event that counts what is done to it, so that a test can see when and how often the
// counter signals. Single-threaded use only.
struct RecordingEvent {
  HostEvent table{};
  int signals = 0;
  int rearms = 0;
  int64_t lastRearm = -1;
  bool released = false;

  RecordingEvent() {
    table.release = [](HostEvent* e) { of(e)->released = true; };
    table.rearm = [](HostEvent* e, int64_t count) {
      ++of(e)->rearms;
      of(e)->lastRearm = count;
    };
    table.signal = [](HostEvent* e, int64_t) { ++of(e)->signals; };
  }
  static RecordingEvent* of(HostEvent* e) { return reinterpret_cast<RecordingEvent*>(e); }
};

enum class Behaviour { kFinish, kOverflow, kUndefinedPower, kHostAbort12, kHostAbort0 };

// A submitter's task: the task record first, then what the test reads back.
struct TestTask {
  TaskRecord record{};
  Behaviour behaviour = Behaviour::kFinish;
  const RecordingEvent* watched = nullptr;  // when set, its signals are noted at the run
  int runs = 0;
  int reachedEnd = 0;
  int aborts = 0;
  int32_t abortCode = 0;
  int signalsAtRun = -1;
};

void runTestTask(void*, TaskRecord* record, int64_t, int64_t) {
  auto* task = reinterpret_cast<TestTask*>(record);
  ++task->runs;
  if (task->watched != nullptr) task->signalsAtRun = task->watched->signals;
  volatile double sink = 0;
  switch (task->behaviour) {
    case Behaviour::kFinish:
      break;
    case Behaviour::kOverflow:
      sink = rtExp(710.0);  // above ln(DBL_MAX) = 709.78...
      break;
    case Behaviour::kUndefinedPower:
      sink = rtPow(-2.0, 0.5);
      break;
    case Behaviour::kHostAbort12:
      rtRaiseTrap(12);
      break;
    case Behaviour::kHostAbort0:
      rtRaiseTrap(0);
      break;
  }
  (void)sink;
  ++task->reachedEnd;
}

void abortTestTask(void*, TaskRecord* record, int32_t code) {
  auto* task = reinterpret_cast<TestTask*>(record);
  ++task->aborts;
  task->abortCode = code;
}

std::vector<TestTask> makeTasks(const std::vector<Behaviour>& behaviours, TaskCounter* counter,
                                const RecordingEvent* watched = nullptr) {
  std::vector<TestTask> tasks(behaviours.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].record = TaskRecord{runTestTask, abortTestTask, nullptr, counter};
    tasks[i].behaviour = behaviours[i];
    tasks[i].watched = watched;
  }
  return tasks;
}

// A counter whose event is a RecordingEvent: rtCounterInit finds an event and re-arms it.
struct RecordedCounter {
  RecordingEvent event;
  TaskCounter counter{};
  explicit RecordedCounter(int64_t count) {
    counter.event = &event.table;
    EXPECT_EQ(rtCounterInit(&counter, count), 0);
  }
};

class TaskQueueTest : public HostTest {};

TEST_F(TaskQueueTest, CounterMakesItsEventOnceKeepsItAcrossBatchesAndReleaseClearsIt) {
  TaskCounter counter{};
  ASSERT_EQ(rtCounterInit(&counter, 4), 0);
  ASSERT_NE(counter.event, nullptr);
  EXPECT_EQ(counter.count.value, 4);
  EXPECT_EQ(counter.count.tag, 3157);
  HostEvent* first = counter.event;
  ASSERT_EQ(rtCounterInit(&counter, 2), 0);
  EXPECT_EQ(counter.event, first);
  EXPECT_EQ(counter.count.value, 2);

  // Bad input leaves the counter as it was.
  EXPECT_EQ(rtCounterInit(nullptr, 1), kInvalid);
  EXPECT_EQ(rtCounterInit(&counter, -1), kInvalid);
  EXPECT_EQ(counter.count.value, 2);

  rtCounterRelease(&counter);
  EXPECT_EQ(counter.event, nullptr);
  EXPECT_EQ(counter.count.value, 0);
  EXPECT_EQ(counter.count.tag, 0);
  rtCounterRelease(&counter);  // a second release finds nothing to release
  rtCounterRelease(nullptr);
}

TEST(TaskQueueWithoutHost, CounterWithoutAnEventCannotBeSetUp) {
  rtBindHost(nullptr);
  TaskCounter counter{};
  counter.count.value = 9;
  EXPECT_EQ(rtCounterInit(&counter, 3), kNoEvent);
  EXPECT_EQ(counter.event, nullptr);
  EXPECT_EQ(counter.count.value, 9);  // unchanged
  EXPECT_EQ(counter.count.tag, 0);
  EXPECT_EQ(rtCounterWait(&counter), kInvalid);  // nothing to wait on
}

TEST_F(TaskQueueTest, InlineBatchOfThreeSignalsOnceAfterTheThird) {
  RecordedCounter recorded(3);
  // The event is re-armed for the batch's single signal, not for the number of tasks.
  EXPECT_EQ(recorded.event.rearms, 1);
  EXPECT_EQ(recorded.event.lastRearm, 1);
  auto tasks = makeTasks({Behaviour::kFinish, Behaviour::kFinish, Behaviour::kFinish},
                         &recorded.counter, &recorded.event);
  for (auto& task : tasks) rtTaskRun(&task.record, nullptr);
  for (const auto& task : tasks) {
    EXPECT_EQ(task.runs, 1);
    EXPECT_EQ(task.reachedEnd, 1);
    EXPECT_EQ(task.aborts, 0);
    EXPECT_EQ(task.signalsAtRun, 0);  // not even the third task's run saw a signal
  }
  EXPECT_EQ(recorded.event.signals, 1);
  EXPECT_EQ(recorded.counter.count.value, 0);
}

// A batch of 5 of which 2 are submitted: the 3 left over are subtracted, before, between or
// after the two completions; the count reaches 0 at the last step and signals there only.
TEST_F(TaskQueueTest, PartialSubmissionReachesZeroInEveryOrder) {
  for (const std::string order : {"SCC", "CSC", "CCS"}) {
    SCOPED_TRACE(order);
    RecordedCounter recorded(5);
    auto tasks = makeTasks({Behaviour::kFinish, Behaviour::kFinish}, &recorded.counter);
    size_t next = 0;
    for (size_t step = 0; step < order.size(); ++step) {
      EXPECT_EQ(recorded.event.signals, 0) << "before step " << step;
      if (order[step] == 'S') {
        rtCounterSubtract(&recorded.counter, 3);
      } else {
        rtTaskComplete(nullptr, &tasks[next++].record);  // as a pool thread calls it
      }
    }
    EXPECT_EQ(recorded.event.signals, 1);
    EXPECT_EQ(recorded.counter.count.value, 0);
  }
}

TEST_F(TaskQueueTest, SubtractIgnoresZeroAndNegativeAndSignalsAtZeroOrBelow) {
  RecordedCounter recorded(2);
  rtCounterSubtract(&recorded.counter, 0);
  rtCounterSubtract(&recorded.counter, -3);
  rtCounterSubtract(nullptr, 1);
  EXPECT_EQ(recorded.counter.count.value, 2);
  EXPECT_EQ(recorded.event.signals, 0);

  rtCounterSubtract(&recorded.counter, 5);  // overshoots: 2 - 5 = -3 still ends the batch
  EXPECT_EQ(recorded.counter.count.value, -3);
  EXPECT_EQ(recorded.event.signals, 1);

  // A task counted down below 0 does not signal again: only the one reaching exactly 0 does.
  auto tasks = makeTasks({Behaviour::kFinish}, &recorded.counter);
  rtTaskComplete(nullptr, &tasks[0].record);
  EXPECT_EQ(recorded.counter.count.value, -4);
  EXPECT_EQ(recorded.event.signals, 1);
}

TEST_F(TaskQueueTest, TrappingTaskEndsAloneCallsItsAbortRoutineAndStillCountsDown) {
  struct Case {
    Behaviour behaviour;
    uint32_t code;
    bool withAbortRoutine;
  };
  const Case cases[] = {
      {Behaviour::kOverflow, kTrapFloatOverflow, true},
      {Behaviour::kUndefinedPower, kTrapUndefinedPower, true},
      {Behaviour::kOverflow, kTrapFloatOverflow, false},  // a trap with no one to tell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.behaviour));
    RecordedCounter recorded(3);
    auto tasks =
        makeTasks({Behaviour::kFinish, c.behaviour, Behaviour::kFinish}, &recorded.counter);
    if (!c.withAbortRoutine) tasks[1].record.abort = nullptr;
    for (auto& task : tasks) rtTaskRun(&task.record, nullptr);

    EXPECT_EQ(tasks[1].runs, 1);
    EXPECT_EQ(tasks[1].reachedEnd, 0);  // the trap ended the run where it was raised
    EXPECT_EQ(tasks[1].aborts, c.withAbortRoutine ? 1 : 0);
    if (c.withAbortRoutine) {
      EXPECT_EQ(tasks[1].abortCode, static_cast<int32_t>(c.code));
    }
    for (int i : {0, 2}) {
      EXPECT_EQ(tasks[i].reachedEnd, 1);
      EXPECT_EQ(tasks[i].aborts, 0);
    }
    EXPECT_EQ(recorded.counter.count.value, 0);
    EXPECT_EQ(recorded.event.signals, 1);
  }
  // No frame is left behind: a trap raised now, outside any task, still finds a guard of ours.
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(rtAbortHandler, jump, [] { rtExp(800.0); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
}

TEST_F(TaskQueueTest, HostAbortIsDeclinedAndTheTaskRunsOn) {
  for (Behaviour abort : {Behaviour::kHostAbort12, Behaviour::kHostAbort0}) {
    SCOPED_TRACE(static_cast<int>(abort));
    RecordedCounter recorded(1);
    auto tasks = makeTasks({abort}, &recorded.counter);
    rtTaskRun(&tasks[0].record, nullptr);
    EXPECT_EQ(tasks[0].reachedEnd, 1);
    EXPECT_EQ(tasks[0].aborts, 0);
    EXPECT_EQ(recorded.counter.count.value, 0);
    EXPECT_EQ(recorded.event.signals, 1);
  }
}

TEST_F(TaskQueueTest, PoolRoutinesCountEveryTaskDownOnce) {
  RecordedCounter recorded(4);
  auto tasks = makeTasks(std::vector<Behaviour>(4, Behaviour::kFinish), &recorded.counter);

  rtTaskAbort(nullptr, &tasks[0].record, 77, 0);  // a failure the pool reports
  EXPECT_EQ(tasks[0].aborts, 1);
  EXPECT_EQ(tasks[0].abortCode, 77);
  EXPECT_EQ(tasks[0].runs, 0);

  rtTaskAbort(nullptr, &tasks[1].record, 77, 1);  // cancelled: no abort routine
  EXPECT_EQ(tasks[1].aborts, 0);

  tasks[2].record.run = nullptr;  // nothing to run, but still one task of the batch
  rtTaskComplete(nullptr, &tasks[2].record);
  EXPECT_EQ(recorded.counter.count.value, 1);
  EXPECT_EQ(recorded.event.signals, 0);

  rtTaskComplete(nullptr, &tasks[3].record);
  EXPECT_EQ(tasks[3].runs, 1);
  EXPECT_EQ(recorded.counter.count.value, 0);
  EXPECT_EQ(recorded.event.signals, 1);

  // A task outside any counter runs and counts nothing; a null task is ignored.
  auto loose = makeTasks({Behaviour::kOverflow}, nullptr);
  rtTaskRun(&loose[0].record, nullptr);
  EXPECT_EQ(loose[0].aborts, 1);
  rtTaskRun(nullptr, nullptr);
  rtTaskComplete(nullptr, nullptr);
  rtTaskAbort(nullptr, nullptr, 1, 0);
  EXPECT_EQ(recorded.counter.count.value, 0);
}

// ---------------------------------------------------------------------------------------------
// rtSignal's choice of context, through a host table of our own.

struct FakeContext {
  HostContext table{};
  int waits = 0;
  int64_t count = 0;
  HostEvent** events = nullptr;
  uint8_t waitAll = 0xFF;
  int64_t timeout = 0;
  int32_t result = 0;

  explicit FakeContext(int32_t waitResult) : result(waitResult) {
    table.wait = [](HostContext* c, int64_t count, HostEvent** events, void*, uint8_t waitAll,
                    int64_t timeout) {
      auto* self = reinterpret_cast<FakeContext*>(c);
      ++self->waits;
      self->count = count;
      self->events = events;
      self->waitAll = waitAll;
      self->timeout = timeout;
      return self->result;
    };
  }
};

struct FakeHost {
  HostServices table{};
  HostContext* current = nullptr;
  HostContext* fallback = nullptr;
  FakeHost() {
    table.currentContext = [](HostServices* h) { return reinterpret_cast<FakeHost*>(h)->current; };
    table.defaultContext = [](HostServices* h) { return reinterpret_cast<FakeHost*>(h)->fallback; };
  }
};

TEST(TaskQueueSignal, WaitsThroughTheGivenCurrentOrDefaultContext) {
  auto host = std::make_unique<FakeHost>();
  FakeContext current(1), fallback(0), given(0);
  HostEvent* events[2] = {};
  host->current = &current.table;
  host->fallback = &fallback.table;
  rtBindHost(&host->table);

  // A null context is the current one; arguments pass through, the flag narrowed to a byte.
  EXPECT_EQ(rtSignal(nullptr, 2, events, nullptr, 0x101, 250), 1);
  EXPECT_EQ(current.waits, 1);
  EXPECT_EQ(current.count, 2);
  EXPECT_EQ(current.events, events);
  EXPECT_EQ(current.waitAll, 1);
  EXPECT_EQ(current.timeout, 250);

  // The host table given in place of a context also means the current context.
  EXPECT_EQ(rtSignal(&host->table, 1, events, nullptr, 1, -1), 1);
  EXPECT_EQ(current.waits, 2);
  EXPECT_EQ(current.timeout, -1);

  // A context of the caller's own is used as it is.
  EXPECT_EQ(rtSignal(&given.table, 1, events, nullptr, 0x100, 5), 0);
  EXPECT_EQ(given.waits, 1);
  EXPECT_EQ(given.waitAll, 0);

  // No current context: the default one; neither: no wait at all.
  host->current = nullptr;
  EXPECT_EQ(rtSignal(nullptr, 1, events, nullptr, 1, -1), 0);
  EXPECT_EQ(fallback.waits, 1);
  host->fallback = nullptr;
  EXPECT_EQ(rtSignal(nullptr, 1, events, nullptr, 1, -1), kInvalid);

  rtBindHost(nullptr);
  EXPECT_EQ(rtSignal(nullptr, 1, events, nullptr, 1, -1), kInvalid);
  EXPECT_EQ(rtSignal(&given.table, 1, events, nullptr, 1, -1), 0);  // needs no host
  EXPECT_EQ(given.waits, 2);
  EXPECT_EQ(current.waits + fallback.waits, 3);
}

TEST_F(TaskQueueTest, WaitOnTheCounterEndsOnceTheBatchIsDone) {
  TaskCounter counter{};
  ASSERT_EQ(rtCounterInit(&counter, 1), 0);
  // Not yet signalled: a wait with time-out 0 gives "timed out" at once.
  EXPECT_EQ(rtSignal(nullptr, 1, &counter.event, nullptr, 1, 0), 1);
  auto tasks = makeTasks({Behaviour::kFinish}, &counter);
  rtTaskRun(&tasks[0].record, nullptr);
  EXPECT_EQ(rtCounterWait(&counter), 0);
  EXPECT_EQ(rtSignal(services_, 1, &counter.event, nullptr, 1, 0), 0);

  // The next batch waits again: the event was re-armed.
  ASSERT_EQ(rtCounterInit(&counter, 2), 0);
  EXPECT_EQ(rtSignal(nullptr, 1, &counter.event, nullptr, 1, 0), 1);
  rtCounterSubtract(&counter, 2);
  EXPECT_EQ(rtCounterWait(&counter), 0);
  rtCounterRelease(&counter);
  EXPECT_EQ(rtCounterWait(&counter), kInvalid);
}

// ---------------------------------------------------------------------------------------------
// A small pool of std::threads standing in for the host's. A worker runs a task either through
// rtTaskRun, or the way a pool descriptor does: rtTaskComplete under a trap frame of its own
// and rtTaskAbort when a trap ends it. Tasks still queued when the pool is cancelled are handed
// back through rtTaskAbort with the cancelled flag.
class TestPool {
 public:
  enum class Style { kTaskRun, kCompleteOrAbort };

  TestPool(int workers, Style style, bool open = true, int capacity = INT_MAX)
      : style_(style), open_(open), capacity_(capacity) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~TestPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  // 0 when the task was accepted, 1 when refused (the pool is full).
  int32_t submit(TaskRecord* task) {
    {
      std::lock_guard lock(mutex_);
      if (accepted_ == capacity_) return 1;
      ++accepted_;
      queue_.push_back(task);
    }
    changed_.notify_one();
    return 0;
  }

  void cancelPending() {
    std::deque<TaskRecord*> pending;
    {
      std::lock_guard lock(mutex_);
      pending.swap(queue_);
    }
    for (TaskRecord* task : pending) rtTaskAbort(nullptr, task, 0, 1);
  }

 private:
  void work() {
    for (;;) {
      TaskRecord* task = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || (open_ && !queue_.empty()); });
        if (stopping_) return;
        task = queue_.front();
        queue_.pop_front();
      }
      if (style_ == Style::kTaskRun) {
        rtTaskRun(task, nullptr);
      } else {
        HostJumpBuffer jump;
        if (rtRunGuarded(rtAbortHandler, jump, [task] { rtTaskComplete(nullptr, task); }))
          rtTaskAbort(nullptr, task, static_cast<int32_t>(jump.trapCode), 0);
      }
    }
  }

  Style style_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TaskRecord*> queue_;
  std::vector<std::thread> threads_;
  bool open_;
  bool stopping_ = false;
  int capacity_;
  int accepted_ = 0;
};

// Every 5th task overflows and every 7th (not also a 5th) takes an undefined power.
std::vector<Behaviour> mixedBatch(int n) {
  std::vector<Behaviour> behaviours(n, Behaviour::kFinish);
  for (int i = 0; i < n; ++i) {
    if (i % 5 == 4) {
      behaviours[i] = Behaviour::kOverflow;
    } else if (i % 7 == 6) {
      behaviours[i] = Behaviour::kUndefinedPower;
    }
  }
  return behaviours;
}

void expectEachTaskEndedOnce(const std::vector<TestTask>& tasks) {
  for (size_t i = 0; i < tasks.size(); ++i) {
    SCOPED_TRACE(i);
    const TestTask& task = tasks[i];
    EXPECT_EQ(task.runs, 1);
    switch (task.behaviour) {
      case Behaviour::kOverflow:
        EXPECT_EQ(task.reachedEnd, 0);
        EXPECT_EQ(task.aborts, 1);
        EXPECT_EQ(task.abortCode, static_cast<int32_t>(kTrapFloatOverflow));
        break;
      case Behaviour::kUndefinedPower:
        EXPECT_EQ(task.reachedEnd, 0);
        EXPECT_EQ(task.aborts, 1);
        EXPECT_EQ(task.abortCode, static_cast<int32_t>(kTrapUndefinedPower));
        break;
      default:
        EXPECT_EQ(task.reachedEnd, 1);
        EXPECT_EQ(task.aborts, 0);
    }
  }
}

TEST_F(TaskQueueTest, PoolThreadsRunTwoBatchesOnOneCounter) {
  for (TestPool::Style style : {TestPool::Style::kTaskRun, TestPool::Style::kCompleteOrAbort}) {
    SCOPED_TRACE(static_cast<int>(style));
    TaskCounter counter{};
    TestPool pool(4, style);
    for (int batch = 0; batch < 2; ++batch) {
      SCOPED_TRACE(batch);
      constexpr int kTasks = 36;
      auto tasks = makeTasks(mixedBatch(kTasks), &counter);
      ASSERT_EQ(rtCounterInit(&counter, kTasks), 0);
      for (auto& task : tasks) ASSERT_EQ(pool.submit(&task.record), 0);
      ASSERT_EQ(rtCounterWait(&counter), 0);
      EXPECT_EQ(counter.count.value, 0);
      expectEachTaskEndedOnce(tasks);
    }
    rtCounterRelease(&counter);
  }
}

// The pool refuses the 4th of 8 tasks: the submitter stops there, subtracts the 5 it did not
// hand out, and its wait ends once the 3 accepted tasks are done.
TEST_F(TaskQueueTest, RefusedSubmissionStopsTheBatchAndTheWaitStillEnds) {
  constexpr int kTasks = 8;
  TaskCounter counter{};
  ASSERT_EQ(rtCounterInit(&counter, kTasks), 0);
  auto tasks = makeTasks(mixedBatch(kTasks), &counter);
  int submitted = 0;
  {
    TestPool pool(2, TestPool::Style::kTaskRun, /*open=*/true, /*capacity=*/3);
    while (submitted < kTasks && pool.submit(&tasks[submitted].record) == 0) ++submitted;
    EXPECT_EQ(submitted, 3);
    rtCounterSubtract(&counter, kTasks - submitted);
    ASSERT_EQ(rtCounterWait(&counter), 0);
  }
  EXPECT_EQ(counter.count.value, 0);
  expectEachTaskEndedOnce(std::vector<TestTask>(tasks.begin(), tasks.begin() + submitted));
  for (int i = submitted; i < kTasks; ++i) EXPECT_EQ(tasks[i].runs, 0);
  rtCounterRelease(&counter);
}

// Tasks a pool cancels before running them are counted down without their abort routines.
TEST_F(TaskQueueTest, CancelledTasksAreCountedDownWithoutAbortRoutines) {
  constexpr int kTasks = 4;
  TaskCounter counter{};
  ASSERT_EQ(rtCounterInit(&counter, kTasks), 0);
  auto tasks = makeTasks(std::vector<Behaviour>(kTasks, Behaviour::kFinish), &counter);
  TestPool pool(2, TestPool::Style::kCompleteOrAbort, /*open=*/false);
  for (auto& task : tasks) ASSERT_EQ(pool.submit(&task.record), 0);
  pool.cancelPending();
  ASSERT_EQ(rtCounterWait(&counter), 0);
  EXPECT_EQ(counter.count.value, 0);
  for (const auto& task : tasks) {
    EXPECT_EQ(task.runs, 0);
    EXPECT_EQ(task.aborts, 0);
  }
  rtCounterRelease(&counter);
}

}  // namespace
