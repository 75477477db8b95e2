// Output objects of the host output system and the output services of the host vector. Each
// kind of object has a class record whose buckets lead from an operation number to its handler;
// a table collects its column definitions and, at each added row, the values of its bound
// variables; finished tables go to the listing and the report, plot data objects stay until a
// newer one replaces them so that the graphs created after them can draw them.
#include "host/output/output_system.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/output/table_cells.h"
#include "runtime/missing.h"
#include "tidemark/host/procedure_services_abi.h"

namespace host {
namespace {

thread_local OutputSystem* currentSystem = nullptr;

enum ObjectKind { kRoot = 0, kManager = 1, kTable = 2, kGroup = 3, kTemplateStore = 4 };

// The store under which the host keeps the templates of its tables: it holds no other.
constexpr const char* kTemplateLibrary = "QORHELP";
constexpr const char* kTemplateMember = "TMPLNUV";

struct OutputColumn {
  std::string name, header;
  int32_t kind = kColDouble;
  int32_t width = -1, decimals = -1, cellWidth = 0;
  std::string format;
  std::string templatePath;  // the column's role in its table (339), or empty
  const void* bound = nullptr;
};

}  // namespace

// Every object begins with its class record, as the dispatcher expects.
struct OutputTable {
  const OutputClassRecord* cls;
  OutputSystem* system;
  int kind;
  std::string name, label, objectKind, templateName, publishedLabel;
  std::vector<OutputColumn> columns;
  std::vector<std::vector<std::string>> rows;
  bool published = false, plotData = false, ended = false, released = false;
  // A table published as a data set (inside a manager's data-set bracket): kept out of the
  // listing. On a manager: whether the bracket is open.
  bool dataSet = false;
  PlotData plot;  // plot data objects: the numeric columns and dynamic values
  int64_t rowCountHint = -1;
  int32_t factoidColumns = 1;  // a factoid's lines side by side, in this many columns
};

namespace {

OutputTable* asObject(void* object) { return static_cast<OutputTable*>(object); }

std::string recordText(const OutputAttrRecord& record) {
  switch (record.type) {
    case kOutTextObject:
      return record.value.pointer != nullptr
                 ? outputText(static_cast<const OutputTextObject*>(record.value.pointer))
                 : std::string();
    case kOutCountedText:
      return record.text != nullptr
                 ? std::string(static_cast<const char*>(record.text),
                               static_cast<size_t>(std::max<int64_t>(0, record.length)))
                 : std::string();
    case kOutDouble:
      return formatBest(record.value.number, 12);
    case kOutInteger:
    case kOutDynamicInteger:
      return std::to_string(static_cast<int32_t>(record.value.integer & 0xffffffff));
    default:
      return std::string();
  }
}

int32_t recordInteger(const OutputAttrRecord& record) {
  return static_cast<int32_t>(record.value.integer & 0xffffffff);
}

DynamicValue dynamicValue(const OutputAttrRecord& record) {
  DynamicValue value;
  value.text = recordText(record);
  if (record.type == kOutDouble) {
    value.number = record.value.number;
    value.isNumber = true;
  } else if (record.type == kOutInteger || record.type == kOutDynamicInteger) {
    value.number = recordInteger(record);
    value.isNumber = true;
  }
  return value;
}

// ---- Class records ---------------------------------------------------------------------------

struct HandlerSpec {
  int32_t operation;
  OutputHandler handler;
};

constexpr int kBuckets = 16;

struct ClassTable {
  std::vector<OutputHandlerDescriptor> descriptors;
  std::vector<OutputBucketEntry> entries;
  const OutputBucketEntry* buckets[kBuckets] = {};
  OutputClassRecord record{};

  ClassTable(std::initializer_list<HandlerSpec> specs, int32_t (*release)(void*, int32_t),
             OutputAttrQuery query = nullptr) {
    descriptors.reserve(specs.size());
    entries.reserve(specs.size());
    for (const HandlerSpec& spec : specs) {
      descriptors.push_back({spec.handler, 0});
      entries.push_back({nullptr, nullptr, nullptr, spec.operation});
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      OutputBucketEntry& entry = entries[i];
      entry.descriptor = &descriptors[i];
      const int b = entry.operation & (kBuckets - 1);
      entry.next = buckets[b];
      buckets[b] = &entry;
    }
    record.release = release;
    record.parent = nullptr;
    record.buckets = buckets;
    record.mask = kBuckets - 1;
    record.query = query;
  }
};

int32_t releaseEntry(void* object, int32_t) {
  OutputTable* self = asObject(object);
  if (self->kind == kGroup) self->system->closeGroupHeading(self);
  // An equation object is shown when it is closed: one line per left-hand term.
  if (self->objectKind == "equation" && !self->ended && !self->rows.empty()) {
    self->ended = true;
    self->system->emitTable(*self);
  }
  self->system->releaseObject(object);
  return 0;
}

// 147: creates a manager (on the root), a table, a plot data object or a factoid.
int32_t createObject(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  std::string kind;
  OutputAttrRecord* out = nullptr;
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == kKeyObjectKind) kind = recordText(records[i]);
  const int objectKind = kind == "manager" ? kManager : kTable;
  if (self->kind == kRoot && objectKind != kManager) return kOutputNoSuchOperation;
  OutputTable* created = asObject(self->system->newObject(objectKind));
  created->objectKind = kind;
  for (int64_t i = 0; i < count; ++i) {
    const OutputAttrRecord& r = records[i];
    if (r.key == kKeyNewObject) out = &records[i];
    if (r.key == kKeyName) created->name = recordText(r);
    if (r.key == kKeyLabel) created->label = recordText(r);
    if (r.key == kKeyTemplate) created->templateName = recordText(r);
    if (r.key == kKeyRowCount) created->rowCountHint = recordInteger(r);
    if (r.key == kKeyFactoidColumns) created->factoidColumns = std::max(1, recordInteger(r));
  }
  if (out != nullptr) out->value.pointer = created;
  return 0;
}

// 338: one column and its bound variable.
int32_t defineColumn(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  if (self->published || self->ended) return kOutputNoSuchOperation;
  OutputColumn column;
  for (int64_t i = 0; i < count; ++i) {
    const OutputAttrRecord& r = records[i];
    switch (r.key) {
      case kKeyName:
        column.name = recordText(r);
        break;
      case kKeyLabel:
        column.header = recordText(r);
        break;
      case kKeyColumnKind:
        column.kind = recordInteger(r);
        break;
      case kKeyWidth:
        column.width = recordInteger(r);
        break;
      case kKeyDecimals:
        column.decimals = recordInteger(r);
        break;
      case kKeyCellWidth:
        column.cellWidth = recordInteger(r);
        break;
      case kKeyFormat:
        column.format = recordText(r);
        break;
      case kKeyTemplate:
        column.templatePath = recordText(r);
        break;
      case kKeyBound:
        column.bound = r.value.pointer;
        break;
      default:
        break;
    }
  }
  if (column.bound == nullptr) return kOutputNoSuchOperation;
  if (column.header.empty()) column.header = column.name;
  self->columns.push_back(std::move(column));
  return 0;
}

int32_t endColumns(void*, void*, int64_t, int64_t, OutputAttrRecord*) { return 0; }

// 316: a value of the table's template; the listing has no use for it.
int32_t templateVariable(void*, void*, int64_t, int64_t, OutputAttrRecord*) { return 0; }

double boundNumber(const OutputColumn& column) {
  switch (column.kind) {
    case kColInteger:
    case kColCount: {
      int32_t value;
      std::memcpy(&value, column.bound, sizeof value);
      return value;
    }
    case kColDouble: {
      double value;
      std::memcpy(&value, column.bound, sizeof value);
      return value;
    }
    default:
      return kRtMissing;
  }
}

std::string boundText(const OutputColumn& column) {
  switch (column.kind) {
    case kColCharacter: {
      std::string text(static_cast<const char*>(column.bound),
                       static_cast<size_t>(std::max(0, column.cellWidth)));
      const size_t nul = text.find('\0');
      if (nul != std::string::npos) text.resize(nul);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    }
    case kColCountedText: {
      int64_t length = 0;
      const char* text = nullptr;
      std::memcpy(&length, static_cast<const char*>(column.bound) + 8, sizeof length);
      std::memcpy(&text, static_cast<const char*>(column.bound) + 16, sizeof text);
      return text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length))
                                           : std::string();
    }
    case kColText: {
      const OutputTextObject* text = *static_cast<const OutputTextObject* const*>(column.bound);
      return text != nullptr ? outputText(text) : std::string();
    }
    default: {
      CellFormat format{column.width, column.decimals, column.format};
      return formatCell(boundNumber(column), format, column.kind != kColDouble);
    }
  }
}

// 329: one row from the bound variables.
int32_t addRow(void* object, void*, int64_t, int64_t, OutputAttrRecord*) {
  OutputTable* self = asObject(object);
  if (self->ended) return kOutputNoSuchOperation;
  if (self->plotData) {
    // A text column keeps its texts beside missing numbers: graphs pick rows by them.
    for (size_t c = 0; c < self->columns.size(); ++c) {
      const bool text =
          self->columns[c].kind == kColCharacter || self->columns[c].kind == kColText;
      PlotColumn& column = self->plot.columns[c];
      column.values.push_back(text ? kRtMissing : boundNumber(self->columns[c]));
      if (text) {
        column.texts.resize(column.values.size() - 1);
        column.texts.push_back(boundText(self->columns[c]));
      }
    }
    return 0;
  }
  std::vector<std::string> row;
  row.reserve(self->columns.size());
  for (const OutputColumn& column : self->columns) row.push_back(boundText(column));
  self->rows.push_back(std::move(row));
  return 0;
}

// 164: a row of a factoid (label, value text).
// 362: a left-hand term of an equation object (363 its text).
int32_t equationTerm(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  std::string name;
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == 363) name = recordText(records[i]);
  self->rows.push_back({name + " ="});
  return 0;
}

// 164 on an equation object: a right-hand term (365 the coefficient's address, 299 the address
// of the term's text object), added to the last left-hand term.
int32_t equationRightTerm(OutputTable* self, int64_t count, const OutputAttrRecord* records) {
  const double* coefficient = nullptr;
  const OutputTextObject* const* term = nullptr;
  for (int64_t i = 0; i < count; ++i) {
    if (records[i].key == 365) coefficient = static_cast<const double*>(records[i].value.pointer);
    if (records[i].key == 299)
      term = static_cast<const OutputTextObject* const*>(records[i].value.pointer);
  }
  if (self->rows.empty() || coefficient == nullptr || term == nullptr)
    return kOutputNoSuchOperation;
  std::string& line = self->rows.back()[0];
  const double b = *coefficient;
  line += (line.back() == '=' ? (b < 0 ? " -" : "") : (b < 0 ? " -" : " +")) + std::string(" ") +
          formatBest(std::fabs(b), 8) + " * " + (*term != nullptr ? outputText(*term) : "");
  return 0;
}

int32_t factoidRow(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  if (self->objectKind == "equation") return equationRightTerm(self, count, records);
  std::string label, value;
  for (int64_t i = 0; i < count; ++i) {
    if (records[i].key == kKeyLabel) label = recordText(records[i]);
    if (records[i].key == kKeyValue) value = recordText(records[i]);
  }
  self->rows.push_back({label, value});
  return 0;
}

// 299: the table is complete. Tables and factoids go to the listing and the report.
int32_t endTable(void* object, void*, int64_t, int64_t, OutputAttrRecord*) {
  OutputTable* self = asObject(object);
  if (self->ended) return 0;
  self->ended = true;
  if (!self->plotData)
    self->system->emitTable(*self);
  else
    self->system->emitPlotData(self->plot);
  return 0;
}

// 422: publishes a table under its template with its dynamic values.
int32_t publish(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* table = nullptr;
  OutputAttrRecord* out = nullptr;
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == kKeyTable) table = asObject(records[i].value.pointer);
  if (table == nullptr || table->kind != kTable) return kOutputNoSuchOperation;
  std::string pendingName;
  for (int64_t i = 0; i < count; ++i) {
    OutputAttrRecord& r = records[i];
    switch (r.key) {
      case kKeyPublished:
        out = &r;
        break;
      case kKeyTemplate:
        table->templateName = recordText(r);
        break;
      case kKeyPlotData:
        table->plotData = true;
        break;
      case kKeyDynamicName:
        pendingName = recordText(r);
        break;
      case kKeyValue:
        if (!pendingName.empty()) table->plot.dynamics[pendingName] = dynamicValue(r);
        if (pendingName == "Label") table->publishedLabel = recordText(r);
        pendingName.clear();
        break;
      case kKeyGraphicsItems:
        // The graphs created next draw this data object: its handle is the first item.
        if (r.value.pointer != nullptr) {
          // Only the first slot is written: a caller may hand a single slot.
          static_cast<void**>(r.value.pointer)[0] = table;
        }
        break;
      default:
        break;
    }
  }
  table->published = true;
  table->dataSet = asObject(object)->dataSet;
  for (const OutputColumn& column : table->columns)
    if (column.name == "Time" && !column.format.empty())
      table->plot.dynamics["TimeFormat"] = {column.format, 0, false};
  if (table->plotData) {
    table->plot.name = table->name;
    table->plot.dataTemplate = table->templateName;
    for (const OutputColumn& column : table->columns)
      table->plot.columns.push_back({column.name, column.header, {}, {}, column.templatePath});
  }
  if (out != nullptr) out->value.pointer = table;
  return 0;
}

// 428: releases a published table.
int32_t releasePublished(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* manager = asObject(object);
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == kKeyPublished && records[i].value.pointer != nullptr) {
      OutputTable* table = asObject(records[i].value.pointer);
      if (!table->plotData)
        manager->system->releaseObject(table);
      else
        table->released = true;
      return 0;
    }
  return kOutputNoSuchOperation;
}

// 451: opens ("DS" under key 0) or closes (no records) the data-set bracket of a manager.
int32_t dataSetBracket(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  if (count == 0) {
    self->dataSet = false;
    return 0;
  }
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key != kKeyPublished || recordText(records[i]) != "DS")
      return kOutputNoSuchOperation;
  self->dataSet = true;
  return 0;
}

// 300: a group of the output.
int32_t openGroup(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  OutputTable* group = asObject(self->system->newObject(kGroup));
  for (int64_t i = 0; i < count; ++i) {
    if (records[i].key == kKeyNewObject) records[i].value.pointer = group;
    if (records[i].key == kKeyName) group->name = recordText(records[i]);
    if (records[i].key == kKeyLabel) group->label = recordText(records[i]);
  }
  // The output that follows belongs to the group: its label heads it once there is some.
  self->system->openGroupHeading(group, !group->label.empty() ? group->label : group->name);
  return 0;
}

// 439: the procedure's opening text heads its output.
int32_t openingText(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == kKeyNoteText) self->system->heading(1, recordText(records[i]));
  return 0;
}

// 358: a note goes to the step's log.
int32_t noteText(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == kKeyNoteText) {
      self->system->log(0, recordText(records[i]));
      self->system->setEquationTitle(recordText(records[i]));
    }
  return 0;
}

// 388: a matrix of doubles published as a table in one call: its label (second label) is the
// title, its columns are numbered.
int32_t publishMatrix(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  OutputTable matrix{};
  matrix.system = self->system;
  matrix.kind = kTable;
  const double* values = nullptr;
  int32_t rows = 0, columns = 0;
  bool packed = false;  // storage "sb" or "sa": the lower triangle by rows
  // Row and column names: blocks of fixed-width names (value type 6, widths 400 and 410) or
  // lists of texts (value type 7: the count in `length`, the address of the first in `text`).
  // Generic labels (412 rows, 402 columns) leave the row-name column without a header.
  const OutputAttrRecord* nameRecords[2] = {nullptr, nullptr};
  bool genericRows = false;
  int32_t nameWidths[2] = {0, 0};
  for (int64_t i = 0; i < count; ++i) {
    const OutputAttrRecord& r = records[i];
    if (r.key == 398 || r.key == 399 || r.key == 412) nameRecords[0] = &r;
    if (r.key == 408 || r.key == 409 || r.key == 402) nameRecords[1] = &r;
    if (r.key == 412) genericRows = true;
    if (r.key == 400) nameWidths[0] = recordInteger(r);
    if (r.key == 410) nameWidths[1] = recordInteger(r);
    if (r.key == 105) packed = recordText(r) == "sb" || recordText(r) == "sa";
    if (r.key == kKeyMatrix) values = static_cast<const double*>(r.value.pointer);
    if (r.key == kKeyMatrixRows) rows = recordInteger(r);
    if (r.key == kKeyMatrixColumns) columns = recordInteger(r);
    if (r.key == kKeyName) matrix.name = recordText(r);
    if (r.key == kKeyLabel2 || (r.key == kKeyLabel && matrix.label.empty()))
      matrix.label = recordText(r);
  }
  if (rows < 0 || columns < 1 || (rows > 0 && values == nullptr)) return kOutputNoSuchOperation;
  if (packed && rows != columns) return kOutputNoSuchOperation;
  if (matrix.label.empty()) matrix.label = matrix.name;
  auto nameAt = [&](int side, int32_t k) -> std::string {
    const OutputAttrRecord* r = nameRecords[side];
    if (r == nullptr) return std::string();
    if (r->type == 6 && r->value.pointer != nullptr && nameWidths[side] > 0) {
      std::string name(static_cast<const char*>(r->value.pointer) + int64_t{k} * nameWidths[side],
                       static_cast<size_t>(nameWidths[side]));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      return name;
    }
    if ((r->type == 7 || r->type == kOutHandleList) && r->text != nullptr && k < r->length) {
      const char* text = static_cast<const char* const*>(r->text)[k];
      return text != nullptr ? std::string(text) : std::string();
    }
    return std::string();
  };
  const bool named = nameRecords[0] != nullptr;
  if (named) {
    OutputColumn column;
    column.kind = kColCharacter;
    column.header = genericRows ? "" : "Parameter";
    matrix.columns.push_back(column);
  }
  for (int32_t c = 0; c < columns; ++c) {
    OutputColumn column;
    column.header = nameAt(1, c);
    if (column.header.empty()) column.header = "Column " + std::to_string(c + 1);
    matrix.columns.push_back(column);
  }
  for (int32_t i = 0; i < rows; ++i) {
    std::vector<std::string> row;
    if (named) row.push_back(nameAt(0, i));
    for (int32_t c = 0; c < columns; ++c) {
      const int64_t high = std::max(i, c), low = std::min(i, c);
      const double value =
          packed ? values[low + high * (high + 1) / 2] : values[int64_t{i} * columns + c];
      row.push_back(formatCell(value, CellFormat{}, false));
    }
    matrix.rows.push_back(std::move(row));
  }
  self->system->emitTable(matrix);
  return 0;
}

// 2826: a graph drawn by its template from the data object of its item list.
int32_t createGraph(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  OutputTable* self = asObject(object);
  GraphRequest request;
  std::string templateName, pendingName;
  for (int64_t i = 0; i < count; ++i) {
    const OutputAttrRecord& r = records[i];
    switch (r.key) {
      case kKeyName:
        request.name = recordText(r);
        break;
      case kKeyLabel:
        request.label = recordText(r);
        break;
      case kKeyDescription:
        request.description = recordText(r);
        break;
      case kKeyTemplate:
        templateName = recordText(r);
        break;
      case kKeyDynamicName:
        pendingName = recordText(r);
        break;
      case kKeyValue:
        request.dynamics[pendingName] = recordText(r);
        pendingName.clear();
        break;
      case kKeyGraphItems:
        if (r.length >= 1 && r.text != nullptr) {
          const OutputTable* data = *static_cast<const OutputTable* const*>(r.text);
          if (data != nullptr && data->plotData) request.data = &data->plot;
          const OutputTable* second =
              r.length >= 2 ? static_cast<const OutputTable* const*>(r.text)[1] : nullptr;
          if (second != nullptr && second->plotData) request.second = &second->plot;
        }
        break;
      default:
        break;
    }
  }
  if (request.data == nullptr) return kOutputNoSuchOperation;
  self->system->emitGraph(templateName, request);
  return 0;
}

// The library and member a template-store operation names (305 and 306), upper case.
bool namesHostTemplates(int64_t count, const OutputAttrRecord* records) {
  std::string library, member;
  for (int64_t i = 0; i < count; ++i) {
    std::string text = recordText(records[i]);
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (records[i].key == kKeyStoreLibrary) library = text;
    if (records[i].key == kKeyStoreMember) member = text;
  }
  return library == kTemplateLibrary && member == kTemplateMember;
}

// 2330 on the template store: the answer record (key 0) gets 0 when the host holds the named
// store, 1 otherwise.
int32_t queryTemplateStore(void*, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  const int32_t answer = namesHostTemplates(count, records) ? 0 : 1;
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == kKeyStoreAnswer &&
        (records[i].type == kOutInteger || records[i].type == kOutDynamicInteger))
      records[i].value.integer = answer;
  return 0;
}

// 164 on the template store: the step's tables take their templates from the named store. Only
// the host's own store can be bound; it is only read.
int32_t bindTemplateStore(void* object, void*, int64_t, int64_t count, OutputAttrRecord* records) {
  if (!namesHostTemplates(count, records)) return kOutputNoSuchOperation;
  for (int64_t i = 0; i < count; ++i)
    if (records[i].key == kKeyTemplateWritable && (records[i].value.integer >> 32) != 0)
      return kOutputNoSuchOperation;
  asObject(object)->system->bindTemplates();
  return 0;
}

// The manager's attributes: 1334, whether the step's graphs are drawn.
int32_t queryManager(void* object, int32_t kind, int64_t count, OutputAttrRecord* records) {
  if (kind != kOutputQueryRead) return kOutputNoSuchOperation;
  int32_t status = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (records[i].key != kKeyManagerGraphs || records[i].type != kOutAnswer) {
      status = kOutputNoSuchOperation;
      continue;
    }
    const int64_t drawn = asObject(object)->system->drawsGraphs() ? 1 : 0;
    records[i].value.integer = drawn << 32;
  }
  return status;
}

const ClassTable& rootClass() {
  static const ClassTable table({{kOpCreate, createObject}}, releaseEntry);
  return table;
}
const ClassTable& managerClass() {
  static const ClassTable table({{kOpCreate, createObject},
                                 {kOpGroup, openGroup},
                                 {kOpPublish, publish},
                                 {kOpDataSetBracket, dataSetBracket},
                                 {kOpRelease, releasePublished},
                                 {kOpOpeningText, openingText},
                                 {kOpNote, noteText},
                                 {kOpMatrix, publishMatrix},
                                 {kOpGraph, createGraph}},
                                releaseEntry, queryManager);
  return table;
}
const ClassTable& templateStoreClass() {
  static const ClassTable table(
      {{kOpTemplateStoreQuery, queryTemplateStore}, {kOpTemplateStoreBind, bindTemplateStore}},
      [](void*, int32_t) { return 0; });  // the system's own: a release leaves it in place
  return table;
}
const ClassTable& tableClass() {
  static const ClassTable table({{kOpColumn, defineColumn},
                                 {kOpEndColumns, endColumns},
                                 {kOpTemplateVariable, templateVariable},
                                 {kOpAddRow, addRow},
                                 {kOpEnd, endTable},
                                 {kOpFactoidRow, factoidRow},
                                 {kOpEquationTerm, equationTerm}},
                                releaseEntry);
  return table;
}
const ClassTable& groupClass() {
  static const ClassTable table({}, releaseEntry);
  return table;
}

// ---- Services of the host vector ---------------------------------------------------------------

void* serviceTemplateStore(int32_t) {
  OutputSystem* system = OutputSystem::current();
  return system != nullptr ? system->templateStore() : nullptr;
}

int32_t serviceOutputInit(void** root, void* stepContext) {
  OutputSystem* system = static_cast<OutputSystem*>(stepContext);
  if (root == nullptr || system == nullptr) return kOutputNoSuchOperation;
  *root = system->newObject(kRoot);
  return 0;
}

OutputTextObject* serviceOutputName(const char* text, int64_t length) {
  OutputSystem* system = OutputSystem::current();
  if (system == nullptr) return nullptr;
  if (text == nullptr) return system->makeText("");
  return system->makeText(length < 0 ? std::string(text)
                                     : std::string(text, static_cast<size_t>(length)));
}

OutputTextObject* serviceCatalogText(int32_t group, int32_t number) {
  OutputSystem* system = OutputSystem::current();
  return system != nullptr ? system->makeText(outputCatalogText(group, number, nullptr)) : nullptr;
}

OutputTextObject* serviceCatalogLabel(int32_t group, int32_t number, const char* argument) {
  OutputSystem* system = OutputSystem::current();
  return system != nullptr ? system->makeText(outputCatalogText(group, number, argument)) : nullptr;
}

const char* serviceGetMessage(int32_t group, int32_t number) {
  return outputCatalogFormat(group, number);
}

int32_t serviceCopyMessage(char* buffer, int32_t width, int32_t group, int32_t number,
                           const char* argument) {
  if (buffer == nullptr || width <= 0) return 0;
  const std::string text = outputCatalogText(group, number, argument);
  const int32_t n = std::min<int32_t>(width, static_cast<int32_t>(text.size()));
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  return n;
}

void serviceIssueMessage(int32_t level, int32_t group, int32_t number, const char* argument) {
  OutputSystem* system = OutputSystem::current();
  if (system != nullptr) system->log(level, outputCatalogText(group, number, argument));
}

}  // namespace

OutputSystem::OutputSystem(OutputSinks sinks)
    : sinks_(std::move(sinks)), groupTables_(kSvcGroupCount, nullptr), used_(kSvcGroupCount, 0) {
  // Each group's table is an array of routine addresses indexed by slot.
  // Groups 0 and 39 have room for the slots of the procedure services (stored_model_services.h)
  // too, so that a thunk finds an empty slot, not the end of the table, where they are not
  // offered.
  static void* messages[std::max(kSvcSlotGetMessage, kSvcSlotStepFinish) + 1] = {};
  static void* steps[std::max(kSvcSlotCopyMessage, kSvcSlotLogIo) + 1] = {};
  static void* texts[kSvcSlotCatalogLabel + 1] = {};
  static void* init[kSvcSlotTemplateStore + 1] = {};
  messages[kSvcSlotGetMessage] = reinterpret_cast<void*>(&serviceGetMessage);
  steps[kSvcSlotIssueMessage] = reinterpret_cast<void*>(&serviceIssueMessage);
  steps[kSvcSlotCopyMessage] = reinterpret_cast<void*>(&serviceCopyMessage);
  texts[kSvcSlotOutputName] = reinterpret_cast<void*>(&serviceOutputName);
  texts[kSvcSlotCatalogText] = reinterpret_cast<void*>(&serviceCatalogText);
  texts[kSvcSlotCatalogLabel] = reinterpret_cast<void*>(&serviceCatalogLabel);
  init[kSvcSlotOutputInit] = reinterpret_cast<void*>(&serviceOutputInit);
  init[kSvcSlotTemplateStore] = reinterpret_cast<void*>(&serviceTemplateStore);
  groupTables_[kSvcGroupMessages] = messages;
  groupTables_[kSvcGroupSteps] = steps;
  groupTables_[kSvcGroupOutputText] = texts;
  groupTables_[kSvcGroupOutputInit] = init;
  vector_.groups = reinterpret_cast<void* const* const*>(groupTables_.data());
  vector_.used = used_.data();
  vector_.groupCount = kSvcGroupCount;
}

OutputSystem::~OutputSystem() = default;

OutputSystem::Scope::Scope(OutputSystem* system) : previous_(currentSystem) {
  currentSystem = system;
}
OutputSystem::Scope::~Scope() { currentSystem = previous_; }

OutputSystem* OutputSystem::current() { return currentSystem; }

void* OutputSystem::templateStore() {
  if (templateStore_ == nullptr) templateStore_ = newObject(kTemplateStore);
  return templateStore_;
}

OutputTextObject* OutputSystem::makeText(std::string text) {
  texts_.push_back(std::move(text));
  return reinterpret_cast<OutputTextObject*>(&texts_.back());
}

const std::string& outputText(const OutputTextObject* text) {
  return *reinterpret_cast<const std::string*>(text);
}

void* OutputSystem::newObject(int kind) {
  auto* object = new OutputTable{};
  object->system = this;
  object->kind = kind;
  object->cls = kind == kRoot            ? &rootClass().record
                : kind == kManager       ? &managerClass().record
                : kind == kGroup         ? &groupClass().record
                : kind == kTemplateStore ? &templateStoreClass().record
                                         : &tableClass().record;
  // A new plot data object replaces the released ones before it.
  if (kind == kTable) {
    for (auto it = objects_.begin(); it != objects_.end();) {
      auto* old = reinterpret_cast<OutputTable*>(it->get());
      if (old->plotData && old->released)
        it = objects_.erase(it);
      else
        ++it;
    }
  }
  objects_.emplace_back(reinterpret_cast<OutputObject*>(object),
                        [](OutputObject* o) { delete reinterpret_cast<OutputTable*>(o); });
  return object;
}

void OutputSystem::releaseObject(void* object) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it)
    if (it->get() == object) {
      objects_.erase(it);
      return;
    }
}

namespace {

// Columns a table's template keeps out of sight: they stay in the table's data (a row's code,
// say) but the listing and the report do not show them.
bool templateHidesColumn(const std::string& templateName, const std::string& column) {
  struct Hidden {
    const char* templateName;
    const char* column;
  };
  static constexpr Hidden kHidden[] = {{"nuv.drav.ParameterEstimates", "Asterisk"}};
  for (const Hidden& h : kHidden)
    if (templateName == h.templateName && column == h.column) return true;
  return false;
}

}  // namespace

void OutputSystem::openGroupHeading(const void* group, std::string text) {
  if (sinks_.groupOpened) sinks_.groupOpened(text);
  waitingHeadings_.push_back({group, std::move(text), false, false});
}

void OutputSystem::closeGroupHeading(const void* group) {
  std::erase_if(waitingHeadings_, [group](const auto& waiting) { return waiting.group == group; });
}

void OutputSystem::printWaitingHeadings(bool graph) {
  for (WaitingHeading& waiting : waitingHeadings_) {
    if (!sinks_.groupHeading) {
      heading(2, waiting.text);
      waiting.inListing = waiting.inReport = true;
      continue;
    }
    const bool listing = !graph && !waiting.inListing;
    const bool report = !waiting.inReport;
    if (listing || report) sinks_.groupHeading(2, waiting.text, listing, report);
    waiting.inListing = waiting.inListing || listing;
    waiting.inReport = true;
  }
  std::erase_if(waitingHeadings_,
                [](const WaitingHeading& waiting) { return waiting.inListing && waiting.inReport; });
}

void OutputSystem::emitTable(OutputTable& table) {
  // A data set is data, not a table of the listing: it heads no waiting group.
  const auto& sink = table.dataSet ? sinks_.dataSet : sinks_.table;
  if (!table.dataSet) {
    ++tables_;
    printWaitingHeadings();
  }
  if (!sink) return;
  std::vector<bool> hidden(table.columns.size(), false);
  bool anyHidden = false;
  if (table.objectKind != "factoid" && table.objectKind != "equation")
    for (size_t c = 0; c < table.columns.size(); ++c)
      anyHidden |= hidden[c] = templateHidesColumn(table.templateName, table.columns[c].name);
  if (anyHidden) {
    std::vector<OutputColumn> shown;
    for (size_t c = 0; c < table.columns.size(); ++c)
      if (!hidden[c]) shown.push_back(table.columns[c]);
    for (std::vector<std::string>& row : table.rows) {
      std::vector<std::string> kept;
      for (size_t c = 0; c < row.size(); ++c)
        if (c >= hidden.size() || !hidden[c]) kept.push_back(std::move(row[c]));
      row = std::move(kept);
    }
    table.columns = std::move(shown);
  }
  ReportTable report;
  report.title = !table.publishedLabel.empty() ? table.publishedLabel : table.label;
  // An equation object has no label of its own: the note written just before it says what its
  // lines are ("The regressors are linearly dependent; these relations hold among them:").
  if (report.title.empty() && table.objectKind == "equation") report.title = equationTitle_;
  equationTitle_.clear();
  // Templates that carry their title and footnote as published texts instead of a label: the
  // gradient check names the point it was made at ("init").
  const auto dynamic = [&](const char* key) {
    const auto found = table.plot.dynamics.find(key);
    return found != table.plot.dynamics.end() ? found->second.text : std::string();
  };
  if (report.title.empty() && table.templateName == "nuv.SSM.GradCheck")
    report.title = "Gradient Check: " + dynamic("init");
  report.footnote = dynamic("footnote");
  if (table.objectKind == "factoid") {
    // Several columns: the lines fill each row from left to right, a label beside its value.
    const auto columns = static_cast<size_t>(table.factoidColumns);
    if (columns > 1) {
      std::vector<std::vector<std::string>> rows;
      for (size_t i = 0; i < table.rows.size(); ++i) {
        if (i % columns == 0) rows.emplace_back();
        for (std::string& cell : table.rows[i]) rows.back().push_back(std::move(cell));
      }
      for (std::vector<std::string>& row : rows) row.resize(2 * columns);
      table.rows = std::move(rows);
    }
    report.headers.assign(2 * columns, "");
    report.numeric.assign(2 * columns, false);
  } else if (table.objectKind == "equation") {
    report.headers = {""};
    report.numeric = {false};
  } else {
    for (const OutputColumn& column : table.columns) {
      report.headers.push_back(column.header);
      report.numeric.push_back(column.kind != kColCharacter && column.kind != kColText &&
                               column.kind != kColCountedText);
      report.columnNames.push_back(column.name);
      report.columnTemplates.push_back(column.templatePath);
    }
  }
  report.name = table.name;
  report.templateName = table.templateName;
  report.rows = std::move(table.rows);
  table.rows.clear();
  sink(std::move(report));
}

void OutputSystem::emitGraph(const std::string& templateName, const GraphRequest& request) {
  std::string message;
  std::string svg = renderGraph(templateName, request, message);
  if (svg.empty()) {
    log(1, "the graph " + request.name + " is not drawn: " + message);
    return;
  }
  ++graphs_;
  printWaitingHeadings(true);
  if (sinks_.figure) sinks_.figure(graphCaption(request), std::move(svg));
}

void OutputSystem::log(int32_t level, const std::string& text) {
  if (sinks_.log) sinks_.log(level, text);
}

}  // namespace host
