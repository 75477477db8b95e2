// The trap handler pushed with every trap frame of the guarded model operations and tasks: the
// runtime's side of trap handling, beside the guarded runner (runtime/trap.h) that catches the
// unwind.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Host abort codes 0 and 12 are declined (3). Any other trap is taken: its code and word go
// into the jump buffer handed over with the frame and the context unwinds to the frame.
extern "C" int32_t rtAbortHandler(HostContext* context, HostTrapFrame* frame, uint32_t code,
                                  int64_t word);
