// The procedures' side of the host output system: the thunks through which procedure code
// reaches the host's output services (each marks its service group as used), the dispatch of a
// numbered operation to a host output object through its class records, attribute-record lists,
// and the table protocol every table and plot data object follows: create, columns, end of
// columns, publish, rows, end, release.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tidemark/host/output_abi.h"

namespace procs {

// The host vector the thunks use: kept at the start of each step (null: the thunks do nothing
// and give null or 0).
void procKeepHostVector(HostVector* vector);
HostVector* procKeptHostVector();

}  // namespace procs

// ---- Thunks -------------------------------------------------------------------------------------
int32_t hostOutputInit(void** root, void* stepContext);
// The output system's template store object (null when the host offers none).
void* hostTemplateStoreService(int32_t zero);
OutputTextObject* hostOutputName(const char* text, int64_t length);
OutputTextObject* hostOutputCatalogText(int32_t group, int32_t number);
OutputTextObject* hostOutputCatalogLabel(int32_t group, int32_t number, const char* argument);
// The catalogue text of message (group, number) with its "{k}" still in it, or null.
const char* hostGetMessage(int32_t group, int32_t number);
int32_t hostCopyMessageText(char* buffer, int32_t width, int32_t group, int32_t number,
                            const char* argument);
void hostIssueMessage(int32_t level, int32_t group, int32_t number, const char* argument);

// Sends operation `operation` to `object`: the handler found in the object's class (or `cls`
// when given), else in its parent classes; 0x80008001 when no class in the chain has one.
int32_t ucpDispatchObjectOp(void* object, const OutputClassRecord* cls, int32_t operation,
                            int64_t count, OutputAttrRecord* records);

// Reads attributes of `object` through the attribute query of its class (or the nearest parent
// class that has one) with query kind `kind`; 0x80008001 when no class in the chain has one.
int32_t ucpQueryObjectAttributes(void* object, int32_t kind, int64_t count,
                                 OutputAttrRecord* records);

// A negative status of a guarded output operation ends the step with 120 (ProcStepEnd) after
// a message, unless it is the one status the host tolerates.
void ucpCheckOutputStatus(int32_t status);

// Calls the fixed release entry of a host object (code 4).
void ucpReleaseObject(void* object);

namespace procs {

// A list of attribute records built in the order they are added.
class OutputRecords {
 public:
  OutputRecords& integer(int16_t key, int32_t value, uint8_t type = kOutInteger);
  OutputRecords& number(int16_t key, double value);
  OutputRecords& answer(int16_t key, bool value);
  OutputRecords& handle(int16_t key, void* value);  // null asks the host for a new object
  OutputRecords& bound(int16_t key, const void* address);
  OutputRecords& address(int16_t key, const void* address);
  OutputRecords& text(int16_t key, OutputTextObject* text);
  OutputRecords& counted(int16_t key, const char* text);  // a literal that outlives the call
  OutputRecords& handles(int16_t key, int64_t count, void* const* first);
  // A dynamic value: 311 with the name, 287 with the value.
  OutputRecords& dynamicText(const char* name, OutputTextObject* value);
  OutputRecords& dynamicNumber(const char* name, double value);
  OutputRecords& dynamicInteger(const char* name, int32_t value, uint8_t type = kOutInteger);

  OutputRecords& append(const OutputRecords& other);

  OutputAttrRecord* data() { return records_.data(); }
  int64_t size() const { return static_cast<int64_t>(records_.size()); }
  // The value word of the first record with `key` (for handles the host wrote).
  void* handleOf(int16_t key) const;

 private:
  OutputAttrRecord& add(int16_t key, uint8_t type);
  std::vector<OutputAttrRecord> records_;
};

// The cell of a counted-text column: bytes 0-7 reserved, the length, the text's address.
struct OutputCountedCell {
  int64_t reserved = 0;
  int64_t length = 0;
  const char* text = nullptr;
  void set(const std::string& value) {
    length = static_cast<int64_t>(value.size());
    text = value.data();
  }
};
static_assert(sizeof(OutputCountedCell) == 24);

// One table or plot data object on a manager, following the table protocol. Bound variables
// live in the writer; character cells are blank-filled before each text is copied in.
class OutputTableWriter {
 public:
  OutputTableWriter(void* manager, const char* name, OutputTextObject* label,
                    int32_t rowCount = -1);
  // A table whose create records also carry a second catalogue text (310) and a size hint
  // (333, left out when negative), sent after the name and the label.
  OutputTableWriter(void* manager, const char* name, OutputTextObject* label,
                    OutputTextObject* description, int32_t hint);
  ~OutputTableWriter();
  OutputTableWriter(const OutputTableWriter&) = delete;
  OutputTableWriter& operator=(const OutputTableWriter&) = delete;

  // Columns, in display order. Headers are text objects (null: no header record). A column
  // template (`templatePath`, null: none) tells the host what role the column plays in its
  // table ("rowname": the row's label; "Level": a CLASS level of the row's effect; ...).
  int32_t* integerColumn(const char* name, OutputTextObject* header, int32_t kind = kColInteger,
                         int32_t width = -1, const char* templatePath = nullptr);
  double* doubleColumn(const char* name, OutputTextObject* header, int32_t width, int32_t decimals,
                       int32_t style = -1, const char* templatePath = nullptr);
  double* formatColumn(const char* name, OutputTextObject* header, const char* format,
                       int32_t width = -1, const char* templatePath = nullptr);
  int32_t textColumn(const char* name, OutputTextObject* header, int32_t width,
                     const char* templatePath = nullptr);  // cell index
  OutputTextObject** textObjectColumn(const char* name, OutputTextObject* header);
  void setText(int32_t cell, const std::string& text);
  // A column of counted texts (kind 20) that `width` bytes display; the writer points the cell
  // at each row's text, which must stay in place until the row is added.
  OutputCountedCell* countedTextColumn(const char* name, OutputTextObject* header, int32_t width);
  // Sets a value of the table's template (after the columns, before publishing).
  void templateVariable(const char* name, int32_t value);

  // Ends the column list and publishes under `templateName` with the dynamic values of
  // `dynamics` (sent before the template unless `templateFirst`). Plot data objects carry the
  // plot flag and hand the host the address of the graphics items.
  void publish(const char* templateName, OutputRecords dynamics, bool templateFirst = false,
               bool plotData = false, void** graphicsItems = nullptr);
  // Publishes the table as a data set: inside the manager's data-set bracket (operation 451,
  // opened with "DS" and closed with no records), with `reference` the caller's data set
  // reference, which the host points at the published data object. A plot data object (the
  // graphs read it through the reference) or an ordinary table that the listing does not show.
  void publishDataSet(const char* templateName, void** reference, bool plotData);
  void row();
  void finish();  // end and release

 private:
  void define(OutputRecords& records, const char* templatePath);
  void* manager_;
  void* table_ = nullptr;
  void* published_ = nullptr;
  bool finished_ = false;
  std::vector<std::unique_ptr<double>> doubles_;
  std::vector<std::unique_ptr<int32_t>> integers_;
  std::vector<std::unique_ptr<OutputTextObject*>> texts_;
  std::vector<std::vector<char>> cells_;
  std::vector<std::unique_ptr<OutputCountedCell>> counted_;
};

// A factoid (a list of labelled values) on a manager: created with its template, name, heading
// and label, one line per value, ended by `finish` (factoids need no publishing or release).
class OutputFactoidWriter {
 public:
  // `columns` above 1 lays the lines out side by side, that many to a row.
  OutputFactoidWriter(void* manager, const char* templateName, const char* name,
                      OutputTextObject* heading, OutputTextObject* label, int32_t columns = 1);
  void textLine(OutputTextObject* label, const std::string& value, int32_t width);
  void numberLine(OutputTextObject* label, double value, int32_t width, int32_t decimals);
  void integerLine(OutputTextObject* label, int32_t value, int32_t width,
                   uint8_t type = kOutInteger);
  void finish();

 private:
  void line(OutputRecords& records);
  void* factoid_ = nullptr;
  bool finished_ = false;
};

// A graph on the step manager: name, label, description, template, dynamic values, and the
// list of graphics items (`slots` of them; count 2 when there are two and the second is set,
// else 1).
void procCreateGraph(void* manager, const char* name, OutputTextObject* label,
                     OutputTextObject* description, const char* templateName,
                     OutputRecords dynamics, void* const* graphicsItems,
                     bool dynamicsBeforeTemplate = false, int32_t slots = 2);

}  // namespace procs
