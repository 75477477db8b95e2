// The "Obs" and "Time" columns that the per-row tables of the state space procedure share: the
// observation number, and the ID value of the row shown in the ID variable's format when the
// step has an ID variable.
#pragma once

#include <cstdint>

#include "procs/common/output_protocol.h"
#include "procs/statespace/ssm_context.h"

namespace ssm {

struct SspRowColumns {
  int32_t* obs = nullptr;
  double* time = nullptr;  // null without an ID variable
  // Fills both cells for row `row` (0-based).
  void set(const SspContext& context, int64_t row) const;
};

// Whether the BY group has ID values.
bool sspHasIdValues(const SspContext& context);
// The first row of time point t: from the time-point table with ID values, else t.
int64_t sspFirstRowOfTime(const SspContext& context, int32_t t);

// With ID values, defines "Time" (headed by the ID variable's label, else its name; shown in its
// format) and returns its cell;
// null without them.
double* sspTimeColumn(procs::OutputTableWriter& table, const SspContext& context);

// Defines "Obs" (width of the row count `rows`) and, with ID values, "Time".
SspRowColumns sspRowColumns(procs::OutputTableWriter& table, const SspContext& context,
                            int64_t rows);

}  // namespace ssm
