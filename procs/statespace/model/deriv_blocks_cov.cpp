// The covariance passes of a parameter's derivative block: per declaration whose initial or
// disturbance covariance (or an LL block's SLOPECOV) depends on the parameter, one element list
// with the elements' positions and value symbols; a cycle whose damping depends on the
// parameter links its damping symbol into the list.
#include <vector>

#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/deriv_blocks_parts.h"

namespace ssm {

using namespace deriv;

namespace {

// The lists of one covariance being filled.
struct ListTarget {
  SspDerivElementList* lists;
  int32_t capacity;
  int32_t used = 0;
  SspSymbolList* vector;
};

// Appends the dependent elements of `cov` to `list`: the scalar form lists positions 0 to
// scalarCount - 1, all with the one symbol; the other forms the positions of their dependent
// symbols, each with its own symbol.
void sspDerivCollectElements(const SspCovarianceSpec& cov, int32_t scalarCount,
                             HostProgramSymbol* parm, SspDerivElementList& list,
                             SspSymbolList& vector, SspContext& context) {
  const bool scalar = cov.form == kSspFormIdentity;
  if (scalar && scalarCount <= 0) return;
  std::vector<int32_t> dependent;
  sspForEachDependentCovSymbol(
      cov.form, cov.symbols.count,
      [&](int32_t k) { return dependsOn(cov.symbols.items[k], parm, context); },
      [&](int32_t k) { dependent.push_back(k); });
  if (dependent.empty()) return;
  const int32_t added = scalar ? scalarCount : static_cast<int32_t>(dependent.size());
  const int32_t total = list.count + added;
  int32_t* positions = sspStepArray<int32_t>(context, total);
  int32_t* values = sspStepArray<int32_t>(context, total);
  for (int32_t k = 0; k < list.count; ++k) {
    positions[k] = list.positions[k];
    values[k] = list.valueSymbols[k];
  }
  int32_t next = list.count;
  if (scalar) {
    const int32_t v = appendSymbol(vector, cov.symbols.items[0], context);
    for (int32_t k = 0; k < scalarCount; ++k) {
      positions[next] = k;
      values[next++] = v;
    }
  } else {
    for (const int32_t k : dependent) {
      positions[next] = k;
      values[next++] = appendSymbol(vector, cov.symbols.items[k], context);
    }
  }
  list.positions = positions;
  list.valueSymbols = values;
  list.count = total;
}

SspDerivElementList* nextList(ListTarget& target, int32_t firstState, int32_t source,
                              int32_t declIndex) {
  if (target.used >= target.capacity) return nullptr;
  SspDerivElementList& list = target.lists[target.used];
  list.firstStateIndex = firstState;
  list.source = source;
  list.declIndex = declIndex;
  list.dampingLink = -1;
  return &list;
}

// Keeps the list when it has elements (or a damping link).
void keepList(ListTarget& target, const SspDerivElementList& list) {
  if (list.count > 0 || list.dampingFlag != 0) ++target.used;
}

void stateList(const SspStateDecl& decl, int32_t index, int32_t selector, HostProgramSymbol* parm,
               ListTarget& target, SspContext& context) {
  const bool general = decl.kind == kSspStateGeneral;
  if (!general && selector == 1 && !covServesInitial(decl)) return;
  if (decl.kind == kSspStateCycle && decl.cov.form == kSspFormNone) return;
  const SspCovarianceSpec& cov = general && selector == 1 ? decl.cov1 : decl.cov;
  const int32_t scalarCount = !general        ? decl.seriesCount
                              : selector == 0 ? decl.width
                                              : decl.cov1.order;
  SspDerivElementList* list = nextList(target, decl.firstStateIndex, kSspDerivSourceState, index);
  if (list == nullptr) return;
  if (decl.kind == kSspStateCycle && dependsOn(decl.rhoSymbol, parm, context)) {
    list->dampingFlag = 1;
    list->dampingLink = appendSymbol(*target.vector, decl.rhoSymbol, context);
  }
  sspDerivCollectElements(cov, scalarCount, parm, *list, *target.vector, context);
  keepList(target, *list);
}

void trendList(const SspTrendDecl& decl, int32_t index, int32_t selector, HostProgramSymbol* parm,
               ListTarget& target, SspContext& context) {
  const TrendContribution c = trendContribution(decl, parm, context);
  if ((selector == 0 ? c.cov : c.initCov) == 0) return;
  SspDerivElementList* list = nextList(target, decl.firstStateIndex, kSspDerivSourceTrend, index);
  if (list == nullptr) return;
  HostProgramSymbol* const slots[3] = {decl.varianceSymbol, decl.slopeVarianceSymbol,
                                       decl.dampingSymbol};
  const bool depends[3] = {c.first, c.second, c.third};
  const int32_t n = (c.first ? 1 : 0) + (c.second ? 1 : 0) + (c.third ? 1 : 0);
  list->positions = sspStepArray<int32_t>(context, n);
  list->valueSymbols = sspStepArray<int32_t>(context, n);
  for (int32_t slot = 0; slot < 3; ++slot) {
    if (!depends[slot]) continue;
    list->positions[list->count] = slot;
    list->valueSymbols[list->count++] = appendSymbol(*target.vector, slots[slot], context);
  }
  keepList(target, *list);
}

void irregList(const SspIrregDecl& decl, int32_t index, HostProgramSymbol* parm, ListTarget& target,
               SspContext& context) {
  if (!dependsOn(decl.varianceSymbol, parm, context)) return;
  SspDerivElementList* list = nextList(target, decl.stateIndex, kSspDerivSourceIrreg, index);
  if (list == nullptr) return;
  list->count = 1;
  list->positions = sspStepArray<int32_t>(context, 1);
  list->valueSymbols = sspStepArray<int32_t>(context, 1);
  list->valueSymbols[0] = appendSymbol(*target.vector, decl.varianceSymbol, context);
  keepList(target, *list);
}

}  // namespace

void sspDerivCovLists(int32_t parmIndex, SspBlock& block, int32_t selector, SspContext& context) {
  const bool initial = selector == 1;
  const int32_t count = initial ? block.initCovCount : block.covCount;
  const bool second = !initial && block.secondCovCount > 0;
  if (count <= 0 && !second) return;
  HostProgramSymbol* parm = context.decls.parmSymbols.items[parmIndex];

  SspSymbolList& vector = initial ? block.initCovSymbols : block.covSymbols;
  const int32_t listCount = initial ? block.initCovListCount : block.covListCount;
  SspDerivElementList*& lists = initial ? block.initCovLists : block.covLists;
  startVector(vector, parm, context);
  lists = sspStepArray<SspDerivElementList>(context, listCount);
  // The per-declaration marks are set by the parameter dependency flags after assembly.
  (initial ? block.stateInitCovFlags : block.stateCovFlags) =
      sspStepArray<int32_t>(context, context.decls.stateDeclCount);
  (initial ? block.trendInitCovFlags : block.trendCovFlags) =
      sspStepArray<int32_t>(context, context.decls.trendDeclCount);
  (initial ? block.irregInitCovFlags : block.irregCovFlags) =
      sspStepArray<int32_t>(context, context.decls.irregDeclCount);
  ListTarget target{lists, listCount, 0, &vector};

  ListTarget slope{nullptr, 0, 0, &block.secondCovSymbols};
  if (second) {
    startVector(block.secondCovSymbols, parm, context);
    block.secondCovLists = sspStepArray<SspDerivElementList>(context, block.secondCovListCount);
    slope.lists = block.secondCovLists;
    slope.capacity = block.secondCovListCount;
  }

  for (int32_t s = 0; s < context.decls.stateDeclCount; ++s) {
    const SspStateDecl& decl = context.decls.stateDecls[s];
    if (!carriesState(decl)) continue;
    if (count > 0) stateList(decl, s, selector, parm, target, context);
    if (second && decl.kind == kSspStateLocalLinear) {
      SspDerivElementList* list = nextList(slope, decl.firstStateIndex, kSspDerivSourceState, s);
      if (list != nullptr) {
        sspDerivCollectElements(decl.slopeCov, decl.seriesCount, parm, *list, *slope.vector,
                                context);
        keepList(slope, *list);
      }
    }
  }
  if (count > 0) {
    for (int32_t t = 0; t < context.decls.trendDeclCount; ++t)
      if (context.decls.trendDecls[t].used != 0)
        trendList(context.decls.trendDecls[t], t, selector, parm, target, context);
    for (int32_t i = 0; i < context.decls.irregDeclCount; ++i) {
      const SspIrregDecl& decl = context.decls.irregDecls[i];
      if (decl.used != 0 && decl.carriedInState != 0) irregList(decl, i, parm, target, context);
    }
  }
}

}  // namespace ssm
