// The default forecast of a series that ends without a model (the mean, the previous value,
// zeros, or nothing) with its standard errors and limits, its OUTSUM and OUTSTAT rows, and the
// number of observation positions a series has when the caller gives its END date.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// Fills the session's fallback results with the default forecast of the kind (kMgrKind*) over
// the usable observations and LEAD positions beyond them, post-adjusts them, and writes the
// series' OUTSUM row and its OUTSTAT rows ("FIT", and "FORECAST" over the values held back).
// The standard error is the root mean square of the one-step errors over the stretch where
// both the series and the predictions are present; a random walk scales it by sqrt(h) h steps
// past its last value.
void mgrDefaultForecast(MgrSessionState& session, int32_t kind, int32_t code);

// The number of observation positions of a series whose last present value is at position
// `lastPresent` (1-based): with an END date, the positions from the first date through the END
// date (0 when it lies before the first date); else `lastPresent`.
int64_t mgrObservationsThrough(const MgrSessionState& session, int64_t lastPresent);
