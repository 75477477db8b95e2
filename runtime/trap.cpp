// Raising traps through the kept host pointer.
#include "runtime/trap.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/host_binding.h"

HostContext* rtCurrentContext() {
  HostServices* host = rtHost();
  if (host == nullptr) return nullptr;
  HostContext* context = host->currentContext(host);
  return context != nullptr ? context : host->defaultContext(host);
}

void rtRaiseTrap(uint32_t code) {
  HostContext* context = rtCurrentContext();
  if (context == nullptr) {
    // No host to unwind through: nothing can turn the trap into a status.
    std::fprintf(stderr, "FATAL: trap 0x%08X raised in a module that is not bound to a host\n",
                 code);
    std::abort();
  }
  context->raiseTrap(context, code, 0);
}
