// Trap handlers for tests that guard work without the engines' abort handler: one takes
// every trap (records its code and unwinds to its frame), one declines every trap.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

inline int32_t takeTrap(HostContext* context, HostTrapFrame* frame, uint32_t code, int64_t word) {
  frame->jumpBuffer->trapCode = code;
  context->unwindToFrame(context, frame, code, word);
  return kTrapHandlerTaken;
}

inline int32_t declineTrap(HostContext*, HostTrapFrame*, uint32_t, int64_t) {
  return kTrapHandlerDeclined;
}
