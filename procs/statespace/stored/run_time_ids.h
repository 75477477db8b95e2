// Time IDs of a BY group of the stored-model and scoring paths: the ID values are checked
// (present, ascending, whole interval counts), turned into spacings and optionally aligned to
// their interval, and the group's time layout (distinct time points, spacings, rows per time
// point) is built for the filter data. The checks and the layout are the main path's
// (by_group_data); this adds the run model's side and the status block that the run driver
// prints from.
#pragma once

#include <cstdint>

#include "procs/statespace/model/by_group_data.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Status codes of the status block.
inline constexpr int32_t kSspTimeIdMissing = -102;   // message 101
inline constexpr int32_t kSspTimeIdOrder = -103;     // messages 102 and 104
inline constexpr int32_t kSspTimeIdNoMemory = -201;  // message 81

// What the driver prints when the time IDs of a group fail: the status code, the catalogue
// message (group 938) and the observation numbers (from 1) that it names.
struct SspTimeIdStatus {
  int32_t status;
  int32_t message;
  int32_t observationCount;
  int32_t observations[2];
};

// The time-ID side of the current BY group beside the run model: filled by sspTimeIdSetup and
// read by the element evaluation and the filter set-up.
struct SspRunTimeIds {
  SspTimePattern layout;      // the observation part of the filter data
  int32_t* firstObservation;  // with time IDs: per time point, the index of its first row
  SspTimeIdStatus status;
  int32_t pendingStatus;  // in: a status the run has pending, returned once the IDs check out
};

// Checks and lays out the time IDs of the current group: n = run.data.rowCount rows, the
// values run.data.timeValues (present when run.data.idVariable is set), the spacings into
// run.data.spacings (allocated from the BY pool when null), q = the response count. The ID
// interval, when the ID information has a valid one, is parsed again from its name, so that a
// descriptor read from a scoring store is never trusted. Fills `ids` and the run data's time
// layout (timeCount, commonGap, gaps, commonBlockWidth, blockWidths) and, with time IDs, the ID
// information's layout type and spacing limits. 0; -1 with the status block filled; the
// interval parser's status; or the pending status.
int32_t sspTimeIdSetup(SspRunModel& run, SspRunTimeIds& ids);

// The layout of n observations (idValues null: no time ID, every observation its own time
// point one unit apart) with q responses each; `interval` null: no interval (raw spacings).
// Writes the ID information's layout type and spacing limits when both idValues and info are
// given. 0, or -1 with status -201 and message 81 in `status`.
int32_t sspBuildTimeLayout(HostPool* pool, const double* idValues, int32_t n,
                           const double* spacing, int32_t q, SspIdInfo* info,
                           const procs::ProcInterval* interval, SspTimePattern* layout,
                           SspTimeIdStatus* status);

}  // namespace ssm
