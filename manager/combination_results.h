// A combination's results: the combined series stay in its model object (read when asked)
// until the post-adjustment of a chosen combination copies them into its held result record
// and adjusts them there; the parameter count is the object's.
#pragma once

#include <cstdint>
#include <vector>

#include "manager/node_results.h"
#include "manager/output_rows.h"
#include "manager/session_state.h"

// The object's combined series `type` (0 predicted, 1 errors, 2 standard errors, 3 upper, 4
// lower) over the covered length (missing where the object gives none): 0; -4 without
// object; -2 (memory) or -5 when the object refuses.
int32_t mgrCombineReadSeries(const ModelNode& node, int32_t type, std::vector<double>& out);

// The combination's series: from the held result record when there is one, else from the
// object. The first forecast position is the fit end (at most n); the count of forecast
// positions 0 when n is below the covered length. 0; -4 without object; -2 or -5.
int32_t mgrCombineGetSeries(MgrSessionState& session, const ModelNode& node,
                            MgrSeriesRequest& request);

// The object's count of estimated weights; 0 without object or when it cannot tell.
int32_t mgrCombineParameterCount(const ModelNode& node);

// With post-adjustments: the held result record made from the object's series (over the
// covered length, or the caller's axis length when longer) and post-adjusted; for a
// combination of intermittent sources whose statistics of fit are asked of the adjusted
// forecasts, those statistics again. 0 (also without post-adjustments); -4 without object or
// when an adjusting series is missing (the record then holds missing series); -2 or -5.
int32_t mgrCombinePostAdjust(MgrSessionState& session, ModelNode& node);

// The OUTEST rows: one per weight of the object's parameter table, its component the child
// the weight belongs to. 0; -4 without object; -2 or -5 when the object fails.
int32_t mgrCombineOutestRows(const MgrSessionState& session, const ModelNode& node,
                             std::vector<EstimatesRow>& out);

// What the score of a combination reads from its object: the children it kept (positions, in
// child order), their weights, the standard-error mode it was made with and, in the mode of
// estimated correlations, the error correlations of the kept sources (row by row, in the order
// of `sources`).
struct CombineScoreValues {
  std::vector<size_t> sources;
  std::vector<double> weights;
  int32_t stderrMode = 0;
  std::vector<double> correlation;
};
// 0; -4 without object or when the kept sources are not the node's; -2 or -5 when the object
// fails.
int32_t mgrCombineScoreValues(const ModelNode& node, CombineScoreValues& out);
