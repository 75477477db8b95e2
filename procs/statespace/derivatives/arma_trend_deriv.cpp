// The derivatives of an ARMA trend element's system: its precomputed slots placed into the
// packed derivative matrices, the transition-row derivatives of its AR coefficients, and the
// chain rule from the polynomial coefficients to the partial autocorrelations that are
// estimated.
#include "procs/statespace/model/arma_trend.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

int32_t differencingSpan(const SspTrendArmaTerm& term) {
  return term.d + term.seasonLength * term.sd;
}

// Places a packed block of the element's r' ARMA states at its position, times `scale`; with
// the differencing kept apart and initial 0 the first differencing state takes the first ARMA
// state's disturbance. Initial 1 writes nothing when the differencing is multiplied in: every
// state of the element is then diffuse.
void placeBlock(const SspTrendArmaTerm& term, int32_t initial, const double* block, double scale,
                double* packed) {
  const int32_t g = differencingSpan(term);
  const bool apart = term.differencedNotDiffuse != 0 && g > 0;
  if (initial != 0 && g > 0 && !apart) return;
  const int32_t s = term.position;
  const int32_t r = term.slots->dimension;
  for (int32_t i = 0; i < r; ++i)
    for (int32_t j = 0; j <= i; ++j)
      sspPackedAt(packed, s + i, s + j) = scale * block[static_cast<int64_t>(i) * (i + 1) / 2 + j];
  if (initial != 0 || !apart) return;
  const int32_t e = s + r;
  for (int32_t i = 0; i < r; ++i) sspPackedAt(packed, e, s + i) = sspPackedAt(packed, s + i, s);
  sspPackedAt(packed, e, e) = sspPackedAt(packed, s, s);
}

// Estimated AR and seasonal-AR coefficients come first among the element's columns.
int32_t arColumns(const SspTrendArmaTerm& term) {
  return (term.arEstimated != 0 && term.p > 0 ? term.p : 0) +
         (term.sarEstimated != 0 && term.sp > 0 ? term.sp : 0);
}

// g[b + first .. b + first + n) holds the derivatives with respect to n coefficients; each
// becomes the derivative with respect to the n partial autocorrelations:
// dF/dr_k = sum_j dF/dc_j dc_j/dr_k.
void chainPart(double* g, int32_t n, double* const* coefDerivs, double* w) {
  for (int32_t j = 0; j < n; ++j) w[j] = g[j];
  for (int32_t k = 0; k < n; ++k) {
    double sum = 0.0;
    for (int32_t j = 0; j < n; ++j) sum += w[j] * coefDerivs[k][j];
    g[k] = sum;
  }
}

}  // namespace

int32_t sspArmaElementBlock(const SspTrendArmaTerm& term, int32_t initial, double scale,
                            double* packed) {
  if (packed == nullptr) return 1;
  const int32_t g = differencingSpan(term);
  const int32_t r = term.stateSpan - (term.differencedNotDiffuse != 0 && g > 0 ? g : 0);
  if (r < 1) {
    sspPackedAt(packed, term.position, term.position) = scale;
    return 0;
  }
  if (term.slots == nullptr || term.varianceDependsOnParameters == 0) return 1;
  const SspArmaSlots& slots = *term.slots;
  placeBlock(term, initial, initial != 0 ? slots.initSlots[0] : slots.covSlots[0], scale, packed);
  return 0;
}

int32_t sspArmaDerivativePlacement(const SspTrendArmaTerm& term, int32_t initial,
                                   const SspElementParm& parm, double* packed) {
  const int32_t slot = sspArmaSlotOf(term, parm.column);
  if (slot < 0 || packed == nullptr) return 1;
  const SspArmaSlots& slots = *term.slots;
  placeBlock(term, initial, initial != 0 ? slots.initSlots[slot] : slots.covSlots[slot], 1.0,
             packed);
  return 0;
}

void sspArmaTransitionDerivative(const SspTrendArmaTerm& term, const SspElementParm& parm,
                                 SparseRows& dT) {
  if (parm.column < 0 || parm.column >= arColumns(term)) return;
  const int32_t slot = sspArmaSlotOf(term, parm.column);
  if (slot < 0 || dT.rowTable == nullptr || dT.entries == nullptr) return;
  const SspArmaSlots& slots = *term.slots;
  const int32_t s = term.position;
  const int32_t r = slots.dimension;
  const double* row = slots.rowSlots[slot];
  SparseEntry* entries = dT.entries + dT.entryCount;
  for (int32_t j = 0; j < r; ++j) entries[j] = {s + j, row[j]};
  dT.rowTable[s + r - 1] = {entries, r};
  dT.entryCount += r;
  // One ARMA state: the first differencing row repeats it, so it moves with the coefficient.
  if (term.differencedNotDiffuse != 0 && differencingSpan(term) > 0 && r == 1) {
    SparseEntry* next = dT.entries + dT.entryCount;
    next[0] = {s, row[0]};
    dT.rowTable[s + 1] = {next, 1};
    dT.entryCount += 1;
  }
}

void sspArmaTermGradientChain(const SspTrendArmaTerm& term, double* base) {
  if (term.slots == nullptr || base == nullptr) return;
  const int32_t terms[4] = {
      term.arEstimated != 0 ? term.p : 0, term.sarEstimated != 0 ? term.sp : 0,
      term.maEstimated != 0 ? term.q : 0, term.smaEstimated != 0 ? term.sq : 0};
  for (int32_t part = 0; part < 4; ++part) {
    if (terms[part] <= 0 || term.firstParm[part] < 0) continue;
    chainPart(base + term.firstParm[part], terms[part], term.slots->coefDerivs[part],
              term.slots->pacfWork);
  }
}

void sspArmaGradientChain(SspContext& context, double* g) {
  if (g == nullptr) return;
  sspArmaTrendsGradientChain(
      context.decls.trendDecls, context.decls.trendDeclCount,
      [](const SspTrendDecl& trend, int32_t j) {
        return trend.armaTerms != nullptr ? &trend.armaTerms[j] : nullptr;
      },
      g + context.estimation.parmsParmCount);
}

}  // namespace ssm
