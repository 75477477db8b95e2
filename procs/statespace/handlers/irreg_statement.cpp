// The IRREGULAR statement handler.
#include "procs/statespace/handlers/irreg_statement.h"

#include <string>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/statements/option_slots.h"

namespace ssm {

namespace {

constexpr int32_t kSlotVarianceName = 2, kSlotVarianceNumber = 6;
constexpr int32_t kFlagPrintSmooth = 1;

}  // namespace

int32_t sspHandleIrreg(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  SspStepAlloc arena{context.stepPool};
  sspBeginHandler(scope);
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "IRREG");
  context.decls.irregDeclCount = static_cast<int32_t>(statements.size());
  context.decls.irregDecls = arena.make<SspIrregDecl>(context.decls.irregDeclCount);
  for (int32_t i = 0; i < context.decls.irregDeclCount; ++i) {
    const ProcStatement& statement = *statements[static_cast<size_t>(i)];
    SspIrregDecl& d = context.decls.irregDecls[i];
    d.name = sspDeclareName(scope, statement, "IRREGULAR", 0, &context.decls.irregNames);
    const SspNameOrNumber variance =
        sspNameOrNumber(scope, statement, kSlotVarianceName, kSlotVarianceNumber, arena);
    d.varianceSymbol = variance.symbol;
    if (variance.value != nullptr) {
      d.varianceValue = variance.value;
      d.varianceFixed = 1;
      if (!(*variance.value > 0))
        sspStatementError(scope, statement, kMsgVarianceNotPositive, {sspSymbolName(d.name)});
    }
    d.elementCount = 1;
    d.name->attribute28 |= kSspMarkTermCapable;
    d.printSmooth = sspPrintFlag(scope, sspFlag(statement, kFlagPrintSmooth));
  }
  sspCheckDuplicateNames(scope, context.decls.irregNames, kMsgDuplicateIrreg);
  return 0;
}

}  // namespace ssm
