// The rules the statement handlers of the state space procedure share.
#include "procs/statespace/statements/handler_rules.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/option_slots.h"
#include "runtime/missing.h"

namespace ssm {

namespace {

HostProgramSymbol* symbolOfWord(const SspHandlerScope& scope, const ProcWord& word) {
  return sspStatementSymbol(scope, word);
}

const HostArrayValue* arrayOf(const HostProgramSymbol* symbol) {
  // Only kinds 'a' and 'm' have their value read as a HostArrayValue. One of these whose value is
  // null gives null too, so callers then treat it like a plain variable.
  return (symbol->kind == 'a' || symbol->kind == 'm') && symbol->value != nullptr
             ? reinterpret_cast<const HostArrayValue*>(symbol->value)
             : nullptr;
}

}  // namespace

// Looking a name up can change the program: an unknown name is defined on the spot. The result is
// null when the word has no text, when findSymbol is not supplied, or when the name can be neither
// found nor defined.
HostProgramSymbol* sspStatementSymbol(const SspHandlerScope& scope, const ProcWord& word) {
  const SspCompilerRef& c = scope.compiler;
  if (c.ops == nullptr || c.ops->findSymbol == nullptr || word.text == nullptr) return nullptr;
  const auto length = static_cast<int32_t>(std::strlen(word.text));
  HostProgramSymbol* symbol = c.ops->findSymbol(word.text, length, c.compiler);
  // A name the program does not use becomes a numeric plain variable, still missing.
  if (symbol == nullptr && c.ops->defineSymbol != nullptr)
    symbol = c.ops->defineSymbol(kRtMissing, word.text, length, c.compiler);
  return symbol;
}

// Handlers call this before reading anything, so a compiler that is absent or already carries an
// error word ends the step first.
void sspBeginHandler(const SspHandlerScope& scope) {
  if (scope.compiler.compiler == nullptr || scope.compiler.compiler->errorWord != 0)
    sspFailStep(kSspEndNoCompiler);
}

std::vector<ProcStatement*> sspSelectStatements(const SspHandlerScope& scope,
                                                std::string_view prefix,
                                                std::string_view otherPrefix) {
  std::vector<ProcStatement*> taken;
  if (scope.statements == nullptr) return taken;
  // The walk starts at the node after scope.statements, so the first node itself is never tested.
  // Matches keep their list order.
  for (ProcStatement* s = scope.statements->next; s != nullptr; s = s->next) {
    // The length is bounded by the array size, so a name that fills the whole array without a
    // terminator is still read correctly.
    const std::string_view name(s->name, strnlen(s->name, sizeof s->name));
    // Every string starts with an empty prefix, so without the empty test a call with no second
    // prefix would take all statements.
    if (name.starts_with(prefix) || (!otherPrefix.empty() && name.starts_with(otherPrefix)))
      taken.push_back(s);
  }
  return taken;
}

// Sorts a slot's content into symbols and numbers, whatever kind of value it holds. The given flag
// separates an absent option from one that was written but yielded no items.
SspSlotItems sspSlotItems(const SspHandlerScope& scope, const ProcStatement& statement,
                          int32_t slot) {
  SspSlotItems items;
  if (statement.values == nullptr || slot < 0 || slot >= kProcValueSlots) return items;
  const ProcValue& value = statement.values[slot];
  if (value.present == 0) return items;
  items.given = true;
  switch (value.kind) {
    case kProcVariableList:
    case kProcItemList: {
      const auto* words = static_cast<const ProcWord*>(value.pointer);
      // Names and numbers go to separate lists, so their relative order is lost: the items a 1 b
      // become symbols a, b and number 1. In an item list, a symbol that is not a sign before a
      // number is skipped.
      for (int32_t k = 0; k < value.count; ++k) {
        const ProcWord& word = words[k];
        // A sign written before a number of an item list belongs to the number.
        if (value.kind == kProcItemList && word.itemKind == kProcItemSymbol &&
            (std::strcmp(word.text, "-") == 0 || std::strcmp(word.text, "+") == 0) &&
            k + 1 < value.count && words[k + 1].itemKind == kProcItemNumber) {
          // For the items - 2 3, the sign and the 2 are taken together as -2, the extra step over
          // k keeps the 2 from being added again, and 3 follows as its own number.
          const double number = std::strtod(words[k + 1].text, nullptr);
          items.numbers.push_back(word.text[0] == '-' ? -number : number);
          ++k;
          continue;
        }
        if (value.kind == kProcItemList && word.itemKind == kProcItemNumber)
          items.numbers.push_back(std::strtod(word.text, nullptr));
        else if (value.kind == kProcVariableList || word.itemKind == kProcItemName)
          if (HostProgramSymbol* symbol = symbolOfWord(scope, word))
            items.symbols.push_back(symbol);
      }
      break;
    }
    // This kind points at an array of doubles, not words, so the values are copied without
    // parsing.
    case kProcNumberList: {
      const auto* numbers = static_cast<const double*>(value.pointer);
      items.numbers.assign(numbers, numbers + value.count);
      break;
    }
    case kProcNumber:
    case kProcInteger:
      items.numbers.push_back(value.number);
      break;
    case kProcText:
      if (value.pointer != nullptr)
        if (HostProgramSymbol* symbol =
                symbolOfWord(scope, *static_cast<const ProcWord*>(value.pointer)))
          items.symbols.push_back(symbol);
      break;
    default:
      break;
  }
  return items;
}

// The whole slot is read even though one symbol is returned, so unknown names after the first are
// defined as well.
HostProgramSymbol* sspSlotSymbol(const SspHandlerScope& scope, const ProcStatement& statement,
                                 int32_t slot) {
  SspSlotItems items = sspSlotItems(scope, statement, slot);
  return items.symbols.empty() ? nullptr : items.symbols.front();
}

// The declared name is expected in slot 1. Both refusals come before the mark is set, and the code
// after each failure relies on sspFailStep not returning.
HostProgramSymbol* sspDeclareName(const SspHandlerScope& scope, const ProcStatement& statement,
                                  const char* statementWord, uint8_t termMark,
                                  SspSymbolList* names) {
  HostProgramSymbol* name = sspSlotSymbol(scope, statement, 1);
  if (name == nullptr) sspFailStep(kSspEndStatement);
  if (name->dataVariable > 0) {
    sspMessage(scope.host, kProcError, kMsgNameIsDataVariable, {statementWord}, statement.line,
               statement.column);
    sspFailStep(kSspEndStatement);
  }
  // The mark lives on the symbol, not in a list per statement, so a name already declared through
  // this function by another kind of statement is refused too.
  if ((name->attribute28 & kSspMarkDeclared) != 0) {
    sspMessage(scope.host, kProcError, kMsgNameDeclaredTwice, {statementWord}, statement.line,
               statement.column);
    sspFailStep(kSspEndStatement);
  }
  // termMark is added to the bits already present, and later code can tell from it what sort of
  // term the name is.
  name->attribute28 |= static_cast<uint8_t>(kSspMarkDeclared | termMark);
  if (names != nullptr) {
    const SspCompilerRef& c = scope.compiler;
    if (c.ops == nullptr || c.ops->listAddVar == nullptr ||
        c.ops->listAddVar(names, name, c.compiler) != 0)
      sspFailStep(kSspEndNoMemory);
  }
  return name;
}

// The tests run in a fixed order and the first failure decides the code: -1 for an array among
// several symbols, -2 for a symbol whose type is not 'n', -3 for a single array of more than two
// dimensions. An empty list passes with 0.
int32_t sspCheckOptionSymbols(const std::vector<HostProgramSymbol*>& symbols) {
  if (symbols.size() > 1)
    for (const HostProgramSymbol* s : symbols)
      if (s->kind == 'a' || s->kind == 'm') return -1;
  for (const HostProgramSymbol* s : symbols)
    if (s->type != 'n') return -2;
  if (symbols.size() == 1)
    if (const HostArrayValue* array = arrayOf(symbols.front());
        array != nullptr && array->dimensionCount > 2)
      return -3;
  return 0;
}

void sspTakeOptionSymbols(const SspHandlerScope& scope, const SspSlotItems& items,
                          const char* statementWord, SspSymbolList* target) {
  const auto refuse = [&] {
    sspMessage(scope.host, kProcError, kMsgBadOptionSymbols,
               {statementWord, std::to_string(items.symbols.size())});
    sspFailStep(kSspEndStatement);
  };
  if (items.symbols.empty()) return;
  // An option takes names or numbers, not a mixture; numbers alone have already returned above
  // with target untouched.
  if (!items.numbers.empty() || sspCheckOptionSymbols(items.symbols) != 0) refuse();
  const SspCompilerRef& c = scope.compiler;
  if (c.ops == nullptr || c.ops->listAddArray == nullptr) sspFailStep(kSspEndNoCompiler);
  // The earlier check lets an array through only when it is the sole symbol, so looking at the
  // front one is enough. The target receives the array's elements, not the array: a 2 by 3 array
  // adds its six element symbols.
  if (const HostArrayValue* array = arrayOf(items.symbols.front())) {
    items.symbols.front()->attribute25 |= kSspMarkExpanded;
    if (c.ops->listAddArray(target, array->count, array->elements, c.compiler) != 0)
      sspFailStep(kSspEndNoMemory);
    return;
  }
  // items is const and so are its pointer slots; the copy supplies writable ones for the call.
  std::vector<HostProgramSymbol*> symbols = items.symbols;
  if (c.ops->listAddArray(target, static_cast<int32_t>(symbols.size()), symbols.data(),
                          c.compiler) != 0)
    sspFailStep(kSspEndNoMemory);
}

// printAll outranks noPrint, and both outrank the item's own request.
int32_t sspPrintFlag(const SspHandlerScope& scope, bool itemGiven) {
  if (scope.printAll != 0) return 1;
  if (scope.noPrint != 0) return 0;
  return itemGiven ? 1 : 0;
}

void sspCheckDuplicateNames(const SspHandlerScope& scope, const SspSymbolList& names,
                            int32_t message) {
  // Fewer than two names cannot hold a duplicate, so the search is skipped.
  if (names.count > 1 && sspFindDuplicateSymbol(names.items, names.count, nullptr)) {
    sspMessage(scope.host, kProcError, message);
    sspFailStep(kSspEndStatement);
  }
}

SspBreakChecks sspReadBreakChecks(const SspHandlerScope& scope, const ProcStatement& statement,
                                  const SspBreakCheckFlags& flags) {
  SspBreakChecks checks;
  // overall is settled first because elementwise depends on it. A plain CHECKBREAK gives
  // elementwise only; the overall flag gives overall only, even if the plain flag is set as well;
  // the overall and elementwise flags together give both.
  checks.overall = sspFlag(statement, flags.overall) ? 1 : 0;
  checks.elementwise = sspFlag(statement, flags.elementwise) ||
                               (sspFlag(statement, flags.checkBreak) && checks.overall == 0)
                           ? 1
                           : 0;
  checks.any = checks.overall != 0 || checks.elementwise != 0 ? 1 : 0;
  // Without a check printDetail keeps its initial value, so printAll cannot ask for details of a
  // check that was not requested.
  if (checks.any != 0)
    checks.printDetail = sspPrintFlag(scope, sspFlag(statement, flags.printDetail));
  return checks;
}

}  // namespace ssm
