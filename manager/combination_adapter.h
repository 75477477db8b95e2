// Combinations of candidate forecasts: a combination node's children are its sources (models
// of any family, selection lists or further combinations), fitted like any candidate; once they
// are, the combination engine `vxkestrel` weighs their forecasts over the fit span by the
// combination's method and gives the combined forecasts with their standard errors, which the
// node then holds like a fitted model (criterion over the holdout, results, one estimate row per
// weight). The combination's score is a CSLScore document naming its sources' score groups.
#pragma once

#include <cstdint>
#include <vector>

#include "manager/session_state.h"

// Combines the node's fitted sources in the mode: 0 with fit outcome 1; 0 with fit outcome 2
// and status -10 when no source is usable (every source failed) or the engine finds no
// weights; -4 without combination settings; -18 when the engine does not load.
int32_t mgrCombine(MgrSessionState& session, ModelNode& node, int32_t mode);

// The models whose results a source stands for: itself, the chosen model of a selection list,
// or the combination itself.
const ModelNode* mgrCombineSourceModel(const ModelNode& source);

// Combines every combination in the tree, sources before the combinations that use them.
void mgrCombineAll(MgrSessionState& session, ModelNode& node, int32_t mode);

// The CSLScore document of a combined node into its score text (the sources are scored first,
// so their group names are known): 0, or -24.
int32_t mgrGatherCombinationScore(MgrSessionState& session, ModelNode& node);
