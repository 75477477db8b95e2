// The stored data window of a BY group: the last time points of a group that a scoring store
// keeps so that a later scoring run can go on filtering from the end of the estimation data.
// sspSizeByGroup sizes the window after the element evaluation and fills the window part of
// the group's scoring header (it points into the run's data block); sspPrependStoredWindow puts
// a stored window in front of a scoring group's new data before its time IDs are checked.
//
// The filter state at the start of the window is not made here: the filter runs from a saved
// state take the window's time points (SspWindowSize::length), the last time point with data
// (SspWindowSize::lastDataTime) and the continuation flag of sspPrependStoredWindow, and keep
// their state in the header's SspFilterState.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/scoring_records.h"

namespace ssm {

// The response values of every observation row of the group in time order, as the element
// evaluation leaves them: time point t starts at the sum of the run data's block widths of the
// time points before it.
struct SspGroupResponses {
  const double* values;
  int64_t count;
};

// How much of a group the window keeps.
struct SspWindowSize {
  int32_t length;        // time points in the window: the request, at most lastDataTime
  int32_t lastDataTime;  // time points up to and including the last with a response value
};

// Sizes the window of the current group for `requested` time points (the procedure option:
// a group with fewer time points up to its last data lowers it in place to its own count, and
// the lowered request is what the groups after it are sized by) and fills the header's
// response count, row width, time-value flag, time points, rows, row and time pointers and base
// time (the time of the row before the window, the first row's own time when the window starts
// at row 0, missing without time values or data). Trailing time points whose response values
// are all missing are left out. 0, or -1 when the group's time layout does not describe its
// rows (nothing written then).
int32_t sspSizeByGroup(const SspRunModel& run, const SspGroupResponses& responses,
                       int32_t& requested, SspByScoreHeader& header, SspWindowSize& size);

// Puts the stored window in front of the group's data: a new block from the run pool holds
// the stored rows, then the current ones, and with time values the time array and a zeroed
// spacing array after them; `data` is changed to it. The continuation flag is 1 when the window
// is empty and the stored base time differs from the first new time (the saved state is one
// step before the new data), else 0. -1, with `data` unchanged, when the window does not fit
// the data (row width, response count, time values on one side only), its counts disagree, its
// base time is later than the first new time, the block would reach 2^31 - 1 bytes or the pool
// refuses it.
int32_t sspPrependStoredWindow(const SspByScoreHeader& stored, SspRunData& data, HostPool* pool,
                               int32_t* continuation);

}  // namespace ssm
