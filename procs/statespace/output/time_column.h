// The "Obs" and "Time" columns that the per-row tables of the state space procedure share: the
// observation number, and the ID value of the row shown in the ID variable's format when the
// step has an ID variable.
#pragma once

#include <cstdint>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/time_points.h"

namespace ssm {

// The "Time" column as data, for writers that do not read the step context: the ID value of
// every observation row (null: no ID, no column), the header, and the display format ("" for
// none) with its width.
struct SspTimeColumnSpec {
  const double* idValues = nullptr;
  std::string header;
  std::string format;
  int32_t formatWidth = 0;
};
// The display format of an ID variable from its format's name (the first `nameLength` of at most
// 32 characters), width and decimals: "YEAR4.", "DATE9.", "8.2"; "" without a name.
std::string sspIdFormatText(const char* name, int32_t nameLength, int32_t width, int32_t decimals);
// The spec of the step's ID variable: headed by its label, its name when it has none.
SspTimeColumnSpec sspTimeColumnSpec(const SspContext& context);
// Defines "Time" from the spec and returns its cell; null without ID values.
double* sspTimeColumnOf(procs::OutputTableWriter& table, const SspTimeColumnSpec& spec);

}  // namespace ssm
