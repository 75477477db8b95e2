// The OUTPUT statement handler.
#include "procs/statespace/statements/output_statement.h"

#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/statements/statement_grammar.h"

namespace ssm {
namespace {

int32_t flagValue(const ProcStatement& statement, int16_t flag) {
  return procFlag(&statement, flag) ? 1 : 0;
}
double slotNumber(const ProcStatement& statement, int16_t slot, double absent) {
  const ProcValue& value = statement.values[slot];
  return value.present != 0 ? value.number : absent;
}
// The spec carries the name and the mark that it was given, but a null handle: the data set is not
// opened here. An absent slot gives an empty spec.
SspDataSetSpec outputDataSet(const ProcStatement& statement, int16_t slot) {
  const ProcValue& value = statement.values[slot];
  if (value.present == 0) return SspDataSetSpec{};
  return SspDataSetSpec{nullptr, static_cast<const ProcWord*>(value.pointer), 1};
}

}  // namespace

// Reads the one OUTPUT statement into a declaration record and the output settings of the context.
int32_t sspHandleOutput(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  sspBeginHandler(scope);
  // Cleared first, so a null outputDecl after the handler means that the step has no OUTPUT
  // statement. In that case the handler returns early and leaves the settings below as they were.
  context.outputDecl = nullptr;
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
  // The last argument is the default for an option that was not written, here an alpha of 0.05.
  decl->alpha = slotNumber(statement, output::kAlpha, 0.05);
  decl->programVariables = flagValue(statement, output::kProgramVariables);
  context.outputDecl = decl;

  context.maxShockOut = flagValue(statement, output::kMaxShock);
  context.breakMaxAlpha = slotNumber(statement, output::kBreakMaxAlpha, 0.01);
  // The cast drops a fraction, so 7.9 gives 7.
  context.breakMaxNum = static_cast<int32_t>(slotNumber(statement, output::kBreakMaxNum, 5));
  context.breakMaxPct = slotNumber(statement, output::kBreakMaxPct, 1.0);
  context.pressOut = flagValue(statement, output::kPress);
  context.gcvOut = flagValue(statement, output::kGcv);
  // Asking for GCV also turns on the PRESS output, even if PRESS itself was not written.
  if (context.gcvOut != 0) context.pressOut = 1;
  context.pLikelihoodOut = flagValue(statement, output::kPLikelihood);
  context.dofOut = flagValue(statement, output::kDof);
  context.aoAlpha = slotNumber(statement, output::kAoAlpha, 0.01);
  context.aoMaxNum = static_cast<int32_t>(slotNumber(statement, output::kAoMaxNum, 5));
  context.aoMaxPct = slotNumber(statement, output::kAoMaxPct, 1.0);
  context.outStateData = outputDataSet(statement, output::kOutState);
  context.outDeltaData = outputDataSet(statement, output::kOutDelta);
  // This must follow the assignments above, which would otherwise set both switches back to what
  // the statement says.
  if (context.printAll != 0) context.pressOut = context.maxShockOut = 1;
  return 0;
}

}  // namespace ssm
