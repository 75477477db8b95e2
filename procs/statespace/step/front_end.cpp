// The statement front end of a state space step: set-up and parse, the statement handlers in
// their fixed order, the input variables of the program, the three trial runs with marker values
// and the model assembly steps in their fixed order.
#include "procs/statespace/step/front_end.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "procs/common/procedure_frame.h"
#include "procs/statespace/estimation/parameter_start_values.h"
#include "procs/statespace/estimation/parameter_vector.h"
#include "procs/statespace/frame/host_service_calls.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/fixed_variances.h"
#include "procs/statespace/model/model_size.h"
#include "procs/statespace/model/program_run_mode.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/handlers/comp_statement.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/handlers/dbcheck_statement.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/handlers/deplag_statement.h"
#include "procs/statespace/handlers/eval_statement.h"
#include "procs/statespace/handlers/irreg_statement.h"
#include "procs/statespace/handlers/model_statement.h"
#include "procs/statespace/statements/name_checks.h"
#include "procs/statespace/handlers/output_statement.h"
#include "procs/statespace/handlers/parms_statement.h"
#include "procs/statespace/handlers/procedure_statement.h"
#include "procs/statespace/handlers/state_statement.h"
#include "procs/statespace/statements/statement_grammar.h"
#include "procs/statespace/handlers/trend_statement.h"
#include "procs/statespace/stored/store_opener.h"
#include "runtime/memory_headroom.h"
#include "runtime/missing.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/step_services_abi.h"

namespace ssm {
namespace {

// Not 207: that text speaks of a count of values, which does not fit a W= value that uses a
// parameter.

constexpr uint8_t kRefusedKind = 0x20;     // attribute 26
constexpr uint8_t kIdDeltaMarks25 = 0x28;  // attribute 25: varies with the observation
constexpr int32_t kCompilerErrorState = 999;

ProcHost* hostOf(const SspContext& context) { return context.host; }
const HostCompilerOps& ops(const SspContext& context) { return *context.compilerOps; }
SspCompilerRef compilerRef(const SspContext& context) {
  return SspCompilerRef{context.compiler, context.compilerOps};
}

void error(SspContext& context, int32_t number, const std::vector<std::string>& arguments = {}) {
  sspMessage(hostOf(context), kProcError, number, arguments);
}
[[noreturn]] void refuse(SspContext& context, int32_t number,
                         const std::vector<std::string>& arguments = {}) {
  error(context, number, arguments);
  sspFailStep(kSspEndStatement);
}

// An assembly step the procedure may not have yet: skipped with a note when absent.
int32_t callStep(SspContext& context, int32_t (*step)(SspContext&), const char* name) {
  if (step != nullptr) {
    const int32_t result = step(context);
    if (result != 0)
      procs::procNote(hostOf(context), std::string("The model assembly step ") + name +
                                           " ended with " + std::to_string(result) + ".");
    return result;
  }
  procs::procNote(hostOf(context), std::string("The model assembly step ") + name +
                                       " is not available; the step goes on without it.");
  return 0;
}

// Runs the compiled program once for a new observation; the run's status goes to `status`.
HostRunResult runProgram(SspContext& context) {
  HostRunResult result{};
  if (ops(context).run != nullptr) ops(context).run(context.compiler, &result);
  context.status = result.status;
  return result;
}
void newObservation(SspContext& context) {
  if (ops(context).newObs != nullptr) ops(context).newObs(context.compiler);
}
// 1 when the program has compile errors or warnings (status 1), else 0. Syntax errors are
// logged by the compiler itself; semantic errors add message 56, warnings alone (a character
// variable read as a number, a symbol read before it has a value) an error of their own, so
// that the step never ends without one.
int32_t checkCompileErrors(SspContext& context) {
  HostCompileCounts counts{};
  const int32_t errors =
      ops(context).errorCounts != nullptr ? ops(context).errorCounts(&counts, context.compiler) : 0;
  if (errors == 0 && counts.syntaxErrors == 0 && counts.semanticErrors == 0 &&
      counts.warnings == 0 && context.compiler->errorWord == 0)
    return 0;
  if (counts.semanticErrors != 0 || context.compiler->errorWord != 0)
    error(context, kMsgCompileErrors);
  else if (counts.syntaxErrors == 0)
    error(context, kMsgProgramWarnings);
  context.status = 1;
  return 1;
}
void generate(SspContext& context) {
  if (ops(context).generate != nullptr) ops(context).generate(context.compiler);
  if (ops(context).finish != nullptr) ops(context).finish(context.compiler);
  newObservation(context);
}

constexpr int32_t kSspCompilerModuleNumber = 458900;
constexpr const char* kSspCompilerModuleName = "QORCMPA ";  // eight characters, blank-padded

// Step pool and compiler; the host parses the statements and compiles the program.
void setUpAndParse(SspContext& context) {
  ProcHost* host = hostOf(context);
  HostServices* services = host->services;
  if (services == nullptr || services->createPool == nullptr) sspFailStep(kSspEndNoMemory);
  const HostPoolAttributes attributes = hostPoolAttributes();
  context.stepPool = services->createPool(services, &attributes, nullptr, "SSMSTEP");
  if (context.stepPool == nullptr) sspFailStep(kSspEndNoMemory);
  context.compiler = sspStepArray<HostCompiler>(context, 1);
  // The name under which the host knows the step's compiler object.
  hostNameModule(host->hostVector, kSspCompilerModuleNumber, kSspCompilerModuleName, 1);
  context.compiler->host = host;
  context.compiler->context = &context;
  context.compilerOps = host->compilerOps != nullptr ? host->compilerOps(host) : nullptr;
  if (context.compilerOps == nullptr || context.compilerOps->init == nullptr ||
      context.compilerOps->parse == nullptr) {
    error(context, kMsgNoCompiler);
    context.compiler = nullptr;
    sspFailStep(kSspEndNoCompiler);
  }
  context.cmpInitStatus = ops(context).init(context.compiler);
  if (context.cmpInitStatus != 0) {
    context.cmpInitFailed = 1;
    sspFailStep(kSspEndNoMemory);
  }
  if (context.compiler->errorWord != 0) {
    error(context, kMsgNoCompiler);
    sspFailStep(kSspEndNoCompiler);
  }
  ProcStatement* first = nullptr;
  if (ops(context).parse(context.compiler, &sspGrammar(), &first) != 0 || first == nullptr)
    sspFailStep(kSspEndSyntax);
  context.statements = first;
  context.decls.breakMaxNum = context.decls.aoMaxNum = 5;
  context.decls.breakMaxAlpha = context.decls.aoAlpha = 0.01;
  context.decls.breakMaxPct = context.decls.aoMaxPct = 1.0;
  context.estimation.analyticDerivs = 1;
}

// DISTRIBUTE and ACCUMULATE models: no DEPLAG with a distributed one, a START variable that is
// no declared name, and not both kinds in one step.
void checkFlowModels(SspContext& context) {
  int32_t distributed = 0;
  int32_t accumulated = 0;
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    const SspModelDecl& model = context.decls.modelDecls[m];
    if (model.distribute == 0 && model.accumulate == 0) continue;
    if (model.distribute != 0 && context.decls.deplagDeclCount > 0)
      refuse(context, kMsgDistributeWithDeplag);
    if (model.startVariable != nullptr &&
        (model.startVariable->attribute28 & kSspMarkDeclared) != 0)
      refuse(context, kMsgStartIsDeclared, {sspSymbolName(model.startVariable)});
    distributed += model.distribute != 0 ? 1 : 0;
    accumulated += model.accumulate != 0 ? 1 : 0;
  }
  if (distributed + accumulated == 0) return;
  if (distributed > 0 && accumulated > 0) refuse(context, kMsgMixedFlowModels);
  sspMessage(hostOf(context), kProcNote, kMsgFlowModels,
             {std::to_string(distributed + accumulated)});
  context.decls.flowModelCount = distributed + accumulated;
  context.decls.stateFormResponseCount = distributed;
  context.decls.lagFormResponseCount = accumulated;
}

// The statement handlers in their fixed order.
void runHandlers(SspContext& context) {
  const ProcHost* host = hostOf(context);
  const SspStoreOpener opener = sspHostStoreOpener(host != nullptr ? host->hostVector : nullptr);
  sspParseProcOptions(context, opener.open != nullptr ? &opener : nullptr);
  bool chainDone = true;
  for (int32_t (*handler)(SspContext&) : {sspCollectParms, sspHandleIrreg, sspHandleState,
                                          sspHandleTrend, sspHandleComp, sspHandleDeplag})
    if (handler(context) != 0) {
      chainDone = false;
      break;
    }
  if (chainDone) {
    sspHandleModel(context);
    sspBuildDeplagIndex(context);
    sspHandleOutput(context);
    if (sspHandleEval(context) == 0) {
      sspHandleDbcheck(context);
      if (context.decls.deplagDeclCount > 0 && context.decls.dplCheck != 0)
        sspDumpDeplag(hostOf(context), context.decls.deplagDecls, context.decls.deplagDeclCount);
      checkFlowModels(context);
    }
  }
  if (context.estimation.analyticDerivs == -1) context.estimation.analyticDerivs = 0;
  if (ops(context).endParse != nullptr) ops(context).endParse(context.compiler);
}

void checkDuplicateParms(SspContext& context) {
  const SspSymbolList& parms = context.decls.parmSymbols;
  for (int32_t i = 0; i < parms.count; ++i)
    for (int32_t j = i + 1; j < parms.count; ++j)
      if (sspSymbolEquals(parms.items[i], parms.items[j]) ||
          (ops(context).sameExpr != nullptr && parms.items[i]->expression != nullptr &&
           ops(context).sameExpr(context.compiler->symbolTable, parms.items[i]->expression,
                                 parms.items[j]->expression) != 0))
        refuse(context, kMsgDuplicateParms,
               {sspSymbolName(parms.items[i]), sspSymbolName(parms.items[j])});
}

// The bytes of a character variable's values in the input data set (at least 1).
int32_t textWidth(const SspContext& context, const HostProgramSymbol* symbol) {
  ProcVariableInfo info{};
  const bool known =
      context.host->variableInfo != nullptr && context.data.inputData.handle != nullptr &&
      context.host->variableInfo(context.data.inputData.handle, symbol->dataVariable - 1, &info) ==
          0;
  return known && info.length > 0 ? info.length : 1;
}

// The character variables the program reads keep their values in one byte buffer of the
// context, which the loader's text block fills row by row.
void bindCharacterVariables(SspContext& context, const std::vector<HostProgramSymbol*>& character) {
  if (character.empty()) return;
  const auto count = static_cast<int32_t>(character.size());
  context.data.inputTextWidths = sspStepArray<int32_t>(context, count);
  int64_t bytes = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (ops(context).listAddSymbol(&context.data.inputCharList, character[k], context.compiler) !=
        0)
      sspFailStep(kSspEndNoMemory);
    context.data.inputTextWidths[k] = textWidth(context, character[k]);
    bytes += context.data.inputTextWidths[k];
  }
  if (bytes > INT32_MAX) sspFailStep(kSspEndNoMemory);
  context.data.inputTextBytes = static_cast<int32_t>(bytes);
  context.data.inputText = sspStepArray<char>(context, bytes);
  if (ops(context).listToText == nullptr ||
      ops(context).listToText(&context.data.inputCharList, context.data.inputText,
                              context.data.inputTextWidths, context.compiler) != 0)
    refuse(context, kMsgCharacterInput, {sspSymbolName(character[0])});
}

// The data-set variables the program and the MODEL statements use (each once), the ID variable
// last among the numeric ones. Responses and regressors must be numeric; the program may read
// character variables (it compares them with quoted texts).
void collectInputVariables(SspContext& context) {
  std::vector<HostProgramSymbol*> numeric;
  std::vector<HostProgramSymbol*> character;
  const auto add = [&](HostProgramSymbol* symbol) {
    if (symbol == nullptr || symbol->dataVariable <= 0 || symbol == context.decls.idSymbol) return;
    std::vector<HostProgramSymbol*>& list = symbol->type == 'c' ? character : numeric;
    for (const HostProgramSymbol* known : list)
      if (known == symbol) return;
    list.push_back(symbol);
  };
  // The responses come first, in MODEL order: the loader takes the first values of each
  // observation as the responses.
  for (int32_t m = 0; m < context.decls.modelCount; ++m) add(context.decls.modelDecls[m].response);
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    const SspSymbolList& regressors = context.decls.modelDecls[m].regressionVariables;
    for (int32_t k = 0; k < regressors.count; ++k) add(regressors.items[k]);
  }
  if (!character.empty()) refuse(context, kMsgCharacterInput, {sspSymbolName(character[0])});
  if (ops(context).firstSymbol != nullptr)
    for (HostProgramSymbol* s = ops(context).firstSymbol(context.compiler); s != nullptr;
         s = s->next)
      add(s);
  bindCharacterVariables(context, character);
  if (context.decls.idCount > 0 && context.decls.idSymbol != nullptr)
    numeric.push_back(context.decls.idSymbol);
  for (HostProgramSymbol* s : numeric)
    if (ops(context).listAddSymbol(&context.data.inputVarList, s, context.compiler) != 0)
      sspFailStep(kSspEndNoMemory);
  const auto n = static_cast<int32_t>(numeric.size());
  context.data.inputValueBytes = 8 * n;
  if (n > 0) {
    context.data.inputValues = sspStepArray<double>(context, n);
    if (ops(context).listToArray != nullptr &&
        ops(context).listToArray(&context.data.inputVarList, context.data.inputValues,
                                 context.compiler) != 0)
      sspFailStep(kSspEndNoMemory);
  }
}

// "_ID_DELTA_": a numeric plain program variable of that name carries the spacing of the ID.
void findIdDelta(SspContext& context) {
  static constexpr char kName[] = "_ID_DELTA_";
  HostProgramSymbol* s =
      ops(context).findSymbol(kName, static_cast<int32_t>(sizeof kName - 1), context.compiler);
  if (s == nullptr || s->dataVariable > 0 || s->type != 'n' || s->kind == 'a' || s->kind == 'm')
    return;
  context.data.idDelta = 1;
  context.data.idDeltaSymbol = s;
  s->attribute25 |= kIdDeltaMarks25;
  s->attribute28 |= kSspMarkObservationData;
}

// INPARM$=: the parameter data set must have "Parameter" and "Type".
int32_t checkParmData(SspContext& context) {
  if (context.options.parmInData.handle == nullptr) return 0;
  ProcHost* host = hostOf(context);
  const bool found = host->findVariable != nullptr &&
                     host->findVariable(context.options.parmInData.handle, "Parameter") >= 0 &&
                     host->findVariable(context.options.parmInData.handle, "Type") >= 0;
  if (found) {
    context.data.parmInBinding = context.options.parmInData.handle;
    return 0;
  }
  error(context, kMsgParmDataUnusable);
  context.status = 1;
  return 1;
}

// Regressors and W= values must not use parameters.
void checkNoParmsInData(SspContext& context) {
  const SspCompilerRef compiler = compilerRef(context);
  const SspSymbolList& parms = context.decls.parmSymbols;
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    const SspSymbolList& regressors = context.decls.modelDecls[m].regressionVariables;
    for (int32_t k = 0; k < regressors.count; ++k)
      if (sspCountSymbolRefs(regressors.items[k], parms.items, parms.count, compiler) != 0)
        refuse(context, kMsgBadTerm, {sspSymbolName(regressors.items[k])});
  }
  for (int32_t b = 0; b < context.decls.stateDeclCount; ++b) {
    const SspStateDecl& state = context.decls.stateDecls[b];
    for (int32_t k = 0; k < state.wSymbols.count; ++k)
      if (sspCountSymbolRefs(state.wSymbols.items[k], parms.items, parms.count, compiler) != 0)
        refuse(context, kMsgWUsesParm,
               {sspSymbolName(state.wSymbols.items[k]), sspSymbolName(state.name)});
  }
}

void setAll(const SspSymbolList& list, double value) {
  for (int32_t k = 0; k < list.count; ++k)
    if (list.items[k] != nullptr && list.items[k]->value != nullptr && list.items[k]->kind == 0)
      *list.items[k]->value = value;
}

// First trial run: parameters, responses and "_ID_DELTA_" hold the parameter marker, and the
// program must leave them so (it may not assign them).
void firstTrialRun(SspContext& context) {
  const double marker = sspParameterMarker();
  setAll(context.decls.parmSymbols, marker);
  setAll(context.decls.responseSymbols, marker);
  if (context.data.idDelta != 0) *context.data.idDeltaSymbol->value = marker;
  runProgram(context);
  for (const SspSymbolList* list : {&context.decls.parmSymbols, &context.decls.responseSymbols})
    for (int32_t k = 0; k < list->count; ++k) {
      const HostProgramSymbol* s = list->items[k];
      if (s->kind == 0 && !sspSameMissingKind(*s->value, marker))
        refuse(context, kMsgProgramAssigns, {sspSymbolName(s)});
    }
  if (context.data.idDelta != 0 && !sspSameMissingKind(*context.data.idDeltaSymbol->value, marker))
    refuse(context, kMsgProgramAssignsIdDelta);
}

// Second trial run: transition symbols hold the parameter marker, parameters and data the data
// marker, so that the layout sees which transition elements the program leaves alone.
void secondTrialRun(SspContext& context) {
  newObservation(context);
  for (int32_t b = 0; b < context.decls.stateDeclCount; ++b)
    setAll(context.decls.stateDecls[b].tSymbols, sspParameterMarker());
  setAll(context.decls.parmSymbols, sspDataMarker());
  if (ops(context).firstSymbol != nullptr)
    for (HostProgramSymbol* s = ops(context).firstSymbol(context.compiler); s != nullptr;
         s = s->next)
      if (s->dataVariable > 0 && s->type == 'n' && s->kind == 0 && s->value != nullptr)
        *s->value = sspDataMarker();
  if (context.data.idDelta != 0) *context.data.idDeltaSymbol->value = sspDataMarker();
  runProgram(context);
  context.model.modelNoSimpleSparse = context.options.noSimpleSparse;
}

// A symbol the layout may use for structural zeros, under a name the program does not use.
void defineZeroSymbol(SspContext& context) {
  if (ops(context).defineSymbol == nullptr) return;
  for (const char* name : {"_ZERO_SYMB_", "_ZERO_SYMB_ZERO_"}) {
    const auto length = static_cast<int32_t>(std::strlen(name));
    if (ops(context).findSymbol(name, length, context.compiler) != nullptr) continue;
    context.zeroSymbol = ops(context).defineSymbol(0.0, name, length, context.compiler);
    context.zeroSymbolDefined = context.zeroSymbol != nullptr ? 1 : 0;
    return;
  }
}

void copyModelOptions(SspContext& context) {
  context.model.modelFullZUpdate = context.options.fullZUpdate;
  context.model.modelMarginalLik = context.options.marginalLik;
  int32_t distributed = 0;
  for (int32_t m = 0; m < context.decls.modelCount; ++m)
    distributed += context.decls.modelDecls[m].distribute != 0 ? 1 : 0;
  if (context.decls.deplagIndexedCount > 0 || distributed > 0) {
    context.model.modelAdjoint = context.options.adjoint = 0;
    context.model.modelNoEffDer = context.options.noEffDer = 1;
  } else {
    context.model.modelAdjoint = context.options.adjoint;
    context.model.modelNoEffDer = context.options.noEffDer;
  }
  context.data.fsModelCount = context.decls.modelCount;
  context.data.fsIdCount = context.decls.idCount;
  context.data.fsSetup = context.model.filterData;
  if (context.decls.modelCount > 0) {
    context.data.fsModelArrayA = sspStepArray<int32_t>(context, context.decls.modelCount);
    context.data.fsModelArrayB = sspStepArray<int32_t>(context, context.decls.modelCount);
  }
}

// A parameter that the program assigns and that stands for the same expression as another
// program symbol.
int32_t checkAssignedParms(SspContext& context) {
  if (ops(context).sameExpr == nullptr || ops(context).firstSymbol == nullptr) return 0;
  const SspSymbolList& parms = context.decls.parmSymbols;
  for (int32_t k = 0; k < parms.count; ++k) {
    HostProgramSymbol* parm = parms.items[k];
    if ((parm->attribute25 & kSspAssignedByProgram) == 0 || parm->expression == nullptr) continue;
    for (HostProgramSymbol* s = ops(context).firstSymbol(context.compiler); s != nullptr;
         s = s->next)
      if (s != parm && s->expression != nullptr &&
          ops(context).sameExpr(context.compiler->symbolTable, parm->expression, s->expression) !=
              0) {
        error(context, kMsgParmIsProgramExpression, {sspSymbolName(parm)});
        context.status = 1;
        return 1;
      }
  }
  return 0;
}

void allocateAdjointWork(SspContext& context) {
  if (context.model.modelAdjoint == 0) return;
  const int64_t m = context.model.stateDim;
  const int64_t packed = m * (m + 1) / 2;
  const auto array = [&](int64_t count) {
    return count > 0 ? sspStepArray<double>(context, count) : nullptr;
  };
  context.model.varianceWork = array(packed);
  context.model.adjPackedB = array(packed);
  context.model.adjIrreg = array(context.decls.irregDeclCount);
  context.model.adjSquare = array(m * m);
  context.model.adjVector = array(m);
  context.model.adjPackedC = array(packed);
  context.model.adjPackedD = array(packed);
}

}  // namespace

double sspDataMarker() { return kRtMissing; }
double sspParameterMarker() { return rtMissingFromChar(u'a'); }

bool sspSameMissingKind(double a, double b) {
  return rtIsMissing(a) && rtIsMissing(b) && rtMissingCodeChar(a) == rtMissingCodeChar(b);
}

int32_t sspParseAndCompile(SspContext& context, const SspAssemblySteps& steps) {
  setUpAndParse(context);
  runHandlers(context);
  // Before anything of the state's size is made: no season or lag longer than the data.
  sspCheckLengthsAgainstData(context);

  checkDuplicateParms(context);
  collectInputVariables(context);
  findIdDelta(context);
  context.model.modelProgramReady = 1;
  sspCheckNameClashes(context);
  if (context.options.printAll != 0) context.decls.maxShockOut = context.decls.pressOut = 1;
  context.data.inputBinding = context.data.inputData.handle;
  if (checkParmData(context) != 0) return 1;

  // Compilation and the first trial run.
  if (checkCompileErrors(context) != 0) return 1;
  if (ops(context).firstSymbol != nullptr)
    for (HostProgramSymbol* s = ops(context).firstSymbol(context.compiler); s != nullptr;
         s = s->next)
      if ((s->attribute26 & kRefusedKind) != 0) {
        error(context, kMsgRefusedSymbol, {sspSymbolName(s)});
        context.status = 1;
        return 1;
      }
  context.status = 0;
  generate(context);
  checkNoParmsInData(context);
  const SspSymbolList& parms = context.decls.parmSymbols;
  if (parms.count > 0) {
    context.decls.parmSavedValues = sspStepArray<double>(context, parms.count);
    sspFetchSymbolValues(parms.items, parms.count, context.decls.parmSavedValues);
  }
  firstTrialRun(context);

  // Second trial run and layout.
  secondTrialRun(context);
  defineZeroSymbol(context);
  if (const int32_t r = callStep(context, steps.layoutStateVector, "sspLayoutStateVector"))
    return r;
  // The layout knows the state's dimension; the derivative blocks, the filter records and the
  // system matrices that follow are of its size, and the filter's arrays over the data more so.
  sspCheckStateMemory(context, rtMemoryHeadroomBytes());
  if (parms.count > 0)
    sspScatterItemValues(context.decls.parmSavedValues, parms.items, parms.count);
  sspParseParmsStatement(context);
  if (context.estimation.analyticDerivs != 0)
    if (const int32_t r = callStep(context, steps.buildDerivBlocks, "sspBuildDerivBlocks"))
      return r;
  context.model.modelSparseZ = context.options.sparseZ;
  if (const int32_t r = callStep(context, steps.allocFilterRecords, "sspAllocFilterRecords"))
    return r;
  sspMeasureNames(context);
  copyModelOptions(context);

  // Third trial run and assembly.
  generate(context);
  if (checkCompileErrors(context) != 0) return 1;
  runProgram(context);
  if (context.data.idDelta != 0) *context.data.idDeltaSymbol->value = 0.0;
  if (const int32_t r = callStep(context, steps.assembleSystem, "sspAssembleSystem")) return r;
  if (const int32_t r = callStep(context, steps.expandCompLoadings, "sspExpandCompLoadings"))
    return r;
  // The fixed variances are known now, before any data: a negative one is the statements'.
  sspCheckFixedVariances(context);
  // EVAL terms are found where the layout placed their components: without a layout there is
  // nothing to find them in.
  if (steps.layoutStateVector == nullptr && context.decls.evalDeclCount > 0)
    procs::procNote(hostOf(context), "The EVAL statements are not resolved without the layout.");
  else
    for (int32_t e = 0; e < context.decls.evalDeclCount; ++e)
      if (sspResolveEval(context.decls.evalDecls[e], context) != 0)
        refuse(context, kMsgUnknownTerm, {sspSymbolName(context.decls.evalDecls[e].name)});
  sspStartingValues(context);
  if (context.options.fullZUpdate == 0) {
    if (steps.observationConstant != nullptr) {
      context.model.observationConstant = steps.observationConstant(context, 0);
      context.model.observationConstantAll = steps.observationConstant(context, 1);
    }
    if (steps.stateConstant != nullptr) context.model.stateConstant = steps.stateConstant(context);
  }
  if (context.options.noEffDer == 0 && context.model.modelAdjoint == 0)
    callStep(context, steps.listVarianceParms, "sspListVarianceParms");
  if (parms.count > 0 && checkAssignedParms(context) != 0) return 1;
  context.status = 0;
  if (context.options.plotMaxShock != 0) context.decls.maxShockOut = 1;
  if (context.model.stateDim == 0) context.decls.maxShockOut = 0;
  callStep(context, steps.classifyElementParms, "sspClassifyElementParms");
  callStep(context, steps.markParmDeps, "sspMarkParmDeps");
  callStep(context, steps.markVaryingParms, "sspMarkVaryingParms");
  allocateAdjointWork(context);
  callStep(context, steps.classifyParms, "sspClassifyParms");
  context.estimation.programRunMode = context.smoothing.outputProgramRunMode =
      sspProgramRunMode(context);

  // Fourth run: the values every later step reads.
  newObservation(context);
  const HostRunResult last = runProgram(context);
  if (last.errorFlag != 0) {
    if (ops(context).reportRunError != nullptr)
      ops(context).reportRunError(context.compiler, last.status);
    error(context, kMsgRunError);
    if (ops(context).setError != nullptr)
      ops(context).setError(context.compiler, kCompilerErrorState);
    sspFailStep(kSspEndStatement);
  }
  // The compiler's notes (operations on missing values, divisions by zero) count the runs since
  // the program was generated last. The trial runs above run over markers and missing values,
  // not over observations: generating the same program again starts the count at the data.
  generate(context);
  return 0;
}

}  // namespace ssm
