// The results of a fitted node read by its family: the smoothing, ARIMA, UCM, intermittent-
// demand and inactive models hold copies made by their fit; an external model holds its
// engine's series in its held result record; a combination reads its live model object, or
// its held result record once the post-adjustment made one. Outputs, sources of combinations
// and the post-adjustment of the chosen model go through here.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// A fetch of a node's series: n positions into each given array (null: not wanted), with the
// first forecast position and the count of forecast positions given back.
struct MgrSeriesRequest {
  int64_t n = 0;
  double* predicted = nullptr;
  double* errors = nullptr;
  double* lower = nullptr;
  double* upper = nullptr;
  double* standardErrors = nullptr;
  int64_t first = 0;  // out
  int64_t count = 0;  // out
};

// Fills the request's arrays from results a fit copied: n positions of each series (missing
// beyond them); forecasts start at the end of the usable observations. 0.
int32_t mgrCopiedSeries(const MgrSessionState& session, const MgrResults& results,
                        MgrSeriesRequest& request);

// Fills the request's arrays from the node's results (positions the family does not give are
// missing): 0; -4 when the node holds no results; -2 or -5 when its engine fails.
int32_t mgrNodeSeries(MgrSessionState& session, const ModelNode& node, MgrSeriesRequest& request);

// The positions the node's results cover (data and lead); 0 without results.
int64_t mgrNodeLength(const ModelNode& node);

// The node's number of estimated parameters by its family (0 when it cannot be told).
int32_t mgrNodeParameterCount(const ModelNode& node);

// Applies the session's post-adjustments to the chosen model's results by its family: 0 (also
// without any), or the family's status (-4 an adjusting series is missing, -2 memory, -5 an
// engine failure).
int32_t mgrPostAdjustModel(MgrSessionState& session, ModelNode& node);
