// The derivative blocks of the PARMS parameters: for each parameter in order the counting,
// transition and covariance passes, its IRREG variances and MODEL-equation coefficients, the
// compiler's derivative programs for each vector with entries, and the mapping of every stored
// value symbol to its derivative's place; then the IRREG dependency lists and the
// observation-equation work arrays.
#include "procs/statespace/model/deriv_blocks.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/deriv_blocks_parts.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

using namespace deriv;

namespace {

// Where each symbol of a prepared vector (after the parameter) has its derivative.
class DerivativeMap {
 public:
  // Prepares derivative program `number` for the vector and records the places.
  DerivativeMap(SspSymbolList& vector, int32_t number, SspContext& context) {
    std::vector<uint32_t> symbolIds;
    for (int32_t k = 1; k < vector.count; ++k) symbolIds.push_back(vector.items[k]->identifier);
    std::vector<uint32_t> kept(static_cast<size_t>(vector.count) + 1, 0);
    int32_t keptCount = vector.count - 1;  // room of the identifier list
    if (context.compilerOps->evalVector(&vector, number, kept.data(), &keptCount,
                                        context.compiler) != 0)
      keptCount = 0;
    kept_ = keptCount;
    places_.assign(symbolIds.size(), -1);
    for (size_t v = 0; v < symbolIds.size(); ++v)
      for (int32_t k = 0; k < keptCount; ++k)
        if (kept[static_cast<size_t>(k)] == symbolIds[v]) {
          places_[v] = k;
          break;
        }
  }
  int32_t place(int32_t valueSymbol) const {
    return valueSymbol >= 0 && static_cast<size_t>(valueSymbol) < places_.size()
               ? places_[static_cast<size_t>(valueSymbol)]
               : -1;
  }
  void remap(int32_t* values, int32_t count) const {
    if (values == nullptr) return;
    for (int32_t k = 0; k < count; ++k) values[k] = place(values[k]);
  }
  int32_t kept() const { return kept_; }
  void remapLists(SspDerivElementList* lists, int32_t count, bool links) const {
    for (int32_t l = 0; l < count && lists != nullptr; ++l) {
      remap(lists[l].valueSymbols, lists[l].count);
      if (links && lists[l].dampingLink >= 0) lists[l].dampingLink = place(lists[l].dampingLink);
    }
  }

 private:
  std::vector<int32_t> places_;
  int32_t kept_ = 0;
};

bool hasEntries(const SspSymbolList& vector) { return vector.count > 1; }

// Prepares the next derivative program for the vector; its number and kept count go to
// `program` and `kept`.
DerivativeMap prepare(SspSymbolList& vector, SspContext& context, int32_t& program, int32_t& kept) {
  DerivativeMap map(vector, context.model.derivNumber, context);
  program = context.model.derivNumber;
  kept = map.kept();
  ++context.model.derivNumber;
  return map;
}

void irregVariances(int32_t parmIndex, SspBlock& block, SspContext& context) {
  if (block.irregCount <= 0) return;
  HostProgramSymbol* parm = context.decls.parmSymbols.items[parmIndex];
  startVector(block.irregSymbols, parm, context);
  block.irregIndex = sspStepArray<int32_t>(context, block.irregCount);
  block.irregSlot = sspStepArray<int32_t>(context, block.irregCount);
  int32_t next = 0;
  for (int32_t i = 0; i < context.decls.irregDeclCount && next < block.irregCount; ++i) {
    const SspIrregDecl& decl = context.decls.irregDecls[i];
    if (decl.used == 0 || decl.carriedInState != 0 ||
        !dependsOn(decl.varianceSymbol, parm, context))
      continue;
    block.irregIndex[next] = i;
    block.irregSlot[next++] = appendSymbol(block.irregSymbols, decl.varianceSymbol, context);
    context.model.hasIrregParm = 1;
  }
}

// A COMP's coefficient symbols and the block they load. A COMP that some MODEL uses loads a
// STATE block: a TREND's state is refused as a term.
SspCompCoefficientsView compCoefficients(const SspCompDecl& comp, const SspStatementDecls& decls) {
  SspCompCoefficientsView view;
  view.symbolCount = comp.coefficientSymbols.count;
  if (comp.isTrend != 0) {
    view.firstState = decls.trendDecls[comp.blockIndex].firstStateIndex;
    return view;
  }
  const SspStateDecl& block = decls.stateDecls[comp.blockIndex];
  view.firstState = block.firstStateIndex;
  view.element = comp.element;
  view.block = sspBlockSeriesShapeOf(block);
  return view;
}

void modelTerms(int32_t parmIndex, SspBlock& block, SspContext& context) {
  if (block.compCoefCount <= 0) return;
  HostProgramSymbol* parm = context.decls.parmSymbols.items[parmIndex];
  startVector(block.modelSymbols, parm, context);
  block.modelTermCounts = sspStepArray<int32_t>(context, context.decls.modelCount);
  block.modelTermColumns = sspStepArray<int32_t*>(context, context.decls.modelCount);
  block.modelTermSlots = sspStepArray<int32_t*>(context, context.decls.modelCount);
  for (int32_t m = 0; m < context.decls.modelCount; ++m) {
    const SspModelDecl& model = context.decls.modelDecls[m];
    auto eachCoefficient = [&](auto&& visit) {
      for (int32_t t = 0; t < model.compTermCount; ++t) {
        const SspCompDecl& comp = context.decls.compDecls[model.compTerms[t]];
        if (comp.used == 0) continue;
        const SspSymbolList& symbols = comp.coefficientSymbols;
        sspForEachDependentCompCoefficient(
            compCoefficients(comp, context.decls),
            [&](int32_t k) { return dependsOn(symbols.items[k], parm, context); },
            [&](int32_t k, int32_t column) { visit(symbols.items[k], column); });
      }
    };
    int32_t count = 0;
    eachCoefficient([&](HostProgramSymbol*, int32_t) { ++count; });
    block.modelTermCounts[m] = count;
    if (count == 0) continue;
    block.modelTermColumns[m] = sspStepArray<int32_t>(context, count);
    block.modelTermSlots[m] = sspStepArray<int32_t>(context, count);
    int32_t next = 0;
    eachCoefficient([&](HostProgramSymbol* symbol, int32_t column) {
      block.modelTermColumns[m][next] = column;
      block.modelTermSlots[m][next++] = appendSymbol(block.modelSymbols, symbol, context);
    });
  }
}

// Prepares each vector with entries and maps the stored value symbols. 1 after message 250 or
// 252 (a parameter in a MODEL equation whose response has lags or is in the state form).
int32_t prepareVectors(SspBlock& block, SspContext& context) {
  if (hasEntries(block.transSymbols)) {
    const DerivativeMap map =
        prepare(block.transSymbols, context, block.transDerivProgram, block.transDerivKept);
    map.remap(block.transValue, block.transEntryCount);
    map.remap(block.trendRateValue, block.trendRateCount);
    for (int32_t c = 0; c < block.cycleCount; ++c) {
      block.cycles[c].dampingLink = map.place(block.cycles[c].dampingLink);
      block.cycles[c].periodLink = map.place(block.cycles[c].periodLink);
    }
  }
  if (hasEntries(block.initCovSymbols)) {
    const DerivativeMap map =
        prepare(block.initCovSymbols, context, block.initCovDerivProgram, block.initCovDerivKept);
    map.remapLists(block.initCovLists, block.initCovListCount, true);
  }
  if (hasEntries(block.covSymbols)) {
    const DerivativeMap map =
        prepare(block.covSymbols, context, block.covDerivProgram, block.covDerivKept);
    map.remapLists(block.covLists, block.covListCount, true);
  }
  if (hasEntries(block.secondCovSymbols)) {
    const DerivativeMap map = prepare(block.secondCovSymbols, context, block.secondCovDerivProgram,
                                      block.secondCovDerivKept);
    map.remapLists(block.secondCovLists, block.secondCovListCount, false);
  }
  if (hasEntries(block.irregSymbols)) {
    const DerivativeMap map =
        prepare(block.irregSymbols, context, block.irregDerivProgram, block.irregDerivKept);
    map.remap(block.irregSlot, block.irregCount);
  }
  if (hasEntries(block.modelSymbols)) {
    if (context.decls.deplagIndexedCount > 0) {
      sspMessage(context.host, kProcError, kMsgParmInLaggedModel, {sspSymbolName(block.parm)});
      return 1;
    }
    if (context.decls.stateFormResponseCount > 0) {
      sspMessage(context.host, kProcError, kMsgParmInStateFormModel, {sspSymbolName(block.parm)});
      return 1;
    }
    context.model.obsEqDerivUsed = 1;
    const DerivativeMap map =
        prepare(block.modelSymbols, context, block.modelDerivProgram, block.modelDerivKept);
    for (int32_t m = 0; m < context.decls.modelCount; ++m)
      map.remap(block.modelTermSlots[m], block.modelTermCounts[m]);
  }
  const int32_t largest =
      std::max({block.transDerivKept, block.covDerivKept, block.initCovDerivKept,
                block.secondCovDerivKept, block.irregDerivKept, block.modelDerivKept});
  if (largest > 0) block.derivValues = sspStepArray<double>(context, largest);
  return 0;
}

// The IRREG dependency lists: per IRREG, in parameter order, the parameters its variance
// depends on and the place of its derivative in that parameter's IRREG vector.
void irregDependencies(SspContext& context) {
  const auto byItem =
      sspParmsByItem(context.model.parmBlockCount, context.decls.irregDeclCount, [&](int32_t p) {
        const SspBlock& block = context.model.parmBlocks[p];
        return SspParmItems{block.irregIndex, block.irregSlot, block.irregCount};
      });
  for (int32_t i = 0; i < context.decls.irregDeclCount; ++i) {
    SspIrregDecl& decl = context.decls.irregDecls[i];
    const std::vector<SspItemParm>& parms = byItem[static_cast<size_t>(i)];
    const auto needed = static_cast<int32_t>(parms.size());
    if (needed > decl.dependencyCount || decl.dependencies[0] == nullptr) {
      decl.dependencies[0] = sspStepArray<int32_t>(context, needed);
      decl.dependencies[1] = sspStepArray<int32_t>(context, needed);
    }
    decl.dependencyCount = needed;
    for (int32_t d = 0; d < needed; ++d) {
      decl.dependencies[0][d] = parms[static_cast<size_t>(d)].parm;
      decl.dependencies[1][d] = parms[static_cast<size_t>(d)].slot;
    }
  }
}

}  // namespace

int32_t sspBuildDerivBlocks(SspContext& context) {
  if (context.estimation.analyticDerivs == 0) return 0;
  const int32_t parms = context.decls.parmSymbols.count;
  context.model.parmBlockCount = parms;
  if (context.model.parmBlocks == nullptr && parms > 0)
    context.model.parmBlocks = sspStepArray<SspBlock>(context, parms);
  if (context.model.derivNumber < 1) context.model.derivNumber = 1;

  for (int32_t p = 0; p < parms; ++p) {
    SspBlock& block = context.model.parmBlocks[p];
    block.modelCount = context.decls.modelCount;
    block.parm = context.decls.parmSymbols.items[p];
    block.parmIndex = p;
    sspDerivCount(p, block, context);
    sspDerivTransPattern(p, block, context);
    sspDerivCovLists(p, block, 1, context);
    sspDerivCovLists(p, block, 0, context);
    irregVariances(p, block, context);
    modelTerms(p, block, context);
    if (prepareVectors(block, context) != 0) return 1;
  }

  irregDependencies(context);
  if (context.model.obsEqDerivUsed != 0) {
    // Two pointer slots per parameter for the loading derivatives, five for their work arrays.
    context.model.derivGradient =
        sspStepArray<double*>(context, 2 * int64_t{context.model.totalParmCount});
    context.model.derivWork =
        sspStepArray<double*>(context, 5 * int64_t{context.model.totalParmCount});
  } else {
    context.model.derivGradient = nullptr;
  }
  return 0;
}

}  // namespace ssm
