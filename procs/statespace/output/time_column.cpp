// The "Obs" and "Time" columns of the per-row tables.
#include "procs/statespace/output/time_column.h"

#include <algorithm>
#include <string>

#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/name_checks.h"
#include "procs/statespace/output/table_conventions.h"

namespace ssm {

// Turns the step's ID variable into an optional "Time" column. sspTimeColumnSpec reads the context
// into a plain spec, and sspTimeColumnOf defines the column from that spec alone. A null idValues
// pointer means no column. The spec only borrows the ID values, so they must outlive it.
std::string sspIdFormatText(const char* name, int32_t nameLength, int32_t width, int32_t decimals) {
  const int32_t length = std::clamp<int32_t>(nameLength, 0, 32);
  if (name == nullptr || length == 0) return std::string();
  std::string format(name, static_cast<size_t>(length));
  // A width or decimals of 0 or less is left out but the dot stays: DATE with 0 and 0 gives
  // "DATE.", YEAR with 4 and 0 gives "YEAR4.".
  if (width > 0) format += std::to_string(width);
  format += '.';
  if (decimals > 0) format += std::to_string(decimals);
  return format;
}

SspTimeColumnSpec sspTimeColumnSpec(const SspContext& c) {
  SspTimeColumnSpec spec;
  if (!sspHasIdValues(c)) return spec;
  spec.idValues = c.data.idValues;
  // Headed by the ID variable's label, its name when it has none.
  SspNameBuffer name{};
  SspLabelBuffer label{};
  // Without a variable number both buffers stay zeroed, the header comes out empty, and
  // sspTimeColumnOf falls back to "Time".
  if (c.decls.idVar > 0)
    sspColumnNameAndLabel(c.host, c.data.inputData.handle, c.decls.idVar, &name, &label);
  spec.header =
      label.length > 0
          ? std::string(label.text, static_cast<size_t>(label.length))
          : std::string(name.text, static_cast<size_t>(std::max<int16_t>(0, name.length)));
  // Shown in the ID variable's format when it has one.
  spec.format = sspIdFormatText(c.decls.idFormatName, c.decls.idFormatLength,
                                c.decls.idFormatWidth, c.decls.idFormatDecimals);
  spec.formatWidth = c.decls.idFormatWidth;
  return spec;
}

double* sspTimeColumnOf(procs::OutputTableWriter& table, const SspTimeColumnSpec& spec) {
  // Callers must check for the null cell before storing a row's value.
  if (spec.idValues == nullptr) return nullptr;
  const std::string header = spec.header.empty() ? std::string("Time") : spec.header;
  OutputTextObject* text = hostOutputName(header.c_str(), static_cast<int64_t>(header.size()));
  if (spec.format.empty()) return table.doubleColumn("Time", text, -1, -1, 5);
  return table.formatColumn("Time", text, spec.format.c_str(), spec.formatWidth);
}

}  // namespace ssm
