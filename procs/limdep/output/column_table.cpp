// Column tables and their generic output table.
#include "procs/limdep/output/column_table.h"

#include <algorithm>
#include <cstring>

#include "procs/common/output_protocol.h"
#include "runtime/missing.h"

namespace limdep {

// The new column takes the next free bytes of the record: its offset is the record length so far.
// An integer column followed by a double column gets offsets 0 and 4 and a record of 12 bytes, so
// values need not be aligned and are moved with memcpy. Since rowCount() and row() divide the
// stored bytes by the current record length, add the columns before the first row.
int32_t ColumnTable::addColumn(const std::string& name, int32_t kind, int32_t width,
                               const std::string& label) {
  ColumnDescriptor d;
  d.name = name;
  d.label = label.empty() ? name : label;
  d.kind = kind;
  // The caller's width counts for character columns alone, where it is at least 1; integers take 4
  // bytes and the other kinds 8, whatever was passed.
  d.width = kind == kColumnCharacter ? std::max(width, 1) : (kind == kColumnInteger ? 4 : 8);
  d.offset = rowLength_;
  rowLength_ += d.width;
  columns_.push_back(d);
  return static_cast<int32_t>(columns_.size() - 1);
}

// Copies exactly rowLength_ bytes, so the record must be laid out by the column offsets; the
// caller may reuse its buffer afterwards.
void ColumnTable::addRow(const void* record) {
  const char* bytes = static_cast<const char*>(record);
  rows_.insert(rows_.end(), bytes, bytes + rowLength_);
}

// Builds one packed record and hands it to the other overload. Two values for three columns leave
// the third missing, and values beyond the last column are ignored.
void ColumnTable::addRow(const std::vector<double>& values) {
  std::vector<char> record(static_cast<size_t>(rowLength_), 0);
  for (size_t k = 0; k < columns_.size(); ++k) {
    const double v = k < values.size() ? values[k] : kRtMissing;
    // Eight bytes are copied per column whatever its kind, which is why the columns must be
    // doubles: in a 4-byte integer column the value would run into its neighbour.
    std::memcpy(record.data() + columns_[k].offset, &v, sizeof v);
  }
  addRow(record.data());
}

ColumnTable bayCreateColumnTable(const std::string& tableName,
                                 const std::vector<std::string>& names, int32_t count) {
  ColumnTable table(tableName);
  if (!names.empty()) {
    // The shorter of the two limits wins: three names with a count of 2 give two columns, and with
    // a count of 5 three.
    for (int32_t k = 0; k < count && k < static_cast<int32_t>(names.size()); ++k)
      table.addColumn(names[static_cast<size_t>(k)], kColumnDouble);
  } else if (count > 0) {
    for (int32_t k = 0; k < count; ++k)
      table.addColumn("Observation" + std::to_string(k), kColumnDouble);
  } else {
    table.addColumn("Observation", kColumnDouble);
  }
  return table;
}

PublishedRowTable bayWriteGenericRowTable(const ColumnTable& table,
                                          const GenericRowTableRequest& request) {
  PublishedRowTable published;
  // Without a manager nothing is written, and the dataSet callback is not called either.
  if (request.manager == nullptr) return published;
  auto writer = std::make_shared<procs::OutputTableWriter>(
      request.manager, request.name.c_str(), hostOutputName(request.label.c_str(), -1));
  procs::OutputTableWriter& out = *writer;
  // Each column's cell in the writer, by descriptor; the row counter replaces column 0.
  std::vector<int32_t*> integers(table.columns().size(), nullptr);
  // A null pointer, or -1 for texts, marks a column as not of that kind. The row loop relies on
  // this to pick the one copy that fits, and column 0 keeps all three marks when the counter
  // replaces it.
  std::vector<double*> doubles(table.columns().size(), nullptr);
  std::vector<int32_t> texts(table.columns().size(), -1);
  int32_t* counter = nullptr;
  for (size_t k = 0; k < table.columns().size(); ++k) {
    const ColumnDescriptor& d = table.columns()[k];
    // Column templates: integers (and the counter) are row variables, doubles variables, and
    // a character column names the rows.
    if (k == 0 && request.rowNumbers) {
      counter = out.integerColumn(d.name.c_str(), nullptr, kColInteger, -1, "GenericRowVariable");
      continue;
    }
    OutputTextObject* label = hostOutputName(d.label.c_str(), -1);
    if (d.kind == kColumnInteger)
      integers[k] =
          out.integerColumn(d.name.c_str(), nullptr, kColInteger, -1, "GenericRowVariable");
    else if (d.kind == kColumnDouble)
      doubles[k] = out.doubleColumn(d.name.c_str(), label, -1, -1, -1, "GenericVariable");
    else if (d.kind == kColumnCharacter)
      texts[k] = out.textColumn(d.name.c_str(), label, d.width, "rowname");
  }
  // The table is published as a data set; the host points the reference at it (the graphs
  // of plot data read it from there).
  void* items[1] = {nullptr};
  out.publishDataSet(request.templatePath.c_str(), items, request.plotData);
  for (int64_t r = 0; r < table.rowCount(); ++r) {
    const char* row = table.row(r);
    // The cells belong to the writer and are reused: they are filled for the current row, and
    // out.row() then sends them.
    if (counter != nullptr) *counter = static_cast<int32_t>(r + 1);
    for (size_t k = 0; k < table.columns().size(); ++k) {
      const ColumnDescriptor& d = table.columns()[k];
      if (integers[k] != nullptr) std::memcpy(integers[k], row + d.offset, sizeof(int32_t));
      if (doubles[k] != nullptr) std::memcpy(doubles[k], row + d.offset, sizeof(double));
      if (texts[k] >= 0) out.setText(texts[k], std::string(row + d.offset, static_cast<size_t>(d.width)));
    }
    out.row();
  }
  if (request.dataSet) request.dataSet(table);
  // Plot data skips finish(), because the table has to stay open while a graph reads it. The
  // shared pointer returned below keeps the writer alive until then.
  if (!request.plotData) {
    out.finish();
    return published;
  }
  published.reference = items[0];
  published.writer = std::move(writer);
  return published;
}

}  // namespace limdep
