// The computation extension's entry: the extension object with its instance factory, and the
// instance's operations (init, the per-group set operations, estimate, forecast, the
// bootstrap in the calling thread or on the thread group, destroy).
#pragma once

#include "tidemark/host/abi.h"
#include "ucengine/pelt_abi.h"

// The extension object from its own pool "VXPELT Pool", or null.
UvcExtension* uvcCreateExtension(HostServices* host, void* startData);
