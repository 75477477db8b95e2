// The computation extension's entry: the extension object with its instance factory, and the
// instance's operations (init, the per-group set operations, estimate, forecast, the
// bootstrap in the calling thread or on the thread group, destroy).
#pragma once

#include "tidemark/host/abi.h"
#include "tidemark/host/task_runner_abi.h"
#include "ucengine/pelt_abi.h"

// The extension object from its own pool "VXPELT Pool", or null.
UvcExtension* uvcCreateExtension(HostServices* host, void* startData);

struct UvcChunk;

// A grid node's share of a bootstrap: the chunks whose number modulo shareCount is `share`, of
// a bootstrap (seed, replications) of the instance's estimated and forecast BY group, run on
// the instance's thread group. The chunks (all of them, the others left empty) stay in the
// instance's run pool; *chunks and *count give them.
int32_t uvcRunBootstrapShare(UvcInstance* instance, int32_t seed, int32_t replications,
                             int32_t share, int32_t shareCount, const UvcChunk** chunks,
                             int32_t* count);

// The extension's node entry (word 12 of the extension object): reads "PELT_DATA" and
// "PELT_SPEC" from the work's input, estimates and forecasts the BY group as the master did,
// runs the node's share of the bootstrap and writes each of its chunks as "PELT_BOOTVAR".
int32_t uvcRunGridNode(void* extension, const TaskRunnerNodeWork* work);
