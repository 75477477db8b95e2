// The session's phases as the operations call them: PREPARE (settings, working series, series
// tests, model tree), RUN (selection, forecast, outcomes, output rows) and the fetch of the
// chosen model's series.
#pragma once

#include <cstdint>
#include <string_view>

#include "manager/node_results.h"
#include "manager/session_state.h"
#include "runtime/table_word.h"

// What a session word gives when its body fails instead of returning (out of memory, any other
// exception) and when a trap ends a guarded word.
inline constexpr RtWordStatuses kMgrWordStatuses{kMgrFailure, kMgrFailure, kMgrTrap};

// PREPARE's body: 0 prepared, 1 prepared with a status recorded, -7 failed (the status kept).
int32_t mgrPrepareBody(MgrSessionState& session);
// RUN's body: 0, 5 (a fallback outcome or the default list), -8 failed, -21 cancelled.
int32_t mgrRunBody(MgrSessionState& session);
// The forecast pass of the chosen model of the tree (the default list when it fails) and the
// outputs of the series under the OUTLOG code: 0, 5 (a fallback or the default list), -8, -21.
int32_t forecastAndWrite(MgrSessionState& session, int32_t code, bool usedDefault);
// The recovery after an arithmetic trap in RUN's own stretch, by the options' trap policy and
// the run's trap count (which it raises): the default list (code 3004) on the first trap unless
// the policy says otherwise, then the random-walk (3005) and no-forecast (3006) fallbacks.
// Gives RUN's result for the series.
int32_t mgrRecoverTrap(MgrSessionState& session);
// The handle a caller is given for a fitted model (the selected-model summary, the model walk):
// the node itself while the tree lives; 0 for a node without a fitted model.
inline int64_t mgrEngineValue(const ModelNode* node) {
  return node != nullptr && node->fitOutcome == 1 ? reinterpret_cast<int64_t>(node) : 0;
}
// Fills the request's arrays from the chosen model (or the last fallback series) and the
// dependent series into `dependent` (null: not wanted); the request's first and count give the
// last fit position and the positions beyond it.
int32_t mgrFetchSeries(MgrSessionState& session, double* dependent, MgrSeriesRequest& request);
// Whether a fetch has series to give: a fitted chosen model or the fallback forecast of the
// last series.
bool mgrHasSeries(MgrSessionState& session);
// Puts the forecasts of every fitted candidate of the tree into the "Candidates" store (result
// 23), replacing those of the previous series: 0.
int32_t mgrStoreCandidates(MgrSessionState& session, ModelNode& root);
// Adds the time since `start` (seconds on the extension's clock) to timing `index`.
void mgrAddElapsed(MgrSessionState& session, int32_t index, double start);
double mgrClock(const MgrSessionState& session);
MessageQuota* mgrOpenQuota(ExtensionHeader* extension, const int32_t* limits,
                           HostMessageSink* sink);
