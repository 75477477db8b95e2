// `tidemark modules`: loads every deliverable through the host and lists its version.
#pragma once

#include "host/platform/host.h"

namespace cli {
// Prints one line per module; gives the exit code (1 when any module failed to load).
int runModulesCommand(host::Host& host);
}  // namespace cli
