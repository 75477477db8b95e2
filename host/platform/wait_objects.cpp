// Wait objects and host threads on the standard library. All wait objects share one mutex and
// one condition variable, so a wait can span objects made at different times; a thread's
// routine runs under a base trap frame, so a trap the routine does not take ends the thread
// with a status instead of the process.
#include "host/platform/wait_objects.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "host/platform/host_impl.h"
#include "tidemark/host/trap_unwind.h"

namespace host {
namespace {

// Never destroyed: a thread that released its own handle may still be signalling while the
// process exits.
std::mutex& waitMutex = *new std::mutex;
std::condition_variable& waitChanged = *new std::condition_variable;

struct WaitObject {
  HostWaitObject table;  // first: the table pointer is the object
  bool signalled = false;
  int32_t status = 0;
};

WaitObject* objectOf(HostWaitObject* table) { return reinterpret_cast<WaitObject*>(table); }

void waitObjectRelease(HostWaitObject* table) { delete objectOf(table); }

// Notified under the lock, so that a waiter that wakes (and may release the object) finds the
// signalling thread done with the object and the condition variable.
void waitObjectSignal(HostWaitObject* table, int32_t status) {
  std::lock_guard guard(waitMutex);
  objectOf(table)->signalled = true;
  objectOf(table)->status = status;
  waitChanged.notify_all();
}

void waitObjectReset(HostWaitObject* table) {
  std::lock_guard guard(waitMutex);
  objectOf(table)->signalled = false;
  objectOf(table)->status = 0;
}

int32_t waitObjectTest(HostWaitObject* table, int32_t* status) {
  std::lock_guard guard(waitMutex);
  const WaitObject* object = objectOf(table);
  if (object->signalled && status != nullptr) *status = object->status;
  return object->signalled ? 1 : 0;
}

struct Thread {
  HostThread table;  // first: the table pointer is the thread
  HostThreadStart start{};
  std::atomic<bool> endRequested{false};
  std::atomic<bool> finished{false};
  std::atomic<int32_t> result{0};
  std::thread thread;
  bool releasedByRoutine = false;  // set on the thread itself: it frees itself when it ends
};

Thread* threadOf(HostThread* table) { return reinterpret_cast<Thread*>(table); }

// The base frame of a host thread takes every trap that reaches it and unwinds to itself.
int32_t takeEveryTrap(HostContext* context, HostTrapFrame* frame, uint32_t code, int64_t word) {
  if (frame->jumpBuffer != nullptr) {
    frame->jumpBuffer->trapCode = code;
    frame->jumpBuffer->trapWord = word;
  }
  context->unwindToFrame(context, frame, code, word);
  return kTrapHandlerTaken;
}

void runThread(Thread* thread) {
  int32_t result = asStatus(kHostStatusInvalid);
  HostContext* context = currentContext();
  HostJumpBuffer jump{};
  HostTrapFrame* frame = context->pushTrapFrame(context, takeEveryTrap, &jump, 0);
  try {
    result = thread->start.routine(thread->start.argument);
  } catch (...) {
    // A trap unwound to the base frame, or the routine failed: the thread ends with a status.
    result = asStatus(kHostStatusInvalid);
  }
  context->popTrapFrame(context, frame);
  thread->result = result;
  thread->finished = true;
  if (thread->start.ended != nullptr) thread->start.ended->signal(thread->start.ended, result);
  if (thread->releasedByRoutine) delete thread;
}

void threadRequestEnd(HostThread* table) { threadOf(table)->endRequested = true; }

int32_t threadEndRequested(HostThread* table) { return threadOf(table)->endRequested ? 1 : 0; }

int32_t threadFinished(HostThread* table, int32_t* result) {
  Thread* thread = threadOf(table);
  if (!thread->finished) return 0;
  if (result != nullptr) *result = thread->result;
  return 1;
}

void threadRelease(HostThread* table) {
  Thread* thread = threadOf(table);
  thread->endRequested = true;
  if (thread->thread.joinable() && thread->thread.get_id() == std::this_thread::get_id()) {
    // Released by its own routine: the thread cannot wait for itself; it ends on its own.
    thread->thread.detach();
    thread->releasedByRoutine = true;
    return;
  }
  if (thread->thread.joinable()) thread->thread.join();
  delete thread;
}

}  // namespace

HostWaitObject* createWaitObject(bool signalled) {
  auto* object = new (std::nothrow) WaitObject;
  if (object == nullptr) return nullptr;
  object->table.release = waitObjectRelease;
  object->table.signal = waitObjectSignal;
  object->table.reset = waitObjectReset;
  object->table.test = waitObjectTest;
  object->signalled = signalled;
  return &object->table;
}

int64_t waitAnyObject(int64_t count, HostWaitObject* const* objects, int64_t timeoutMs) {
  if (count <= 0 || objects == nullptr) return count > 0 ? count : 0;
  for (int64_t i = 0; i < count; ++i)
    if (objects[i] == nullptr) return count;
  int64_t found = count;
  auto anySignalled = [&] {
    for (int64_t i = 0; i < count; ++i)
      if (objectOf(objects[i])->signalled) {
        found = i;
        return true;
      }
    return false;
  };
  std::unique_lock guard(waitMutex);
  if (timeoutMs < 0)
    waitChanged.wait(guard, anySignalled);
  else
    waitChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), anySignalled);
  return found;
}

HostThread* startHostThread(const HostThreadStart& start) {
  if (start.routine == nullptr) return nullptr;
  auto* thread = new (std::nothrow) Thread;
  if (thread == nullptr) return nullptr;
  thread->table.release = threadRelease;
  thread->table.requestEnd = threadRequestEnd;
  thread->table.endRequested = threadEndRequested;
  thread->table.finished = threadFinished;
  thread->start = start;
  try {
    thread->thread = std::thread(runThread, thread);
  } catch (...) {
    delete thread;
    return nullptr;
  }
  return &thread->table;
}

double wallClockSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace host
