// The program run mode. Running the program once per pass is only an economy: the values of
// the one run are copied to every time point, so the rule errs towards running it for every
// observation whenever an observation could change a value the program gives.
#include "procs/statespace/model/program_run_mode.h"

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/frame/program_symbols.h"

namespace ssm {
namespace {

const HostArrayValue* arrayOf(const HostProgramSymbol* symbol) {
  return symbol->kind == 'a' && symbol->value != nullptr
             ? reinterpret_cast<const HostArrayValue*>(symbol->value)
             : nullptr;
}

// What changes from one observation to the next without the program computing it.
bool observationValue(const SspContext& c, const HostProgramSymbol* symbol) {
  return symbol->dataVariable > 0 || symbol == c.decls.idSymbol || symbol == c.data.idDeltaSymbol ||
         (symbol->attribute28 & kSspMarkObservationData) != 0;
}

// Whether the program computes `symbol` from an observation value, or from itself: a symbol
// that reads its own value keeps it from the previous run only when it is an array element
// with an initial value (the others start each observation missing), but which elements
// have initial values is the compiler's, so every self-reading element counts.
bool dependsOnObservation(const SspContext& c, const SspCompilerRef& compiler,
                          HostProgramSymbol* symbol, bool element) {
  const HostCompilerOps* ops = compiler.ops;
  if (ops == nullptr || ops->nextRef == nullptr) return false;
  HostProgram* table = compiler.compiler->symbolTable;
  for (HostProgramSymbol* used = ops->nextRef(table, symbol, nullptr); used != nullptr;
       used = ops->nextRef(table, symbol, used)) {
    if (observationValue(c, used) || (element && used == symbol)) return true;
    if (const HostArrayValue* array = arrayOf(used))
      for (int32_t e = 0; e < array->count; ++e)
        if (observationValue(c, array->elements[e]) || (element && array->elements[e] == symbol))
          return true;
  }
  return false;
}

bool assignedByProgram(const HostProgramSymbol* symbol) {
  return (symbol->attribute25 & kSspAssignedByProgram) != 0;
}

bool anyData(const SspSymbolList& list) {
  for (int32_t k = 0; k < list.count; ++k)
    if (list.items[k] != nullptr && list.items[k]->dataVariable > 0) return true;
  return false;
}

// The model items that a pass copies from program symbols: are any of them data-set variables
// themselves (read by the program's data placement, not computed by it)?
bool refreshedItemIsData(const SspStatementDecls& decls) {
  for (int32_t i = 0; i < decls.compDeclCount; ++i)
    if (anyData(decls.compDecls[i].coefficientSymbols)) return true;
  for (int32_t i = 0; i < decls.trendDeclCount; ++i)
    if (anyData(decls.trendDecls[i].crossSymbols)) return true;
  // A STATE block's W columns and state input, read at every transition.
  for (int32_t i = 0; i < decls.stateDeclCount; ++i)
    if (anyData(decls.stateDecls[i].wSymbols) || anyData(decls.stateDecls[i].sinputSymbols))
      return true;
  for (int32_t i = 0; i < decls.irregDeclCount; ++i) {
    const HostProgramSymbol* variance = decls.irregDecls[i].varianceSymbol;
    if (variance != nullptr && variance->dataVariable > 0) return true;
  }
  return false;
}

}  // namespace

SspProgramRunMode sspProgramRunMode(const SspContext& context) {
  const SspContext& c = context;
  const SspCompilerRef compiler{c.compiler, c.compilerOps};
  if (compiler.compiler == nullptr || compiler.ops == nullptr ||
      compiler.ops->firstSymbol == nullptr || compiler.ops->nextRef == nullptr)
    return SspProgramRunMode::kEveryObservation;
  if (refreshedItemIsData(c.decls)) return SspProgramRunMode::kEveryObservation;
  for (HostProgramSymbol* s = compiler.ops->firstSymbol(compiler.compiler); s != nullptr;
       s = s->next) {
    if (const HostArrayValue* array = arrayOf(s)) {
      for (int32_t e = 0; e < array->count; ++e)
        if (assignedByProgram(array->elements[e]) &&
            dependsOnObservation(c, compiler, array->elements[e], true))
          return SspProgramRunMode::kEveryObservation;
      continue;
    }
    if (assignedByProgram(s) && dependsOnObservation(c, compiler, s, false))
      return SspProgramRunMode::kEveryObservation;
  }
  return SspProgramRunMode::kOncePerPass;
}

}  // namespace ssm
