// The transition pass of a parameter's derivative block: the sparse pattern of dT/dθ, with
// each entry's value symbol, the TREND marks, the cycle ranges and the plain entries. Entries
// are made block by block and row by row in state order, so the pattern's rows come out sorted
// and an entry's index is its place in the pattern's entry storage.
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
  int32_t flag;
};

class TransitionBuilder {
 public:
  TransitionBuilder(SspBlock& block, SspContext& context) : block_(block), context_(context) {}

  void add(int32_t row, int32_t column, int32_t valueSymbol, int32_t flag) {
    // The counting pass bounds the entries; the layout bounds rows and columns.
    const int32_t dim = context_.model.stateDim;
    if (next_ >= block_.transCount || row < 0 || row >= dim || column < 0 || column >= dim) return;
    entries_.push_back({row, column, valueSymbol, flag});
    ++next_;
  }
  int32_t next() const { return next_; }
  int32_t symbol(HostProgramSymbol* s) { return appendSymbol(block_.transSymbols, s, context_); }

  // The pattern: rows and columns stateDim. The entries are already in row order but for
  // responses whose lag rows coincide; a stable sort by row and column settles those and moves
  // no entry of a STATE block (their rows all come first, in order).
  void finish() {
    const int32_t dim = context_.model.stateDim;
    const auto count = static_cast<int32_t>(entries_.size());
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    void* memory = sspStepArray<std::byte>(context_, ssnSparseRowsBlockBytes(dim, count));
    SparseRows* matrix = ssnLayoutSparseRows(memory, dim, dim, count);
    for (int32_t e = 0; e < count; ++e) {
      const Entry& entry = entries_[static_cast<size_t>(e)];
      matrix->entries[e].column = entry.column;
      matrix->entries[e].value = 0.0;
      block_.transValue[e] = entry.valueSymbol;
      block_.transFlag[e] = entry.flag;
      SparseRowSlot& slot = matrix->rowTable[entry.row];
      if (slot.count == 0) slot.first = matrix->entries + e;
      ++slot.count;
    }
    // Empty rows point where their entries would stand.
    int64_t running = 0;
    for (int32_t r = 0; r < dim; ++r) {
      SparseRowSlot& slot = matrix->rowTable[r];
      if (slot.count > 0)
        running = (slot.first - matrix->entries) + slot.count;
      else
        slot.first = matrix->entries + running;
    }
    block_.transMatrix = matrix;
  }

 private:
  SspBlock& block_;
  SspContext& context_;
  std::vector<Entry> entries_;
  int32_t next_ = 0;
};

void generalEntries(const SspStateDecl& decl, int32_t stateIndex, HostProgramSymbol* parm,
                    TransitionBuilder& out, SspBlock& block, SspContext& context) {
  const int32_t before = out.next();
  int32_t v = -1;
  sspForEachDependentTransitionEntry(
      sspTransitionSymbolsViewOf(decl),
      [&](int32_t k) { return dependsOn(decl.tSymbols.items[k], parm, context); },
      [&](const SspDependentTransitionEntry& e) {
        if (e.firstOfSymbol) v = out.symbol(decl.tSymbols.items[e.symbol]);
        out.add(e.row, e.column, v, 0);
      });
  if (out.next() > before) block.stateTransFlags[stateIndex] = 1;
}

void cycleEntries(const SspStateDecl& decl, int32_t stateIndex, HostProgramSymbol* parm,
                  TransitionBuilder& out, SspBlock& block, int32_t& cycleRecord,
                  SspContext& context) {
  const CycleDeps deps = cycleDeps(decl, parm, context);
  if (!deps.damping && !deps.period) return;
  int32_t v = -1, period = -1;
  if (deps.damping) v = out.symbol(decl.rhoSymbol);
  if (deps.period) {
    period = out.symbol(decl.periodSymbol);
    if (v < 0) v = period;
  }
  const int32_t s = decl.firstStateIndex, w = decl.seriesCount;
  SspDerivCycle& record = block.cycles[cycleRecord++];
  record.stateIndex = stateIndex;
  record.dampingDepends = deps.damping ? 1 : 0;
  record.periodDepends = deps.period ? 1 : 0;
  record.periodLink = period;
  record.firstEntry = out.next();
  for (int32_t row = 0; row < 2 * w; ++row) {
    const int32_t j = row % w;
    out.add(s + row, s + j, v, 0);
    out.add(s + row, s + w + j, v, 0);
  }
  record.endEntry = out.next();
  block.stateTransFlags[stateIndex] = 1;
}

void trendEntries(const SspTrendDecl& decl, int32_t trendIndex, HostProgramSymbol* parm,
                  TransitionBuilder& out, SspBlock& block, SspContext& context) {
  if (!dependsOn(decl.dampingSymbol, parm, context)) return;
  block.trendTransFlags[trendIndex] = 1;
  const int32_t v = out.symbol(decl.dampingSymbol);
  if (!sspTrendDampingInTransition(decl.kind)) return;
  for (int32_t series = 0; series < decl.seriesCount; ++series) {
    const int32_t second = decl.firstStateIndex + 2 * series + 1;
    out.add(second, second, v, 1);
  }
}

void responseEntries(HostProgramSymbol* parm, TransitionBuilder& out, SspBlock& block,
                     SspContext& context) {
  const int32_t base = context.model.baseStateDim;
  if (context.decls.deplagIndexedCount > 0 && context.decls.deplagIndex != nullptr) {
    const SspDeplagIndex& index = *context.decls.deplagIndex;
    for (int32_t r = 0; r < index.n; ++r) {
      if (index.takesPart[r] == 0) continue;
      const int32_t row = index.firstLagState[r];
      if (block.lagTransRows != 0)
        for (int32_t c = 0; c < base; ++c) out.add(row, c, -1, 0);
    }
    // The dependent lag coefficients sit on their response's first lag row; the pattern is
    // sorted by row at the end, so they may come after every response's base columns.
    sspForEachDependentLagCoefficient(
        sspLagCoefficientSymbolsOf(index),
        [&](HostProgramSymbol* s) { return dependsOn(s, parm, context); },
        [&](int64_t cell, int32_t k, HostProgramSymbol* coefficient) {
          const auto r = static_cast<int32_t>(cell / index.n);
          if (index.takesPart[r] == 0) return;
          out.add(index.firstLagState[r], index.lagStateIndices[cell][k], out.symbol(coefficient),
                  0);
        });
  } else if (block.respTransRows != 0) {
    for (int32_t m = 0; m < context.decls.modelCount; ++m) {
      const SspModelDecl& model = context.decls.modelDecls[m];
      if (model.distribute == 0) continue;
      for (int32_t c = 0; c < base; ++c) out.add(model.responseStateIndex, c, -1, 0);
    }
  }
}

}  // namespace

int32_t sspDerivTransPattern(int32_t parmIndex, SspBlock& block, SspContext& context) {
  if (block.transCount <= 0) return 0;
  HostProgramSymbol* parm = context.decls.parmSymbols.items[parmIndex];
  startVector(block.transSymbols, parm, context);
  block.transValue = sspStepArray<int32_t>(context, block.transCount);
  block.transFlag = sspStepArray<int32_t>(context, block.transCount);
  for (int32_t e = 0; e < block.transCount; ++e) block.transValue[e] = -1;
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
  responseEntries(parm, out, block, context);
  out.finish();

  if (block.cycleCount > 0 && block.plainTransCount > 0) {
    block.plainTransEntries = sspStepArray<int32_t>(context, block.plainTransCount);
    int32_t plain = 0;
    for (int32_t e = 0; e < out.next() && plain < block.plainTransCount; ++e) {
      bool inCycle = false;
      for (int32_t c = 0; c < block.cycleCount; ++c)
        inCycle = inCycle || (e >= block.cycles[c].firstEntry && e < block.cycles[c].endEntry);
      if (!inCycle) block.plainTransEntries[plain++] = e;
    }
  }
  return 0;
}

}  // namespace ssm
