// The PARMS statement handler (first pass: the parameter list).
#include "procs/statespace/handlers/parms_statement.h"

#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/statements/statement_grammar.h"

namespace ssm {
namespace {

// Gathers the parameter names of all PARMS statements into one list, checks it and marks its
// entries as declared. The number of bounds is checked per statement, but duplicates are looked
// for in the combined list, so a name repeated in a second statement is found too.
[[noreturn]] void refuse(const SspContext& context, const ProcStatement* at, int32_t message,
                         const std::string& name) {
  sspMessage(context.host, kProcError, message, {name}, at != nullptr ? at->line : 0,
             at != nullptr ? at->column : 0);
  sspFailStep(kSspEndStatement);
}

// An empty slot counts as no bounds, which the callers accept.
int32_t listCount(const ProcStatement& statement, int16_t slot) {
  const ProcValue& value = statement.values[slot];
  return value.present != 0 ? value.count : 0;
}

}  // namespace

int32_t sspCollectParms(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  sspBeginHandler(scope);
  const SspCompilerRef& c = scope.compiler;
  int32_t named = 0;
  for (ProcStatement* statement : sspSelectStatements(scope, "PARM")) {
    std::vector<HostProgramSymbol*> names = sspSlotItems(scope, *statement, parms::kNames).symbols;
    const auto a = static_cast<int32_t>(names.size());
    const int32_t lowerCount = listCount(*statement, parms::kLower);
    const int32_t upperCount = listCount(*statement, parms::kUpper);
    if (a > 0) {
      // One bound for all, or one bound per parameter.
      if (lowerCount > 1 && lowerCount != a)
        refuse(context, statement, kMsgLowerCount, sspSymbolName(names.front()));
      if (upperCount > 1 && upperCount != a)
        refuse(context, statement, kMsgUpperCount, sspSymbolName(names.front()));
      if (c.ops->listAddArray(&context.decls.parmSymbols, a, names.data(), c.compiler) != 0)
        sspFailStep(kSspEndNoMemory);
    }
    named += a;
  }
  const SspSymbolList& list = context.decls.parmSymbols;
  int32_t twice = 0;
  // The combined list belongs to no single statement, so this message is issued with line and
  // column 0.
  if (list.count > 0 && sspFindDuplicateSymbol(list.items, list.count, &twice))
    refuse(context, nullptr, kMsgParameterTwice, sspSymbolName(list.items[twice]));
  // named sums the names over all statements, so a difference shows that the list did not take
  // exactly one entry per name.
  if (named != list.count) return -1;
  for (int32_t k = 0; k < list.count; ++k) {
    HostProgramSymbol* parameter = list.items[k];
    if (parameter->dataVariable > 0)
      refuse(context, nullptr, kMsgParameterIsDataVariable, sspSymbolName(parameter));
    // The mark is what the MODEL handler later tests to tell a declared name from one the program
    // assigns.
    parameter->attribute28 |= kSspMarkDeclared;
  }
  return 0;
}

}  // namespace ssm
