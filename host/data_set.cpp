// Reading a CSV data set in two steps: the records are split and kept as texts per column,
// then each column's kind is decided from all its cells and its values are converted.
#include "host/data_set.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>

#include "host/cell_value.h"
#include "host/csv_records.h"
#include "host/data_cell.h"
#include "host/file_text.h"
#include "host/iso_date_text.h"
#include "interval/calendar.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Changes ASCII letters alone, whatever the locale; the bytes of a UTF-8 sequence are compared as
// they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

DataSetResult failure(std::string message) { return DataSetResult{false, std::move(message)}; }

// Shows at most 40 bytes, with control characters such as line breaks turned into blanks so that
// the message stays on one line.
std::string quotedForMessage(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

// Decides the kind of a column and converts its cells. A column with a valid date in it is a
// date column (datetime when any cell has a time of day); every other non-missing cell of it
// must then be a date too. A column of numbers and missing values is numeric; any other is
// character.
DataSetResult convertColumn(const std::string& name, const std::vector<CsvField>& cells,
                            const std::vector<int64_t>& lines, DataColumn& column) {
  std::vector<CellValue> values(cells.size());
  // allNumeric starts true, so a column with no rows, or with nothing but missing values, becomes
  // numeric.
  bool anyDate = false, anyDatetime = false, allNumeric = true;
  // Every cell is classified before one is converted, since the last cell alone can turn a date
  // column into a datetime column or a numeric one into character.
  for (size_t r = 0; r < cells.size(); ++r) {
    values[r] = readDataCell(cells[r].text);
    const CellKind kind = values[r].kind;
    anyDate = anyDate || kind == CellKind::kDate || kind == CellKind::kDatetime;
    anyDatetime = anyDatetime || kind == CellKind::kDatetime;
    allNumeric = allNumeric && (kind == CellKind::kNumber || kind == CellKind::kMissing);
  }
  column.name = name;
  if (anyDate) {
    column.kind = anyDatetime ? ColumnKind::kDatetime : ColumnKind::kDate;
    column.values.resize(cells.size());
    for (size_t r = 0; r < cells.size(); ++r) {
      const CellValue& cell = values[r];
      // Missing values are copied without the scaling from days to seconds.
      if (cell.kind == CellKind::kMissing) {
        column.values[r] = cell.value;
      } else if (cell.kind == CellKind::kDate) {
        // Dates count days and datetimes count seconds, so a plain date among datetimes becomes
        // its midnight: day 2 is stored as 172800.
        column.values[r] = anyDatetime ? cell.value * 86400.0 : cell.value;
      } else if (cell.kind == CellKind::kDatetime) {
        column.values[r] = cell.value;
      } else {
        // Plain numbers end here as well: a 12 among dates fails the read. The line comes from
        // `lines` because a row index can't give it, with the header and quoted line breaks in
        // between.
        return failure("line " + std::to_string(lines[r]) + ", column " + name + ": " +
                       quotedForMessage(cells[r].text) + " is not a date" +
                       std::string(notADateReason(cells[r].text)));
      }
    }
    return {};
  }
  if (allNumeric) {
    column.kind = ColumnKind::kNumeric;
    column.values.resize(cells.size());
    for (size_t r = 0; r < cells.size(); ++r) column.values[r] = values[r].value;
    return {};
  }
  column.kind = ColumnKind::kCharacter;
  column.texts.reserve(cells.size());
  // Takes the original texts, not the converted values, so "007" in a column that also holds words
  // keeps its zeros.
  for (const CsvField& cell : cells) column.texts.push_back(cell.text);
  return {};
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Quotes keep what the reader would otherwise take apart or drop: separators, quotes and line
// breaks, blanks at either end, a leading byte-order mark (skipped at the start of a text), and
// an empty text that is a record's only field (a blank line, which the reader skips).
bool needsQuotes(std::string_view text, bool onlyField) {
  if (text.empty()) return onlyField;
  return text.find_first_of(",\"\r\n") != std::string_view::npos || text.front() == ' ' ||
         text.front() == '\t' || text.back() == ' ' || text.back() == '\t' ||
         text.starts_with(kByteOrderMark);
}

void writeText(std::string_view text, bool onlyField, std::ostream& out) {
  if (!needsQuotes(text, onlyField)) {
    out << text;
    return;
  }
  out << '"';
  for (char c : text) {
    // A quote inside a quoted field is doubled: a"b is written as "a""b".
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

// Needs a value from 0 to 99; a larger one would give a character beyond '9'.
std::string twoDigits(int32_t value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string dateText(int64_t day) {
  int32_t month = 0, dayOfMonth = 0, year = 0;
  // The range test comes first because the cast to int32_t would otherwise turn a far-off day into
  // a wrong but valid one. A day the calendar rejects is written as its plain number.
  if (day < INT32_MIN || day > INT32_MAX ||
      ivlDateToMdy(&month, &dayOfMonth, &year, static_cast<int32_t>(day)) != 0) {
    return std::to_string(day);
  }
  return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(dayOfMonth);
}

}  // namespace

void writeCsvField(std::string_view text, std::ostream& out) { writeText(text, false, out); }

// Sizes are compared first, as std::equal would read past the end of a shorter `b`.
bool sameColumnName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

// The pointer leads into `columns` and is valid only as long as that vector is not changed; null
// when no column has the name.
const DataColumn* DataSet::find(std::string_view name) const {
  for (const DataColumn& column : columns) {
    if (sameColumnName(column.name, name)) return &column;
  }
  return nullptr;
}

DataSetResult readDataSet(std::string_view text, DataSet& out) {
  // Cleared at once and filled only after the last column is converted, so a failed read leaves an
  // empty data set, never a partial one.
  out = DataSet{};
  CsvRecordReader reader(text);
  std::vector<CsvField> header;
  // next() returns false at the end of the text and on an error alike; error() tells the two
  // apart, here and after the record loop.
  if (!reader.next(header)) {
    if (!reader.error().empty())
      return failure("line " + std::to_string(reader.line()) + ": " + reader.error());
    return failure("the data set is empty: it needs a header row naming its columns");
  }
  for (size_t c = 0; c < header.size(); ++c) {
    if (header[c].text.empty())
      return failure("the header row names no column " + std::to_string(c + 1));
    for (size_t d = 0; d < c; ++d) {
      // Lookups ignore letter case, so with both "Age" and "AGE" the second column could never be
      // found by name.
      if (sameColumnName(header[c].text, header[d].text))
        return failure("the header row names column " + quotedForMessage(header[c].text) +
                       " twice");
    }
  }
  // Indexed by column first, then row, so that convertColumn gets a whole column at once.
  std::vector<std::vector<CsvField>> cells(header.size());
  std::vector<int64_t> lines;
  std::vector<CsvField> record;
  while (reader.next(record)) {
    // Must precede the moves below, which index `cells` by the record's field count.
    if (record.size() != header.size()) {
      return failure("line " + std::to_string(reader.line()) + " has " +
                     std::to_string(record.size()) + " fields where the header row has " +
                     std::to_string(header.size()));
    }
    for (size_t c = 0; c < record.size(); ++c) cells[c].push_back(std::move(record[c]));
    lines.push_back(reader.line());
  }
  if (!reader.error().empty())
    return failure("line " + std::to_string(reader.line()) + ": " + reader.error());

  DataSet data;
  data.rowCount = static_cast<int64_t>(lines.size());
  data.columns.resize(header.size());
  for (size_t c = 0; c < header.size(); ++c) {
    DataSetResult result = convertColumn(header[c].text, cells[c], lines, data.columns[c]);
    if (!result.ok) return result;
    // Swapping with an empty vector releases the memory, which clear() would keep; the texts of
    // finished columns don't pile up beside the converted values.
    std::vector<CsvField>().swap(cells[c]);  // the texts are no longer needed
  }
  out = std::move(data);
  return {};
}

DataSetResult readDataSetFile(const std::filesystem::path& file, DataSet& out) {
  out = DataSet{};
  std::string text;
  if (auto why = readFileText(file, "the data set", text)) return failure(*why);
  DataSetResult result = readDataSet(text, out);
  // Puts the file's path before the line and column details, which readDataSet can't do as it sees
  // only text.
  if (!result.ok) result.message = file.string() + ": " + result.message;
  return result;
}

// Explains why a column became character although it holds numbers: the cells 1, x, 2 give row 2
// and "x". Rows count from 1 without the header. Empty for other kinds, and when numbers or texts
// are lacking.
std::string firstTextAmongNumbers(const DataColumn& column) {
  if (column.kind != ColumnKind::kCharacter) return {};
  bool anyNumber = false;
  // The size serves as "none found yet", as no row has that index.
  size_t firstText = column.texts.size();
  for (size_t row = 0; row < column.texts.size(); ++row) {
    const CellKind kind = readCell(column.texts[row], false).kind;
    if (kind == CellKind::kNumber) anyNumber = true;
    if (kind != CellKind::kNumber && kind != CellKind::kMissing && firstText == column.texts.size())
      firstText = row;
  }
  if (!anyNumber || firstText == column.texts.size()) return {};
  return "its row " + std::to_string(firstText + 1) + " holds " +
         quotedForMessage(column.texts[firstText]) + ", which is not a number";
}

std::string formatValue(double value, ColumnKind kind) {
  // Must come before the isfinite test: missing values are NaNs, and that test would reduce .A to
  // a plain ".".
  if (rtIsMissing(value)) {
    const char code = static_cast<char>(rtMissingCodeChar(value));
    return code == '.' ? std::string(".") : std::string{'.', code};
  }
  if (!std::isfinite(value)) return ".";
  // A date with a fraction is not a whole day and falls through to the plain number form.
  if (kind == ColumnKind::kDate && value == std::floor(value))
    return dateText(static_cast<int64_t>(value));
  // The bound keeps the cast to int64_t in range; larger values are written as plain numbers.
  if (kind == ColumnKind::kDatetime && std::fabs(value) < 1e15) {
    const double seconds = std::floor(value);
    const int64_t whole = static_cast<int64_t>(seconds);
    // Division truncates toward zero, so negative values are shifted first to round down. Second
    // -1 gives (-1 - 86399) / 86400 = -1 and inDay 86399, which is 23:59:59 of the day before day
    // 0.
    const int64_t day = (whole >= 0 ? whole : whole - 86399) / 86400;
    const int64_t inDay = whole - day * 86400;
    return dateText(day) + "T" + twoDigits(static_cast<int32_t>(inDay / 3600)) + ":" +
           twoDigits(static_cast<int32_t>(inDay / 60 % 60)) + ":" +
           twoDigits(static_cast<int32_t>(inDay % 60));
  }
  char buffer[32];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double; that fits in 32 bytes.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string(".");
}

void writeDataSet(const DataSet& data, std::ostream& out) {
  for (size_t c = 0; c < data.columns.size(); ++c) {
    if (c > 0) out << ',';
    writeText(data.columns[c].name, data.columns.size() == 1, out);
  }
  out << '\n';
  // rowCount sets the number of records; a column with fewer cells is filled up with empty texts
  // or ".".
  for (int64_t r = 0; r < data.rowCount; ++r) {
    for (size_t c = 0; c < data.columns.size(); ++c) {
      if (c > 0) out << ',';
      const DataColumn& column = data.columns[c];
      const size_t row = static_cast<size_t>(r);
      if (column.kind == ColumnKind::kCharacter) {
        writeText(row < column.texts.size() ? column.texts[row] : std::string(),
                  data.columns.size() == 1, out);
      } else {
        // Written without the quoting check, as formatted numbers, dates and missing values
        // contain no separators, quotes or blanks.
        out << (row < column.values.size() ? formatValue(column.values[row], column.kind) : ".");
      }
    }
    out << '\n';
  }
}

}  // namespace host
