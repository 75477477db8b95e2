// The text of a custom interval table: a header line naming the columns BEGIN (required), END
// and SEASON (optional, in any order, any case; other columns are ignored), then one row per
// period, in ascending order and not overlapping. The custom interval service reads its files
// with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tidemark/host/custom_interval_abi.h"

namespace host {

// A table as read: its columns, and the record that the interval library is handed, which
// points into them (so the columns must not change once the record is filled).
struct CustomIntervalColumns {
  CustomIntervalTable record{};
  std::vector<double> begin, end, season;
  std::u16string formatName;
};

// Appends one row after checking it against the rows before it (`hasEnd`: the table has an END
// column). Gives 0; kCustomIntervalBadTable (the row ends before it begins),
// kCustomIntervalUnsorted or kCustomIntervalOverlapping with `problem` saying what is wrong.
int32_t appendCustomIntervalRow(CustomIntervalColumns& table, bool hasEnd, double begin, double end,
                                std::string& problem);
// Fills the table's record from its columns (all but the service and the format).
void fillCustomIntervalRecord(CustomIntervalColumns& table);

// Reads and checks the CSV text of a table into `table` (columns empty on entry) and fills its
// record, all but the service. Gives 0; kCustomIntervalBadTable, kCustomIntervalUnsorted or
// kCustomIntervalOverlapping with `problem` saying what is wrong ("line 3: ...").
int32_t readCustomIntervalText(std::string_view text, CustomIntervalColumns& table,
                               std::string& problem);

}  // namespace host
