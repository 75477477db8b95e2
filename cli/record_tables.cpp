// Rows of named record tables as data sets, by the tables' field layouts.
#include "cli/record_tables.h"

#include <fmt/core.h>

#include <cstring>
#include <filesystem>
#include <string_view>

#include "cli/fit_results.h"
#include "host/platform/file_text.h"
#include "host/platform/host.h"
#include "runtime/missing.h"

namespace cli {
namespace {

// Length counts UTF-16 units, not bytes, and is clamped to 0..width so the copy stays inside the
// field: 40 in a 32-unit field reads 32, and -1 gives an empty text. Trailing blanks are padding
// and are dropped, so an all-blank field also comes back empty.
std::string wideField(const unsigned char* at, int64_t length, int64_t width) {
  if (length < 0) length = 0;
  if (length > width) length = width;
  std::u16string text(static_cast<size_t>(length), u' ');
  std::memcpy(text.data(), at, static_cast<size_t>(length) * sizeof(char16_t));
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return host::toUtf8(text);
}

// Copies the bytes instead of casting the pointer, because a field may sit at an offset that is
// not aligned for T.
template <typename T>
T read(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// State for one walk over one table, handed to addRow through the untyped argument. It owns
// neither pointer.
struct RowVisit {
  host::DataSet* data;
  const RtRecordLayout* layout;
  int32_t skip;
  int32_t seen = 0;
};

// Each row taken pushes exactly one entry per field, into texts or values by the field's kind,
// which keeps the columns as long as rowCount.
int32_t addRow(NamedRecordTable*, void* argument, void* record) {
  auto* visit = static_cast<RowVisit*>(argument);
  // The counter advances on skipped and taken rows alike: with skip 2, the visits seeing 0 and 1
  // return here and the one seeing 2 is added.
  if (visit->seen++ < visit->skip) return kRtVisitUnchanged;
  const auto* row = static_cast<const unsigned char*>(record);
  for (int32_t f = 0; f < visit->layout->count; ++f) {
    const RtRecordField& field = visit->layout->fields[f];
    // Columns are matched to fields by position, so tables added under one name must share a
    // layout.
    host::DataColumn& column = visit->data->columns[static_cast<size_t>(f)];
    const unsigned char* at = row + field.offset;
    switch (field.kind) {
      case kRtFieldName:
        column.texts.push_back(wideField(at + 2, read<int16_t>(at), 32));
        break;
      case kRtFieldLabel:
        column.texts.push_back(wideField(at + 2, read<int16_t>(at), 256));
        break;
      case kRtFieldShortText:
        column.texts.push_back(wideField(at + 2, read<int16_t>(at), field.width));
        break;
      case kRtFieldText:
        // This kind has a four-byte length before its text; the other text kinds have two.
        column.texts.push_back(wideField(at + 4, read<int32_t>(at), field.width));
        break;
      case kRtFieldDouble:
        column.values.push_back(read<double>(at));
        break;
      case kRtFieldInt32:
        column.values.push_back(static_cast<double>(read<int32_t>(at)));
        break;
      case kRtFieldInt64:
        column.values.push_back(static_cast<double>(read<int64_t>(at)));
        break;
      default:
        // A kind not handled above still gets a value, or its column would fall a row behind the
        // others.
        column.values.push_back(kRtMissing);
        break;
    }
  }
  ++visit->data->rowCount;
  return kRtVisitUnchanged;
}

// Must list the same kinds that addRow stores in texts; otherwise a column's declared kind and its
// filled vector disagree.
bool isText(int32_t kind) {
  return kind == kRtFieldName || kind == kRtFieldLabel || kind == kRtFieldText ||
         kind == kRtFieldShortText;
}

}  // namespace

void RecordTables::add(const NamedRecordTable& table, int32_t skip) {
  if (table.pool == nullptr || table.layout == nullptr) return;
  const std::string name = host::toUtf8(std::u16string_view(table.name, table.nameLength));
  // Creates the entry on first use, so a table with no rows still yields a data set with columns.
  host::DataSet& data = tables_[name];
  if (data.columns.empty()) {
    for (int32_t f = 0; f < table.layout->count; ++f) {
      const RtRecordField& field = table.layout->fields[f];
      data.columns.push_back(
          {field.name,
           isText(field.kind) ? host::ColumnKind::kCharacter : host::ColumnKind::kNumeric,
           {},
           {}});
    }
  }
  RowVisit visit{&data, table.layout, skip};
  rtTableForEach(const_cast<NamedRecordTable*>(&table), addRow, &visit);
}

std::string RecordTables::write(const std::string& directory) const {
  // The error_code form reports failure without throwing, and a folder that already exists is no
  // error.
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec)
    return fmt::format("the folder {} cannot be made{}", directory,
                       host::unwritableFolderReason(directory));
  for (const auto& [name, data] : tables_) {
    const std::string file = (std::filesystem::path(directory) / (name + ".csv")).string();
    // The first failure ends the loop; files written before it stay.
    if (std::string e = writeCsvFile(file, data); !e.empty()) return e;
  }
  return {};
}

std::vector<std::filesystem::path> RecordTables::files(const std::string& directory) const {
  std::vector<std::filesystem::path> paths;
  // Builds paths as write does; change both together.
  for (const auto& entry : tables_)
    paths.push_back(std::filesystem::path(directory) / (entry.first + ".csv"));
  return paths;
}

void RecordTables::append(const RecordTables& other) {
  for (const auto& [name, data] : other.tables_) {
    host::DataSet& mine = tables_[name];
    if (mine.columns.empty()) {
      mine = data;
      continue;
    }
    // Pairs columns by position, not name.
    for (size_t c = 0; c < mine.columns.size() && c < data.columns.size(); ++c) {
      host::DataColumn& to = mine.columns[c];
      const host::DataColumn& from = data.columns[c];
      to.values.insert(to.values.end(), from.values.begin(), from.values.end());
      to.texts.insert(to.texts.end(), from.texts.begin(), from.texts.end());
    }
    mine.rowCount += data.rowCount;
  }
}

// A lookup here never creates an entry, unlike tables_[name].
host::DataSet* RecordTables::find(const std::string& name) {
  const auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

const host::DataSet* RecordTables::find(const std::string& name) const {
  const auto it = tables_.find(name);
  return it == tables_.end() ? nullptr : &it->second;
}

}  // namespace cli
