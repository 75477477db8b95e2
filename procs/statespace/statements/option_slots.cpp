// Reading the component statements' option slots.
#include "procs/statespace/statements/option_slots.h"

#include "procs/statespace/frame/step_messages.h"
#include "runtime/missing.h"

namespace ssm {

namespace {

// Returns null for a statement without values, a slot number out of range and a slot that was not
// written, so callers handle these three cases as one.
const ProcValue* presentSlot(const ProcStatement& statement, int32_t slot) {
  if (statement.values == nullptr || slot < 0 || slot >= kProcValueSlots) return nullptr;
  const ProcValue& value = statement.values[slot];
  return value.present != 0 ? &value : nullptr;
}

}  // namespace

double sspSlotNumber(const ProcStatement& statement, int32_t slot, double fallback) {
  const ProcValue* value = presentSlot(statement, slot);
  // The kind is tested as well as the presence: a slot that holds something other than a number or
  // an integer gives the fallback, not a number read from a field that does not apply.
  if (value == nullptr || (value->kind != kProcNumber && value->kind != kProcInteger))
    return fallback;
  return value->number;
}

bool sspFlag(const ProcStatement& statement, int32_t flag) {
  // Flags are numbered bit by bit, eight to a byte. A number outside the flag bytes gives false
  // before procFlag can read past them.
  return flag >= 0 && flag < kProcFlagBytes * 8 && procFlag(&statement, flag);
}

SspSlotItems sspOptionItems(const SspHandlerScope& scope, const ProcStatement& statement,
                            int32_t itemSlot, int32_t numberSlot) {
  SspSlotItems items = sspSlotItems(scope, statement, itemSlot);
  // A negative number slot means that the option has none. Numbers keep their order, the item
  // slot's first: items 1 2 and a number slot of 3 give 1 2 3. Symbols are taken from the item
  // slot alone.
  if (numberSlot >= 0) {
    SspSlotItems numbers = sspSlotItems(scope, statement, numberSlot);
    items.given = items.given || numbers.given;
    items.numbers.insert(items.numbers.end(), numbers.numbers.begin(), numbers.numbers.end());
  }
  return items;
}

SspNameOrNumber sspNameOrNumber(const SspHandlerScope& scope, const ProcStatement& statement,
                                int32_t nameSlot, int32_t numberSlot, SspStepAlloc& arena) {
  SspNameOrNumber result;
  const SspSlotItems items = sspOptionItems(scope, statement, nameSlot, numberSlot);
  // A name wins over a number when both are given, and only the first name counts.
  if (!items.symbols.empty()) {
    result.symbol = items.symbols.front();
    return result;
  }
  // A missing number is treated like an absent one: both members stay null. Otherwise the number
  // is copied into the arena, because `items` is destroyed on return and a pointer into it would
  // dangle.
  if (!items.numbers.empty() && !rtIsMissing(items.numbers.front())) {
    result.value = arena.make<double>(1);
    *result.value = items.numbers.front();
  }
  return result;
}

void sspListAddSymbol(const SspHandlerScope& scope, SspSymbolList* list,
                      HostProgramSymbol* symbol) {
  const SspCompilerRef& c = scope.compiler;
  // Without a compiler, or without its append service, the step ends with a different code from a
  // failed append, so the two causes can be told apart.
  if (c.ops == nullptr || c.ops->listAddSymbol == nullptr) sspFailStep(kSspEndNoCompiler);
  if (c.ops->listAddSymbol(list, symbol, c.compiler) != 0) sspFailStep(kSspEndNoMemory);
}

void sspStatementError(const SspHandlerScope& scope, const ProcStatement& statement, int32_t number,
                       const std::vector<std::string>& arguments) {
  // The message has to be issued first, since sspFailStep does not return.
  sspMessage(scope.host, kProcError, number, arguments, statement.line, statement.column);
  sspFailStep(kSspEndStatement);
}

void sspStatementSyntaxError(const SspHandlerScope& scope, const ProcStatement& statement,
                             const std::string& text) {
  // The text is logged as it is, without a message number. A host without a log still gets the end
  // of the step, only without the text.
  if (scope.host != nullptr && scope.host->log != nullptr)
    scope.host->log(scope.host, kProcError, statement.line, statement.column, text.c_str());
  sspFailStep(kSspEndSyntax);
}

void sspStatementNote(const SspHandlerScope& scope, const ProcStatement& statement, int32_t number,
                      const std::vector<std::string>& arguments) {
  sspMessage(scope.host, kProcNote, number, arguments, statement.line, statement.column);
}

int32_t sspExpandedSymbolCount(const SspSlotItems& items) {
  // Expansion applies to a single symbol. One array or matrix with 6 elements counts as 6, three
  // plain variables count as 3, and an array without a value record counts as 1. Several symbols
  // count as one each, which fits sspCheckOptionSymbols, where an array among several symbols is
  // refused.
  if (items.symbols.size() == 1) {
    const HostProgramSymbol* s = items.symbols.front();
    if ((s->kind == 'a' || s->kind == 'm') && s->value != nullptr)
      return reinterpret_cast<const HostArrayValue*>(s->value)->count;
  }
  return static_cast<int32_t>(items.symbols.size());
}

}  // namespace ssm
