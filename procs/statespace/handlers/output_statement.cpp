// The OUTPUT statement handler.
#include "procs/statespace/handlers/output_statement.h"

#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/statements/statement_grammar.h"

namespace ssm {
namespace {

// Copies the settings of the single OUTPUT statement into the context, giving a default to each
// value the statement leaves out. Without such a statement sspHandleOutput returns early, with
// outputDecl null and the other settings as they were. The data sets are recorded by name and not
// opened here.
int32_t flagValue(const ProcStatement& statement, int16_t flag) {
  return procFlag(&statement, flag) ? 1 : 0;
}
// The default stands in only when the slot is empty, so a written 0 is kept as 0.
double slotNumber(const ProcStatement& statement, int16_t slot, double absent) {
  const ProcValue& value = statement.values[slot];
  return value.present != 0 ? value.number : absent;
}
SspDataSetSpec outputDataSet(const ProcStatement& statement, int16_t slot) {
  const ProcValue& value = statement.values[slot];
  if (value.present == 0) return SspDataSetSpec{};
  // The handle stays null because the name alone is recorded; the last field marks the data set as
  // asked for. An empty slot gives a default-built specification instead.
  return SspDataSetSpec{nullptr, static_cast<const ProcWord*>(value.pointer), 1};
}

}  // namespace

int32_t sspHandleOutput(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  sspBeginHandler(scope);
  context.decls.outputDecl = nullptr;
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "FOR", "OUTPUT");
  if (statements.empty()) return 0;
  if (statements.size() > 1) {
    const ProcStatement& second = *statements[1];
    // An error that let the step go on would end it as a success without the output it was
    // asked for: the step ends here.
    sspMessage(context.host, kProcError, kMsgTwoOutputStatements, {}, second.line, second.column);
    sspFailStep(kSspEndStatement);
  }
  const ProcStatement& statement = *statements.front();
  SspOutputDecl* decl = sspStepArray<SspOutputDecl>(context, 1);
  decl->out = outputDataSet(statement, output::kOut);
  decl->alpha = slotNumber(statement, output::kAlpha, 0.05);
  decl->programVariables = flagValue(statement, output::kProgramVariables);
  // The record is attached only after its fields are filled, so a step that ends earlier leaves
  // the pointer null.
  context.decls.outputDecl = decl;

  context.decls.maxShockOut = flagValue(statement, output::kMaxShock);
  context.decls.breakMaxAlpha = slotNumber(statement, output::kBreakMaxAlpha, 0.01);
  // The cast drops any fraction: 7.9 becomes 7.
  context.decls.breakMaxNum = static_cast<int32_t>(slotNumber(statement, output::kBreakMaxNum, 5));
  context.decls.breakMaxPct = slotNumber(statement, output::kBreakMaxPct, 1.0);
  context.decls.pressOut = flagValue(statement, output::kPress);
  context.decls.gcvOut = flagValue(statement, output::kGcv);
  // Asking for GCV turns PRESS on as well, even if the statement does not name it.
  if (context.decls.gcvOut != 0) context.decls.pressOut = 1;
  context.decls.pLikelihoodOut = flagValue(statement, output::kPLikelihood);
  context.decls.dofOut = flagValue(statement, output::kDof);
  context.decls.aoAlpha = slotNumber(statement, output::kAoAlpha, 0.01);
  context.decls.aoMaxNum = static_cast<int32_t>(slotNumber(statement, output::kAoMaxNum, 5));
  context.decls.aoMaxPct = slotNumber(statement, output::kAoMaxPct, 1.0);
  context.options.outStateData = outputDataSet(statement, output::kOutState);
  context.options.outDeltaData = outputDataSet(statement, output::kOutDelta);
  // This overrides the two switches read above. printAll comes from the procedure statement, so
  // sspParseProcOptions has to run before this handler.
  if (context.options.printAll != 0) context.decls.pressOut = context.decls.maxShockOut = 1;
  return 0;
}

}  // namespace ssm
