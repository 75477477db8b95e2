// The one generic writer of the tables a module fills: the rows of a NamedRecordTable, read
// through the field layout the table carries, become the columns of a data set (texts for name
// and text fields, numbers for the rest) that is written as DIR/NAME.csv.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/data/data_set.h"
#include "runtime/named_record_table.h"

namespace cli {

class RecordTables {
 public:
  // Appends the table's rows after the first `skip` (a table without a layout is ignored).
  void add(const NamedRecordTable& table, int32_t skip = 0);
  // Writes every table collected as DIR/NAME.csv; the failure in words, or an empty text.
  std::string write(const std::string& directory) const;
  // The files write(directory) would write, one per table collected.
  std::vector<std::filesystem::path> files(const std::string& directory) const;
  // Appends the rows of another collection, table by table.
  void append(const RecordTables& other);
  // Every table collected, by name; and one table put in whole (replacing one of that name).
  const std::map<std::string, host::DataSet>& all() const { return tables_; }
  void put(const std::string& name, host::DataSet data) { tables_[name] = std::move(data); }
  const host::DataSet* find(const std::string& name) const;
  host::DataSet* find(const std::string& name);

 private:
  std::map<std::string, host::DataSet> tables_;
};

}  // namespace cli
