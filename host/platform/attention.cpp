// The attention flag and the interrupt handler that sets it. The flag is a lock-free atomic,
// the only state a signal handler may touch.
#include "host/platform/attention.h"

#include <atomic>
#include <csignal>

namespace host {
namespace {

std::atomic<int> gAttention{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onInterrupt(int) { gAttention.store(1, std::memory_order_relaxed); }

}  // namespace

void requestAttention() { gAttention.store(1, std::memory_order_relaxed); }
bool attentionRequested() { return gAttention.load(std::memory_order_relaxed) != 0; }
void clearAttention() { gAttention.store(0, std::memory_order_relaxed); }

InterruptScope::InterruptScope() {
  clearAttention();
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  installed_ = sigaction(SIGINT, &action, &previous_) == 0;
}

InterruptScope::~InterruptScope() {
  if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

}  // namespace host
