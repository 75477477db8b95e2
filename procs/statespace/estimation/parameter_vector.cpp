// The PARMS statements' second pass: model parameters, bounds and the parameter arrays.
#include "procs/statespace/estimation/parameter_vector.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "procs/statespace/frame/host_service_calls.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/program_symbols.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/statements/handler_rules.h"
#include "procs/statespace/statements/statement_grammar.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// Every program symbol through which a model component takes a value.
std::vector<const HostProgramSymbol*> componentSymbols(const SspStatementDecls& decls) {
  std::vector<const HostProgramSymbol*> out;
  const auto add = [&out](const HostProgramSymbol* s) {
    if (s != nullptr) out.push_back(s);
  };
  const auto addList = [&add](const SspSymbolList& list) {
    for (int32_t k = 0; k < list.count; ++k) add(list.items[k]);
  };
  for (int32_t b = 0; b < decls.stateDeclCount; ++b) {
    const SspStateDecl& d = decls.stateDecls[b];
    for (const SspSymbolList* list :
         {&d.tSymbols, &d.tSparseSymbols, &d.cov.symbols, &d.cov1.symbols, &d.slopeCov.symbols,
          &d.a0Symbols, &d.a1Symbols, &d.sinputSymbols})
      addList(*list);
    add(d.rhoSymbol);
    add(d.periodSymbol);
  }
  for (int32_t k = 0; k < decls.trendDeclCount; ++k) {
    const SspTrendDecl& t = decls.trendDecls[k];
    // A trend's PERIOD= is read but enters none of the trend forms: a PARMS name used only
    // there is no parameter of the model.
    for (const HostProgramSymbol* s : {t.varianceSymbol, t.slopeVarianceSymbol, t.dampingSymbol})
      add(s);
    addList(t.crossSymbols);
  }
  for (int32_t k = 0; k < decls.irregDeclCount; ++k) add(decls.irregDecls[k].varianceSymbol);
  for (int32_t k = 0; k < decls.compDeclCount; ++k) addList(decls.compDecls[k].coefficientSymbols);
  for (int32_t m = 0; m < decls.modelCount; ++m) {
    addList(decls.modelDecls[m].terms);
    addList(decls.modelDecls[m].regressionVariables);
  }
  for (int32_t k = 0; k < decls.deplagDeclCount; ++k) {
    const SspDeplagDecl& d = decls.deplagDecls[k];
    for (int32_t g = 0; g < d.laggedVariables.count && d.coefficientSymbols != nullptr; ++g)
      addList(d.coefficientSymbols[g]);
  }
  return out;
}

bool referenced(const HostProgramSymbol* parm, const std::vector<const HostProgramSymbol*>& uses,
                const SspCompilerRef& compiler) {
  HostProgramSymbol* const list[1] = {const_cast<HostProgramSymbol*>(parm)};
  for (const HostProgramSymbol* s : uses)
    if (sspCountSymbolRefs(s, list, 1, compiler) != 0) return true;
  return false;
}

// The bound of name `index` of a statement from its list (none, one for all, one per name); a
// missing value means no bound.
double boundOf(const std::vector<double>& list, size_t index, double none) {
  if (list.empty()) return none;
  const double v = list.size() == 1 ? list[0] : list[index];
  return rtIsMissing(v) ? none : v;
}

[[noreturn]] void refuseBounds(const SspContext& context, const ProcStatement* at,
                               const HostProgramSymbol* name) {
  sspMessage(context.host, kProcError, kMsgBadBounds, {sspSymbolName(name)},
             at != nullptr ? at->line : 0, at != nullptr ? at->column : 0);
  sspFailStep(kSspEndStatement);
}

// The value written after each name of the statement's list ("parms a -3 b;" gives a its start
// -3), in the order of `names`; a missing value where none follows. Empty when the words do not
// match the names one to one.
std::vector<double> listedStarts(const ProcStatement& statement, size_t names) {
  std::vector<double> starts;
  if (statement.values == nullptr) return starts;
  const ProcValue& value = statement.values[parms::kNames];
  if (value.present == 0 || value.kind != kProcItemList || value.pointer == nullptr) return starts;
  const auto* words = static_cast<const ProcWord*>(value.pointer);
  double sign = 1.0;
  for (int32_t k = 0; k < value.count; ++k) {
    const ProcWord& word = words[k];
    if (word.itemKind == kProcItemName) {
      starts.push_back(kRtMissing);
      sign = 1.0;
    } else if (word.itemKind == kProcItemSymbol && (std::strcmp(word.text, "-") == 0 ||
                                                    std::strcmp(word.text, "+") == 0)) {
      sign = word.text[0] == '-' ? -1.0 : 1.0;
    } else if (word.itemKind == kProcItemNumber && !starts.empty()) {
      starts.back() = sign * std::strtod(word.text, nullptr);
      sign = 1.0;
    }
  }
  if (starts.size() != names) starts.clear();
  return starts;
}

struct ModelParm {
  HostProgramSymbol* symbol;
  double lower;
  double upper;
};

}  // namespace

int32_t sspParseParmsStatement(SspContext& context) {
  const SspHandlerScope scope = sspScopeOf(context);
  const SspCompilerRef& compiler = scope.compiler;
  HostCompileCounts counts{};
  if (compiler.ops != nullptr && compiler.ops->errorCounts != nullptr &&
      (compiler.ops->errorCounts(&counts, compiler.compiler) != 0 || counts.semanticErrors != 0))
    sspFailStep(kSspEndNoCompiler);

  std::vector<ModelParm> model;
  std::vector<const HostProgramSymbol*> idle;
  if (context.decls.parmSymbols.count > 0) {
    const std::vector<const HostProgramSymbol*> uses = componentSymbols(context.decls);
    for (ProcStatement* statement : sspSelectStatements(scope, "PARM")) {
      const std::vector<HostProgramSymbol*> names =
          sspSlotItems(scope, *statement, parms::kNames).symbols;
      if (names.empty()) continue;
      const std::vector<double> lower = sspSlotItems(scope, *statement, parms::kLower).numbers;
      const std::vector<double> upper = sspSlotItems(scope, *statement, parms::kUpper).numbers;
      const size_t w = names.size();
      // A start written in the statement is the symbol's value, which the starting values keep.
      const std::vector<double> starts = listedStarts(*statement, w);
      for (size_t i = 0; i < starts.size(); ++i)
        if (!rtIsMissing(starts[i]) && names[i]->value != nullptr) *names[i]->value = starts[i];
      // One bound for all the names, or one per name.
      if ((lower.size() >= 2 && lower.size() != w) || (upper.size() >= 2 && upper.size() != w))
        refuseBounds(context, statement, names.front());
      for (size_t i = 0; i < w; ++i) {
        if (!referenced(names[i], uses, compiler)) {
          idle.push_back(names[i]);
          continue;
        }
        const ModelParm parm{names[i], boundOf(lower, i, -kSspNoBound),
                             boundOf(upper, i, kSspNoBound)};
        // Every parameter's pair is checked, whichever lists are shared.
        if (parm.lower > parm.upper) refuseBounds(context, statement, names[i]);
        model.push_back(parm);
      }
    }
  }
  if (!idle.empty()) {
    sspMessage(context.host, kProcWarning, kMsgIdleParms, {sspSymbolName(idle.front())});
    // The parameter list keeps the model parameters only, in statement order.
    SspSymbolList& list = context.decls.parmSymbols;
    for (size_t k = 0; k < model.size(); ++k) list.items[k] = model[k].symbol;
    list.count = static_cast<int32_t>(model.size());
    // The compiler's list service keeps the step's model parameters; the procedure's list stays
    // as it is.
    int32_t collected = list.count;
    hostCmpListCollect(context.host != nullptr ? context.host->hostVector : nullptr, &list,
                       &collected, context.compiler);
  }

  const auto n = static_cast<int32_t>(model.size());
  context.estimation.parmsParmCount = n;
  context.estimation.componentParmCount = context.model.elementParmCount;
  context.estimation.parmCount = n + context.model.elementParmCount;
  context.model.parmBlockCount = n;
  context.model.totalParmCount = context.estimation.parmCount;
  const int64_t p = context.estimation.parmCount;
  if (p == 0) return 0;
  context.estimation.parmValue = sspStepArray<double>(context, p);
  context.estimation.parmInitial = sspStepArray<double>(context, p);
  context.estimation.parmLower = sspStepArray<double>(context, p);
  context.estimation.parmUpper = sspStepArray<double>(context, p);
  context.estimation.parmUnits = sspStepArray<uint8_t>(context, p);
  context.estimation.parmGradient = sspStepArray<double>(context, p);
  context.estimation.parmCovariance = sspStepArray<double>(context, p * (p + 1) / 2);
  for (int64_t k = 0; k < p; ++k) {
    context.estimation.parmLower[k] = k < n ? model[static_cast<size_t>(k)].lower : -kSspNoBound;
    context.estimation.parmUpper[k] = k < n ? model[static_cast<size_t>(k)].upper : kSspNoBound;
  }
  context.model.elementValues = context.estimation.parmValue + n;
  if (n > 0 && context.model.parmBlocks == nullptr)
    context.model.parmBlocks = sspStepArray<SspBlock>(context, n);
  if (context.model.elementParmCount > 0 && context.model.elementParms == nullptr)
    context.model.elementParms =
        sspStepArray<SspElementParm>(context, context.model.elementParmCount);
  return 0;
}

}  // namespace ssm
