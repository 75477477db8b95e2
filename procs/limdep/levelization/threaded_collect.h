// The threaded forms of the level collection and of the combination collection: the reading
// thread fills buffers of observation records and hands each to an idle worker, every worker
// keeps what it sees in containers of its own, and after the last observation the reading
// thread merges the workers' containers into exactly what the one-thread collection builds.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "procs/limdep/levelization/levelize_context.h"

namespace limdep {

// Collects the levels of every CLASS variable and the continuous extremes into `pass` on
// `workers` threads of the context's host. Gives 1 when done; 0 when the threaded form could
// not start or a worker failed (a trap, no memory; reported through the context's messages): the
// pass is then to be discarded and the collection run on one thread.
int32_t effCollectLevelsThreaded(LevelPass* pass, int32_t workers);

// Collects the distinct level tuples (nested levels, then crossed levels) of every design effect
// with CLASS variables on `workers` threads, under the one-thread rules: an observation the
// design does not use adds nothing, a tuple with a missing level is never kept. Gives 1 with
// `seen` filled; 0 when the threaded form could not run or failed (`seen` untouched).
int32_t effCollectCombinationsThreaded(LevelizeContext* context, int32_t workers,
                                       std::vector<std::set<std::vector<int32_t>>>* seen);

}  // namespace limdep
