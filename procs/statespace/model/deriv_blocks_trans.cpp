// The transition pass of a parameter's derivative block: the programmed entries of dT/dθ (a
// general block's T, the DEPLAG lag coefficients) with each entry's value symbol in row and
// column order, the TREND items whose damping enters the transition, the cycle records, and the
// storage of dT that every derivative call rewrites (derivatives/parm_transition_deriv).
#include <algorithm>
#include <cstddef>
#include <vector>

#include "procs/statespace/model/dependent_entries.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/deriv_blocks_parts.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

using namespace deriv;

namespace {

struct Entry {
  int32_t row;
  int32_t column;
  int32_t valueSymbol;
};

class TransitionBuilder {
 public:
  TransitionBuilder(SspBlock& block, SspContext& context) : block_(block), context_(context) {}

  void add(int32_t row, int32_t column, int32_t valueSymbol) {
    // The layout bounds rows and columns.
    const int32_t dim = context_.model.stateDim;
    if (row < 0 || row >= dim || column < 0 || column >= dim) return;
    entries_.push_back({row, column, valueSymbol});
  }
  void trend(int32_t item, int32_t valueSymbol) {
    trendItems_.push_back(item);
    trendValues_.push_back(valueSymbol);
  }
  int32_t symbol(HostProgramSymbol* s) { return appendSymbol(block_.transSymbols, s, context_); }

  // The programmed entries in row and column order: they are already in row order but for
  // responses whose lag rows coincide, which a stable sort settles. dT's storage holds the
  // counted entries and, for a carried row rewritten on its base states, its programmed entries
  // once more (SspDerivRowWriter::replaceLeading keeps them after the new ones).
  void finish() {
    const int32_t dim = context_.model.stateDim;
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    const auto count = static_cast<int32_t>(entries_.size());
    block_.transEntryCount = count;
    block_.transRows = sspStepArray<int32_t>(context_, count);
    block_.transColumns = sspStepArray<int32_t>(context_, count);
    block_.transValue = sspStepArray<int32_t>(context_, count);
    for (int32_t e = 0; e < count; ++e) {
      const Entry& entry = entries_[static_cast<size_t>(e)];
      block_.transRows[e] = entry.row;
      block_.transColumns[e] = entry.column;
      block_.transValue[e] = entry.valueSymbol;
    }
    const auto trends = static_cast<int32_t>(trendItems_.size());
    block_.trendRateCount = trends;
    block_.trendRateItems = sspStepArray<int32_t>(context_, trends);
    block_.trendRateValue = sspStepArray<int32_t>(context_, trends);
    std::copy(trendItems_.begin(), trendItems_.end(), block_.trendRateItems);
    std::copy(trendValues_.begin(), trendValues_.end(), block_.trendRateValue);
    block_.transCapacity = block_.transCount + count;
    void* memory =
        sspStepArray<std::byte>(context_, ssnSparseRowsBlockBytes(dim, block_.transCapacity));
    block_.transMatrix = ssnLayoutSparseRows(memory, dim, dim, block_.transCapacity);
    block_.transMatrix->entryCount = 0;
  }

 private:
  SspBlock& block_;
  SspContext& context_;
  std::vector<Entry> entries_;
  std::vector<int32_t> trendItems_, trendValues_;
};

void generalEntries(const SspStateDecl& decl, int32_t stateIndex, HostProgramSymbol* parm,
                    TransitionBuilder& out, SspBlock& block, SspContext& context) {
  bool any = false;
  int32_t v = -1;
  sspForEachDependentTransitionEntry(
      sspTransitionSymbolsViewOf(decl),
      [&](int32_t k) { return dependsOn(decl.tSymbols.items[k], parm, context); },
      [&](const SspDependentTransitionEntry& e) {
        if (e.firstOfSymbol) v = out.symbol(decl.tSymbols.items[e.symbol]);
        out.add(e.row, e.column, v);
        any = true;
      });
  if (any) block.stateTransFlags[stateIndex] = 1;
}

void cycleEntries(const SspStateDecl& decl, int32_t stateIndex, HostProgramSymbol* parm,
                  TransitionBuilder& out, SspBlock& block, int32_t& cycleRecord,
                  SspContext& context) {
  const CycleDeps deps = cycleDeps(decl, parm, context);
  if (!deps.damping && !deps.period) return;
  int32_t v = -1, period = -1;
  if (deps.damping) v = out.symbol(decl.rhoSymbol);
  if (deps.period) period = out.symbol(decl.periodSymbol);
  SspDerivCycle& record = block.cycles[cycleRecord++];
  record.stateIndex = stateIndex;
  record.dampingDepends = deps.damping ? 1 : 0;
  record.periodDepends = deps.period ? 1 : 0;
  record.dampingLink = deps.damping ? v : -1;
  record.periodLink = period;
  block.stateTransFlags[stateIndex] = 1;
}

void trendEntries(const SspTrendDecl& decl, int32_t trendIndex, HostProgramSymbol* parm,
                  TransitionBuilder& out, SspBlock& block, SspContext& context) {
  if (!dependsOn(decl.dampingSymbol, parm, context)) return;
  block.trendTransFlags[trendIndex] = 1;
  const int32_t v = out.symbol(decl.dampingSymbol);
  if (sspTrendDampingInTransition(decl.kind)) out.trend(trendIndex, v);
}

// The dependent DEPLAG lag coefficients, on their response's first lag row (the entries are
// sorted by row at the end). The carried rows on the base states follow at every call from the
// rows they combine.
void lagCoefficients(HostProgramSymbol* parm, TransitionBuilder& out, SspContext& context) {
  if (context.decls.deplagIndexedCount <= 0 || context.decls.deplagIndex == nullptr) return;
  const SspDeplagIndex& index = *context.decls.deplagIndex;
  const auto lags = sspLagCoefficientSymbolsOf(index);
  sspForEachDependentLagCoefficient(
      lags, [&](HostProgramSymbol* s) { return dependsOn(s, parm, context); },
      [&](int64_t cell, int32_t k, HostProgramSymbol* coefficient) {
        if (index.takesPart[cell / index.n] == 0) return;
        const int32_t v = out.symbol(coefficient);
        const SspLagCoefficientPlace place = sspLagCoefficientPlace(lags, cell, k);
        out.add(place.row, place.column, v);
      });
}

}  // namespace

int32_t sspDerivTransPattern(int32_t parmIndex, SspBlock& block, SspContext& context) {
  if (block.transCount <= 0) return 0;
  HostProgramSymbol* parm = context.decls.parmSymbols.items[parmIndex];
  startVector(block.transSymbols, parm, context);
  block.stateTransFlags = sspStepArray<int32_t>(context, context.decls.stateDeclCount);
  block.trendTransFlags = sspStepArray<int32_t>(context, context.decls.trendDeclCount);
  if (block.cycleCount > 0) block.cycles = sspStepArray<SspDerivCycle>(context, block.cycleCount);

  TransitionBuilder out(block, context);
  int32_t cycleRecord = 0;
  for (int32_t s = 0; s < context.decls.stateDeclCount; ++s) {
    const SspStateDecl& decl = context.decls.stateDecls[s];
    if (!carriesState(decl)) continue;
    if (decl.kind == kSspStateGeneral)
      generalEntries(decl, s, parm, out, block, context);
    else if (decl.kind == kSspStateCycle && cycleRecord < block.cycleCount)
      cycleEntries(decl, s, parm, out, block, cycleRecord, context);
  }
  for (int32_t t = 0; t < context.decls.trendDeclCount; ++t)
    if (context.decls.trendDecls[t].used != 0)
      trendEntries(context.decls.trendDecls[t], t, parm, out, block, context);
  lagCoefficients(parm, out, context);
  out.finish();

  return 0;
}

}  // namespace ssm
