// Reading the CSV text of a custom interval table into its columns and record.
#include "host/data/custom_interval_table.h"

#include <climits>

#include "host/data/cell_value.h"
#include "host/data/csv_records.h"
#include "host/data/data_set.h"

namespace host {
namespace {

// A cell of a table: a date, a datetime, a number or a missing value (text and dates that are
// not in the calendar are refused).
bool readValue(std::string_view text, double& value, CellKind& kind) {
  // The outputs are set only on success. A missing value counts as success, so each caller decides
  // from `kind` whether its column may hold one.
  const CellValue cell = readCell(text, false);
  if (cell.kind == CellKind::kText || cell.kind == CellKind::kBadDate) return false;
  value = cell.value;
  kind = cell.kind;
  return true;
}

}  // namespace

// Rows go into `table` as they are read, so a failure part-way leaves the earlier rows in the
// columns and the record unfilled.
int32_t readCustomIntervalText(std::string_view text, CustomIntervalColumns& table,
                               std::string& problem) {
  const auto bad = [&](std::string message) {
    problem = std::move(message);
    return static_cast<int32_t>(kCustomIntervalBadTable);
  };
  CsvRecordReader reader(text);
  std::vector<CsvField> cells;
  // next() gives false both at the end of the text and on a malformed record; only error() tells
  // them apart, here and after the row loop.
  if (!reader.next(cells)) {
    if (!reader.error().empty())
      return bad("line " + std::to_string(reader.line()) + ": " + reader.error());
    return bad("is empty: it needs a header line naming BEGIN");
  }
  // -1 marks a column the header does not name. If a name comes twice, the later column is used.
  int beginColumn = -1, endColumn = -1, seasonColumn = -1;
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string_view name = cells[i].text;
    if (sameColumnName(name, "BEGIN")) beginColumn = static_cast<int>(i);
    if (sameColumnName(name, "END")) endColumn = static_cast<int>(i);
    if (sameColumnName(name, "SEASON")) seasonColumn = static_cast<int>(i);
  }
  if (beginColumn < 0) return bad("has no BEGIN column in its header line");

  // kMissing stands for "no row read yet"; the first BEGIN sets the kind that every later BEGIN
  // and END must share.
  CellKind dateKind = CellKind::kMissing;
  while (reader.next(cells)) {
    // A row shorter than the header gives empty text for the cells it lacks instead of indexing
    // past the end.
    const auto cellAt = [&](int column) {
      return column < static_cast<int>(cells.size())
                 ? std::string_view(cells[static_cast<size_t>(column)].text)
                 : std::string_view();
    };
    const std::string where = "line " + std::to_string(reader.line());
    double begin = 0, end = 0, season = 0;
    CellKind beginKind{}, endKind{}, seasonKind{};
    if (!readValue(cellAt(beginColumn), begin, beginKind) || beginKind == CellKind::kMissing)
      return bad(where + ": BEGIN is not a date, datetime or number");
    if (endColumn >= 0 &&
        (!readValue(cellAt(endColumn), end, endKind) || endKind == CellKind::kMissing))
      return bad(where + ": END is not a date, datetime or number");
    // Unlike BEGIN and END, SEASON may be missing; the missing value is stored, which keeps the
    // column as long as `begin`.
    if (seasonColumn >= 0 && (!readValue(cellAt(seasonColumn), season, seasonKind) ||
                              seasonKind == CellKind::kDate || seasonKind == CellKind::kDatetime))
      return bad(where + ": SEASON is not a number");
    for (CellKind kind : {beginKind, endKind}) {
      // Without an END column endKind keeps its initial value, so this skip relies on CellKind{}
      // being kMissing.
      if (kind == CellKind::kMissing) continue;
      if (dateKind == CellKind::kMissing) dateKind = kind;
      if (kind != dateKind) return bad(where + ": dates, datetimes and numbers are mixed");
    }
    if (const int32_t status = appendCustomIntervalRow(table, endColumn >= 0, begin, end, problem);
        status != 0) {
      problem = where + ": " + problem;
      return status;
    }
    // Pushed only after the row was accepted, so that a season never stands without its period.
    if (seasonColumn >= 0) table.season.push_back(season);
  }
  if (!reader.error().empty())
    return bad("line " + std::to_string(reader.line()) + ": " + reader.error());
  if (table.begin.empty()) return bad("has no rows");
  // The record counts its rows in an int32_t.
  if (table.begin.size() > static_cast<size_t>(INT32_MAX)) return bad("has too many rows");

  // The name must be set before the record is filled, because the record points into it. A table
  // of numbers keeps it empty.
  if (dateKind == CellKind::kDate) table.formatName = u"DATE";
  if (dateKind == CellKind::kDatetime) table.formatName = u"DATETIME";
  fillCustomIntervalRecord(table);
  table.record.formatWidth = dateKind == CellKind::kDate       ? 9
                             : dateKind == CellKind::kDatetime ? 16
                                                               : 0;
  return 0;
}

int32_t appendCustomIntervalRow(CustomIntervalColumns& table, bool hasEnd, double begin, double end,
                                std::string& problem) {
  // A period may end where it begins.
  if (hasEnd && end < begin) {
    problem = "the row ends before it begins";
    return static_cast<int32_t>(kCustomIntervalBadTable);
  }
  // Checking the last row is enough, since the rows before it are already in order. Ends are
  // inclusive: after 10 to 20, a row beginning at 20 overlaps, 21 is accepted and 5 is unsorted.
  // Without ends, begins need only rise strictly. `hasEnd` must be the same for all rows of a
  // table, or end.back() could read an empty column.
  if (!table.begin.empty()) {
    const double previousBegin = table.begin.back();
    if (begin < previousBegin) {
      problem = "the row begins before the row above it";
      return static_cast<int32_t>(kCustomIntervalUnsorted);
    }
    if (begin == previousBegin || (hasEnd && begin <= table.end.back())) {
      problem = "the row overlaps the row above it";
      return static_cast<int32_t>(kCustomIntervalOverlapping);
    }
  }
  table.begin.push_back(begin);
  if (hasEnd) table.end.push_back(end);
  return 0;
}

void fillCustomIntervalRecord(CustomIntervalColumns& table) {
  CustomIntervalTable& r = table.record;
  // The pointers are borrowed from this very object: a copy of the struct would still point into
  // the original's columns, so fill the record again after copying.
  r.rowCount = static_cast<int32_t>(table.begin.size());
  r.begin = table.begin.data();
  // Null tells an absent optional column from one with values.
  r.end = table.end.empty() ? nullptr : table.end.data();
  r.season = table.season.empty() ? nullptr : table.season.data();
  r.formatName = table.formatName.empty() ? nullptr : table.formatName.data();
  r.formatNameLength = static_cast<int32_t>(table.formatName.size());
}

}  // namespace host
