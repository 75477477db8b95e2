// Combinations of candidate forecasts: a combination node's children are its sources (models
// of any family, selection lists or further combinations), fitted like any candidate; once they
// are, the combination engine `vxkestrel` weighs their forecasts over the fit span by the
// combination's method and gives the combined forecasts with their standard errors, which stay
// in the node's model object (read through manager/combination_results.h); the node holds the
// criterion over the holdout, the statistics and one estimate row per weight. The combination's
// score is a CSLScore document naming its sources' score groups.
#pragma once

#include <cstdint>
#include <vector>

#include "manager/session_state.h"

// Combines the node's fitted sources in the mode: 0 with fit outcome 1; 0 with fit outcome 2
// and status -10 when no source is usable (every source failed, or none is of the series'
// kind: intermittent-demand sources for an intermittent series, the others otherwise, with one
// demand base) or the engine finds no weights; -4 without combination settings; -18 when the
// engine does not load. In run modes 3 and 4 the caller's stored weights are used.
int32_t mgrCombine(MgrSessionState& session, ModelNode& node, int32_t mode);

// The models whose results a source stands for: itself, the chosen model of a selection list,
// or the combination itself.
const ModelNode* mgrCombineSourceModel(const ModelNode& source);

// The IDM model a source stands for: the source itself when it is one; for an intermittent
// list, its chosen model followed down; for an intermittent combination, the IDM model whose
// demand base its sources share. Null otherwise.
const ModelNode* mgrCombineFindIdmSource(const ModelNode& source);

// Releases the combination's model object and held result record: with `full` 0 a combination
// on the selected path keeps both. 0.
int32_t mgrCombineRelease(MgrSessionState& session, ModelNode& node, int32_t full);

// Before a pass fits the tree's models: a selection pass combines every combination again; the
// forecast pass marks the selected path, combines again the combinations on it and releases the
// others' objects with their series (their criteria and statistics of the selection pass
// stand), the held results of every external model and the objects of those off the path.
void mgrCombineStartPass(MgrSessionState& session, ModelNode& root, int32_t mode);

// Combines every combination in the tree, sources before the combinations that use them.
void mgrCombineAll(MgrSessionState& session, ModelNode& node, int32_t mode);

// The CSLScore document of a combined node into its score text (the sources are scored first,
// so their group names are known): 0, or -24.
int32_t mgrGatherCombinationScore(MgrSessionState& session, ModelNode& node);
