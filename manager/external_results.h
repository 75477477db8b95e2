// An external model's results: the engine's series copied into the node's held result record
// by each successful fit, and what the tables and the score read from the live model object
// (parameter count, parameter table, model record, result series).
#pragma once

#include <cstdint>
#include <vector>

#include "manager/node_results.h"
#include "manager/output_rows.h"
#include "manager/session_state.h"

// The series of the held result record: predictions, limits and standard errors as held (with
// the caller's missing-marking, positions of the data where the series is missing are
// missing); errors the actual less the predicted value over the data. Forecasts start at the
// end of the usable observations. 0; -4 without held result record.
int32_t mgrExternalGetSeries(MgrSessionState& session, const ModelNode& node,
                             MgrSeriesRequest& request);

// The object's count of estimated parameters; -1 without object or when it cannot tell.
int32_t mgrExternalParameterCount(const ModelNode& node);

// The OUTEST rows: one per row of the object's parameter table. 0; -4 without object; -2 or -5
// when the object fails.
int32_t mgrExternalOutestRows(const MgrSessionState& session, const ModelNode& node,
                              std::vector<EstimatesRow>& out);

// The rows of the estimates tables from the object's model record: the error standard
// deviation (the root of the innovation variance), then each error-model parameter the model
// estimated, named by their catalogue texts. 0; -4 without object; -2 or -5.
int32_t mgrExternalEstimateRows(const MgrSessionState& session, const ModelNode& node,
                                std::vector<EstimatesRow>& out);

// The object's result series (predicted, errors, standard errors, upper and lower limits) over
// the covered length, for the score, which holds them before any post-adjustment. 0; -4 without
// object; -2 or -5.
int32_t mgrExternalReadSeries(const ModelNode& node, MgrResults& out);
