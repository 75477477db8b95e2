// What the component statement handlers read from a statement record: integers and flags, the
// numbers and symbols of an option (an item list may hold both, and a number-only slot may add
// to them), and a value given either as a name or as a number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/handler_rules.h"

namespace ssm {

// The value of an integer or number slot, or `fallback` when the slot is absent.
double sspSlotNumber(const ProcStatement& statement, int32_t slot, double fallback);
bool sspFlag(const ProcStatement& statement, int32_t flag);

// The numbers and symbols of an option written in `itemSlot`, with the numbers of
// `numberSlot` (when >= 0) added after its own.
SspSlotItems sspOptionItems(const SspHandlerScope& scope, const ProcStatement& statement,
                            int32_t itemSlot, int32_t numberSlot);

// A value given as a name or a number (VARIANCE=, PHI=, RHO=): the name's symbol, else a number
// that is not missing, copied into one double of the arena.
struct SspNameOrNumber {
  HostProgramSymbol* symbol = nullptr;
  double* value = nullptr;
};
SspNameOrNumber sspNameOrNumber(const SspHandlerScope& scope, const ProcStatement& statement,
                                int32_t nameSlot, int32_t numberSlot, SspStepAlloc& arena);

// Appends one symbol to a list; a failed append ends the step (1016).
void sspListAddSymbol(const SspHandlerScope& scope, SspSymbolList* list, HostProgramSymbol* symbol);

// The symbol count an option's symbols will have in a list: an array stands for its elements.
int32_t sspExpandedSymbolCount(const SspSlotItems& items);

// Issues message `number` at the statement's place and ends the step with 3000.
[[noreturn]] void sspStatementError(const SspHandlerScope& scope, const ProcStatement& statement,
                                    int32_t number, const std::vector<std::string>& arguments = {});
// Logs a syntax error of the statement (a value the grammar's bounds refuse) and ends the step
// with 2000.
[[noreturn]] void sspStatementSyntaxError(const SspHandlerScope& scope,
                                          const ProcStatement& statement, const std::string& text);
// Issues a note at the statement's place; the step goes on.
void sspStatementNote(const SspHandlerScope& scope, const ProcStatement& statement, int32_t number,
                      const std::vector<std::string>& arguments = {});

}  // namespace ssm
