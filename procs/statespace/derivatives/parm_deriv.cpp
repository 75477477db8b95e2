// The derivatives of the system matrices by one PARMS parameter: the cleared target, the values
// of the parameter's transition-derivative entries (program values, continuous-time exponential
// rates, cycle dampings and periods) and the covariance part.
#include "procs/statespace/derivatives/parm_deriv.h"

#include <algorithm>
#include <cmath>

#include "procs/statespace/derivatives/carried_deriv_rows.h"
#include "procs/statespace/derivatives/cycle_rotation_deriv.h"
#include "procs/statespace/derivatives/parm_deriv_parts.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "statespace/rotation_block.h"
#include "statespace/row_writers.h"
#include "statespace/sparse_rows.h"

namespace ssm {

using namespace parmderiv;

namespace {

// The used TREND item whose states hold `state`; null when none does.
const SspTrendDecl* trendAt(int32_t state, const SspStatementDecls& decls) {
  for (int32_t t = 0; t < decls.trendDeclCount; ++t) {
    const SspTrendDecl& item = decls.trendDecls[t];
    if (item.used != 0 && state >= item.firstStateIndex &&
        state < item.firstStateIndex + item.width)
      return &item;
  }
  return nullptr;
}

// Entry e takes its value's derivative; a TREND's damping or rate entry that derivative times
// the entry's own by the value (1 for a damping c, x e^(c x) for the exponential of a rate).
void plainEntry(const SspBlock& block, int32_t e, const SspDerivValues& values, double gap,
                const SspContext& context) {
  const int32_t place = block.transValue[e];
  if (place < 0) return;
  SparseEntry& entry = block.transMatrix->entries[e];
  double value = values.at(place);
  if (block.transFlag[e] == 1) {
    if (const SspTrendDecl* item = trendAt(entry.column, context.decls)) {
      const double rate = valueOf(item->dampingSymbol, item->dampingValue);
      value *= sspTrendRateEntryDerivative(item->kind, rate, gap);
    }
  }
  entry.value = value;
}

// A cycle's transition rows: first half (rho C, rho S), second half (-rho S, rho C), with
// lambda = 2 pi / p and (S, C) its sine and cosine (of lambda x and with rho^x in continuous
// time). The derivatives (a, b) of the first half's pair go to every row as (a, b) or (-b, a),
// into the two entries the pattern keeps for each row.
void cycleEntries(const SspBlock& block, const SspDerivCycle& record, const SspDerivValues& values,
                  double x, const SspContext& context) {
  if (record.stateIndex < 0 || record.stateIndex >= context.decls.stateDeclCount) return;
  const SspStateDecl& item = context.decls.stateDecls[record.stateIndex];
  const int32_t k = item.seriesCount;
  if (record.endEntry - record.firstEntry < 4 * k) return;
  const double rho = valueOf(item.rhoSymbol, item.rhoValue);
  const double period = valueOf(item.periodSymbol, item.periodValue);
  const double u =
      record.dampingDepends != 0 ? values.at(block.transValue[record.firstEntry]) : 0.0;
  const double D = record.periodDepends != 0 ? values.at(record.periodLink) : 0.0;
  const SspCycleRotationDeriv d =
      sspCycleRotationDerivative({rho, period, item.continuousTime != 0 ? 1 : 0, x, u, D});
  // The entries of each row in column order, as both paths lay out the rotation's rows.
  PatternValueWriter stored{block.transMatrix->entries + record.firstEntry};
  ssnRotationRows(stored, item.firstStateIndex, k, {d.a, d.b});
}

// The carried rows of dT: a carried response's row takes z' dT over the first L states
// (sspLoadedTransitionRow) in its entries of columns below L (its lag coefficients are plain
// entries).
void carriedEntries(const SspBlock& block, int32_t t, const SspContext& context) {
  const bool deplag = deplagCarried(context);
  if ((deplag ? block.lagTransRows : block.respTransRows) == 0) return;
  const SparseRows& dT = *block.transMatrix;
  const int32_t L = std::min(context.model.baseStateDim, dT.rows);
  double* sum = context.model.systemWork;
  if (sum == nullptr) return;
  forEachCarried(context, t, deplag, [&](int32_t state, const double* z) {
    if (state < 0 || state >= dT.rows) return;
    sspLoadedTransitionRow(dT, z, L, sum);
    const SparseRowSlot& carried = dT.rowTable[state];
    for (int32_t e = 0; e < carried.count; ++e)
      if (carried.first[e].column < L) carried.first[e].value = sum[carried.first[e].column];
  });
}

// The values of the parameter's transition-derivative entries; the carried rows last, from the
// rows they combine.
void transitionEntries(const SspBlock& block, double gap, int32_t t, const SspContext& context) {
  if (block.transMatrix == nullptr || block.transCount <= 0) return;
  const SspDerivValues values =
      fetchValues(block, block.transDerivProgram, block.transDerivKept, context);
  const int32_t entries = std::min(block.transCount, block.transMatrix->entryCount);
  if (block.plainTransCount >= 0) {
    for (int32_t k = 0; k < block.plainTransCount; ++k) {
      const int32_t e = block.plainTransEntries[k];
      if (e >= 0 && e < entries) plainEntry(block, e, values, gap, context);
    }
  } else {
    for (int32_t e = 0; e < entries; ++e) plainEntry(block, e, values, gap, context);
  }
  for (int32_t c = 0; c < block.cycleCount; ++c) {
    const SspDerivCycle& record = block.cycles[c];
    if (record.firstEntry >= 0 && record.endEntry <= entries)
      cycleEntries(block, record, values, gap, context);
  }
  carriedEntries(block, t, context);
}

}  // namespace

int32_t sspParmDerivative(int32_t parm, SspContext& context, int32_t initial, double gap,
                          int32_t t) {
  if (context.model.parmBlocks == nullptr || parm < 0 || parm >= context.model.parmBlockCount)
    return 0;
  const SspBlock& block = context.model.parmBlocks[parm];
  double* target = initial != 0 ? context.model.elementDerivCov2 : context.model.elementDerivCov;
  const int64_t n = context.model.stateDim;
  if (target != nullptr && n > 0) std::fill(target, target + n * (n + 1) / 2, 0.0);
  transitionEntries(block, gap, t, context);
  return sspParmCovDerivative(block, t, gap, initial, target, context);
}

}  // namespace ssm
