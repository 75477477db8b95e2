// Building the design's constructed-effect records from the step's EFFECT statements: one
// record per multi-member, collection and lag statement, one or more per spline or polynomial.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/design/constructed_effect.h"

namespace limdep {

// Turns every EFFECT statement (in statement order) into its records in `design`: checks the
// variables and options (numbered messages of set 174), fills each kind's spec, names the
// records and records each statement's range. Returns 0, or 1 / 3 after an error (the design's
// status holds it); the records made so far stay and `design.built` stays unset.
int32_t effBuildConstructedEffects(ConstructedDesign& design,
                                   std::vector<EffectStatementOptions>& statements,
                                   ConstructedVariableTables& tables,
                                   ConstructedMessageSink* messages);

}  // namespace limdep
