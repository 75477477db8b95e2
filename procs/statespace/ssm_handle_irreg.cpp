// The IRREGULAR statement handler.
#include "procs/statespace/ssm_handle_irreg.h"

#include <string>

#include "procs/statespace/ssm_decl_slots.h"
#include "procs/statespace/ssm_messages.h"
#include "procs/statespace/ssm_symbols.h"

namespace ssm {

namespace {

constexpr int32_t kMessageVarianceNotPositive = 245;
constexpr int32_t kMessageDuplicateIrreg = 83;
constexpr int32_t kSlotVarianceName = 2, kSlotVarianceNumber = 6;
constexpr int32_t kFlagPrintSmooth = 1;

}  // namespace

// Fills one declaration per IRREGULAR statement, in statement order, so an index into irregDecls
// follows that order. The names are collected along the way for the duplicate check.
int32_t sspHandleIrreg(const SspHandlerScope& scope, SspComponentDecls& decls) {
  sspBeginHandler(scope);
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "IRREG");
  decls.irregDeclCount = static_cast<int32_t>(statements.size());
  decls.irregDecls = decls.arena.make<SspIrregDecl>(decls.irregDeclCount);
  for (int32_t i = 0; i < decls.irregDeclCount; ++i) {
    const ProcStatement& statement = *statements[static_cast<size_t>(i)];
    SspIrregDecl& d = decls.irregDecls[i];
    d.name = sspDeclareName(scope, statement, "IRREGULAR", 0, &decls.irregNames);
    // The variance comes as a symbol or as a number; a number marks it fixed, and with neither the
    // fixed flag is not set here.
    const SspNameOrNumber variance =
        sspNameOrNumber(scope, statement, kSlotVarianceName, kSlotVarianceNumber, decls.arena);
    d.varianceSymbol = variance.symbol;
    if (variance.value != nullptr) {
      d.varianceValue = variance.value;
      d.varianceFixed = 1;
      // Written as a negated comparison so that a NaN is refused along with zero and negative
      // values.
      if (!(*variance.value > 0))
        sspStatementError(scope, statement, kMessageVarianceNotPositive, {sspSymbolName(d.name)});
    }
    d.elementCount = 1;
    d.name->attribute28 |= kSspMarkTermCapable;
    d.printSmooth = sspPrintFlag(scope, sspFlag(statement, kFlagPrintSmooth));
  }
  // Runs after the loop because it needs the names of all statements.
  sspCheckDuplicateNames(scope, decls.irregNames, kMessageDuplicateIrreg);
  return 0;
}

}  // namespace ssm
