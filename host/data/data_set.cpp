// Reading a CSV data set: the records are split as views of the text (of a block of the file at
// a time), numbers parsed where they stand, and each column's kind decided from all its cells.
#include "host/data/data_set.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "host/data/cell_value.h"
#include "host/data/csv_records.h"
#include "host/data/cell_date_forms.h"
#include "host/platform/file_text.h"
#include "host/data/iso_date_text.h"
#include "interval/calendar.h"
#include "runtime/missing.h"

namespace host {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

DataSetResult failure(std::string message) { return DataSetResult{false, std::move(message)}; }

std::string quotedForMessage(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

// Where a data set's records come from: a text held whole, or a file read a block at a time, so
// that a large file is never held whole beside its columns. Each pass starts at the top.
class RecordSource {
 public:
  explicit RecordSource(std::string_view text) : text_(text) {}
  RecordSource(const std::filesystem::path& file, size_t blockBytes)
      : file_(&file), blockBytes_(std::max<size_t>(blockBytes, 1)) {}

  // Calls visit(fields, line) for each record, the header first, until visit gives false.
  // Gives the failure of a malformed record; a file that cannot be read leaves fileFailure().
  template <class Visit>
  DataSetResult each(Visit&& visit) {
    struct Collect {
      std::vector<CsvFieldView> fields;
      void begin() { fields.clear(); }
      const char* plain(const char*, const char*) { return nullptr; }
      void field(const CsvFieldView& view) { fields.push_back(view); }
    } collect;
    return eachWith(collect, [&](int64_t line) { return visit(collect.fields, line); });
  }

  // The same with a sink that takes the fields as they are split (CsvRecordReader::scanWith);
  // visit(line) follows each record.
  template <class Sink, class Visit>
  DataSetResult eachWith(Sink& sink, Visit&& visit) {
    dropped_ = 0;
    if (file_ == nullptr) {
      CsvRecordReader reader(text_);
      reader_ = &reader;
      return walk(reader, sink, visit, [](CsvRecordReader&) { return false; });
    }
    InputFile in(nullptr, &std::fclose);
    if (auto why = openInputFile(*file_, kRole, in)) return fileFailed(std::move(*why));
    // The block's bytes (not zeroed first: each is read before it is used), its capacity and
    // how many it holds.
    std::unique_ptr<char[]> block;
    size_t capacity = 0, held = 0;
    bool atEnd = false;
    // Reads into the block up to `size` bytes; atEnd once the file has no more.
    const auto fill = [&](size_t size) {
      while (held < size) {
        const size_t n = std::fread(block.get() + held, 1, size - held, in.get());
        if (n == 0) break;
        held += n;
      }
      if (held < size) atEnd = true;
    };
    capacity = std::max<size_t>(blockBytes_, 3);  // the byte-order mark is looked for in the first
    block = std::make_unique_for_overwrite<char[]>(capacity);
    fill(capacity);
    if (auto why = readFailure(*file_, kRole, in.get())) return fileFailed(std::move(*why));
    CsvRecordReader reader(std::string_view(block.get(), held), atEnd);
    reader_ = &reader;
    // The unconsumed rest of the block moves to its front and the file fills it again; a
    // record longer than the block doubles it.
    const auto more = [&](CsvRecordReader& r) {
      const size_t rest = held - r.consumed();
      dropped_ += r.consumed();
      if (rest * 2 > capacity) {
        auto longer = std::make_unique_for_overwrite<char[]>(rest * 2);
        std::memcpy(longer.get(), block.get() + r.consumed(), rest);
        block = std::move(longer);
        capacity = rest * 2;
      } else {
        std::memmove(block.get(), block.get() + r.consumed(), rest);
      }
      held = rest;
      fill(capacity);
      if (auto why = readFailure(*file_, kRole, in.get())) {
        fileFailure_ = std::move(*why);
        return false;
      }
      r.resume(std::string_view(block.get(), held), atEnd);
      return true;
    };
    DataSetResult result = walk(reader, sink, visit, more);
    if (!fileFailure_.empty()) return failure(fileFailure_);
    return result;
  }

  const std::string& fileFailure() const { return fileFailure_; }
  // The bytes of the text up to the end of the record being visited, and in all (0: unknown).
  size_t bytesRead() const { return dropped_ + reader_->consumed(); }
  size_t totalBytes() const {
    if (file_ == nullptr) return text_.size();
    std::error_code ec;
    const auto size = std::filesystem::file_size(*file_, ec);
    return ec ? 0 : static_cast<size_t>(size);
  }

 private:
  static constexpr const char* kRole = "the data set";

  DataSetResult fileFailed(std::string why) {
    fileFailure_ = std::move(why);
    return failure(fileFailure_);
  }

  template <class Sink, class Visit, class More>
  DataSetResult walk(CsvRecordReader& reader, Sink& sink, Visit& visit, More more) {
    for (;;) {
      switch (reader.scanWith(sink)) {
        case CsvStep::kRecord:
          if (!visit(reader.line())) return {};
          break;
        case CsvStep::kEnd:
          return {};
        case CsvStep::kMalformed:
          return failure("line " + std::to_string(reader.line()) + ": " + reader.error());
        case CsvStep::kNeedMore:
          if (!more(reader)) return {};
          break;
      }
    }
  }

  std::string_view text_;
  const std::filesystem::path* file_ = nullptr;
  size_t blockBytes_ = 0;
  std::string fileFailure_;
  const CsvRecordReader* reader_ = nullptr;
  size_t dropped_ = 0;  // bytes of the file before the block
};

// A field's text: the view itself unless it holds doubled quotes, else made in `scratch`.
std::string_view fieldText(const CsvFieldView& field, std::string& scratch) {
  if (!field.escaped) return field.text;
  unquotedText(field, scratch);
  return scratch;
}

// What the cells of a column that is not all numbers say about its kind. A column with a valid
// date in it is a date column (datetime when any cell has a time of day); every other
// non-missing cell of it must then be a date too, and the first that is not is kept for the
// message. A column of numbers and missing values is numeric; any other is character.
struct MixedColumn {
  size_t column = 0;
  std::vector<CellValue> cells;
  bool anyDate = false, anyDatetime = false, allNumeric = true;
  bool hasNonDate = false;
  int64_t nonDateLine = 0;
  std::string nonDateText;

  void add(std::string_view text, int64_t line) {
    const CellValue cell = readDataCell(text);
    const CellKind kind = cell.kind;
    anyDate = anyDate || kind == CellKind::kDate || kind == CellKind::kDatetime;
    anyDatetime = anyDatetime || kind == CellKind::kDatetime;
    allNumeric = allNumeric && (kind == CellKind::kNumber || kind == CellKind::kMissing);
    if (!hasNonDate && kind != CellKind::kMissing && kind != CellKind::kDate &&
        kind != CellKind::kDatetime) {
      hasNonDate = true;
      nonDateLine = line;
      nonDateText.assign(text);
    }
    cells.push_back(cell);
  }

  // The column's kind and values; a character column's texts are read afterwards.
  DataSetResult finish(DataColumn& out) {
    if (anyDate) {
      if (hasNonDate) {
        return failure("line " + std::to_string(nonDateLine) + ", column " + out.name + ": " +
                       quotedForMessage(nonDateText) + " is not a date" +
                       std::string(notADateReason(nonDateText)));
      }
      out.kind = anyDatetime ? ColumnKind::kDatetime : ColumnKind::kDate;
      out.values.resize(cells.size());
      for (size_t r = 0; r < cells.size(); ++r) {
        const CellValue& cell = cells[r];
        out.values[r] =
            anyDatetime && cell.kind == CellKind::kDate ? cell.value * 86400.0 : cell.value;
      }
    } else if (allNumeric) {
      out.kind = ColumnKind::kNumeric;
      out.values.resize(cells.size());
      for (size_t r = 0; r < cells.size(); ++r) out.values[r] = cells[r].value;
    } else {
      out.kind = ColumnKind::kCharacter;
    }
    std::vector<CellValue>().swap(cells);
    return {};
  }
};

// The first pass's fields: the header's as views, then the cells of each record that are
// numbers or missing values read straight onto the ends of their columns, those that are not
// marked. Cells of columns known to hold other things are only counted.
struct NumberSink {
  bool header = true;
  std::vector<CsvFieldView> names;
  std::vector<DataColumn>* columns = nullptr;
  const std::vector<uint8_t>* mixed = nullptr;
  std::vector<uint8_t> notNumber;  // the record's cells that are neither numbers nor missing
  bool anyNotNumber = false;
  bool open = false;  // a record was begun and not taken: the block ended inside it
  size_t rows = 0;    // the records taken
  size_t count = 0;   // the record's fields so far

  void startRows(std::vector<DataColumn>& dataColumns, const std::vector<uint8_t>& columnsMixed) {
    header = false;
    open = false;
    columns = &dataColumns;
    mixed = &columnsMixed;
    notNumber.assign(columnsMixed.size(), 0);
  }
  void begin() {
    count = 0;
    if (header) names.clear();
    if (open && !header) {  // the record starts again in the next block: its values so far go
      for (DataColumn& column : *columns)
        if (column.values.size() > rows) column.values.resize(rows);
    }
    open = true;
    if (anyNotNumber) std::fill(notNumber.begin(), notNumber.end(), uint8_t{0});
    anyNotNumber = false;
  }
  void taken() {
    open = false;
    ++rows;
  }
  // A number ending at a comma or line feed is the whole field (no blanks, no quotes).
  const char* plain(const char* at, const char* limit) {
    if (header || count >= notNumber.size() || (*mixed)[count]) return nullptr;
    double value = 0;
    const char* end = readNumberPrefix(at, limit, value);
    if (end != nullptr && end < limit && (*end == ',' || *end == '\n'))
      (*columns)[count++].values.push_back(value);
    return end;
  }
  void field(const CsvFieldView& view) {
    if (header) {
      names.push_back(view);
      return;
    }
    const size_t c = count++;
    if (c >= notNumber.size() || (*mixed)[c]) return;
    CellValue cell;
    if (!view.escaped && readNumberOrMissing(view.text, cell)) {
      (*columns)[c].values.push_back(cell.value);
    } else {
      notNumber[c] = 1;
      anyNotNumber = true;
    }
  }
};

DataSetResult changedWhileRead() {
  return failure("the data set changed while it was being read; read it again once it is written");
}

// Reads the records in up to three passes, none of which keeps a text per cell: the first
// splits the records and reads every column whose cells are all numbers or missing values
// straight into its values (the usual data set ends there); the second decides the kind of
// each other column from all its cells; the third keeps the texts of the character columns.
DataSetResult readRecords(RecordSource& source, DataSet& out) {
  out = DataSet{};
  DataSet data;
  std::vector<uint8_t> mixed;  // per column: not all numbers and missing values
  std::string scratch;
  DataSetResult problem;
  bool sawHeader = false;
  int64_t rows = 0;
  constexpr int64_t kRowsForEstimate = 1000;
  const size_t totalBytes = source.totalBytes();
  NumberSink sink;
  DataSetResult read = source.eachWith(sink, [&](int64_t line) {
    if (!sawHeader) {
      sawHeader = true;
      const std::vector<CsvFieldView>& fields = sink.names;
      data.columns.resize(fields.size());
      mixed.assign(fields.size(), 0);
      // Names compare without regard to case (sameColumnName): each is kept in capitals, so that
      // a header of many thousand columns is checked in time linear in its length.
      std::unordered_set<std::string> seen;
      seen.reserve(fields.size());
      std::string key;
      for (size_t c = 0; c < fields.size(); ++c) {
        unquotedText(fields[c], data.columns[c].name);
        const std::string& name = data.columns[c].name;
        if (name.empty()) {
          problem = failure("the header row names no column " + std::to_string(c + 1));
          return false;
        }
        key.resize(name.size());
        std::transform(name.begin(), name.end(), key.begin(), upper);
        if (!seen.insert(key).second) {
          problem = failure("the header row names column " + quotedForMessage(name) + " twice");
          return false;
        }
      }
      sink.startRows(data.columns, mixed);
      return true;
    }
    if (sink.count != data.columns.size()) {
      problem = failure("line " + std::to_string(line) + " has " + std::to_string(sink.count) +
                        " fields where the header row has " + std::to_string(data.columns.size()));
      return false;
    }
    // The number of rows, judged from the bytes of the first ones, sizes the columns once
    // (growing them by doubling would touch twice their memory and copy it).
    if (rows == kRowsForEstimate && totalBytes > 0) {
      const double perRow = static_cast<double>(source.bytesRead()) / static_cast<double>(rows + 1);
      // A record takes at least a byte a field (its commas and line feed): that bounds the
      // guess where the first rows are much shorter than the rest. A guess that cannot be
      // had leaves the columns to grow.
      const size_t most = totalBytes / std::max<size_t>(mixed.size(), 1);
      const auto guess = static_cast<size_t>(static_cast<double>(totalBytes) / perRow * 1.02);
      try {
        for (size_t c = 0; c < mixed.size(); ++c)
          if (!mixed[c]) data.columns[c].values.reserve(std::min(guess, most) + 16);
      } catch (const std::bad_alloc&) {
      }
    }
    if (sink.anyNotNumber) {
      for (size_t c = 0; c < mixed.size(); ++c) {
        if (mixed[c] || !sink.notNumber[c]) continue;
        mixed[c] = 1;
        std::vector<double>().swap(data.columns[c].values);
      }
    }
    sink.taken();
    ++rows;
    return true;
  });
  if (!read.ok) return read;
  if (!problem.ok) return problem;
  if (!sawHeader) return failure("the data set is empty: it needs a header row naming its columns");
  data.rowCount = rows;
  for (DataColumn& column : data.columns) {
    if (column.values.capacity() > column.values.size() / 4 * 5 + 64) column.values.shrink_to_fit();
  }

  std::vector<MixedColumn> others;
  for (size_t c = 0; c < mixed.size(); ++c) {
    if (!mixed[c]) continue;
    others.emplace_back();
    others.back().column = c;
    others.back().cells.reserve(static_cast<size_t>(rows));
  }
  // Each later pass sees the same records as the first, unless the file was rewritten meanwhile.
  const auto rereadSame = [&](auto&& onRecord) {
    int64_t row = -1;
    bool same = true;
    DataSetResult again = source.each([&](const std::vector<CsvFieldView>& fields, int64_t line) {
      if (row++ < 0) return true;  // the header
      if (row > rows || fields.size() != data.columns.size()) return same = false;
      onRecord(fields, line);
      return true;
    });
    if (!again.ok) return again;
    return same && row == rows ? DataSetResult{} : changedWhileRead();
  };
  if (!others.empty()) {
    DataSetResult again = rereadSame([&](const std::vector<CsvFieldView>& fields, int64_t line) {
      for (MixedColumn& column : others)
        column.add(fieldText(fields[column.column], scratch), line);
    });
    if (!again.ok) return again;
    for (MixedColumn& column : others) {
      DataSetResult result = column.finish(data.columns[column.column]);
      if (!result.ok) return result;
    }
  }
  std::vector<size_t> characters;
  for (const MixedColumn& column : others) {
    if (data.columns[column.column].kind != ColumnKind::kCharacter) continue;
    characters.push_back(column.column);
    data.columns[column.column].texts.reserve(static_cast<size_t>(rows));
  }
  if (!characters.empty()) {
    DataSetResult again = rereadSame([&](const std::vector<CsvFieldView>& fields, int64_t) {
      for (const size_t c : characters)
        data.columns[c].texts.emplace_back(fieldText(fields[c], scratch));
    });
    if (!again.ok) return again;
  }
  data.indexNames();
  out = std::move(data);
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
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

std::string twoDigits(int32_t value) {
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string dateText(int64_t day) {
  int32_t month = 0, dayOfMonth = 0, year = 0;
  if (day < INT32_MIN || day > INT32_MAX ||
      ivlDateToMdy(&month, &dayOfMonth, &year, static_cast<int32_t>(day)) != 0) {
    return std::to_string(day);
  }
  return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(dayOfMonth);
}

}  // namespace

void writeCsvField(std::string_view text, std::ostream& out) { writeText(text, false, out); }

bool sameColumnName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

namespace {

std::string capitals(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), upper);
  return key;
}

}  // namespace

void DataSet::indexNames() {
  nameIndex.clear();
  nameIndex.reserve(columns.size());
  for (size_t c = 0; c < columns.size(); ++c) nameIndex.emplace(capitals(columns[c].name), c);
  indexedColumns = columns.size();
}

const DataColumn* DataSet::find(std::string_view name) const {
  if (!nameIndex.empty() && columns.size() == indexedColumns) {
    const auto at = nameIndex.find(capitals(name));
    if (at != nameIndex.end() && sameColumnName(columns[at->second].name, name))
      return &columns[at->second];
  }
  for (const DataColumn& column : columns) {
    if (sameColumnName(column.name, name)) return &column;
  }
  return nullptr;
}

DataSetResult readDataSet(std::string_view text, DataSet& out) {
  RecordSource source(text);
  return readRecords(source, out);
}

DataSetResult readDataSetFile(const std::filesystem::path& file, DataSet& out) {
  return readDataSetFile(file, out, kDataSetBlockBytes);
}

DataSetResult readDataSetFile(const std::filesystem::path& file, DataSet& out, size_t blockBytes) {
  RecordSource source(file, blockBytes);
  DataSetResult result = readRecords(source, out);
  if (!result.ok && source.fileFailure().empty())
    result.message = file.string() + ": " + result.message;
  return result;
}

std::string firstTextAmongNumbers(const DataColumn& column) {
  if (column.kind != ColumnKind::kCharacter) return {};
  bool anyNumber = false;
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
  if (rtIsMissing(value)) {
    const char code = static_cast<char>(rtMissingCodeChar(value));
    return code == '.' ? std::string(".") : std::string{'.', code};
  }
  if (!std::isfinite(value)) return ".";
  if (kind == ColumnKind::kDate && value == std::floor(value))
    return dateText(static_cast<int64_t>(value));
  if (kind == ColumnKind::kDatetime && std::fabs(value) < 1e15) {
    const double seconds = std::floor(value);
    const int64_t whole = static_cast<int64_t>(seconds);
    const int64_t day = (whole >= 0 ? whole : whole - 86399) / 86400;
    const int64_t inDay = whole - day * 86400;
    return dateText(day) + "T" + twoDigits(static_cast<int32_t>(inDay / 3600)) + ":" +
           twoDigits(static_cast<int32_t>(inDay / 60 % 60)) + ":" +
           twoDigits(static_cast<int32_t>(inDay % 60));
  }
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string(".");
}

void writeDataSet(const DataSet& data, std::ostream& out) {
  for (size_t c = 0; c < data.columns.size(); ++c) {
    if (c > 0) out << ',';
    writeText(data.columns[c].name, data.columns.size() == 1, out);
  }
  out << '\n';
  for (int64_t r = 0; r < data.rowCount; ++r) {
    for (size_t c = 0; c < data.columns.size(); ++c) {
      if (c > 0) out << ',';
      const DataColumn& column = data.columns[c];
      const size_t row = static_cast<size_t>(r);
      if (column.kind == ColumnKind::kCharacter) {
        writeText(row < column.texts.size() ? column.texts[row] : std::string(),
                  data.columns.size() == 1, out);
      } else {
        out << (row < column.values.size() ? formatValue(column.values[row], column.kind) : ".");
      }
    }
    out << '\n';
  }
}

}  // namespace host
