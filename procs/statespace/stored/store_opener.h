// The item stores that OUTSTORE$= and INSTORE$= name, opened through the host's store service:
// an output store starts empty; an input store must exist and hold a model record, the mark of
// a scoring store, and is opened for update (the scoring run rewrites its group records).
#pragma once

#include <cstdint>

#include "procs/statespace/handlers/procedure_statement.h"
#include "tidemark/host/output_abi.h"

namespace ssm {

// The opener over the host vector's store service; its `open` gives 153/154-style statuses
// through sspCheckStoreName. Without the service the opener has no `open`.
SspStoreOpener sspHostStoreOpener(HostVector* vector);

// Closes a store that the opener opened (flag 1) and clears the handle; nothing without one.
void sspCloseOpenedStore(HostVector* vector, void*& handle);

}  // namespace ssm
