// The "Obs" and "Time" columns of the per-row tables.
#include "procs/statespace/ssm_out_time_column.h"

#include <algorithm>
#include <string>

#include "procs/common/digit_width.h"
#include "procs/statespace/ssm_messages.h"
#include "procs/statespace/ssm_out_conventions.h"

namespace ssm {

// Supplies the row-identifying columns and maps time points to rows; whether ID values exist
// decides both if "Time" is defined and how a time point finds its first row.
bool sspHasIdValues(const SspContext& c) { return c.idCount > 0 && c.idValues != nullptr; }

int64_t sspFirstRowOfTime(const SspContext& c, int32_t t) {
  return sspHasIdValues(c) && c.timeStartObs != nullptr ? c.timeStartObs[t] : t;
}

void SspRowColumns::set(const SspContext& c, int64_t row) const {
  if (obs != nullptr) *obs = static_cast<int32_t>(row + 1);
  // The cell is non-null only when the columns were defined with ID values, so idValues is indexed
  // without another check.
  if (time != nullptr) *time = c.idValues[row];
}

double* sspTimeColumn(procs::OutputTableWriter& table, const SspContext& c) {
  if (!sspHasIdValues(c)) return nullptr;
  // The name is taken by length, clamped to 0 through 32; a name DATE of length 4 with width 9
  // gives "DATE9.".
  const int32_t length = std::max<int32_t>(0, std::min<int32_t>(c.idFormatLength, 32));
  const std::string format = std::string(c.idFormatName, static_cast<size_t>(length)) +
                             std::to_string(c.idFormatWidth) + ".";
  std::string label = sspOutSymbolName(c.idSymbol);
  if (label.empty()) label = "Time";
  return table.formatColumn("Time", hostOutputName(label.c_str(), -1), format.c_str(),
                            c.idFormatWidth);
}

SspRowColumns sspRowColumns(procs::OutputTableWriter& table, const SspContext& c, int64_t rows) {
  SspRowColumns columns;
  columns.obs = table.integerColumn("Obs", hostOutputCatalogText(kSspMessageGroup, 1001),
                                    kColCount, procs::ucpDigitWidth(static_cast<int32_t>(rows)));
  columns.time = sspTimeColumn(table, c);
  return columns;
}

}  // namespace ssm
