// The operations of the host compiler: parse a step (keyword statements through the statement
// parser, the rest compiled), symbol lists and queries, runs per observation with the
// observation reset, data binding, and derivative programs by forward-mode differentiation.
#include "host/procedure/compiler_service.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/compiler/definition_checks.h"
#include "host/compiler/stack_machine.h"
#include "host/compiler/programming_parser.h"
#include "host/compiler/symbol_table.h"
#include "host/platform/host_impl.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_image.h"
#include "runtime/missing.h"
#include "tidemark/host/procedure_abi.h"

namespace host {
// Declared ahead because HostProgram sits outside the namespace and needs the pointer type before
// the struct itself can be defined.
struct CompilerImpl;
}

// The handle that callers receive as the compiler's symbolTable. It is a member of CompilerImpl,
// and `owner` leads back to it, so the handle ends when opFree deletes the implementation.
struct HostProgram {
  host::CompilerImpl* owner;
};

namespace host {
namespace {

// markVarying alone sets and clears this bit; the other bits of the byte pass through unchanged.
constexpr uint8_t kVariesMark = 0x10;  // attribute byte 25: varies with the observation

struct ListStorage;

// One request made through opEvalVector, found again by `number`. It holds no code of its own: a
// normal run carries the tangents along, and this only remembers which slots to read and by which
// parameter. `kept` follows the order of the caller's list, without duplicates and without symbols
// that do not depend on the parameter.
struct DerivativeProgram {
  int32_t number = 0;
  int32_t parameter = 0;  // slot of the symbol differentiated by
  std::vector<int32_t> kept;
};

}  // namespace

// Everything behind one HostCompiler. It cannot be copied: `table` holds the object's own address,
// and `lists` owns raw storage that two copies would both delete.
struct CompilerImpl {
  CompilerImpl() = default;
  CompilerImpl(const CompilerImpl&) = delete;
  CompilerImpl& operator=(const CompilerImpl&) = delete;
  ~CompilerImpl();

  HostProgram table{this};
  // The storage of the symbol lists grown through this compiler: a procedure keeps its lists
  // until the step ends, so what freeList has not released goes with the compiler.
  std::unordered_set<ListStorage*> lists;
  HostCompiler* compiler = nullptr;
  SymbolTable symbols;
  CompiledProgram program;
  // What compiling left besides the program: messages, error counts and the symbol accesses that
  // both checks below walk through.
  ProgramCompileResult compile;
  // Run buffers, sized by prepare().
  std::vector<double*> values;
  std::vector<const char*> texts;  // per slot: a character variable's value (listToText)
  std::vector<int32_t> textLengths;
  bool anyText = false;
  // Tangents lie slot by slot with one entry per lane, so slot s and lane l meet at s * lanes + l.
  // With 3 lanes, slot 4 and lane 2 are at 14. A change in the number of lanes moves every entry,
  // which is why prepare() then rebuilds the arrays whole.
  std::vector<double> stack, stackTangents, slotTangents;
  // Entries are only ever added. Several derivative programs by the same parameter share one lane.
  std::vector<int32_t> laneParameters;  // lane -> slot of its parameter
  std::vector<int32_t> resetSlots;      // what a new observation sets missing
  // -1 matches no real count, so the first prepare() sizes the buffers even when there are no
  // symbols or lanes.
  int32_t preparedSlots = -1;
  int32_t preparedLanes = -1;
  // Set whenever a record's value or text pointer may have moved; the next prepare() then reloads
  // `values` and `texts`. A run goes through those copies and not through the records, so a move
  // without this flag would leave the run on the old cells.
  bool pointersDirty = true;
  bool derivativesOn = true;
  std::vector<DerivativeProgram> derivatives;
  // Counts and last positions gathered by the runs; opReportRunError and opFree turn them into
  // messages, opGenerate clears them.
  MachineNotes notes;
  // The definition checks, run against the data set bound last; each finding is logged once.
  std::vector<bool> definitionLogged;
  std::vector<bool> textUseLogged;  // the same for the character-variable checks

  // Does nothing when there is no compiler, no host or no log entry, so callers need not test for
  // them.
  void log(int32_t level, int32_t line, int32_t column, const std::string& text) const {
    ProcHost* host = compiler != nullptr ? compiler->host : nullptr;
    if (host != nullptr && host->log != nullptr) host->log(host, level, line, column, text.c_str());
  }

  // Brings the run buffers in line with the symbols and lanes. Operations that run the program or
  // read its results call it first; when neither count has changed and no pointer is dirty it only
  // compares, so calling it for each observation costs little.
  void prepare() {
    const int32_t slots = symbols.size();
    // Names interned after compiling, from keyword statements or opDefineSymbol, have slots the
    // program knows nothing of. They get default entries here, so that the loop below can index
    // program.slots by any symbol.
    if (program.slots.size() < static_cast<size_t>(slots))
      program.slots.resize(static_cast<size_t>(slots));
    const auto lanes = static_cast<int32_t>(laneParameters.size());
    if (slots != preparedSlots || lanes != preparedLanes) {
      values.resize(static_cast<size_t>(slots));
      // The extra element keeps the buffer non-empty for a program that needs no stack.
      stack.assign(static_cast<size_t>(program.maxStack) + 1, 0.0);
      stackTangents.assign((static_cast<size_t>(program.maxStack) + 1) * lanes, 0.0);
      slotTangents.assign(static_cast<size_t>(slots) * lanes, 0.0);
      // Seeds the differentiation: a parameter's derivative by itself is 1, and everything else
      // starts at 0. With 2 lanes, a parameter in slot 5 that owns lane 1 gets its 1.0 at 5 * 2 +
      // 1 = 11.
      for (int32_t lane = 0; lane < lanes; ++lane)
        slotTangents[static_cast<size_t>(laneParameters[lane]) * lanes + lane] = 1.0;
      preparedSlots = slots;
      preparedLanes = lanes;
      // Resizing `values` gives new slots a null pointer, so the pointers have to be loaded again
      // below.
      pointersDirty = true;
      resetSlots.clear();
      for (int32_t s = 0; s < slots; ++s) {
        const ProgramSlot& slot = program.slots[static_cast<size_t>(s)];
        // Only plain symbols that the program assigns and does not retain are reset. Parameters
        // and data variables that it merely reads stay as the procedure set them.
        if (slot.assigned && !slot.retained && !slot.array) resetSlots.push_back(s);
      }
    }
    if (pointersDirty) {
      texts.assign(static_cast<size_t>(slots), nullptr);
      textLengths.assign(static_cast<size_t>(slots), 0);
      anyText = false;
      for (int32_t s = 0; s < slots; ++s) {
        // An array symbol is given the entry's own cell; other symbols use whatever cell their
        // record points to now, which may lie in a caller's array after opListToArray.
        SymbolEntry& entry = symbols.at(s);
        values[static_cast<size_t>(s)] =
            entry.record.kind == 'a' ? &entry.ownValue : entry.record.value;
        if (entry.record.text != nullptr) {
          texts[static_cast<size_t>(s)] = entry.record.text;
          textLengths[static_cast<size_t>(s)] = entry.record.textLength;
          anyText = true;
        }
      }
      pointersDirty = false;
    }
  }

  // Attribute 25 bit 0x10: data-set variables and what the program computes from them.
  void markVarying() {
    // Starts from the symbols bound to a data-set column and lets the symbol table spread the mark
    // to what is computed from them. The bit is also cleared where it no longer applies, so
    // binding another data set leaves no old marks behind.
    const int32_t slots = symbols.size();
    std::vector<bool> data(static_cast<size_t>(slots), false);
    for (int32_t s = 0; s < slots; ++s)
      data[static_cast<size_t>(s)] = symbols.at(s).record.dataVariable > 0;
    const std::vector<bool> varies = symbols.computedFrom(data);
    for (int32_t s = 0; s < slots; ++s) {
      HostProgramSymbol& record = symbols.at(s).record;
      record.attribute25 =
          static_cast<uint8_t>(varies[static_cast<size_t>(s)] ? record.attribute25 | kVariesMark
                                                              : record.attribute25 & ~kVariesMark);
    }
  }

  // Warns of the symbols the program reads without a value, as the symbols stand now (the
  // data set bound, the procedure's marks set); returns how many there are.
  int32_t checkDefinitions() {
    // A program with errors has statements that were not read: their assignments are missing.
    if (compile.syntaxErrors != 0 || compile.semanticErrors != 0) return 0;
    // Growing keeps the flags already set, and symbols added since the last call start as not yet
    // logged.
    definitionLogged.resize(static_cast<size_t>(symbols.size()), false);
    int32_t warnings = 0;
    for (const UndefinedUse& use : findUndefinedUses(symbols, program, compile.accesses)) {
      // Counted before the test for an earlier message: a repeated call logs nothing new but still
      // returns the full count.
      ++warnings;
      if (definitionLogged[static_cast<size_t>(use.slot)]) continue;
      definitionLogged[static_cast<size_t>(use.slot)] = true;
      log(kProcWarning, use.line, use.column, undefinedUseText(symbols, use));
    }
    return warnings;
  }

  // Character variables enter the program only through comparisons with quoted texts. A
  // numeric symbol compared with a text is an error; a character variable read or assigned as
  // a number is a warning (as a number its value is missing). Each is logged once per symbol.
  struct TextUseCounts {
    int32_t errors = 0;
    int32_t warnings = 0;
  };
  // Judges each access by the symbol's type as it stands now, so the data set should be bound
  // first: opBindData is what turns a matching symbol into a character variable.
  TextUseCounts checkTextUses() {
    textUseLogged.resize(static_cast<size_t>(symbols.size()), false);
    TextUseCounts counts;
    for (const ProgramAccess& access : compile.accesses) {
      const HostProgramSymbol& record = symbols.at(access.slot).record;
      const bool character = record.type == 'c';
      // Passes over the two proper uses: a number used as a number, and a character variable read
      // in a comparison with a text. What remains is a numeric symbol compared with a text
      // (error), or a character variable that is used as a number or written to (warning).
      if (character == access.text && !(character && access.write)) continue;
      ++(character ? counts.warnings : counts.errors);
      if (textUseLogged[static_cast<size_t>(access.slot)]) continue;
      textUseLogged[static_cast<size_t>(access.slot)] = true;
      const std::string& name = symbols.at(access.slot).name;
      if (!character)
        log(kProcError, access.line, access.column,
            name + " is compared with a quoted text but is not a character variable");
      else
        log(kProcWarning, access.line, access.column,
            name +
                " is a character variable: as a number its value is missing (the programming "
                "statements only compare character variables with quoted texts)");
    }
    return counts;
  }

  // True when the value of `slot` can be affected by `on`, directly or through other symbols in
  // its reach. A symbol counts as depending on itself, so a parameter listed among its own
  // dependents is kept by opEvalVector.
  bool dependsOn(int32_t slot, int32_t on) {
    if (slot == on) return true;
    const std::vector<int32_t>& reach = symbols.reach(slot);
    return std::find(reach.begin(), reach.end(), on) != reach.end();
  }
};

namespace {

// Gives null for a null compiler and also after opFree, which clears `impl`. The operations test
// this result instead of testing the two cases apart.
CompilerImpl* implOf(HostCompiler* compiler) {
  return compiler != nullptr ? static_cast<CompilerImpl*>(compiler->impl) : nullptr;
}
CompilerImpl* implOf(HostProgram* table) { return table != nullptr ? table->owner : nullptr; }

// ---- lists ---------------------------------------------------------------------------------

// A list's symbols, owned by the compiler that grew the list (null: freeList alone frees it).
struct ListStorage {
  // HostSymbolList::items points straight into this vector's buffer, so `items` has to be
  // refreshed whenever the vector grows.
  std::vector<HostProgramSymbol*> symbols;
  CompilerImpl* owner = nullptr;
};

// Adds symbols at the end of a list, creating its storage on first use. The storage is tied to the
// compiler given on that first call; later calls do not change the owner. False means a bad
// argument or a null symbol, and the list's visible fields are then not updated.
bool listAppend(HostSymbolList* list, HostProgramSymbol* const* symbols, int32_t count,
                HostCompiler* compiler) {
  if (list == nullptr || count < 0 || (count > 0 && symbols == nullptr)) return false;
  auto* storage = static_cast<ListStorage*>(list->storage);
  if (storage == nullptr) {
    storage = new ListStorage();
    storage->owner = implOf(compiler);
    if (storage->owner != nullptr) storage->owner->lists.insert(storage);
    list->storage = storage;
  }
  // A caller restarts a list by lowering its count: what lies past the count is gone.
  if (list->count >= 0 && static_cast<size_t>(list->count) < storage->symbols.size())
    storage->symbols.resize(static_cast<size_t>(list->count));
  for (int32_t k = 0; k < count; ++k) {
    if (symbols[k] == nullptr) return false;
    storage->symbols.push_back(symbols[k]);
  }
  // Written after the last push_back, which may have moved the buffer.
  list->items = storage->symbols.data();
  list->count = static_cast<int32_t>(storage->symbols.size());
  list->capacity = static_cast<int32_t>(storage->symbols.capacity());
  return true;
}

}  // namespace

// Defined down here because deleting a ListStorage needs the complete type. Lists still held by
// the procedure lose their storage at this point, so they must neither be read nor given to
// freeList afterwards.
CompilerImpl::~CompilerImpl() {
  for (ListStorage* storage : lists) delete storage;
}

namespace {

// ---- operations ----------------------------------------------------------------------------

int32_t opInit(HostCompiler* compiler) {
  if (compiler == nullptr) return kProcStatusNoMemory;
  return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    auto* impl = new CompilerImpl();
    impl->compiler = compiler;
    impl->symbols.relink();
    compiler->impl = impl;
    // Callers pass this address back to the operations that take a HostProgram, and `owner` in it
    // leads to the implementation again.
    compiler->symbolTable = &impl->table;
    // The word is sticky: once an operation or opSetError makes it nonzero, opErrorCounts reports
    // failure until it is set to 0.
    compiler->errorWord = 0;
    return 0;
  });
}

// Every name that a keyword statement holds becomes a program symbol: the names of variable
// lists (name leads included), the names among the items of item lists (the grammar keeps
// option words out of them), and text values written as a bare name (START=var).
void internStatementNames(CompilerImpl& impl, const ProcStatement* first) {
  // Accepts a whole identifier only: "x1" and "_b" pass, while "2x", "a b", "0.5" and an empty
  // text do not. The casts to unsigned char are needed because the character tests are undefined
  // for negative values.
  auto isName = [](const char* text) {
    if (text == nullptr || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
      return false;
    for (const char* c = text; *c != 0; ++c)
      if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_')) return false;
    return true;
  };
  auto intern = [&](const ProcWord& word) {
    if (!isName(word.text)) return;
    const int32_t symbol = impl.symbols.intern(word.text, word.line, word.column);
    impl.symbols.noteAppearance(symbol, word.text, word.line, word.column);
    impl.symbols.at(symbol).declared = true;
  };
  for (const ProcStatement* statement = first; statement != nullptr; statement = statement->next) {
    if (statement->values == nullptr) continue;
    for (int k = 0; k < kProcValueSlots; ++k) {
      const ProcValue& value = statement->values[k];
      if (!value.present || value.pointer == nullptr) continue;
      // The pointer is read as words only for the three kinds tested below; for other kinds it is
      // left alone.
      const auto* words = static_cast<const ProcWord*>(value.pointer);
      if (value.kind == kProcVariableList) {
        for (int32_t w = 0; w < value.count; ++w) intern(words[w]);
      } else if (value.kind == kProcItemList) {
        for (int32_t w = 0; w < value.count; ++w)
          if (words[w].itemKind == kProcItemName) intern(words[w]);
      } else if (value.kind == kProcText) {
        // A text value is a single word, and `intern` decides whether it is a name: START=var
        // gives a symbol, START=0.5 does not.
        intern(words[0]);
      }
    }
  }
}

// Separates the step into keyword statements, returned through `first`, and program tokens, which
// are compiled. Statement names are interned after compiling, then the symbols are relinked, and
// prepare() comes last because it needs the final number of symbols.
int32_t opParse(HostCompiler* compiler, const ProcGrammar* grammar, ProcStatement** first) {
  CompilerImpl* impl = implOf(compiler);
  // Cleared before the argument checks, so that a caller never finds an old pointer after a
  // failure.
  if (first != nullptr) *first = nullptr;
  if (impl == nullptr || grammar == nullptr || first == nullptr || compiler->host == nullptr)
    return kProcStatusStatementError;
  return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    std::vector<Token> programTokens;
    const StatementParse parse = stepOf(compiler->host)->parseWithProgram(*grammar, programTokens);
    *first = parse.first;
    compileProgramStatements(programTokens, impl->symbols, impl->program, impl->compile);
    for (const ProgramMessage& message : impl->compile.messages)
      impl->log(kProcError, message.line, message.column, message.text);
    internStatementNames(*impl, parse.first);
    impl->symbols.relink();
    impl->prepare();
    // Covers the keyword statements only. Errors in the compiled statements have been logged
    // above, but they reach the caller's control flow through opErrorCounts.
    return parse.errors.empty() && parse.first != nullptr ? 0 : kProcStatusStatementError;
  });
}

// Has nothing to do, since opParse finishes its work before it returns; it fills its place in the
// table.
void opEndParse(HostCompiler*) {}

// Gives 1 when the two symbols are the same or when either depends on the other. Pointers that are
// not symbols of this compiler are compared by address alone, and two nulls do not count as the
// same.
int32_t opSameExpr(HostProgram* table, void* a, void* b) {
  CompilerImpl* impl = implOf(table);
  if (impl == nullptr) return a != nullptr && a == b ? 1 : 0;
  return guardedWord<int32_t>(0, [&]() -> int32_t {
    const int32_t x = impl->symbols.slotOf(a), y = impl->symbols.slotOf(b);
    if (x < 0 || y < 0) return a != nullptr && a == b ? 1 : 0;
    return impl->dependsOn(x, y) || impl->dependsOn(y, x) ? 1 : 0;
  });
}

int32_t opListAddSymbol(HostSymbolList* list, HostProgramSymbol* symbol, HostCompiler* compiler) {
  return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    return listAppend(list, &symbol, 1, compiler) ? 0 : kProcStatusStatementError;
  });
}

// Unlike opListAddSymbol, leaves a failure in the error word as well, so a caller may ignore the
// status here and still see the failure in opErrorCounts.
int32_t opListAddVar(HostSymbolList* list, HostProgramSymbol* symbol, HostCompiler* compiler) {
  const int32_t status = opListAddSymbol(list, symbol, compiler);
  if (status != 0 && compiler != nullptr) compiler->errorWord = status;
  return status;
}

// Appends all elements in one call and records a failure in the error word, as opListAddVar does.
int32_t opListAddArray(HostSymbolList* list, int32_t count, HostProgramSymbol** elements,
                       HostCompiler* compiler) {
  const int32_t status = guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    return listAppend(list, elements, count, compiler) ? 0 : kProcStatusStatementError;
  });
  if (status != 0 && compiler != nullptr) compiler->errorWord = status;
  return status;
}

// Moves each symbol's value into the caller's array and makes the record point there. From then on
// the program reads and writes that array: if the list is (a, b) and the caller stores 2.5 in
// values[1], the next run sees b = 2.5. The array must therefore outlive the runs. A symbol listed
// twice ends up in its later cell.
int32_t opListToArray(HostSymbolList* list, double* values, HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || list == nullptr || (list->count > 0 && values == nullptr))
    return kProcStatusStatementError;
  for (int32_t k = 0; k < list->count; ++k) {
    HostProgramSymbol* symbol = list->items[k];
    const int32_t slot = impl->symbols.slotOf(symbol);
    // An array symbol has no single value to move, and a symbol of another compiler has no slot
    // here.
    if (slot < 0 || symbol->kind == 'a') return kProcStatusStatementError;
    values[k] = *symbol->value;  // the value moves with the symbol
    symbol->value = &values[k];
  }
  impl->pointersDirty = true;
  return 0;
}

// Hands out consecutive fixed-width fields of the caller's buffer to character variables. Widths
// 8, 3 and 5 give offsets 0, 8 and 11, so the buffer must hold 16 bytes. It must stay alive while
// the program runs, because the records keep pointers into it.
int32_t opListToText(HostSymbolList* list, char* bytes, const int32_t* widths,
                     HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || list == nullptr ||
      (list->count > 0 && (bytes == nullptr || widths == nullptr)))
    return kProcStatusStatementError;
  int64_t offset = 0;
  for (int32_t k = 0; k < list->count; ++k) {
    HostProgramSymbol* symbol = list->items[k];
    if (impl->symbols.slotOf(symbol) < 0 || symbol->kind == 'a' || symbol->type != 'c' ||
        widths[k] < 0)
      return kProcStatusStatementError;
    // Each field starts blank and has no terminating zero; its length is the full width.
    std::memset(bytes + offset, ' ', static_cast<size_t>(widths[k]));
    symbol->text = bytes + offset;
    symbol->textLength = widths[k];
    offset += widths[k];
  }
  impl->pointersDirty = true;
  return 0;
}

void opFreeList(HostSymbolList* list) {
  if (list == nullptr) return;
  auto* storage = static_cast<ListStorage*>(list->storage);
  // Taken out of the owner's set before the delete, otherwise the compiler's destructor would
  // delete the storage a second time. Resetting the list afterwards makes a repeated call
  // harmless.
  if (storage != nullptr && storage->owner != nullptr) storage->owner->lists.erase(storage);
  delete storage;
  *list = HostSymbolList{};
}

HostProgramSymbol* opFirstSymbol(HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  return impl != nullptr ? impl->symbols.first() : nullptr;
}

// The length is explicit, so the name need not end in a zero. An unknown name gives null and
// creates nothing.
HostProgramSymbol* opFindSymbol(const char* name, int32_t length, HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || name == nullptr || length <= 0) return nullptr;
  return guardedWord<HostProgramSymbol*>(nullptr, [&]() -> HostProgramSymbol* {
    const int32_t slot = impl->symbols.find(std::string_view(name, static_cast<size_t>(length)));
    return slot >= 0 ? &impl->symbols.at(slot).record : nullptr;
  });
}

// Adds a symbol that the statements did not mention and gives it a starting value. A name already
// in use gives null and keeps its value.
HostProgramSymbol* opDefineSymbol(double value, const char* name, int32_t length,
                                  HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || name == nullptr || length <= 0) return nullptr;
  return guardedWord<HostProgramSymbol*>(nullptr, [&]() -> HostProgramSymbol* {
    const std::string_view text(name, static_cast<size_t>(length));
    if (impl->symbols.find(text) >= 0) return nullptr;  // the name is taken
    const int32_t slot = impl->symbols.intern(text, 0x7FFFFFFF, 0);
    impl->symbols.at(slot).declared = true;
    *impl->symbols.at(slot).record.value = value;
    // The number of slots has grown, so this rebuilds the run buffers and takes in the new
    // symbol's value pointer; tangents return to their seeds.
    impl->prepare();
    return &impl->symbols.at(slot).record;
  });
}

int32_t opHasRefs(HostProgram* table, HostProgramSymbol* symbol) {
  CompilerImpl* impl = implOf(table);
  if (impl == nullptr) return 0;
  return guardedWord<int32_t>(0, [&]() -> int32_t {
    const int32_t slot = impl->symbols.slotOf(symbol);
    return slot >= 0 && !impl->symbols.reach(slot).empty() ? 1 : 0;
  });
}

// Steps through the symbols that `symbol` depends on: pass null first, then each result in turn.
// For a reach of slots 3 and 7, null gives 3, 3 gives 7, and 7 gives null. A `previous` outside
// the reach also ends the walk.
HostProgramSymbol* opNextRef(HostProgram* table, HostProgramSymbol* symbol,
                             HostProgramSymbol* previous) {
  CompilerImpl* impl = implOf(table);
  if (impl == nullptr) return nullptr;
  return guardedWord<HostProgramSymbol*>(nullptr, [&]() -> HostProgramSymbol* {
    const int32_t slot = impl->symbols.slotOf(symbol);
    if (slot < 0) return nullptr;
    const std::vector<int32_t>& reach = impl->symbols.reach(slot);
    size_t next = 0;
    if (previous != nullptr) {
      const int32_t at = impl->symbols.slotOf(previous);
      const auto found = std::find(reach.begin(), reach.end(), at);
      if (found == reach.end()) return nullptr;
      next = static_cast<size_t>(found - reach.begin()) + 1;
    }
    return next < reach.size() ? &impl->symbols.at(reach[next]).record : nullptr;
  });
}

// Runs the checks anew on each call, since binding data or marking symbols changes their outcome.
// Returns 1 for errors, a nonzero error word or a compiler without implementation; warnings alone
// give 0.
int32_t opErrorCounts(HostCompileCounts* counts, HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  HostCompileCounts c{};
  if (impl != nullptr) {
    c.syntaxErrors = impl->compile.syntaxErrors;
    c.semanticErrors = impl->compile.semanticErrors;
    c.warnings = guardedWord<int32_t>(0, [&] { return impl->checkDefinitions(); });
    if (c.syntaxErrors == 0 && c.semanticErrors == 0) {
      const CompilerImpl::TextUseCounts text = guardedWord<CompilerImpl::TextUseCounts>(
          CompilerImpl::TextUseCounts{}, [&] { return impl->checkTextUses(); });
      // A plain assignment loses nothing, because this branch is reached only with a semantic
      // error count of 0.
      c.semanticErrors = text.errors;
      c.warnings += text.warnings;
    }
  }
  if (counts != nullptr) *counts = c;
  const bool errorWord = compiler != nullptr && compiler->errorWord != 0;
  return c.syntaxErrors != 0 || c.semanticErrors != 0 || errorWord || impl == nullptr ? 1 : 0;
}

int32_t opGenerate(HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr) return kProcStatusStatementError;
  return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    // Records are handed out for callers to change, so a value pointer may have moved without the
    // flag being set; generating reloads them all.
    impl->pointersDirty = true;
    impl->prepare();
    impl->markVarying();
    impl->notes = MachineNotes{};  // notes count the runs of the program generated last
    return 0;
  });
}

int32_t opFinish(HostCompiler* compiler) { return implOf(compiler) != nullptr ? 0 : 1; }

// A new observation: what the program assigns starts missing again (and without derivative),
// except array elements with initial values, which keep their values.
void opNewObs(HostCompiler* compiler) {
  // To be called before opRun for each observation. For y = a * x, y becomes missing again while a
  // and x keep their values; without this, a statement skipped in one observation would leave the
  // previous observation's result in place.
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr) return;
  impl->prepare();
  const auto lanes = static_cast<size_t>(impl->laneParameters.size());
  for (const int32_t s : impl->resetSlots) {
    *impl->values[static_cast<size_t>(s)] = kRtMissing;
    if (lanes > 0)
      std::fill_n(impl->slotTangents.begin() + static_cast<long>(static_cast<size_t>(s) * lanes),
                  lanes, 0.0);
  }
}

// Runs the program once over the current cells. The outcome goes to `result`, which may be null
// when the caller does not want it; results stay in the symbols' own cells.
void opRun(HostCompiler* compiler, HostRunResult* result) {
  CompilerImpl* impl = implOf(compiler);
  HostRunResult outcome{};
  if (impl == nullptr) {
    outcome.status = kProcStatusStatementError;
  } else {
    impl->prepare();
    MachineRun run;
    run.values = impl->values.data();
    run.stack = impl->stack.data();
    // Without a registered parameter, or with derivatives switched off, the run gets no tangent
    // buffers and computes values only. The tangents from an earlier run are then not renewed.
    if (impl->derivativesOn && !impl->laneParameters.empty()) {
      run.lanes = static_cast<int32_t>(impl->laneParameters.size());
      run.slotTangents = impl->slotTangents.data();
      run.stackTangents = impl->stackTangents.data();
    }
    // Text pointers are passed only when at least one character variable has been given a field by
    // opListToText.
    if (impl->anyText) {
      run.texts = impl->texts.data();
      run.textLengths = impl->textLengths.data();
    }
    runCompiledProgram(impl->program, run, impl->notes);
    outcome.status = run.status;
    outcome.errorFlag = run.errorFlag;
    outcome.stopped = run.stopped;
  }
  if (result != nullptr) *result = outcome;
}

// Logs why a run failed, using the positions the run left in the notes, so it has to come before
// opGenerate or opFree discards them.
void opReportRunError(HostCompiler* compiler, int32_t status) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr) return;
  // Status 0 after a run that raised an error: the operation that raised it, where it is.
  if (status == 0) {
    // No operation was recorded as invalid, so there is nothing to name.
    if (impl->notes.lastInvalid == nullptr) return;
    guardedWord<int32_t>(0, [&] {
      impl->log(kProcError, impl->notes.invalidLine, impl->notes.invalidColumn,
                std::string("the programming statement here ") + impl->notes.lastInvalid);
      return 0;
    });
    return;
  }
  guardedWord<int32_t>(0, [&] {
    std::string text;
    switch (status) {
      case kRunSubscriptOutOfRange:
        text = "an array subscript is out of range in the programming statements";
        break;
      case kRunEndlessLoop:
        text = "the programming statements loop without end (a DO loop that never finishes)";
        break;
      default:
        text =
            "the programming statements could not be run (status " + std::to_string(status) + ")";
        break;
    }
    impl->log(kProcError, impl->notes.lastLine, impl->notes.lastColumn, text);
    return 0;
  });
}

// Lets a procedure make opErrorCounts fail for reasons of its own; code 0 clears an earlier
// failure.
void opSetError(HostCompiler* compiler, int32_t code) {
  if (compiler != nullptr) compiler->errorWord = code;
}

int32_t opBindData(HostCompiler* compiler, ProcDataSet* data) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || data == nullptr || compiler->host == nullptr) return kProcStatusNoInput;
  return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    ProcHost* host = compiler->host;
    for (int32_t s = 0; s < impl->symbols.size(); ++s) {
      SymbolEntry& entry = impl->symbols.at(s);
      // Hidden symbols and arrays are not looked up by name in the data set.
      if (entry.hidden || entry.record.kind == 'a') continue;
      const int32_t column = host->findVariable(data, entry.name.c_str());
      // Stored from 1, so that 0 can mean "not in the data set": column 0 becomes 1, and a name
      // not found gives 0.
      entry.record.dataVariable = column >= 0 ? column + 1 : 0;
      if (column >= 0 && host->variableKind(data, column) == kProcVarCharacter)
        entry.record.type = 'c';
    }
    // The marks depend on dataVariable, which the loop has just rewritten.
    impl->markVarying();
    return 0;
  });
}

// Registers a derivative program: the list's first symbol is the parameter to differentiate by,
// and the rest are candidates. For a list (b, y, z, y) in which only y depends on b, y alone is
// kept and the count comes back as 1. Using a number again replaces the program that had it.
int32_t opEvalVector(HostSymbolList* list, int32_t derivNumber, uint32_t* identifiers,
                     int32_t* identifierCount, HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || list == nullptr || list->count < 1 || identifierCount == nullptr)
    return kProcStatusStatementError;
  return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    // The count works both ways: on entry a positive value is the room in `identifiers`, and
    // otherwise room for every candidate is assumed. On return it is the number of kept symbols,
    // at most that room.
    const int32_t room = *identifierCount > 0 ? *identifierCount : list->count - 1;
    *identifierCount = 0;
    const int32_t parameter = impl->symbols.slotOf(list->items[0]);
    if (parameter < 0 || list->items[0]->kind == 'a') return kProcStatusStatementError;
    DerivativeProgram program;
    program.number = derivNumber;
    program.parameter = parameter;
    for (int32_t k = 1; k < list->count; ++k) {
      const int32_t slot = impl->symbols.slotOf(list->items[k]);
      if (slot < 0) return kProcStatusStatementError;
      // What does not depend on the parameter has derivative zero and needs no place. Arrays among
      // the candidates are passed over as well, whereas an array as the parameter is an error.
      if (list->items[k]->kind == 'a' || !impl->dependsOn(slot, parameter)) continue;
      if (std::find(program.kept.begin(), program.kept.end(), slot) != program.kept.end()) continue;
      program.kept.push_back(slot);
    }
    if (identifiers != nullptr)
      for (size_t k = 0; k < program.kept.size() && static_cast<int32_t>(k) < room; ++k)
        identifiers[k] = impl->symbols.at(program.kept[k]).record.identifier;
    *identifierCount = std::min(room, static_cast<int32_t>(program.kept.size()));
    // A parameter already being differentiated by keeps its lane, so further programs by it add no
    // work to a run.
    if (std::find(impl->laneParameters.begin(), impl->laneParameters.end(), parameter) ==
        impl->laneParameters.end())
      impl->laneParameters.push_back(parameter);
    auto same = std::find_if(impl->derivatives.begin(), impl->derivatives.end(),
                             [&](const DerivativeProgram& d) { return d.number == derivNumber; });
    if (same != impl->derivatives.end())
      *same = std::move(program);
    else
      impl->derivatives.push_back(std::move(program));
    // A new lane changes the layout of the tangents, and rebuilding sets them back to their seeds.
    // The program must run again before opDerivativeValues has derivatives to read.
    impl->prepare();
    return 0;
  });
}

// Reads derivatives left by the last run, in the order of the identifiers that opEvalVector
// returned. Entries past the kept symbols are set to 0, so a caller may ask for more than there
// are.
int32_t opDerivativeValues(HostCompiler* compiler, int32_t derivNumber, double* out,
                           int32_t count) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || (count > 0 && out == nullptr)) return kProcStatusStatementError;
  const auto found =
      std::find_if(impl->derivatives.begin(), impl->derivatives.end(),
                   [&](const DerivativeProgram& d) { return d.number == derivNumber; });
  if (found == impl->derivatives.end()) return kProcStatusStatementError;
  impl->prepare();
  const auto lanes = impl->laneParameters.size();
  // The search finds a lane, because opEvalVector registers the parameter before it stores the
  // program.
  const auto lane = static_cast<size_t>(
      std::find(impl->laneParameters.begin(), impl->laneParameters.end(), found->parameter) -
      impl->laneParameters.begin());
  for (int32_t k = 0; k < count; ++k) {
    if (static_cast<size_t>(k) >= found->kept.size()) {
      out[k] = 0;
      continue;
    }
    const auto slot = static_cast<size_t>(found->kept[static_cast<size_t>(k)]);
    // With 2 lanes, slot 6 and a parameter in lane 1 this reads element 6 * 2 + 1 = 13.
    out[k] = impl->slotTangents[slot * lanes + lane];
  }
  return 0;
}

// Logs the totals counted since the last opGenerate, then ends the compiler. Symbol records, the
// program handle and list storage go with it, so no pointer obtained from them may be used
// afterwards.
void opFree(HostCompiler* compiler) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr) return;
  guardedWord<int32_t>(0, [&] {
    const MachineNotes& n = impl->notes;
    if (n.missingOperations > 0)
      impl->log(kProcNote, 0, 0,
                "missing values were generated by operations on missing values " +
                    std::to_string(n.missingOperations) + " time(s) in the programming statements");
    if (n.divisionsByZero > 0)
      impl->log(kProcNote, 0, 0,
                "division by zero gave missing values " + std::to_string(n.divisionsByZero) +
                    " time(s) in the programming statements");
    if (n.invalidArguments > 0)
      impl->log(kProcNote, n.lastLine, n.lastColumn,
                "invalid arguments or overflow gave missing values " +
                    std::to_string(n.invalidArguments) +
                    " time(s) in the programming statements (the last one here)");
    return 0;
  });
  delete impl;
  // With `impl` cleared, later operations on this compiler find no implementation and return their
  // failure values.
  compiler->impl = nullptr;
  compiler->symbolTable = nullptr;
}

// Only decides whether runs carry tangents; the lanes and derivative programs stay registered and
// work again once switched back on.
void opSetDerivatives(HostCompiler* compiler, int32_t on) {
  if (CompilerImpl* impl = implOf(compiler)) impl->derivativesOn = on != 0;
}

int32_t opSaveProgram(HostCompiler* compiler, const ProgramItemAccess* store, void* item) {
  CompilerImpl* impl = implOf(compiler);
  if (impl == nullptr || store == nullptr || store->writeEntry == nullptr)
    return kProcStatusStatementError;
  return guardedWord<int32_t>(kProcStatusNoMemory, [&]() -> int32_t {
    // Makes program.slots cover every symbol before the image is written from the two together.
    impl->prepare();
    const std::vector<uint8_t> bytes = writeProgramImage(impl->symbols, impl->program);
    // The bytes live only until this call returns, so the store has to copy what it keeps. Zero
    // from writeEntry means success.
    return store->writeEntry(item, static_cast<int64_t>(bytes.size()), bytes.data()) == 0
               ? 0
               : kProcStatusStatementError;
  });
}

// Filled by position, so the order must follow the members of HostCompilerOps. The compiler cannot
// catch every mix-up: opListAddSymbol and opListAddVar, for example, have the same signature.
constexpr HostCompilerOps kOps = {
    opInit,          opParse,          opEndParse,     opSameExpr,
    opListAddSymbol, opListAddVar,     opListAddArray, opListToArray,
    opFreeList,      opFirstSymbol,    opFindSymbol,   opDefineSymbol,
    opHasRefs,       opNextRef,        opErrorCounts,  opGenerate,
    opFinish,        opNewObs,         opRun,          opReportRunError,
    opSetError,      opBindData,       opEvalVector,   opDerivativeValues,
    opFree,          opSetDerivatives, opListToText,   opSaveProgram};

}  // namespace

// One constant table serves all compilers; what differs between them is reached through the
// HostCompiler passed to each operation.
const HostCompilerOps* hostCompilerOps() { return &kOps; }

}  // namespace host
