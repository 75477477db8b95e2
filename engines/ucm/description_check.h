// The checks a component description must pass before a state-space model is built from it:
// counts that fit their arrays, lengths, orders and positions in range, lag lists in
// increasing order, cycle frequencies and damping factors inside their domains.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"

// 0 when the description can be built, else the kUcmBad* status of the first fault found.
// Missing values (no value given) pass: the start values fill them. Cycle orders outside
// 1..32 are not faults (the set-up treats them as 1). With `openSeasons` a season of length 0
// passes: it takes the series' season length when the model object is prepared.
int32_t ucmCheckDescription(const uv_ucm& ucm, bool openSeasons = false);

// 0 when every list of the filters is a lag list: terms >= 0, lags at least 1 and strictly
// increasing; else kUcmBadLagList (kUcmBadDescription for a count that does not fit).
int32_t ucmCheckLagFilters(const UvFilter* filters, int32_t count);
