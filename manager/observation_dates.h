// The date of every time position of the current series, derived once per series from the
// date of its first observation and the session's interval, so that the engines, which read
// one date per observation (model option 43), are handed an array that covers every position
// they may read.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// Fills the session's observation dates for positions 0 .. length-1: position t holds the date
// t intervals after the first observation's, aligned as the caller asked (beginning by
// default). Leaves them empty when the caller gave no first date or it is missing.
void mgrBuildObservationDates(MgrSessionState& session, int64_t length);
