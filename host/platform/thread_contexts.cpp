// Host contexts: one per thread, holding the thread's stack of trap frames. A trap raised on
// the thread is offered to the frames from the innermost out; the handler that takes it asks
// the context to unwind to its frame, which throws host::TrapUnwind up to the guarded
// operation that pushed the frame. C++ unwinding (never longjmp) runs every destructor.
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "host/platform/events.h"
#include "host/platform/host_impl.h"
#include "host/platform/wait_objects.h"
#include "tidemark/host/trap_unwind.h"

namespace host {
namespace {

struct Context {
  HostContext table;                 // first: the table pointer is the context
  std::deque<HostTrapFrame> frames;  // stable addresses while frames above come and go
  uint32_t lastTrapCode = 0;
};

Context* contextOf(HostContext* table) { return reinterpret_cast<Context*>(table); }

const char* trapName(uint32_t code) {
  switch (code) {
    case kTrapFloatOverflow:
      return "floating-point overflow";
    case kTrapUndefinedPower:
      return "undefined power (a negative base with a non-integral exponent)";
    case 0:
    case 12:
      return "host abort";
    default:
      return "unknown trap";
  }
}

HostTrapFrame* contextPush(HostContext* table, HostTrapHandler handler, HostJumpBuffer* jump,
                           int64_t) {
  Context* context = contextOf(table);
  context->frames.push_back(HostTrapFrame{handler, jump});
  return &context->frames.back();
}

// Pops the frame and any frame pushed after it; a token not on the stack is ignored.
void contextPop(HostContext* table, HostTrapFrame* token) {
  Context* context = contextOf(table);
  for (auto it = context->frames.rbegin(); it != context->frames.rend(); ++it) {
    if (&*it == token) {
      const auto keep =
          context->frames.size() - static_cast<size_t>(it - context->frames.rbegin()) - 1;
      context->frames.resize(keep);
      return;
    }
  }
}

[[noreturn]] void contextUnwind(HostContext*, HostTrapFrame* frame, uint32_t code, int64_t word) {
  throw TrapUnwind(frame, code, word);
}

void contextRaise(HostContext* table, uint32_t code, int64_t word) {
  Context* context = contextOf(table);
  context->lastTrapCode = code;
  if (context->frames.empty()) {
    std::fprintf(stderr, "FATAL: trap 0x%08X (%s) raised outside any guarded operation\n", code,
                 trapName(code));
    std::abort();
  }
  // Innermost first. A handler that takes the trap does not return.
  for (size_t i = context->frames.size(); i-- > 0;) {
    HostTrapFrame& frame = context->frames[i];
    if (frame.handler != nullptr) frame.handler(table, &frame, code, word);
  }
}

int32_t contextWait(HostContext*, int64_t count, HostEvent** events, void*, uint8_t waitAll,
                    int64_t timeoutMs) {
  return waitForEvents(count, events, waitAll != 0, timeoutMs);
}

int64_t contextWaitAny(HostContext*, int64_t count, HostWaitObject* const* objects, int32_t,
                       int64_t timeoutMs) {
  return waitAnyObject(count, objects, timeoutMs);
}

void contextRelease(HostContext*) {}

Context* makeThreadContext() {
  thread_local Context context = [] {
    Context c;
    c.table.release = contextRelease;
    c.table.popTrapFrame = contextPop;
    c.table.pushTrapFrame = contextPush;
    c.table.raiseTrap = contextRaise;
    c.table.unwindToFrame = contextUnwind;
    c.table.wait = contextWait;
    c.table.waitAny = contextWaitAny;
    return c;
  }();
  return &context;
}

}  // namespace

HostContext* currentContext() { return &makeThreadContext()->table; }

// Contexts are per thread: the default context is the calling thread's.
HostContext* defaultContext() { return currentContext(); }

int32_t statusAfterTrap(int32_t, int32_t* result, uint32_t) {
  const auto status = static_cast<int32_t>(makeThreadContext()->lastTrapCode);
  if (result != nullptr) *result = status;
  return status;
}

}  // namespace host
