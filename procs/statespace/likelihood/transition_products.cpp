// The transition products of the filter tables.
#include "procs/statespace/likelihood/transition_products.h"

#include <algorithm>

#include "statespace/vector_kernels.h"

namespace ssm {
namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// A state of order 1: T is one value t (or no stored entry, t = 0), and T X, T' X and t p t
// are scalar products. The forms below are the sparse kernels' own sums for that shape (a sum
// started at 0 and the one product added to it; the pair list's one item), so they give the
// same numbers without the kernels' row walk and calls at every step.
bool scalarTransition(const SparseRows* t) {
  return t != nullptr && t->rows == 1 && t->columns == 1 && t->rowTable != nullptr;
}

void scalarTimes(const SparseRows& t, const double* input, int32_t columns, double* output) {
  const SparseRowSlot& row = t.rowTable[0];
  if (row.count < 1) {
    std::fill(output, output + std::max(columns, 0), 0.0);
    return;
  }
  const double v = row.first[0].value;
  for (int32_t j = 0; j < columns; ++j) output[j] = 0.0 + v * input[j];
}

void scalarPairs(double* out, const double* P, const SparsePairItem* items, int32_t count,
                 int32_t accumulate) {
  if (!accumulate) out[0] = 0.0;
  for (int32_t p = 0; p < count; ++p)
    out[items[p].outputIndex] +=
        P[items[p].inputIndex] * items[p].first->value * items[p].second->value;
}

bool hasRows(const SparseRows* s) { return s != nullptr && s->rowTable != nullptr; }

}  // namespace

void sspTransitionTimes(const SspTransitionProducts& p, const double* input, int32_t columns,
                        double* output) {
  if (scalarTransition(p.transition))
    scalarTimes(*p.transition, input, columns, output);
  else
    ssnSparseMulBlock(output, p.transition, input, columns, 0);
}

void sspTransposedTimes(const SspTransitionProducts& p, const double* input, int32_t columns,
                        double* output) {
  if (scalarTransition(p.transition))
    scalarTimes(*p.transition, input, columns, output);
  else
    ssnSparseTransposeMul(output, p.transition, input, columns, 0);
}

void sspTransitionSandwich(const SspTransitionProducts& p, const double* P, double* out,
                           int32_t accumulate) {
  if (p.pairCount > 0 && scalarTransition(p.transition))
    scalarPairs(out, P, p.pairs, p.pairCount, accumulate);
  else if (p.pairCount > 0)
    ssnPackedAddPairs(out, P, p.transition->rows, p.pairs, p.pairCount, accumulate);
  else
    ssnSparseSandwichPackedT(out, p.transition, P, p.transition, accumulate);
}

void sspTransposedSandwich(const SspTransitionProducts& p, const double* N, double* out,
                           int32_t accumulate) {
  if (p.transposedPairCount > 0 && scalarTransition(p.transposed))
    scalarPairs(out, N, p.transposedPairs, p.transposedPairCount, accumulate);
  else if (p.transposedPairCount > 0)
    ssnPackedAddPairs(out, N, p.transposed->rows, p.transposedPairs, p.transposedPairCount,
                      accumulate);
  else
    ssnSparseSandwichPacked(out, p.transposed, N, p.transposed, accumulate);
}

void sspAddDisturbanceCov(const SspTransitionProducts& p, const double* in, double* out) {
  ssnVecAdd(out, in, p.disturbanceCov, static_cast<int32_t>(packedSize(p.stateDim)));
}

void sspDerivativeTimes(const SspDerivativeProducts& d, const double* input, int32_t columns,
                        double* output, int32_t accumulate) {
  if (hasRows(d.transitionDeriv))
    ssnSparseMulBlock(output, d.transitionDeriv, input, columns, accumulate);
  else if (!accumulate)
    std::fill(output, output + int64_t{d.stateDim} * columns, 0.0);
}

void sspDerivativeSandwich(const SspDerivativeProducts& d, bool first, const double* P,
                           double* out, int32_t accumulate) {
  if (!hasRows(d.transitionDeriv)) {
    if (!accumulate) std::fill(out, out + packedSize(d.stateDim), 0.0);
    return;
  }
  if (first)
    ssnSparseSandwichPacked(out, d.transitionDeriv, P, d.transition, accumulate);
  else
    ssnSparseSandwichPacked(out, d.transition, P, d.transitionDeriv, accumulate);
}

void sspAddDerivativeCov(const SspDerivativeProducts& d, const double* in, double* out) {
  ssnVecAdd(out, in, d.covDeriv, static_cast<int32_t>(packedSize(d.stateDim)));
}

void sspAddDerivativeCross(const SspDerivativeProducts& d, const double* in, double* out) {
  ssnVecAdd(out, in, d.crossDeriv, d.stateDim * d.crossColumns);
}

}  // namespace ssm
