// The host of the benchmark programs: made once, bound to the runtime, the environment not read.
#pragma once

#include <memory>

#include "host/platform/host.h"
#include "runtime/host_binding.h"

inline host::Host& benchHost() {
  static const std::unique_ptr<host::Host> host = [] {
    host::HostOptions options;
    options.readEnvironment = false;
    auto h = host::Host::create(options);
    rtBindHost(h->services());
    return h;
  }();
  return *host;
}
