// Traps from the module's side: raising one in the current host context, and running work
// under a trap frame so that a trap becomes a status instead of unwinding the caller.
#pragma once

#include <cstdint>
#include <utility>

#include "tidemark/host/abi.h"
#include "tidemark/host/trap_unwind.h"

// Raises the trap `code` in the calling thread's host context. Returns only when every frame
// declined the trap; with no frame the host ends the process with a fatal message.
void rtRaiseTrap(uint32_t code);

// The calling thread's host context (host word 11, or word 180 when that gives none).
HostContext* rtCurrentContext();

// Runs `body(frame)` under a trap frame pushed with `handler`, handing the body the frame it
// runs under (null when there is no context). Gives true when a trap unwound to this frame; the
// handler left the trap code in jump.trapCode. The frame is popped on every path; an unwind
// aimed at an outer frame goes on past this one. In a module bound to no host there is no
// context to push a frame on: the body runs unguarded, and a trap raised in it ends the process
// with rtRaiseTrap's message.
template <class Body>
bool rtRunGuardedAt(HostTrapHandler handler, HostJumpBuffer& jump, Body&& body) {
  HostContext* context = rtCurrentContext();
  jump = HostJumpBuffer{};
  if (context == nullptr) {
    std::forward<Body>(body)(static_cast<HostTrapFrame*>(nullptr));
    return false;
  }
  HostTrapFrame* frame = context->pushTrapFrame(context, handler, &jump, 0);
  struct PopOnExit {
    HostContext* context;
    HostTrapFrame* frame;
    ~PopOnExit() { context->popTrapFrame(context, frame); }
  } pop{context, frame};
  try {
    std::forward<Body>(body)(frame);
  } catch (const host::TrapUnwind& unwind) {
    if (unwind.frame() != frame) throw;
    return true;
  }
  return false;
}

// rtRunGuardedAt for a body that does not need its frame.
template <class Body>
bool rtRunGuarded(HostTrapHandler handler, HostJumpBuffer& jump, Body&& body) {
  return rtRunGuardedAt(handler, jump, [&](HostTrapFrame*) { std::forward<Body>(body)(); });
}
