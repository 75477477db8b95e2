// Thunks, dispatch and the table protocol of the procedures' output.
#include "procs/common/output_protocol.h"

#include <cstring>

#include "procs/common/procedure_frame.h"

namespace procs {
namespace {

// Carries the procedures' output to the host. The thunks look up routines through keptVector, the
// state they share, and fall back to null, 0 or a refusal status when a routine is absent.
// Operations on host objects travel as attribute records collected in OutputRecords, are
// dispatched through the object's class chain, and mostly pass through ucpCheckOutputStatus, which
// throws on failure. A table needs its calls in order: construct, add columns, publish, then fill
// the bound cells and call row for each row, and finish last. A factoid goes straight from
// construction to its lines and finish.
HostVector* keptVector = nullptr;

// The routine at (group, slot), after marking the group used; null when the host lacks it. The
// group is marked before its table is looked at, as every thunk does: the flag says that the
// step called into the group, whether or not this host offers it.
template <typename Fn>
Fn service(int group, int slot) {
  HostVector* v = keptVector;
  // Only the group is checked against a bound; the slot has to be one that the group's table
  // contains, which is why the thunks pass constants.
  if (v == nullptr || group < 0 || group >= v->groupCount) return nullptr;
  if (v->used != nullptr) v->used[group] = 1;
  if (v->groups == nullptr || v->groups[group] == nullptr) return nullptr;
  // A null slot comes back as a null function pointer, so callers treat an empty slot exactly like
  // an absent group.
  return reinterpret_cast<Fn>(v->groups[group][slot]);
}

}  // namespace

// Keeps the pointer only, so the vector must stay valid for as long as thunks may run. A later
// call replaces it for all of them.
void procKeepHostVector(HostVector* vector) { keptVector = vector; }
HostVector* procKeptHostVector() { return keptVector; }

}  // namespace procs

// Without the routine this gives a negative status rather than 0, so a caller that passes it to
// ucpCheckOutputStatus ends the step instead of going on without output.
int32_t hostOutputInit(void** root, void* stepContext) {
  auto fn = procs::service<HostOutputInitFn>(kSvcGroupOutputInit, kSvcSlotOutputInit);
  return fn != nullptr ? fn(root, stepContext) : kOutputNoSuchOperation;
}
void* hostTemplateStoreService(int32_t zero) {
  auto fn = procs::service<HostTemplateStoreFn>(kSvcGroupOutputInit, kSvcSlotTemplateStore);
  return fn != nullptr ? fn(zero) : nullptr;
}
OutputTextObject* hostOutputName(const char* text, int64_t length) {
  auto fn = procs::service<HostOutputNameFn>(kSvcGroupOutputText, kSvcSlotOutputName);
  return fn != nullptr ? fn(text, length) : nullptr;
}
// A null result can be passed on as a column header: the column methods then leave out the header
// record.
OutputTextObject* hostOutputCatalogText(int32_t group, int32_t number) {
  auto fn = procs::service<HostOutputCatalogTextFn>(kSvcGroupOutputText, kSvcSlotCatalogText);
  return fn != nullptr ? fn(group, number) : nullptr;
}
OutputTextObject* hostOutputCatalogLabel(int32_t group, int32_t number, const char* argument) {
  auto fn = procs::service<HostOutputCatalogLabelFn>(kSvcGroupOutputText, kSvcSlotCatalogLabel);
  return fn != nullptr ? fn(group, number, argument) : nullptr;
}
const char* hostGetMessage(int32_t group, int32_t number) {
  auto fn = procs::service<HostGetMessageFn>(kSvcGroupMessages, kSvcSlotGetMessage);
  return fn != nullptr ? fn(group, number) : nullptr;
}
// When the routine is absent the result is 0 and the buffer is left untouched, so it must not be
// read as text in that case.
int32_t hostCopyMessageText(char* buffer, int32_t width, int32_t group, int32_t number,
                            const char* argument) {
  auto fn = procs::service<HostCopyMessageTextFn>(kSvcGroupSteps, kSvcSlotCopyMessage);
  return fn != nullptr ? fn(buffer, width, group, number, argument) : 0;
}
// Without the routine the message is dropped silently, as there is no status to return.
void hostIssueMessage(int32_t level, int32_t group, int32_t number, const char* argument) {
  auto fn = procs::service<HostIssueMessageFn>(kSvcGroupSteps, kSvcSlotIssueMessage);
  if (fn != nullptr) fn(level, group, number, argument);
}

// Walks from the starting class towards the root, so a handler in a derived class hides one for
// the same operation in a parent. Passing `cls` starts the search higher or elsewhere, while the
// handler still receives the same object. The handler's own status is returned as it is; a failure
// there does not continue the search.
int32_t ucpDispatchObjectOp(void* object, const OutputClassRecord* cls, int32_t operation,
                            int64_t count, OutputAttrRecord* records) {
  if (object == nullptr) return kOutputNoSuchOperation;
  if (cls == nullptr) cls = static_cast<OutputObject*>(object)->cls;
  for (; cls != nullptr; cls = cls->parent) {
    if (cls->buckets == nullptr) continue;
    // The mask picks the bucket and different operations can share one, hence the comparison of
    // the full number. With a mask of 7, operation 451 lands in bucket 3, together with 3 and 11.
    for (const OutputBucketEntry* e = cls->buckets[operation & cls->mask]; e != nullptr;
         e = e->next)
      if (e->operation == operation)
        return e->descriptor->handler(object, e->data, e->descriptor->argument, count, records);
  }
  return kOutputNoSuchOperation;
}

int32_t ucpQueryObjectAttributes(void* object, int32_t kind, int64_t count,
                                 OutputAttrRecord* records) {
  if (object == nullptr) return kOutputNoSuchOperation;
  // The first class that has a query answers for the whole chain; its parents are not asked, even
  // if it returns a failure.
  for (const OutputClassRecord* cls = static_cast<OutputObject*>(object)->cls; cls != nullptr;
       cls = cls->parent)
    if (cls->query != nullptr) return cls->query(object, kind, count, records);
  return kOutputNoSuchOperation;
}

// Zero and positive statuses pass. On a negative one, bits 11 to 21 and bits 0 to 10 are compared
// with the tolerated pair 0x3f and 0x35, so 0x8001F835 is let through. 0x80008001 splits into 0x10
// and 1 and therefore ends the step.
void ucpCheckOutputStatus(int32_t status) {
  if (status >= 0) return;
  const uint32_t bits = static_cast<uint32_t>(status);
  if (((bits >> 11) & 0x7ff) == 0x3f && (bits & 0x7ff) == 0x35) return;
  // The message needs a kept host, but the throw below does not, so a failure ends the step even
  // when nothing can be reported.
  if (procs::procKeptHost() != nullptr)
    procs::procError(procs::procKeptHost(), "the output system refused an operation (status " +
                                                std::to_string(status) + ")");
  throw procs::ProcStepEnd{kProcStatusOutputFailed};
}

void ucpReleaseObject(void* object) {
  if (object == nullptr) return;
  // Uses the release entry of the object's own class and does not climb to the parents, unlike
  // dispatch and query. An object whose class has no entry is left alone.
  const OutputClassRecord* cls = static_cast<OutputObject*>(object)->cls;
  if (cls != nullptr && cls->release != nullptr) cls->release(object, 4);
}

namespace procs {

// The record starts zeroed, so fields a builder does not set go out as 0 or null. The returned
// reference is valid only until the next add, which may move the vector's storage; each builder
// therefore fills its record before adding another.
OutputAttrRecord& OutputRecords::add(int16_t key, uint8_t type) {
  OutputAttrRecord r{};
  r.key = key;
  r.type = type;
  records_.push_back(r);
  return records_.back();
}
OutputRecords& OutputRecords::integer(int16_t key, int32_t value, uint8_t type) {
  // The cast to unsigned keeps the upper half of the value word clear: -1 is stored as
  // 0x00000000FFFFFFFF, not as 64 one bits.
  add(key, type).value.integer = static_cast<uint32_t>(value);
  return *this;
}
OutputRecords& OutputRecords::number(int16_t key, double value) {
  add(key, kOutDouble).value.number = value;
  return *this;
}
OutputRecords& OutputRecords::answer(int16_t key, bool value) {
  // An answer sits in the upper 32 bits of the value word: true is stored as 0x100000000 and false
  // as 0. A plain 1 would land in the wrong half.
  add(key, kOutAnswer).value.integer = static_cast<int64_t>(value ? 1 : 0) << 32;
  return *this;
}
OutputRecords& OutputRecords::handle(int16_t key, void* value) {
  add(key, kOutHandle).value.pointer = value;
  return *this;
}
OutputRecords& OutputRecords::bound(int16_t key, const void* address) {
  add(key, kOutBoundAddress).value.pointer = const_cast<void*>(address);
  return *this;
}
OutputRecords& OutputRecords::address(int16_t key, const void* address) {
  add(key, kOutAddress).value.pointer = const_cast<void*>(address);
  return *this;
}
OutputRecords& OutputRecords::text(int16_t key, OutputTextObject* text) {
  add(key, kOutTextObject).value.pointer = text;
  return *this;
}
OutputRecords& OutputRecords::counted(int16_t key, const char* text) {
  // The length leaves out the terminating null, so "pxo" goes out with 3. The record holds the
  // address and not a copy of the characters.
  OutputAttrRecord& r = add(key, kOutCountedText);
  r.length = static_cast<int64_t>(std::strlen(text));
  r.text = text;
  return *this;
}
// The list is described by its count and the address of its first element, so the array must stay
// in place until the operation has been dispatched.
OutputRecords& OutputRecords::handles(int16_t key, int64_t count, void* const* first) {
  OutputAttrRecord& r = add(key, kOutHandleList);
  r.length = count;
  r.text = first;
  return *this;
}
OutputRecords& OutputRecords::dynamicText(const char* name, OutputTextObject* value) {
  // The name record must come directly before its value record: several dynamic values in one list
  // share the same two keys, and only their order pairs them.
  text(kKeyDynamicName, hostOutputName(name, -1));
  return text(kKeyValue, value);
}
OutputRecords& OutputRecords::dynamicNumber(const char* name, double value) {
  text(kKeyDynamicName, hostOutputName(name, -1));
  return number(kKeyValue, value);
}
OutputRecords& OutputRecords::dynamicInteger(const char* name, int32_t value, uint8_t type) {
  text(kKeyDynamicName, hostOutputName(name, -1));
  return integer(kKeyValue, value, type);
}
// Copies the records, but the addresses inside them still point to the same texts and cells as in
// `other`.
OutputRecords& OutputRecords::append(const OutputRecords& other) {
  records_.insert(records_.end(), other.records_.begin(), other.records_.end());
  return *this;
}
// Used after a dispatch to read back a handle the host wrote into the list. Null means either that
// no record has the key or that its value is still null. With repeated keys the first one added
// wins.
void* OutputRecords::handleOf(int16_t key) const {
  for (const OutputAttrRecord& r : records_)
    if (r.key == key) return r.value.pointer;
  return nullptr;
}

OutputTableWriter::OutputTableWriter(void* manager, const char* name, OutputTextObject* label,
                                     int32_t rowCount)
    : manager_(manager) {
  OutputRecords r;
  r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "data").handle(kKeyNewObject, nullptr);
  r.integer(kKeyMinusOne, -1);
  // A negative count leaves the record out, whereas 0 is sent as a real count.
  if (rowCount >= 0) r.integer(kKeyRowCount, rowCount);
  r.text(kKeyName, hostOutputName(name, -1));
  if (label != nullptr) r.text(kKeyLabel, label);
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager_, nullptr, kOpCreate, r.size(), r.data()));
  // The null handle added under kKeyNewObject was the request; the host has replaced it in place
  // by now.
  table_ = r.handleOf(kKeyNewObject);
  // A status that passes the check can still leave no object. The refusal status is not a
  // tolerated one, so this throws and a constructed writer has a table.
  if (table_ == nullptr) ucpCheckOutputStatus(kOutputNoSuchOperation);
}

OutputTableWriter::OutputTableWriter(void* manager, const char* name, OutputTextObject* label,
                                     OutputTextObject* description, int32_t hint)
    : manager_(manager) {
  OutputRecords r;
  r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "data").handle(kKeyNewObject, nullptr);
  r.integer(kKeyMinusOne, -1).text(kKeyName, hostOutputName(name, -1));
  // Label and description are both sent unconditionally here, even when null; the other
  // constructor drops a null label.
  r.text(kKeyLabel, label).text(kKeyDescription, description);
  if (hint >= 0) r.integer(kKeyRowCount, hint);
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager_, nullptr, kOpCreate, r.size(), r.data()));
  table_ = r.handleOf(kKeyNewObject);
  if (table_ == nullptr) ucpCheckOutputStatus(kOutputNoSuchOperation);
}

// Sends nothing to the host: ending and releasing the table is left to finish. The bound cells are
// destroyed here, so the writer has to outlive the last row.
OutputTableWriter::~OutputTableWriter() = default;

// Adds the template record to the caller's list as its last entry and then sends the list as one
// column. Columns appear in the order of these calls.
void OutputTableWriter::define(OutputRecords& records, const char* templatePath) {
  if (templatePath != nullptr) records.text(kKeyTemplate, hostOutputName(templatePath, -1));
  ucpCheckOutputStatus(
      ucpDispatchObjectOp(table_, nullptr, kOpColumn, records.size(), records.data()));
}

int32_t* OutputTableWriter::integerColumn(const char* name, OutputTextObject* header, int32_t kind,
                                          int32_t width, const char* templatePath) {
  // The cell is allocated on its own, so the address given to the host and to the caller stays the
  // same when later columns make the vector grow.
  integers_.push_back(std::make_unique<int32_t>(0));
  OutputRecords r;
  r.text(kKeyName, hostOutputName(name, -1));
  if (header != nullptr) r.text(kKeyLabel, header);
  r.integer(kKeyColumnKind, kind);
  // Zero and negative widths send no record, so the default of -1 means that no width is stated.
  if (width > 0) r.integer(kKeyWidth, width);
  r.integer(kKeyDecimals, 0).bound(kKeyBound, integers_.back().get());
  define(r, templatePath);
  return integers_.back().get();
}

double* OutputTableWriter::doubleColumn(const char* name, OutputTextObject* header, int32_t width,
                                        int32_t decimals, int32_t style, const char* templatePath) {
  doubles_.push_back(std::make_unique<double>(0));
  OutputRecords r;
  r.text(kKeyName, hostOutputName(name, -1));
  if (header != nullptr) r.text(kKeyLabel, header);
  r.integer(kKeyColumnKind, kColDouble);
  if (width > 0) r.integer(kKeyWidth, width);
  // Unlike the width, 0 decimals is a real request and is sent; only a negative number leaves the
  // record out. The style follows the same rule.
  if (decimals >= 0) r.integer(kKeyDecimals, decimals);
  if (style >= 0) r.integer(kKeyStyle, style);
  r.bound(kKeyBound, doubles_.back().get());
  define(r, templatePath);
  return doubles_.back().get();
}

double* OutputTableWriter::formatColumn(const char* name, OutputTextObject* header,
                                        const char* format, int32_t width,
                                        const char* templatePath) {
  doubles_.push_back(std::make_unique<double>(0));
  OutputRecords r;
  r.text(kKeyName, hostOutputName(name, -1));
  if (header != nullptr) r.text(kKeyLabel, header);
  // The display is given by a named format, so no decimals record goes along.
  r.integer(kKeyColumnKind, kColDouble).text(kKeyFormat, hostOutputName(format, -1));
  if (width > 0) r.integer(kKeyWidth, width);
  r.bound(kKeyBound, doubles_.back().get());
  define(r, templatePath);
  return doubles_.back().get();
}

int32_t OutputTableWriter::textColumn(const char* name, OutputTextObject* header, int32_t width,
                                      const char* templatePath) {
  // The cell has at least one byte, so its address can be bound even for a width of 0. Growth of
  // cells_ moves the inner vectors without moving their buffers, so the bound address stays good
  // as long as the cell itself is not resized.
  cells_.emplace_back(static_cast<size_t>(std::max(1, width)), ' ');
  OutputRecords r;
  r.text(kKeyName, hostOutputName(name, -1));
  if (header != nullptr) r.text(kKeyLabel, header);
  r.bound(kKeyBound, cells_.back().data())
      .integer(kKeyCellWidth, static_cast<int32_t>(cells_.back().size()))
      .integer(kKeyColumnKind, kColCharacter);
  define(r, templatePath);
  // Callers get an index rather than an address, because setText also needs the cell's size.
  return static_cast<int32_t>(cells_.size() - 1);
}

OutputTextObject** OutputTableWriter::textObjectColumn(const char* name, OutputTextObject* header) {
  // The host is given the address of a pointer. The caller stores a text object there before each
  // row.
  texts_.push_back(std::make_unique<OutputTextObject*>(nullptr));
  OutputRecords r;
  r.text(kKeyName, hostOutputName(name, -1));
  if (header != nullptr) r.text(kKeyLabel, header);
  r.integer(kKeyColumnKind, kColText).bound(kKeyBound, texts_.back().get());
  define(r, nullptr);
  return texts_.back().get();
}

OutputCountedCell* OutputTableWriter::countedTextColumn(const char* name, OutputTextObject* header,
                                                        int32_t width) {
  // The bound cell holds a length and an address, not the characters, so `width` governs the
  // display only and does not limit the text.
  counted_.push_back(std::make_unique<OutputCountedCell>());
  OutputRecords r;
  r.text(kKeyName, hostOutputName(name, -1));
  if (header != nullptr) r.text(kKeyLabel, header);
  r.bound(kKeyBound, counted_.back().get())
      .integer(kKeyCellWidth, std::max(1, width))
      .integer(kKeyColumnKind, kColCountedText);
  define(r, nullptr);
  return counted_.back().get();
}

void OutputTableWriter::templateVariable(const char* name, int32_t value) {
  OutputRecords r;
  r.text(kKeyDynamicName, hostOutputName(name, -1)).integer(kKeyValue, value);
  ucpCheckOutputStatus(
      ucpDispatchObjectOp(table_, nullptr, kOpTemplateVariable, r.size(), r.data()));
}

// `cell` must be an index returned by textColumn. A cell of 8 bytes given "Model" holds the 5
// letters and 3 blanks; a longer text is cut at the cell's size. No terminating null is written.
// Blanking first removes what the previous row left behind.
void OutputTableWriter::setText(int32_t cell, const std::string& text) {
  std::vector<char>& c = cells_[static_cast<size_t>(cell)];
  std::fill(c.begin(), c.end(), ' ');
  std::memcpy(c.data(), text.data(), std::min(c.size(), text.size()));
}

// Closes the column list, then asks the manager for a published object. Unlike in publishDataSet,
// a refusal here does not end the step; published_ then takes whatever the first record holds,
// null if the host wrote nothing.
void OutputTableWriter::publish(const char* templateName, OutputRecords dynamics,
                                bool templateFirst, bool plotData, void** graphicsItems) {
  ucpDispatchObjectOp(table_, nullptr, kOpEndColumns, 0, nullptr);
  OutputRecords r;
  // This record goes in before the dynamic values, so handleOf finds the host's answer even if
  // `dynamics` carries the same key.
  r.handle(kKeyPublished, nullptr).handle(kKeyTable, table_);
  if (templateFirst) r.text(kKeyTemplate, hostOutputName(templateName, -1));
  if (plotData) r.answer(kKeyPlotData, true);
  r.append(dynamics);
  if (!templateFirst) r.text(kKeyTemplate, hostOutputName(templateName, -1));
  if (graphicsItems != nullptr) r.address(kKeyGraphicsItems, graphicsItems);
  ucpDispatchObjectOp(manager_, nullptr, kOpPublish, r.size(), r.data());
  published_ = r.handleOf(kKeyPublished);
}

void OutputTableWriter::publishDataSet(const char* templateName, void** reference, bool plotData) {
  ucpDispatchObjectOp(table_, nullptr, kOpEndColumns, 0, nullptr);
  OutputRecords open;
  // The opening bracket carries a counted text under the key that the publish request uses for its
  // handle. They are separate lists, so the two do not meet.
  open.counted(kKeyPublished, "DS");
  ucpCheckOutputStatus(
      ucpDispatchObjectOp(manager_, nullptr, kOpDataSetBracket, open.size(), open.data()));
  OutputRecords r;
  r.handle(kKeyPublished, nullptr).handle(kKeyTable, table_);
  r.text(kKeyTemplate, hostOutputName(templateName, -1));
  if (plotData) r.answer(kKeyPlotData, true);
  r.address(kKeyDataSetReference, reference);
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager_, nullptr, kOpPublish, r.size(), r.data()));
  published_ = r.handleOf(kKeyPublished);
  // The same operation with no records closes the bracket, so it must come after the publish.
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager_, nullptr, kOpDataSetBracket, 0, nullptr));
}

// Carries no records: the row's values are whatever the bound cells hold at this moment, so they
// must be filled before the call. A cell not set again keeps its previous value, since nothing
// here clears it.
void OutputTableWriter::row() {
  ucpCheckOutputStatus(ucpDispatchObjectOp(table_, nullptr, kOpAddRow, 0, nullptr));
}

void OutputTableWriter::finish() {
  if (finished_) return;
  // Set before the host is called, so a second finish does not repeat the operations even if the
  // first one threw.
  finished_ = true;
  ucpCheckOutputStatus(ucpDispatchObjectOp(table_, nullptr, kOpEnd, 0, nullptr));
  OutputRecords r;
  // The end goes to the table object, but the release goes to the manager and names the published
  // handle, so publishing has to come first.
  r.handle(kKeyPublished, published_);
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager_, nullptr, kOpRelease, r.size(), r.data()));
}

OutputFactoidWriter::OutputFactoidWriter(void* manager, const char* templateName, const char* name,
                                         OutputTextObject* heading, OutputTextObject* label,
                                         int32_t columns) {
  OutputRecords r;
  r.counted(kKeyFamily, "pxo").counted(kKeyObjectKind, "factoid").handle(kKeyNewObject, nullptr);
  // The template goes along at creation, which is why no publish step follows.
  r.integer(kKeyMinusOne, -1).text(kKeyTemplate, hostOutputName(templateName, -1));
  r.text(kKeyName, hostOutputName(name, -1));
  if (heading != nullptr) r.text(kKeyLabel2, heading);
  if (label != nullptr) r.text(kKeyLabel, label);
  // One column is the plain layout and sends no record.
  if (columns > 1) r.integer(kKeyFactoidColumns, columns);
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager, nullptr, kOpCreate, r.size(), r.data()));
  factoid_ = r.handleOf(kKeyNewObject);
  if (factoid_ == nullptr) ucpCheckOutputStatus(kOutputNoSuchOperation);
}

void OutputFactoidWriter::line(OutputRecords& records) {
  if (factoid_ == nullptr) return;
  ucpCheckOutputStatus(
      ucpDispatchObjectOp(factoid_, nullptr, kOpFactoidRow, records.size(), records.data()));
}

void OutputFactoidWriter::textLine(OutputTextObject* label, const std::string& value,
                                   int32_t width) {
  OutputRecords r;
  r.text(kKeyLabel, label)
      .text(kKeyValue, hostOutputName(value.c_str(), static_cast<int64_t>(value.size())))
      .integer(kKeyWidth, width);
  line(r);
}

void OutputFactoidWriter::numberLine(OutputTextObject* label, double value, int32_t width,
                                     int32_t decimals) {
  OutputRecords r;
  r.text(kKeyLabel, label).number(kKeyValue, value).integer(kKeyWidth, width);
  r.integer(kKeyDecimals, decimals);
  line(r);
}

// `type` changes only the record's type mark; the value is stored in the same way for any of them.
// Decimals are fixed at 0.
void OutputFactoidWriter::integerLine(OutputTextObject* label, int32_t value, int32_t width,
                                      uint8_t type) {
  OutputRecords r;
  r.text(kKeyLabel, label).integer(kKeyValue, value, type).integer(kKeyWidth, width);
  r.integer(kKeyDecimals, 0);
  line(r);
}

void OutputFactoidWriter::finish() {
  if (finished_ || factoid_ == nullptr) return;
  finished_ = true;
  // Only the end is sent; there is no published handle to release.
  ucpCheckOutputStatus(ucpDispatchObjectOp(factoid_, nullptr, kOpEnd, 0, nullptr));
}

void procCreateGraph(void* manager, const char* name, OutputTextObject* label,
                     OutputTextObject* description, const char* templateName,
                     OutputRecords dynamics, void* const* graphicsItems,
                     bool dynamicsBeforeTemplate, int32_t slots) {
  OutputRecords r;
  r.text(kKeyName, hostOutputName(name, -1)).text(kKeyLabel, label);
  r.text(kKeyDescription, description);
  // The dynamic values go in exactly once, either before or after the template, as the flag says.
  if (dynamicsBeforeTemplate) r.append(dynamics);
  r.text(kKeyTemplate, hostOutputName(templateName, -1));
  if (!dynamicsBeforeTemplate) r.append(dynamics);
  // `slots` is tested first so that the second element is not read from an array of one. Two slots
  // with a null second item give a count of 1. The array needs at least one element, because the
  // count never falls to 0.
  r.handles(kKeyGraphItems, slots >= 2 && graphicsItems[1] != nullptr ? 2 : 1, graphicsItems);
  ucpCheckOutputStatus(ucpDispatchObjectOp(manager, nullptr, kOpGraph, r.size(), r.data()));
}

}  // namespace procs
