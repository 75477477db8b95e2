// Column tables: named columns over fixed-size row records, filled row by row (the posterior
// and prior samples, predictive statistics, the prior density grid, the profile likelihood),
// and the writer that turns a whole column table into an output table of the host output
// system, one output row per table row, and hands it on to a data set when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace procs {
class OutputTableWriter;
}

namespace limdep {

// Kinds of a column's values within the row record.
enum : int32_t {
  kColumnInteger = 0,    // a 32-bit integer
  kColumnDouble = 3,     // a double
  kColumnCharacter = 4,  // `width` bytes, blank-padded
};

struct ColumnDescriptor {
  std::string name;
  std::string label;  // empty: the name serves as label
  int32_t kind = kColumnDouble;
  int32_t width = 8;
  int32_t offset = 0;  // byte position of the value within the row record
};

class ColumnTable {
 public:
  explicit ColumnTable(std::string name) : name_(std::move(name)) {}
  // Adds a column at the end of the row record; its index.
  int32_t addColumn(const std::string& name, int32_t kind, int32_t width = 8,
                    const std::string& label = std::string());
  // Appends a row record of rowLength() bytes.
  void addRow(const void* record);
  // Appends a row of doubles, one per column (every column must be a double column).
  void addRow(const std::vector<double>& values);

  const std::string& name() const { return name_; }
  int32_t rowLength() const { return rowLength_; }
  const std::vector<ColumnDescriptor>& columns() const { return columns_; }
  int64_t rowCount() const {
    return rowLength_ > 0 ? static_cast<int64_t>(rows_.size()) / rowLength_ : 0;
  }
  const char* row(int64_t k) const { return rows_.data() + k * rowLength_; }

 private:
  std::string name_;
  std::vector<ColumnDescriptor> columns_;
  int32_t rowLength_ = 0;
  std::vector<char> rows_;
};

// A table of numeric columns named after `names`; with no names, `count` columns
// "Observation0", "Observation1", ... or, for a count of 0, the single column "Observation".
ColumnTable bayCreateColumnTable(const std::string& tableName,
                                 const std::vector<std::string>& names, int32_t count);

struct GenericRowTableRequest {
  void* manager = nullptr;  // the host output manager
  std::string name, label, templatePath;
  // Nonzero: the first column is written as a row counter 1, 2, 3, ... whatever it holds.
  bool rowNumbers = false;
  // Receives the table as a data set (the OUTPOST= data set, say); null: none.
  std::function<void(const ColumnTable& table)> dataSet;
  // The table is plot data that a graph reads: published as such and left open, its writer
  // and published object handed back, until the graph is made.
  bool plotData = false;
};

// What the writer hands back for plot data: the published object (for a graph's data list)
// and the open writer (its finish() ends the table). Both empty for other tables.
struct PublishedRowTable {
  void* reference = nullptr;
  std::shared_ptr<procs::OutputTableWriter> writer;
};

// One output table of the table's columns in order and one output row per table row.
PublishedRowTable bayWriteGenericRowTable(const ColumnTable& table,
                                          const GenericRowTableRequest& request);

}  // namespace limdep
