// The categories a discrete response is fitted over in a BY group: the levels its kept
// observations show. A level can be in the group's level list with no observation that takes
// part in the fit (only observations of frequency or weight 0 carry it), and a BY group can show
// fewer levels than the step's responses name; a category without observations has no place in
// the likelihood (its thresholds would run together or off to infinity), so the fit numbers the
// observed levels 0, 1, ... and keeps the thresholds between them.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;

// Per response (set-up order), the weighted counts of its kept observations by the group's level
// code; sized to the group's levels for each discrete response that is not the outcome of a
// selection model (whose levels are those of its selected observations), empty otherwise.
using ObservedLevelTallies = std::vector<std::vector<double>>;

// The empty tallies of `setup`'s responses, `levelCounts[r]` levels for response r (its levels
// in the group's design; 0 for a response that is not CLASS).
ObservedLevelTallies ldvObservedLevelTallies(const ModelSetup& setup,
                                             const std::vector<int32_t>& levelCounts);

// After the group's rows are read: each tallied response keeps the levels with observations
// (usedLevelMap and usedLevelCount, cleared when every one of the response's levels has some),
// and each discrete equation keeps the thresholds between its levels (those of a selection
// outcome by its level list; ldvCheckSelectedOutcomes narrows them). A tallied response with
// fewer than two observed levels gives 2018 and the group fails (1).
int32_t ldvFitObservedLevels(ProcedureContext& context, ModelSetup& setup,
                             const ObservedLevelTallies& tallies,
                             const std::vector<int32_t>& levelCounts);

}  // namespace limdep
