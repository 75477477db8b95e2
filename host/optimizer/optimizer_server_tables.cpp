// The optimizer server's tables on a caller's output manager. The server reaches the manager
// only through its class records (the object begins with its class), so any output system that
// follows the protocol receives them: create, columns, end of columns, publish, rows, end,
// release.
#include "host/optimizer/optimizer_server_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>

#include "host/output/table_cells.h"
#include "runtime/numeric_limits.h"
#include "tidemark/host/output_abi.h"

namespace host {
namespace {

// Slots of the table-name record.
constexpr int kSlotInputOptions = 0;
// Indexes OptimizerTableNames::names; managerFor and servicePrintHistory take a null name in this
// slot as "do not print the history".
constexpr int kSlotIterHist = 1;

// Looks the operation up in the object's own class first and then in each parent, so a class's own
// entry hides an inherited one. The handler gets the caller's records themselves, not a copy, and
// that is how a result such as a new handle comes back.
int32_t dispatch(void* object, int32_t operation, std::vector<OutputAttrRecord>& records) {
  if (object == nullptr) return kOutputNoSuchOperation;
  for (const OutputClassRecord* cls = static_cast<OutputObject*>(object)->cls; cls != nullptr;
       cls = cls->parent) {
    // A class without a bucket table adds no operations of its own; the search goes on with its
    // parent.
    if (cls->buckets == nullptr) continue;
    // The mask picks the bucket, and different operations may share it: with a mask of 7,
    // operations 5 and 13 both land in bucket 5. The full number is therefore compared along the
    // chain.
    for (const OutputBucketEntry* e = cls->buckets[operation & cls->mask]; e != nullptr;
         e = e->next)
      if (e->operation == operation)
        return e->descriptor->handler(object, e->data, e->descriptor->argument,
                                      static_cast<int64_t>(records.size()), records.data());
  }
  return kOutputNoSuchOperation;
}

OutputAttrRecord record(int16_t key, uint8_t type) {
  OutputAttrRecord r{};
  r.key = key;
  r.type = type;
  return r;
}
// A literal text (it outlives the call).
OutputAttrRecord counted(int16_t key, const char* text) {
  // The length leaves out the terminating null, and the record keeps only the pointer, so the text
  // must live at least as long as the record is in use.
  OutputAttrRecord r = record(key, kOutCountedText);
  r.length = static_cast<int64_t>(std::strlen(text));
  r.text = text;
  return r;
}
OutputAttrRecord integer(int16_t key, int32_t value) {
  OutputAttrRecord r = record(key, kOutInteger);
  r.value.integer = value;
  return r;
}
// With a null value this is an empty slot for the handler to fill; handleOf reads it after the
// dispatch.
OutputAttrRecord handle(int16_t key, void* value) {
  OutputAttrRecord r = record(key, kOutHandle);
  r.value.pointer = value;
  return r;
}
// Passes the address of a cell, not its value: the cell must stay where it is for as long as rows
// are added.
OutputAttrRecord bound(void* address) {
  OutputAttrRecord r = record(kKeyBound, kOutBoundAddress);
  r.value.pointer = address;
  return r;
}

// Returns the first record with the key. It reads the pointer member without looking at the type,
// so ask only for keys made by handle().
void* handleOf(const std::vector<OutputAttrRecord>& records, int16_t key) {
  for (const OutputAttrRecord& r : records)
    if (r.key == key) return r.value.pointer;
  return nullptr;
}

// One table: its columns bind cells kept here; a refused operation ends the table quietly (the
// fit does not depend on its print).
class ServerTable {
 public:
  // If the create is refused, table_ stays null and finish() has nothing to end or release.
  ServerTable(void* manager, const char* name, const char* label) : manager_(manager) {
    std::vector<OutputAttrRecord> r = {
        counted(kKeyFamily, "pxo"), counted(kKeyObjectKind, "data"), handle(kKeyNewObject, nullptr),
        integer(kKeyMinusOne, -1),  counted(kKeyName, name),         counted(kKeyLabel, label)};
    if (dispatch(manager_, kOpCreate, r) >= 0) table_ = handleOf(r, kKeyNewObject);
  }
  // Ends the table when the writer's scope closes, so the writers need no call of their own.
  ~ServerTable() { finish(); }
  // A copy would end and release the same table a second time, while the columns stayed bound to
  // the first object's cells.
  ServerTable(const ServerTable&) = delete;
  ServerTable& operator=(const ServerTable&) = delete;

  // The caller stores a value through the returned pointer before each row(). The pointer is valid
  // even when the column was refused, so writers need no check.
  int32_t* integerColumn(const char* name, const char* header) {
    integers_.push_back(0);
    column(name, header, kColInteger, &integers_.back(), 0);
    return &integers_.back();
  }
  double* doubleColumn(const char* name, const char* header) {
    doubles_.push_back(0.0);
    column(name, header, kColDouble, &doubles_.back(), -1);
    return &doubles_.back();
  }
  // A character column `width` bytes wide; set() fills it.
  int textColumn(const char* name, const char* header, int32_t width) {
    // The string gets its full width before its address is bound; a later change of size could
    // move the bytes away from the bound address.
    texts_.emplace_back();
    texts_.back().assign(static_cast<size_t>(width), ' ');
    std::vector<OutputAttrRecord> r = {counted(kKeyName, name), counted(kKeyLabel, header),
                                       bound(texts_.back().data()), integer(kKeyCellWidth, width),
                                       integer(kKeyColumnKind, kColCharacter)};
    ok_ = ok_ && dispatch(table_, kOpColumn, r) >= 0;
    return static_cast<int>(texts_.size() - 1);
  }
  // Blanks the whole cell first so that nothing of a longer earlier text remains, then copies at
  // most the cell's width. "Technique" in a 40-byte cell is 9 letters and 31 blanks; longer text
  // is cut.
  void set(int cell, const std::string& text) {
    std::string& c = texts_[static_cast<size_t>(cell)];
    std::fill(c.begin(), c.end(), ' ');
    std::memcpy(c.data(), text.data(), std::min(c.size(), text.size()));
  }
  // Call after the last column and before the first row, since it closes the column list.
  void publish(const char* templateName) {
    std::vector<OutputAttrRecord> none;
    dispatch(table_, kOpEndColumns, none);
    std::vector<OutputAttrRecord> r = {handle(kKeyPublished, nullptr), handle(kKeyTable, table_),
                                       counted(kKeyTemplate, templateName)};
    ok_ = ok_ && dispatch(manager_, kOpPublish, r) >= 0;
    published_ = handleOf(r, kKeyPublished);
  }
  // Carries no values: the row is what the bound cells hold at this moment. After one refusal no
  // further row is sent.
  void row() {
    std::vector<OutputAttrRecord> none;
    if (ok_) ok_ = dispatch(table_, kOpAddRow, none) >= 0;
  }
  // The end goes to the table and the release to the manager, in that order. Clearing table_ makes
  // a second call do nothing.
  void finish() {
    if (table_ == nullptr) return;
    std::vector<OutputAttrRecord> none;
    dispatch(table_, kOpEnd, none);
    std::vector<OutputAttrRecord> r = {handle(kKeyPublished, published_)};
    dispatch(manager_, kOpRelease, r);
    table_ = nullptr;
  }

 private:
  void column(const char* name, const char* header, int32_t kind, void* cell, int32_t decimals) {
    std::vector<OutputAttrRecord> r = {counted(kKeyName, name), counted(kKeyLabel, header),
                                       integer(kKeyColumnKind, kind), bound(cell)};
    // A negative count means that no decimals record is sent, as for the double columns.
    if (decimals >= 0) r.push_back(integer(kKeyDecimals, decimals));
    ok_ = ok_ && dispatch(table_, kOpColumn, r) >= 0;
  }

  void* manager_;
  void* table_ = nullptr;
  void* published_ = nullptr;
  // Once false it stays false, and later columns, publishing and rows are skipped.
  bool ok_ = true;
  // Deques keep the bound cells in place as columns are added.
  std::deque<int32_t> integers_;
  std::deque<double> doubles_;
  std::deque<std::string> texts_;
};

std::string number(double value) { return formatBest(value, 12); }

// Values are turned into text because names, counts and criteria share one column. A limit that
// serverCriteria left open appears as 2147483647, the largest int32_t.
void writeInputOptions(void* manager, const ServerPrintInput& in) {
  const optserver::Criteria& c = in.criteria;
  std::vector<std::array<std::string, 2>> lines = {
      {"Technique", optserver::techniqueName(in.technique)},
      {"Parameters", std::to_string(in.parameterCount)},
      {"Bounded parameters", std::to_string(in.boundCount)},
      {"Linear equality constraints", std::to_string(in.equalityCount)},
      {"Linear inequality constraints", std::to_string(in.inequalityCount)},
      {"Maximum iterations (MAXITER)", std::to_string(c.maxIterations)},
      {"Maximum function calls (MAXFUNC)", std::to_string(c.maxFunctionCalls)},
      {"Absolute gradient criterion (ABSGCONV)", number(c.absGradient)},
      {"Relative gradient criterion (GCONV)", number(c.relGradient)},
      {"Relative function criterion (FCONV)", number(c.relFunction)}};
  // The criteria that are off by default are listed only when given.
  if (c.absObjective > -kRtLargestDouble)
    lines.push_back({"Absolute function criterion (ABSCONV)", number(c.absObjective)});
  // Zero is the off value here, whereas an objective target may itself be zero or negative and so
  // uses the lowest double instead.
  if (c.stepSize > 0.0) lines.push_back({"Parameter change criterion (XCONV)", number(c.stepSize)});
  ServerTable t(manager, "InputOptions", "Optimization Settings");
  // The longest label above has 38 characters; one over 40 would be cut by set().
  const int option = t.textColumn("Option", "Option", 40);
  const int value = t.textColumn("Value", "Value", 24);
  t.publish("Optimizer.InputOptions");
  for (const auto& line : lines) {
    t.set(option, line[0]);
    t.set(value, line[1]);
    t.row();
  }
}

// Needs a non-null history, which serverPrintHistory checks. The offset is added to the objective
// but not to its change, because a constant cancels in a difference: 5 and 3 with an offset of 100
// print as 105 and 103, still 2 apart.
void writeIterationHistory(void* manager, const ServerPrintInput& in) {
  ServerTable t(manager, "IterHist", "Iteration History");
  int32_t* iteration = t.integerColumn("Iter", "Iteration");
  int32_t* calls = t.integerColumn("FuncCalls", "Function Calls");
  double* objective = t.doubleColumn("ObjFunc", "Objective Function");
  double* change = t.doubleColumn("ObjFuncChange", "Objective Function Change");
  double* gradient = t.doubleColumn("MaxAbsGrad", "Max Abs Gradient Element");
  double* step = t.doubleColumn("StepLength", "Step Length");
  t.publish("Optimizer.IterHist");
  for (const optserver::IterationRecord& r : *in.history) {
    *iteration = r.iteration;
    *calls = r.functionCalls;
    *objective = r.objective + in.objectiveOffset;
    *change = r.objectiveChange;
    *gradient = r.maxAbsGradient;
    *step = r.stepLength;
    t.row();
  }
}

}  // namespace

namespace {

// The output manager when the print record prints table `slot`, else null.
void* managerFor(const ServerPrintInput& in, int slot) {
  const OptimizerPrintRecord* print = in.print;
  if (print == nullptr || print->outputManager == nullptr || print->tables == nullptr)
    return nullptr;
  const OptimizerTableNames& tables = *print->tables;
  // The name only switches the table on or off; the writers use their own literal names.
  if (tables.printOff == 1 || tables.names[slot] == nullptr) return nullptr;
  return print->outputManager;
}

}  // namespace

void servicePrintHistory(const OptimizerTableNames& tables, int32_t candidate,
                         const std::vector<CandidateIteration>& rows) {
  // Unlike the server's history, an empty one creates no table at all.
  if (tables.outputManager == nullptr || tables.printOff == 1 || tables.historyOff == 1 ||
      tables.names[kSlotIterHist] == nullptr || rows.empty())
    return;
  // Declared before the table so that it is destroyed after it; the table's record points into
  // this string.
  const std::string label = "Iteration History of Candidate Model " + std::to_string(candidate);
  ServerTable t(tables.outputManager, "IterHist", label.c_str());
  int32_t* iteration = t.integerColumn("Iter", "Iteration");
  int32_t* calls = t.integerColumn("FuncCalls", "Function Calls");
  double* objective = t.doubleColumn("ObjFunc", "Objective Function");
  t.publish("Optimizer.IterHist");
  for (const CandidateIteration& r : rows) {
    *iteration = r.iteration;
    *calls = r.functionCalls;
    *objective = r.objective;
    t.row();
  }
}

void serverPrintOptions(const ServerPrintInput& in) {
  if (void* manager = managerFor(in, kSlotInputOptions)) writeInputOptions(manager, in);
}

void serverPrintHistory(const ServerPrintInput& in) {
  // historyOff suppresses this table only; the options table does not look at it. A null print
  // record passes here and is turned away by managerFor.
  if (in.history == nullptr ||
      (in.print != nullptr && in.print->tables != nullptr && in.print->tables->historyOff == 1))
    return;
  if (void* manager = managerFor(in, kSlotIterHist)) writeIterationHistory(manager, in);
}

}  // namespace host
