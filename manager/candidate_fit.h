// The engine model wrapper and the family adapters: one candidate of the model tree fitted
// through its engine's model object (ESM, ARIMA and IDM through the same operation table, each
// with its own rules for skipping a model the series tests rule out), the inactive model that
// leaves the series unmodelled, and the status-log rows of candidates that fail.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// Run modes of a candidate fit.
enum : int32_t {
  kMgrModeSelect = 1,      // fit on the selection span, score over the holdout
  kMgrModeForecast = 2,    // fit on the usable observations and forecast LEAD positions
  kMgrModeSelectOnly = 5,  // select without retries and candidate outputs
};

// Fits the candidate in the mode: 0 with its criterion, results and estimates kept in the node
// (fit outcome 1), 0 with fit outcome 2 when the series tests rule the model out, or a negative
// status (-18 engine missing, -5 engine failure, -10 model refused or not forecast, -22 a
// seasonal model without a seasonal cycle, -2 memory). The model object is released before it
// returns; the node keeps copies of what the tables need.
int32_t mgrFitCandidate(MgrSessionState& session, ModelNode& node, int32_t mode);

// Appends a status-log row under the table lock (rows come from several tasks at once).
void mgrAppendOutlog(MgrSessionState& session, std::u16string_view variable, int32_t code,
                     std::u16string_view text);

// The statistic of fit with the code over the positions [start, start + count) of actual and
// predicted (missing when it cannot be computed).
double mgrStatistic(const double* actual, const double* predicted, int64_t start, int64_t count,
                    int32_t parameters, int32_t code);
