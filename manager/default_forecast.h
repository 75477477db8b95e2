// The default forecast of a series that ends without a model (the mean, the previous value,
// zeros, or nothing) with its standard errors and limits, its OUTSUM and OUTSTAT rows, and the
// number of observation positions a series has when the caller gives its END date.
#pragma once

#include <cstdint>
#include <vector>

#include "manager/session_state.h"

// Fills the session's fallback results with the default forecast of the kind (kMgrKind*) over
// the usable observations and LEAD positions beyond them, post-adjusts them, and writes the
// series' OUTSUM row and its OUTSTAT rows ("FIT", and "FORECAST" over the values held back).
// The standard error is the root mean square of the one-step errors over the stretch where
// both the series and the predictions are present; a random walk scales it by sqrt(h) h steps
// past its last value.
void mgrDefaultForecast(MgrSessionState& session, int32_t kind, int32_t code);

// The outcome of a series that holds no usable observation once BACK is taken off (U = N - BACK
// at most 0, when the options say to stop rather than ignore BACK): nothing is forecast. The
// fallback results start -U positions before the series (its values follow, shifted by -U), so
// that their first position is the forecast origin U; every prediction, error, standard error
// and limit is missing. The OUTSUM row summarises no value, the OUTSTAT rows are "FIT" over no
// position and "FORECAST" over the first BACK positions. Unless the settings say not to, the
// time IDs are extended backwards: -U dates before the series (from the settings' base date,
// or the start of the interval holding the first date), then the series' own dates and LEAD
// more, and the spans are set to that block: the forecast span ends at LEAD, the last output
// position is max(V, U + LEAD), and the two words after it are -U and that position - 1 - U.
void mgrNoForecast(MgrSessionState& session, int32_t code);

// The dates of the positions of a series from its first date on (the settings' first date, 0
// without one), `count` of them, each the start of its interval moved to the settings'
// alignment.
std::vector<double> mgrSeriesTimeIds(const MgrSessionState& session, int64_t count);

// The number of observation positions of a series whose last present value is at position
// `lastPresent` (1-based): with an END date, the positions from the first date through the END
// date (0 when it lies before the first date); else `lastPresent`.
int64_t mgrObservationsThrough(const MgrSessionState& session, int64_t lastPresent);

// The length of the series' time axis: the settings' length word, or, when the caller gave
// none, the series' own length.
int64_t mgrAxisLength(const MgrSessionState& session);

// The data length of an intermittent series: without an END date the whole time axis (the
// periods after the last present value are periods without demand), with one the observations
// through it. Never shorter than the observations.
int64_t mgrIntermittentLength(const MgrSessionState& session);

// The spans of an intermittent series' forecast pass: its observations run from the first
// position to the data length above, so that the forecasts follow the end of the axis; the
// spans PREPARE derived are kept. `mgrRestoreSpans` puts them back (nothing when none are kept).
void mgrSpansForIntermittent(MgrSessionState& session);
void mgrRestoreSpans(MgrSessionState& session);
