// The MODEL statement handler.
#include "procs/statespace/handlers/model_statement.h"

#include <string>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/statements/statement_grammar.h"

namespace ssm {
namespace {

// Turns the MODEL statements of a step into declaration records and then checks them against one
// another. sspHandleModel allocates one record and one term list per statement, and readModel
// fills entry i from statement i while adding its response to the list shared by all statements.
// The later passes compare terms with every response, component and DEPLAG declaration, so they
// run after the last statement has been read. Refusals do not come back as a status: refuse issues
// the message at the statement's position and ends the step.
[[noreturn]] void refuse(const SspContext& context, const ProcStatement& at, int32_t message,
                         const std::vector<std::string>& arguments = {}) {
  sspMessage(context.host, kProcError, message, arguments, at.line, at.column);
  sspFailStep(kSspEndStatement);
}

// sspCollectParms sets this same mark on each parameter, so a parameter counts as declared here
// too.
bool declared(const HostProgramSymbol* s) { return (s->attribute28 & kSspMarkDeclared) != 0; }

void addList(const SspHandlerScope& scope, SspSymbolList* list, int32_t count,
             HostProgramSymbol** items) {
  const SspCompilerRef& c = scope.compiler;
  // An empty list is not handed to the compiler, and a nonzero result ends the step as out of
  // memory.
  if (count > 0 && c.ops->listAddArray(list, count, items, c.compiler) != 0)
    sspFailStep(kSspEndNoMemory);
}

// Reads MODEL statement i into its record and term list.
void readModel(SspContext& context, const SspHandlerScope& scope, const ProcStatement& statement,
               int32_t i) {
  SspModelDecl& model = context.decls.modelDecls[i];
  HostProgramSymbol* response = sspSlotSymbol(scope, statement, model::kResponse);
  // The null test has to stand first, because the other two conditions read the symbol.
  if (response == nullptr || (response->attribute25 & kSspVariesWithObservation) == 0 ||
      response->type != 'n')
    refuse(context, statement, kMsgBadResponse, {sspSymbolName(response)});
  model.response = response;
  const SspCompilerRef& c = scope.compiler;
  // The responses gather in statement order. sspHandleModel relies on this when it uses a position
  // in this list to pick the statement that a message points to.
  if (c.ops->listAddVar(&context.decls.responseSymbols, response, c.compiler) != 0 ||
      context.cmpInitFailed != 0)
    sspFailStep(kSspEndNoMemory);

  SspSlotItems terms = sspSlotItems(scope, statement, model::kTerms);
  const auto termCount = static_cast<int32_t>(terms.symbols.size());
  if (termCount > 0) {
    int32_t twice = 0;
    if (sspFindDuplicateSymbol(terms.symbols.data(), termCount, &twice))
      refuse(context, statement, kMsgTermTwice, {sspSymbolName(terms.symbols[twice])});
    for (HostProgramSymbol* term : terms.symbols) {
      const bool varies = (term->attribute25 & kSspVariesWithObservation) != 0;
      const bool termCapable = (term->attribute28 & kSspMarkTermCapable) != 0;
      const bool assigned = (term->attribute25 & kSspAssignedByProgram) != 0;
      // The test depends on where the name comes from. A declared name needs the term-capable mark
      // or must vary with the observation; an undeclared one must be assigned by the program or
      // vary. A declared name with neither mark is refused even if a programming statement assigns
      // it.
      if (declared(term) ? (!termCapable && !varies) : (!assigned && !varies))
        refuse(context, statement, kMsgBadTerm, {sspSymbolName(term)});
    }
    // The terms are kept in two lists: the search for responses used as terms reads
    // modelTermLists, while the regressor, component and DEPLAG passes read model.terms.
    addList(scope, &context.decls.modelTermLists[i], termCount, terms.symbols.data());
    addList(scope, &model.terms, termCount, terms.symbols.data());
  }
  model.printFilter = sspPrintFlag(scope, procFlag(&statement, model::kPrintFilter));
  model.printSmooth = sspPrintFlag(scope, procFlag(&statement, model::kPrintSmooth));
  model.printAo = sspPrintFlag(scope, procFlag(&statement, model::kPrintAo));
  const bool distribute = procFlag(&statement, model::kDistribute);
  const bool accumulate = procFlag(&statement, model::kAccumulate);
  // The two forms exclude each other, so at most one of the fields below is set to 1.
  if (distribute && accumulate) refuse(context, statement, kMsgDistributeAndAccumulate);
  if (distribute) model.distribute = 1;
  if (accumulate) model.accumulate = 1;
  // The start variable belongs to these two forms and is looked up for no other MODEL.
  if (distribute || accumulate)
    model.startVariable = sspSlotSymbol(scope, statement, model::kStart);
}

// Two COMP terms of one MODEL that load the same state.
void checkCompStates(const SspContext& context, const ProcStatement& statement,
                     const SspSymbolList& terms) {
  for (int32_t k = 0; k < terms.count; ++k) {
    // sspFindSymbol gives a position counted from one, with 0 for a name not found, hence the
    // compK - 1 when the record is read.
    const int32_t compK =
        sspFindSymbol(terms.items[k], context.decls.compNames.items, context.decls.compNames.count);
    if (compK == 0) continue;
    // A name can stand in compNames beyond the declarations counted so far; it has no record to
    // read and is passed over.
    if (compK > context.decls.compDeclCount) continue;
    const HostProgramSymbol* stateK = context.decls.compDecls[compK - 1].stateSymbol;
    if (stateK == nullptr) continue;
    // Starting at k + 1 compares each pair once and no term with itself: three terms give the
    // pairs 0-1, 0-2 and 1-2.
    for (int32_t m = k + 1; m < terms.count; ++m) {
      const int32_t compM = sspFindSymbol(terms.items[m], context.decls.compNames.items,
                                          context.decls.compNames.count);
      if (compM != 0 && compM <= context.decls.compDeclCount &&
          sspSymbolEquals(stateK, context.decls.compDecls[compM - 1].stateSymbol))
        refuse(context, statement, kMsgTwoCompsOfOneState,
               {sspSymbolName(terms.items[k]), sspSymbolName(terms.items[m])});
    }
  }
}

// A DEPLAG term belongs to the MODEL of its response and lags only MODEL responses.
void checkDeplagTerms(const SspContext& context, const ProcStatement& statement,
                      const SspModelDecl& model) {
  for (int32_t k = 0; k < model.terms.count; ++k) {
    const int32_t d = sspFindSymbol(model.terms.items[k], context.decls.deplagNames.items,
                                    context.decls.deplagNames.count);
    // Terms that are no DEPLAG names, such as regressors and components, are passed over here.
    if (d == 0 || d > context.decls.deplagDeclCount) continue;
    const HostProgramSymbol* response = context.decls.deplagDecls[d - 1].response;
    if (!sspSymbolEquals(response, model.response))
      refuse(context, statement, kMsgDeplagNotOfModel,
             {sspSymbolName(model.response), sspSymbolName(response)});
    const SspSymbolList* lagged = &context.decls.deplagDecls[d - 1].laggedVariables;
    // A lagged variable may be the response of any MODEL, also of a later one, so responseSymbols
    // has to be complete before this check.
    for (int32_t g = 0; g < lagged->count; ++g)
      if (sspFindSymbol(lagged->items[g], context.decls.responseSymbols.items,
                        context.decls.responseSymbols.count) == 0)
        refuse(context, statement, kMsgDeplagNotOfModel,
               {sspSymbolName(model.response), sspSymbolName(lagged->items[g])});
  }
}

}  // namespace

int32_t sspHandleModel(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  sspBeginHandler(scope);
  const std::vector<ProcStatement*> statements = sspSelectStatements(scope, "MODEL");
  if (statements.empty()) {
    sspMessage(context.host, kProcError, kMsgNoModel);
    sspFailStep(kSspEndStatement);
  }
  const auto count = static_cast<int32_t>(statements.size());
  // Both arrays get their full size before the first statement is read, since readModel writes
  // straight into entry i.
  context.decls.modelDecls = sspStepArray<SspModelDecl>(context, count);
  context.decls.modelTermLists = sspStepArray<SspSymbolList>(context, count);
  context.decls.modelCount = count;
  for (int32_t i = 0; i < count; ++i) readModel(context, scope, *statements[i], i);

  int32_t twice = 0;
  if (count > 1 && sspFindDuplicateSymbol(context.decls.responseSymbols.items,
                                          context.decls.responseSymbols.count, &twice))
    refuse(context, *statements[twice], kMsgResponseTwice,
           {sspSymbolName(context.decls.responseSymbols.items[twice])});
  for (int32_t i = 0; i < count; ++i) {
    int32_t response = 0;
    const SspSymbolList& terms = context.decls.modelTermLists[i];
    // The terms are compared with the responses of all the statements, not just their own, so a
    // response of the third MODEL is also refused as a term of the first.
    if (terms.count > 0 && sspFindCommonSymbol(context.decls.responseSymbols.items,
                                               context.decls.responseSymbols.count, terms.items,
                                               terms.count, &response))
      refuse(context, *statements[i], kMsgResponseAsTerm,
             {sspSymbolName(context.decls.responseSymbols.items[response])});
  }
  for (int32_t i = 0; i < count; ++i) {
    SspModelDecl& model = context.decls.modelDecls[i];
    for (int32_t k = 0; k < model.terms.count; ++k) {
      HostProgramSymbol* term = model.terms.items[k];
      // A declared name without a data set column is left out of the regressors. Every other term
      // becomes one and must be numeric, including a declared name that is also a data set
      // variable.
      if (term->dataVariable <= 0 && declared(term)) continue;
      if (term->type != 'n')
        refuse(context, *statements[i], kMsgRegressorNotNumeric, {sspSymbolName(term)});
      if (scope.compiler.ops->listAddSymbol(&model.regressionVariables, term,
                                            scope.compiler.compiler) != 0)
        sspFailStep(kSspEndNoMemory);
    }
    // Equal counts mean that every term went into the regressors and no component is left. Three
    // terms with three regressors are refused, and so is a MODEL without terms, where both counts
    // are 0.
    if (model.regressionVariables.count == model.terms.count)
      refuse(context, *statements[i], kMsgNoComponent, {sspSymbolName(model.response)});
  }
  for (int32_t i = 0; i < count; ++i)
    checkCompStates(context, *statements[i], context.decls.modelDecls[i].terms);
  for (int32_t i = 0; i < count; ++i)
    checkDeplagTerms(context, *statements[i], context.decls.modelDecls[i]);
  return 0;
}

}  // namespace ssm
