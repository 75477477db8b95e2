// The levelization's observations read from a host data set: the rows of one BY group (or of
// the whole data set) through the host's column and text services, and the two readers that
// move from one observation to the next: the BY group's (the host's or a caller's read routine,
// with the read status kept and failures reported) and the whole data set's.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/levelization/levelize_context.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

// Read statuses: an observation is current, or the data (the group) are exhausted.
inline constexpr int32_t kLevelizeReadOk = 0;
inline constexpr int32_t kLevelizeReadEnd = 2049;
// A caller's read routine named a row outside the current BY group.
inline constexpr int32_t kLevelizeReadOutsideGroup = 2050;

// A caller's read routine for the BY-group reader: makes the next observation of the group
// current by setting *row (its data-set row) and gives kLevelizeReadOk, kLevelizeReadEnd after
// the last one, or another status when the read failed.
struct LevelizeReadRoutine {
  void* context = nullptr;
  int32_t (*read)(void* context, int64_t* row) = nullptr;
};

// Reports a read status that the BY-group reader passes on (the data-set status message, at
// `level`); gives the status. Null: the host's log says a failed read as an error (a current
// record and the end of the group need no words).
struct LevelizeStatusReport {
  void* context = nullptr;
  int32_t (*report)(void* context, int32_t status, int32_t level) = nullptr;
};

// Rows [first, first + count) of a host data set, and the reader over them. Data-set variable
// numbers are the host's column indices plus 1.
struct LevelizeHostRows {
  ProcHost* host = nullptr;
  ProcDataSet* data = nullptr;
  int64_t first = 0;
  int64_t count = 0;
  int64_t row = -1;  // the current record, relative to first (-1: none)

  // The BY-group reader: the host's over the rows unless a caller's read routine is given.
  LevelizeReadRoutine callerRead;
  // Report every status of the caller's routine, not only the failures.
  bool reportEveryStatus = false;
  LevelizeStatusReport statusReport;
  int32_t readStatus = kLevelizeReadOk;  // of the last read
  int64_t recordCount = 0;               // records delivered since the last rewind

  // What the host said of `columnsOf` since the last rewind: its variable count (-1: not asked)
  // and, by variable number, each numeric column it was asked for, so that the host is asked
  // once a pass and not at every value.
  const ProcDataSet* columnsOf = nullptr;
  int32_t variables = -1;
  std::vector<const double*> columns;
  std::vector<uint8_t> columnAsked;
};

// A data source over the rows (the record stays the caller's and must outlive the source). Its
// rewind and next routines are left for the levelization to install by the design's reading
// mode (effInstallObservationReader); the source's `reader` is the record.
LevelizeDataSource effHostRowsSource(LevelizeHostRows* rows);

// Installs the reader's rewind and next routines in `source` when they are not set: the whole
// data set's (effRewindDataSet, effNextDataSetObservation) or the current BY group's
// (effRewindByGroup, effNextByGroupObservation). A source without a reader is left as it is.
void effInstallObservationReader(LevelizeDataSource* source, bool wholeDataSet);

// Before the first observation of the current BY group (rows [first, first + count)); the
// record count, the read status and what the host said of the columns start again.
void effRewindByGroup(LevelizeHostRows* reader);

// The next observation of the current BY group: through the caller's read routine when given,
// whose status is kept in the reader (a nonzero status, or with reportEveryStatus any status, is
// reported at level 1), else the host's rows. On success the record count grows by one and the
// current record moves. Gives 1 when a record is current, else 0 (the end of the group, or a
// failed read, which ends the reading).
int32_t effNextByGroupObservation(LevelizeHostRows* reader);

// Before the first observation of the whole data set: the rows become all of the data set's;
// the rest starts again as for a BY group.
void effRewindDataSet(LevelizeHostRows* reader);

// The next observation of the whole data set: 1 while the read status is kLevelizeReadOk, 0
// once it is kLevelizeReadEnd.
int32_t effNextDataSetObservation(LevelizeHostRows* reader);

}  // namespace limdep
