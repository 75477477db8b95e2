// The levelization's observations read from a host data set: the rows of one BY group (or of
// the whole data set) through the host's column and text services.
#pragma once

#include <cstdint>

#include "procs/limdep/levelize_context.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

// Rows [first, first + count) of a host data set. Data-set variable numbers are the host's
// column indices plus 1.
struct LevelizeHostRows {
  ProcHost* host = nullptr;
  ProcDataSet* data = nullptr;
  int64_t first = 0;
  int64_t count = 0;
  int64_t row = -1;  // the current row, relative to first
};

// A data source over the rows (the record stays the caller's and must outlive the source).
LevelizeDataSource effHostRowsSource(LevelizeHostRows* rows);

}  // namespace limdep
