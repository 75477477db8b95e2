// The rules every statement handler of the state space procedure shares: which statements a
// handler takes, the symbols and numbers of an option slot, declared names, symbol-list options,
// PRINT= flags and duplicate names. A rule that fails issues its message and ends the step.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "procs/statespace/frame/compiler_ref.h"
#include "procs/statespace/frame/step_context.h"
#include "tidemark/host/procedure_abi.h"

namespace ssm {

// What a handler works with.
struct SspHandlerScope {
  ProcHost* host = nullptr;
  SspCompilerRef compiler;
  ProcStatement* statements = nullptr;  // the procedure statement; the others follow by `next`
  bool printAll = false;
  bool noPrint = false;
};

// What a statement handler works with, taken from the context.
inline SspHandlerScope sspScopeOf(const SspContext& context) {
  SspHandlerScope scope;
  scope.host = context.host;
  scope.compiler = SspCompilerRef{context.compiler, context.compilerOps};
  scope.statements = context.statements;
  scope.printAll = context.options.printAll;
  scope.noPrint = context.options.noPrint;
  return scope;
}

// Handler results: 0 done; kSspSkipFollowing tells the front end to skip the handlers that
// follow. Errors end the step inside the handler (sspFailStep).
inline constexpr int32_t kSspSkipFollowing = 1;

// The program symbol of a name written in a statement; a name the program does not use is
// defined as a numeric plain variable. Null only without a compiler.
HostProgramSymbol* sspStatementSymbol(const SspHandlerScope& scope, const ProcWord& word);

// At the start of every handler: a compiler in its error state ends the step (1012).
void sspBeginHandler(const SspHandlerScope& scope);

// The statements after the procedure statement whose name begins with `prefix` (or with
// `otherPrefix` when given), compared over the prefix's length, in statement order.
std::vector<ProcStatement*> sspSelectStatements(const SspHandlerScope& scope,
                                                std::string_view prefix,
                                                std::string_view otherPrefix = {});

// The items of an option slot: the numbers and the program symbols it gives, in order.
struct SspSlotItems {
  bool given = false;
  std::vector<double> numbers;
  std::vector<HostProgramSymbol*> symbols;
};
SspSlotItems sspSlotItems(const SspHandlerScope& scope, const ProcStatement& statement,
                          int32_t slot);
// The first symbol of a slot, or null.
HostProgramSymbol* sspSlotSymbol(const SspHandlerScope& scope, const ProcStatement& statement,
                                 int32_t slot);

// A declared name (slot 1's first symbol): a data-set variable gives message 203, a name declared
// before message 205 (both with the statement word, ending the step with 3000). Sets the
// declared mark and `termMark` (0 or kSspMarkTermCapable) and appends the name to `names` (null
// for EVAL); a failed append ends the step with 1016.
HostProgramSymbol* sspDeclareName(const SspHandlerScope& scope, const ProcStatement& statement,
                                  const char* statementWord, uint8_t termMark,
                                  SspSymbolList* names);

// The symbols of a matrix or coefficient option: 0 when usable, -1 more than one symbol with an
// array or matrix among them, -2 a symbol that is not numeric, -3 an array or matrix of more
// than two dimensions.
int32_t sspCheckOptionSymbols(const std::vector<HostProgramSymbol*>& symbols);
// Appends an option's symbols (an array's elements in element order, the array marked as
// expanded) to `target`. A failed check, or numbers and symbols given together, gives message
// 206 with the statement word and the count of symbols, and ends the step with 3000.
void sspTakeOptionSymbols(const SspHandlerScope& scope, const SspSlotItems& items,
                          const char* statementWord, SspSymbolList* target);

// A PRINT= flag: 1 with PRINTALL, 0 with NOPRINT, else whether the item was given.
int32_t sspPrintFlag(const SspHandlerScope& scope, bool itemGiven);

// A name that occurs twice in `names` gives `message` (no arguments) and ends the step (3000).
void sspCheckDuplicateNames(const SspHandlerScope& scope, const SspSymbolList& names,
                            int32_t message);

// The flag numbers of a statement's CHECKBREAK option, its OVERALL and ELEMENTWISE choices and
// its PRINT=BREAKDETAIL item (each statement numbers them in its own grammar).
struct SspBreakCheckFlags {
  int32_t checkBreak = 0;
  int32_t overall = 0;
  int32_t elementwise = 0;
  int32_t printDetail = 0;
};
// The break checks an item asks for; `printDetail` only counts when there is a check.
struct SspBreakChecks {
  int32_t overall = 0;
  int32_t elementwise = 0;
  int32_t any = 0;
  int32_t printDetail = 0;
};
// A plain CHECKBREAK asks for the elementwise check; OVERALL alone for the overall one.
SspBreakChecks sspReadBreakChecks(const SspHandlerScope& scope, const ProcStatement& statement,
                                  const SspBreakCheckFlags& flags);

}  // namespace ssm
