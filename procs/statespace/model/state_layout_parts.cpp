// Dependence tests, list classification and messages shared by the state vector layout's files.
#include "procs/statespace/model/state_layout_parts.h"

#include <cstdint>

#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm::layout {

namespace {

SspCompilerRef compilerOf(const SspContext& context) {
  return SspCompilerRef{context.compiler, context.compilerOps};
}

}  // namespace

// INT32_MAX itself still passes, while 2147483648 ends the step; a negative count is refused too,
// so the narrowing cast never changes a value.
int32_t checkedCount(int64_t count) {
  if (count > INT32_MAX || count < 0) sspFailStep(kSspEndNoMemory);
  return static_cast<int32_t>(count);
}

bool dependsOnParms(const HostProgramSymbol* symbol, const SspContext& context) {
  return symbol != nullptr && context.decls.parmSymbols.count > 0 &&
         sspCountSymbolRefs(symbol, context.decls.parmSymbols.items,
                            context.decls.parmSymbols.count, compilerOf(context)) > 0;
}

bool variesWithObs(HostProgramSymbol* symbol, const SspContext& context) {
  return symbol != nullptr && sspSymbolVaries(symbol, compilerOf(context));
}

// The two flags are cleared independently, so the walk goes on after the first hit: one symbol may
// depend on the parameters and a later one on the observations. An empty list leaves both flags
// true and therefore counts as fixed.
ListClass classifyList(const SspSymbolList& list, const SspContext& context) {
  ListClass result;
  for (int32_t k = 0; k < list.count; ++k) {
    if (dependsOnParms(list.items[k], context)) result.parameterFree = false;
    if (variesWithObs(list.items[k], context)) result.constant = false;
  }
  return result;
}

ListClass classifyCovariance(SspCovarianceSpec& cov, SspContext& context) {
  if (cov.symbols.count == 0) {
    ListClass result;
    // Without symbols the result rests on the form and the given values: a form other than none
    // whose values are not fixed still has parameters to estimate.
    result.parameterFree = !(cov.form != kSspFormNone && cov.valuesFixed == 0);
    return result;
  }
  const ListClass result = classifyList(cov.symbols, context);
  // This writes to the caller's specification. The array has one entry per symbol and gets no
  // values here.
  if (result.fixed()) {
    cov.values = sspStepArray<double>(context, cov.symbols.count);
    cov.valuesFixed = 1;
  }
  return result;
}

// Repeats within one MODEL are counted, so a result above 1 tells the caller that a term is listed
// twice.
int32_t termUses(const HostProgramSymbol* name, const SspModelDecl& model) {
  int32_t uses = 0;
  for (int32_t k = 0; k < model.terms.count; ++k)
    if (sspSymbolEquals(name, model.terms.items[k])) ++uses;
  return uses;
}

void layoutWarning(const SspContext& context, int32_t number,
                   const std::vector<std::string>& arguments) {
  sspMessage(context.host, kProcWarning, number, arguments);
}

void layoutError(const SspContext& context, int32_t number,
                 const std::vector<std::string>& arguments) {
  sspMessage(context.host, kProcError, number, arguments);
}

void layoutFail(const SspContext& context, int32_t number,
                const std::vector<std::string>& arguments) {
  // The message has to go out first, because the next call ends the step and control does not come
  // back to the caller.
  layoutError(context, number, arguments);
  sspFailStep(kSspEndStatement);
}

}  // namespace ssm::layout
