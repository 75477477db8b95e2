// Loading one BY group of the input data set into the run model of the stored-model and
// scoring paths: the values of the bound variables of every observation, row by row, and with
// an ID variable its value per observation and a zeroed spacing array that the time set-up
// fills. One zero-filled block from the run model's BY-group pool holds all of it.
#pragma once

#include <cstdint>

#include "procs/statespace/model/by_group_data.h"

namespace ssm {

struct SspContext;
struct SspRunModel;

// Reads the rows `rows` of the bound input variables (`inputVarList`, the ID variable last
// when the run model has one) into run.data: rowCount n, rowWidth (the variables less the ID),
// rows, and with an ID timeValues and spacings (n doubles each). Returns 0,
// kSspLoadNoObservations (message 80) for a group without rows or rows the data set does not
// have, kSspLoadBlockTooLarge (message 81) when the block would reach 0x7FFFFFFF bytes, or
// kSspLoadNoMemory (message 81) when the pool cannot give it. On failure run.data holds no rows
// (the previous group's block went with its pool).
int32_t sspLoadInputDataB(SspContext& context, const SspByGroupRows& rows, SspRunModel& run);

// Places data row `row` in the program's input buffer, as the main path places an observation:
// the bound variables' values and, with an ID, the row's ID value in the slot after them (the
// ID is the last bound variable, kept in run.data.timeValues rather than in the rows); when the
// program uses _ID_DELTA_, its slot (the last) gets the gap before the row's time point as the
// main path gives it (`sspGapBeforeRow`: 1 at the first point and for equally spaced points).
// The caller checks that `row` is loaded.
void sspPlaceRunRow(SspRunModel& run, int32_t row);

}  // namespace ssm
