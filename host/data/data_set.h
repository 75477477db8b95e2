// The host's data sets, first form: a CSV file with a header row read into typed columns.
// A column whose cells are all numbers (or missing) is numeric; all ISO dates, a date column
// (day numbers since 1 January 1960); dates with times of day, a datetime column (seconds);
// anything else, a character column. Missing values keep their codes (".", ".A" to ".Z", "._").
// The command's verbs read every data set through readDataSet and write them with writeDataSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

enum class ColumnKind { kNumeric, kDate, kDatetime, kCharacter };

struct DataColumn {
  std::string name;
  ColumnKind kind = ColumnKind::kNumeric;
  std::vector<double> values;      // numeric, date and datetime columns: one value a row
  std::vector<std::string> texts;  // character columns: one text a row ("" when missing)
};

struct DataSet {
  std::vector<DataColumn> columns;
  int64_t rowCount = 0;

  // The column of that name (names compare without regard to ASCII case), or null: the first
  // such column. A data set of many thousand columns, one series each, is looked up once a
  // series, so the names read are indexed (indexNames) and a lookup costs the same however
  // many columns there are. Once columns were added or taken away, or where the index's place
  // no longer holds the name (a column renamed), the name is looked for column by column; a
  // column renamed to the name of a later one would make two columns of one name, which the
  // reader refuses and no command makes.
  const DataColumn* find(std::string_view name) const;
  // Indexes the names of the columns as they are now; the reader calls it.
  void indexNames();

  // The names in capitals -> the first column of that name, and how many columns there were,
  // when indexNames was called.
  std::unordered_map<std::string, size_t> nameIndex;
  size_t indexedColumns = 0;
};

// Whether two column names are the same name (ASCII letters compare without regard to case).
bool sameColumnName(std::string_view a, std::string_view b);

struct DataSetResult {
  bool ok = true;
  std::string message;  // when not ok: one sentence saying what is wrong and where
};

// Reads CSV text into `out` (replaced, also on failure, by what was read or an empty set).
// Refused: no header row, an empty or repeated column name, a record with another number of
// fields than the header, an unclosed quote, and a column of dates holding a cell that is not
// a date of the calendar (a date column that does not parse).
DataSetResult readDataSet(std::string_view text, DataSet& out);
// Reads the file; a file that cannot be read is refused with its name in the message.
DataSetResult readDataSetFile(const std::filesystem::path& file, DataSet& out);
// The same, reading the file `blockBytes` at a time (a record longer than that takes a longer
// block): the file is never held whole beside its columns.
inline constexpr size_t kDataSetBlockBytes = size_t{1} << 20;
DataSetResult readDataSetFile(const std::filesystem::path& file, DataSet& out, size_t blockBytes);

// Why a character column that also holds numbers is not numeric: "its row R holds "TEXT",
// which is not a number" for its first cell (rows from 1, after the header) that is neither a
// number nor a missing value; empty for a numeric column or one that holds no number at all.
std::string firstTextAmongNumbers(const DataColumn& column);

// The text of one value as the writer puts it: numbers in the shortest form that reads back
// to the same double, dates as YYYY-MM-DD, datetimes as YYYY-MM-DDTHH:MM:SS, missing values as
// "." or their code (".A", "._").
std::string formatValue(double value, ColumnKind kind);

// Writes the header row and the rows; texts with a comma, a quote, a line break, blanks at
// either end or a leading byte-order mark are quoted, and so is an empty text that is alone on
// its line: reading the text back gives the same data set.
void writeDataSet(const DataSet& data, std::ostream& out);

// One text field of a record as the writer puts it (quoted where the reader needs it).
void writeCsvField(std::string_view text, std::ostream& out);

}  // namespace host
