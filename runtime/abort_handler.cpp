// rtAbortHandler: turns a trap into an unwind to the guarded operation's frame.
#include "runtime/abort_handler.h"

extern "C" int32_t rtAbortHandler(HostContext* context, HostTrapFrame* frame, uint32_t code,
                                  int64_t word) {
  if (code == 0 || code == 12) return kTrapHandlerDeclined;
  frame->jumpBuffer->trapCode = code;
  frame->jumpBuffer->trapWord = word;
  context->unwindToFrame(context, frame, code, word);
  return kTrapHandlerTaken;  // not reached: the unwind does not return
}
