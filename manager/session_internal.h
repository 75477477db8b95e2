// The session's phases as the operations call them: PREPARE (settings, working series, series
// tests, model tree), RUN (selection, forecast, outcomes, output rows) and the fetch of the
// chosen model's series.
#pragma once

#include <cstdint>
#include <string_view>

#include "manager/session_state.h"

// PREPARE's body: 0 prepared, 1 prepared with a status recorded, -7 failed (the status kept).
int32_t mgrPrepareBody(MgrSessionState& session);
// RUN's body: 0, 5 (a fallback outcome or the default list), -8 failed, -21 cancelled.
int32_t mgrRunBody(MgrSessionState& session);
// Fills the arrays from the chosen model (or the last fallback series); first and count give
// the last fit position and the positions beyond it.
int32_t mgrFetchSeries(MgrSessionState& session, int64_t n, double* dependent, double* predicted,
                       double* errors, double* lower, double* upper, double* stderrs,
                       int64_t* first, int64_t* count);
// Adds the time since `start` (seconds on the extension's clock) to timing `index`.
void mgrAddElapsed(MgrSessionState& session, int32_t index, double start);
double mgrClock(const MgrSessionState& session);
MessageQuota* mgrOpenQuota(ExtensionHeader* extension, const int32_t* limits,
                           HostMessageSink* sink);
