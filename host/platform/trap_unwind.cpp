// The key function of the trap unwind type: its type information is emitted here, once.
#include "tidemark/host/trap_unwind.h"

namespace host {
TrapUnwind::~TrapUnwind() = default;
}  // namespace host
