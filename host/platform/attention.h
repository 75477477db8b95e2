// The user's interrupt of a running program: an interrupt signal (Ctrl-C) while `tidemark run`
// runs sets the attention flag, which procedure steps read through their ProcHost so that long
// work (a bootstrap) stops at its next check and the step ends cleanly.
#pragma once

#include <signal.h>

namespace host {

// Sets the flag (async-signal-safe: the interrupt handler calls it).
void requestAttention();
// True once attention was requested since the flag was last cleared.
bool attentionRequested();
void clearAttention();

// While it lives, an interrupt signal sets the flag instead of ending the process; the
// previous handling is put back when it ends. The flag is cleared when it begins.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  bool installed_ = false;
  struct sigaction previous_ {};
};

}  // namespace host
