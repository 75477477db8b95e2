// The program object of `kinbex`: loading a stored program, compiling statements onto it,
// symbols and lists, layouts of the caller's buffers, runs per row with forward-mode
// derivatives, and the operation table.
#include "host/compiler/executor_program.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/compiler/programming_parser.h"
#include "host/platform/host_impl.h"
#include "host/compiler/program_image.h"
#include "host/compiler/program_text.h"
#include "runtime/missing.h"

namespace host {

namespace {
// The largest program entry the executor reads (a compiled program is far smaller).
constexpr int64_t kLargestEntry = int64_t{1} << 30;

// The symbol table of an image, slot for slot; false when two symbols share a name.
bool tableOfImage(const ProgramImage& image, SymbolTable& table) {
  const auto slots = static_cast<int32_t>(image.symbols.size());
  for (int32_t s = 0; s < slots; ++s) {
    const ProgramImageSymbol& symbol = image.symbols[static_cast<size_t>(s)];
    const int32_t slot = symbol.hidden ? table.temporary() : table.intern(symbol.name, 0, 0);
    if (slot != s) return false;
    SymbolEntry& entry = table.at(s);
    entry.record.type = symbol.type;
    entry.record.dataVariable = symbol.dataVariable;
  }
  for (int32_t s = 0; s < slots; ++s) {
    const ProgramSlot& slot = image.program.slots[static_cast<size_t>(s)];
    if (slot.array) table.makeArray(s, slot.dimensions, slot.elements);
    table.addUses(s, image.symbols[static_cast<size_t>(s)].uses);
  }
  table.relink();
  return true;
}
}  // namespace

KinbexProgramObject::KinbexProgramObject() {
  handle_.ops = kinbexProgramOps();
  handle_.reserved1[0] = this;
}

KinbexProgramObject* KinbexProgramObject::of(KinbexProgram* program) {
  if (program == nullptr || program->ops != kinbexProgramOps()) return nullptr;
  return static_cast<KinbexProgramObject*>(program->reserved1[0]);
}

void KinbexProgramObject::addRecord(int32_t slot) {
  const SymbolEntry& entry = table_.at(slot);
  KinbexSymbol& record = records_.emplace_back();
  record.name = entry.hidden ? "" : entry.name.c_str();
  record.length = entry.hidden ? 0 : entry.record.length;
  record.type = entry.record.type;
  record.kind = entry.record.kind;
  record.slot = slot;
}

int32_t KinbexProgramObject::load(const ProgramItemAccess* store, void* item) {
  loaded_ = false;
  if (store == nullptr || store->entrySize == nullptr || store->readEntry == nullptr)
    return kKinbexBadArgument;
  int64_t size = 0;
  if (store->entrySize(item, &size) != 0 || size <= 0 || size > kLargestEntry)
    return kKinbexBadProgram;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (store->readEntry(item, size, bytes.data()) != 0) return kKinbexBadProgram;
  ProgramImage image;
  if (!readProgramImage(bytes, image)) return kKinbexBadProgram;

  // A fresh object: what an earlier load held (lists and derivative objects too) is gone.
  table_ = SymbolTable();
  records_.clear();
  own_.clear();
  layouts_.clear();
  derivatives_.clear();
  laneParameters_.clear();
  attached_[0] = attached_[1] = nullptr;
  notes_ = MachineNotes{};
  if (!tableOfImage(image, table_)) return kKinbexBadProgram;
  const auto slots = static_cast<int32_t>(image.symbols.size());
  program_ = std::move(image.program);
  initial_.assign(static_cast<size_t>(slots), kRtMissing);
  for (int32_t s = 0; s < slots; ++s) {
    addRecord(s);
    const bool array = image.symbols[static_cast<size_t>(s)].kind == 'a';
    initial_[static_cast<size_t>(s)] = array ? 0.0 : image.symbols[static_cast<size_t>(s)].value;
    own_.push_back(initial_[static_cast<size_t>(s)]);
  }
  bound_.assign(static_cast<size_t>(slots), 0);
  dirty_ = true;
  loaded_ = true;
  return 0;
}

int32_t KinbexProgramObject::compile(const char* text, int64_t length) {
  if (text == nullptr || length < 0) return kKinbexBadArgument;
  if (!loaded_) return kKinbexNoProgram;
  std::vector<Token> tokens;
  std::vector<ProgramMessage> errors;
  if (!tokenizeProgram(std::string_view(text, static_cast<size_t>(length)), tokens, errors))
    return kKinbexBadStatement;
  // A trial on a copy first: the parser goes on after a statement it cannot read, keeping what
  // it emitted of it, so statements with errors must not reach the program itself.
  ProgramImage trial;
  SymbolTable trialTable;
  if (!readProgramImage(writeProgramImage(table_, program_), trial) ||
      !tableOfImage(trial, trialTable))
    return kKinbexBadProgram;
  ProgramCompileResult checked;
  compileProgramStatements(tokens, trialTable, trial.program, checked);
  if (checked.syntaxErrors != 0 || checked.semanticErrors != 0 ||
      verifyProgramCode(trial.program, trialTable.size()) < 0)
    return kKinbexBadStatement;
  // The same statements on the program: the code goes after the loaded code (its jumps are
  // absolute, so the loaded ones stay right), new names get records.
  const size_t before = records_.size();
  std::vector<bool> wasRetained(before, false);
  for (size_t s = 0; s < before && s < program_.slots.size(); ++s)
    wasRetained[s] = program_.slots[s].retained;
  ProgramCompileResult result;
  compileProgramStatements(tokens, table_, program_, result);
  adoptCompiledSlots(before, wasRetained);
  dirty_ = true;
  return 0;
}

// After a compile: records, values and marks for the slots it made; kinds for those it turned
// into arrays; the initial values an ARRAY statement gave to elements that already existed.
void KinbexProgramObject::adoptCompiledSlots(size_t before, const std::vector<bool>& wasRetained) {
  for (size_t s = 0; s < before; ++s) {
    const SymbolEntry& entry = table_.at(static_cast<int32_t>(s));
    records_[s].kind = entry.record.kind;
    records_[s].type = entry.record.type;
    if (program_.slots[s].retained && !wasRetained[s] && entry.record.kind != 'a')
      own_[s] = initial_[s] = *entry.record.value;
  }
  for (auto s = static_cast<int32_t>(before); s < table_.size(); ++s) {
    addRecord(s);
    const SymbolEntry& entry = table_.at(s);
    const double value = entry.record.kind == 'a' ? 0.0 : *entry.record.value;
    own_.push_back(value);
    initial_.push_back(value);
    bound_.push_back(0);
  }
}

int32_t KinbexProgramObject::slotOf(const KinbexSymbol* symbol) const {
  if (symbol == nullptr) return -1;
  const int32_t slot = symbol->slot;
  if (slot < 0 || static_cast<size_t>(slot) >= records_.size()) return -1;
  return &records_[static_cast<size_t>(slot)] == symbol ? slot : -1;
}

KinbexSymbol* KinbexProgramObject::find(const char* name, uint16_t length) {
  if (!loaded_ || name == nullptr || length == 0) return nullptr;
  const int32_t slot = table_.find(std::string_view(name, length));
  if (slot < 0 || table_.at(slot).hidden) return nullptr;
  return &records_[static_cast<size_t>(slot)];
}

KinbexSymbol* KinbexProgramObject::newNumeric(const char* name, uint16_t length, double value) {
  if (!loaded_ || name == nullptr || length == 0) return nullptr;
  const std::string_view text(name, length);
  if (table_.find(text) >= 0) return nullptr;
  const int32_t slot = table_.intern(text, 0x7FFFFFFF, 0);
  program_.slots.resize(static_cast<size_t>(slot) + 1);
  addRecord(slot);
  own_.push_back(value);
  initial_.push_back(value);
  bound_.push_back(0);
  dirty_ = true;
  return &records_[static_cast<size_t>(slot)];
}

void KinbexProgramObject::listAppend(KinbexSymbolList* list, KinbexSymbol* symbol) {
  if (list == nullptr || slotOf(symbol) < 0) return;
  if (list->storage != nullptr && ownStorage_.count(list->storage) == 0) return;  // foreign
  auto* storage = static_cast<std::vector<KinbexSymbol*>*>(list->storage);
  if (storage == nullptr) {
    storage = &listStorage_.emplace_back();
    ownStorage_.insert(storage);
    list->storage = storage;
  }
  // A list whose count was lowered starts again from that count.
  if (list->count >= 0 && static_cast<size_t>(list->count) < storage->size())
    storage->resize(static_cast<size_t>(list->count));
  storage->push_back(symbol);
  list->entries = storage->data();
  list->count = static_cast<int32_t>(storage->size());
  list->capacity = static_cast<int32_t>(storage->capacity());
}

int32_t KinbexProgramObject::refers(const KinbexSymbol* symbol, const KinbexSymbol* other) {
  const int32_t a = slotOf(symbol), b = slotOf(other);
  if (a < 0 || b < 0) return 0;
  if (a == b) return 1;
  const std::vector<int32_t>& reach = table_.reach(a);
  return std::find(reach.begin(), reach.end(), b) != reach.end() ? 1 : 0;
}

int32_t KinbexProgramObject::derive(KinbexDerivativeRequest* request) {
  if (request == nullptr || request->symbols == nullptr || request->parameters == nullptr ||
      request->parameters->count < 1 || request->parameters->entries == nullptr ||
      (request->symbols->count > 0 && request->symbols->entries == nullptr))
    return kKinbexBadArgument;
  if (!loaded_) return kKinbexNoProgram;
  const int32_t parameter = slotOf(request->parameters->entries[0]);
  if (parameter < 0 || table_.at(parameter).record.kind == 'a') return kKinbexBadArgument;
  Derivative d;
  d.parameter = parameter;
  const KinbexSymbolList& list = *request->symbols;
  for (int32_t k = 0; k < list.count; ++k) {
    const int32_t slot = slotOf(list.entries[k]);
    if (slot < 0) return kKinbexBadArgument;
    listAppend(&d.symbols, list.entries[k]);
    if (table_.at(slot).record.kind == 'a') continue;
    if (refers(list.entries[k], request->parameters->entries[0]) == 0) continue;
    d.positions.push_back(k);
    d.slots.push_back(slot);
  }
  d.values.assign(d.positions.size(), 0.0);
  if (std::find(laneParameters_.begin(), laneParameters_.end(), parameter) ==
      laneParameters_.end()) {
    laneParameters_.push_back(parameter);
    dirty_ = true;
  }
  Derivative& kept = derivatives_.emplace_back(std::move(d));
  KinbexDerivative result{};
  result.id = request->id;
  result.kind = request->kind;
  result.symbols = &kept.symbols;
  result.parameter = request->parameters->entries[0];
  result.values = kept.values.data();
  result.outputCount = static_cast<int32_t>(kept.positions.size());
  result.outputIndex = kept.positions.data();
  request->result = result;
  return 0;
}

KinbexLayout* KinbexProgramObject::newLayout(const KinbexLayoutRequest* request) {
  if (!loaded_ || request == nullptr || request->count == 0 ||
      request->byteSize != 8 * static_cast<uint64_t>(request->count) || layouts_.size() >= 2)
    return nullptr;
  KinbexLayout& layout = layouts_.emplace_back();
  layout.name = request->name != nullptr ? request->name : "";
  layout.count = request->count;
  layout.byteSize = request->byteSize;
  layout.index = static_cast<int32_t>(layouts_.size()) - 1;
  return &layout;
}

int32_t KinbexProgramObject::layoutAdd(KinbexLayout* layout, const KinbexSymbol* symbol,
                                       int32_t byteOffset) {
  const int32_t slot = slotOf(symbol);
  const bool ours = std::any_of(layouts_.begin(), layouts_.end(),
                                [&](const KinbexLayout& l) { return &l == layout; });
  if (!ours || slot < 0 || table_.at(slot).record.kind == 'a' || byteOffset < 0 ||
      byteOffset % 8 != 0 || static_cast<uint32_t>(byteOffset) + 8 > layout->byteSize)
    return kKinbexBadArgument;
  layout->placements.emplace_back(slot, byteOffset);
  bound_[static_cast<size_t>(slot)] = 1;
  dirty_ = true;
  return 0;
}

void KinbexProgramObject::attach(const KinbexBufferBlock* buffers) {
  const double* input = buffers != nullptr ? buffers->input : nullptr;
  const double* parameters = buffers != nullptr ? buffers->parameters : nullptr;
  if (input != attached_[0] || parameters != attached_[1]) dirty_ = true;
  attached_[0] = input;
  attached_[1] = parameters;
}

void KinbexProgramObject::prepare() {
  if (!dirty_) return;
  const auto slots = records_.size();
  if (program_.slots.size() < slots) program_.slots.resize(slots);
  values_.resize(slots);
  for (size_t s = 0; s < slots; ++s) values_[s] = &own_[s];
  // A symbol laid out in a buffer that the run has not been given keeps its own value.
  for (const KinbexLayout& layout : layouts_) {
    double* base = const_cast<double*>(attached_[layout.index]);
    if (base == nullptr) continue;
    for (const auto& [slot, offset] : layout.placements)
      values_[static_cast<size_t>(slot)] = base + offset / 8;
  }
  const auto lanes = laneParameters_.size();
  stack_.assign(static_cast<size_t>(program_.maxStack) + 1, 0.0);
  stackTangents_.assign((static_cast<size_t>(program_.maxStack) + 1) * lanes, 0.0);
  slotTangents_.assign(slots * lanes, 0.0);
  for (size_t lane = 0; lane < lanes; ++lane)
    slotTangents_[static_cast<size_t>(laneParameters_[lane]) * lanes + lane] = 1.0;
  // What a new row sets missing: the symbols the program assigns, except those it retains and
  // those whose values the caller lays out (a row's data must survive the reset).
  resetSlots_.clear();
  retainedSlots_.clear();
  for (size_t s = 0; s < slots; ++s) {
    const ProgramSlot& slot = program_.slots[s];
    if (!slot.assigned || slot.array || bound_[s] != 0) continue;
    (slot.retained ? retainedSlots_ : resetSlots_).push_back(static_cast<int32_t>(s));
  }
  dirty_ = false;
}

void KinbexProgramObject::observationReset() {
  const auto lanes = laneParameters_.size();
  for (const int32_t s : resetSlots_) {
    *values_[static_cast<size_t>(s)] = kRtMissing;
    if (lanes > 0)
      std::fill_n(slotTangents_.begin() + static_cast<long>(static_cast<size_t>(s) * lanes), lanes,
                  0.0);
  }
}

void KinbexProgramObject::reset(bool full) {
  if (!loaded_) return;
  prepare();
  if (full) {
    for (size_t s = 0; s < records_.size(); ++s)
      if (bound_[s] == 0) own_[s] = initial_[s];
    const auto lanes = laneParameters_.size();
    std::fill(slotTangents_.begin(), slotTangents_.end(), 0.0);
    for (size_t lane = 0; lane < lanes; ++lane)
      slotTangents_[static_cast<size_t>(laneParameters_[lane]) * lanes + lane] = 1.0;
  }
  observationReset();
}

int32_t KinbexProgramObject::runOnce(KinbexRunRequest* run) {
  if (run == nullptr) return kKinbexBadArgument;
  run->stopped = 0;
  run->lookAgain = 0;
  if (!loaded_) return kKinbexNoProgram;
  attach(run->buffers);
  prepare();
  const bool firstRow = run->buffers != nullptr && run->buffers->firstRow != 0;
  if (firstRow)
    for (const int32_t s : retainedSlots_)
      *values_[static_cast<size_t>(s)] = initial_[static_cast<size_t>(s)];
  observationReset();
  MachineRun machine;
  machine.values = values_.data();
  machine.stack = stack_.data();
  machine.maxBackwardJumps = loopGuard_;
  if (!laneParameters_.empty()) {
    machine.lanes = static_cast<int32_t>(laneParameters_.size());
    machine.slotTangents = slotTangents_.data();
    machine.stackTangents = stackTangents_.data();
  }
  const MachineNotes before = notes_;
  runCompiledProgram(program_, machine, notes_);
  run->stopped = machine.stopped;
  run->lookAgain = machine.errorFlag != 0 || notes_.missingOperations != before.missingOperations ||
                           notes_.divisionsByZero != before.divisionsByZero ||
                           notes_.invalidArguments != before.invalidArguments
                       ? 1
                       : 0;
  const auto lanes = laneParameters_.size();
  for (Derivative& d : derivatives_) {
    const auto lane =
        static_cast<size_t>(std::find(laneParameters_.begin(), laneParameters_.end(), d.parameter) -
                            laneParameters_.begin());
    for (size_t k = 0; k < d.slots.size(); ++k)
      d.values[k] = slotTangents_[static_cast<size_t>(d.slots[k]) * lanes + lane];
  }
  switch (machine.status) {
    case 0:
      return 0;
    case kRunSubscriptOutOfRange:
      return kKinbexRunSubscript;
    default:
      return kKinbexRunEndless;
  }
}

double* KinbexProgramObject::valueAddress(const KinbexSymbol* symbol) {
  const int32_t slot = slotOf(symbol);
  if (slot < 0) return nullptr;
  prepare();
  return values_[static_cast<size_t>(slot)];
}

namespace {

KinbexProgramObject* objectOf(KinbexProgram* program) { return KinbexProgramObject::of(program); }

int32_t opLoadProgram(KinbexProgram* program, int32_t, int32_t, const ProgramItemAccess* store,
                      void* item) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return kKinbexBadArgument;
  return guardedWord<int32_t>(kKinbexBadProgram, [&] { return o->load(store, item); });
}

KinbexSymbol* opFindSymbol(KinbexProgram* program, const char* name, uint16_t length, int32_t) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return nullptr;
  return guardedWord<KinbexSymbol*>(nullptr, [&] { return o->find(name, length); });
}

KinbexSymbol* opNewNumericSymbol(KinbexProgram* program, const char* name, uint16_t length,
                                 double value) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return nullptr;
  return guardedWord<KinbexSymbol*>(nullptr, [&] { return o->newNumeric(name, length, value); });
}

int32_t opCompileText(KinbexProgram* program, const char* text, int64_t length) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return kKinbexBadArgument;
  return guardedWord<int32_t>(kKinbexBadStatement, [&] { return o->compile(text, length); });
}

int32_t opLoadedStatus(KinbexProgram* program) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return kKinbexBadArgument;
  return o->loaded() ? 0 : kKinbexNoProgram;
}
int32_t opGenerate(KinbexProgram* program) { return opLoadedStatus(program); }
void opFinish(KinbexProgram*) {}
int32_t opAnalyse(KinbexProgram* program, int32_t) { return opLoadedStatus(program); }

void opListAppend(KinbexProgram* program, KinbexSymbolList* list, KinbexSymbol* symbol) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return;
  guardedWord<int32_t>(0, [&] {
    o->listAppend(list, symbol);
    return 0;
  });
}

int32_t opSymbolRefers(KinbexProgram* program, const KinbexSymbol* symbol,
                       const KinbexSymbol* other, int32_t, int32_t) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return 0;
  return guardedWord<int32_t>(0, [&] { return o->refers(symbol, other); });
}

int32_t opDeriveProgram(KinbexProgram* program, KinbexDerivativeRequest* request, int32_t) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return kKinbexBadArgument;
  return guardedWord<int32_t>(kKinbexBadArgument, [&] { return o->derive(request); });
}

KinbexLayout* opNewLayout(KinbexProgram* program, const KinbexLayoutRequest* request) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return nullptr;
  return guardedWord<KinbexLayout*>(nullptr, [&] { return o->newLayout(request); });
}

int32_t opLayoutAddSymbol(KinbexProgram* program, KinbexLayout* layout, KinbexSymbol* symbol,
                          int32_t byteOffset) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return kKinbexBadArgument;
  return guardedWord<int32_t>(kKinbexBadArgument,
                              [&] { return o->layoutAdd(layout, symbol, byteOffset); });
}

int32_t opPrepareRun(KinbexProgram* program) { return opLoadedStatus(program); }
int32_t opStartRun(KinbexProgram* program, int32_t) { return opLoadedStatus(program); }

void opAttachBuffers(KinbexProgram* program, KinbexRunRequest* run) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr || run == nullptr) return;
  o->attach(run->buffers);
}

void opResetRun(KinbexProgram* program, int32_t, const KinbexResetRecord* reset) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return;
  guardedWord<int32_t>(0, [&] {
    o->reset(reset != nullptr && reset->full != 0);
    return 0;
  });
}

int32_t opRunOnce(KinbexProgram* program, KinbexRunRequest* run) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr) return kKinbexBadArgument;
  return guardedWord<int32_t>(kKinbexBadArgument, [&] { return o->runOnce(run); });
}

void* opCurrentFrame(KinbexProgram* program, int32_t) { return objectOf(program); }

double* opValueAddress(KinbexProgram* program, const KinbexSymbol* symbol, void* frame, int32_t) {
  KinbexProgramObject* o = objectOf(program);
  if (o == nullptr || (frame != nullptr && frame != o)) return nullptr;
  return guardedWord<double*>(nullptr, [&] { return o->valueAddress(symbol); });
}

constexpr KinbexProgramOps kOps = {
    opLoadProgram, opFindSymbol,      opNewNumericSymbol, opCompileText,  opGenerate,
    opFinish,      opAnalyse,         opListAppend,       opSymbolRefers, opDeriveProgram,
    opNewLayout,   opLayoutAddSymbol, opPrepareRun,       opStartRun,     opAttachBuffers,
    opResetRun,    opRunOnce,         opCurrentFrame,     opValueAddress};

}  // namespace

const KinbexProgramOps* kinbexProgramOps() { return &kOps; }

}  // namespace host
