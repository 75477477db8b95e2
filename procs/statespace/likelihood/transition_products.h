// The transition products that both run paths' filter tables form from the sparse rows of T and
// its transposed copy: T X, T' X, T P T' and T' N T (from their pair lists when the layout made
// them), Q added; and a parameter's derivative products dT X, dT P T' and T P dT'. A state of
// order 1 takes the scalar forms of the same sums. The paths keep T, T', the pair lists and Q in
// different records; each path names how its table context gives them, and the fill functions
// below write the product slots of both tables once from that.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"
#include "statespace/sparse_rows.h"

namespace ssm {

struct SspTransitionProducts {
  const SparseRows* transition;
  const SparseRows* transposed;
  const SparsePairItem* pairs;  // T P T'; null or count 0: the sandwich kernel
  int32_t pairCount;
  const SparsePairItem* transposedPairs;  // T' N T
  int32_t transposedPairCount;
  const double* disturbanceCov;
  int32_t stateDim;
};

// output = T input (columns columns), T' input.
void sspTransitionTimes(const SspTransitionProducts& p, const double* input, int32_t columns,
                        double* output);
void sspTransposedTimes(const SspTransitionProducts& p, const double* input, int32_t columns,
                        double* output);
// out (+)= T P T', T' N T (packed).
void sspTransitionSandwich(const SspTransitionProducts& p, const double* P, double* out,
                           int32_t accumulate);
void sspTransposedSandwich(const SspTransitionProducts& p, const double* N, double* out,
                           int32_t accumulate);
// out = in + Q (packed).
void sspAddDisturbanceCov(const SspTransitionProducts& p, const double* in, double* out);

// What a parameter row's derivative slots read: dT (null or without rows: zero), T, dQ
// (packed) and dC (stateDim x crossColumns; null without a cross derivative block).
struct SspDerivativeProducts {
  const SparseRows* transitionDeriv;
  const SparseRows* transition;
  const double* covDeriv;
  const double* crossDeriv;
  int32_t crossColumns;
  int32_t stateDim;
};

// output (+)= dT input, and out (+)= dT P T' (`first`) or T P dT' (packed).
void sspDerivativeTimes(const SspDerivativeProducts& d, const double* input, int32_t columns,
                        double* output, int32_t accumulate);
void sspDerivativeSandwich(const SspDerivativeProducts& d, bool first, const double* P,
                           double* out, int32_t accumulate);
// out = in + dQ (packed), out = in + dC.
void sspAddDerivativeCov(const SspDerivativeProducts& d, const double* in, double* out);
void sspAddDerivativeCross(const SspDerivativeProducts& d, const double* in, double* out);

// Slots 1 to 6 of a system table (T x, T P T', T' N T, T' x, + Q, Q) from the path's
// `productsOf`, which reads them off the table's context.
template <SspTransitionProducts (*productsOf)(const StateSpaceSystemOps*)>
void sspFillTransitionSlots(StateSpaceSystemOps& ops) {
  ops.transitionTimesColumns = [](const StateSpaceSystemOps* o, const double* input,
                                  int32_t columns, double* output) {
    sspTransitionTimes(productsOf(o), input, columns, output);
  };
  ops.propagateCovariance = [](const StateSpaceSystemOps* o, const double* P, double* out,
                               int32_t accumulate) {
    sspTransitionSandwich(productsOf(o), P, out, accumulate);
  };
  ops.propagateTransposed = [](const StateSpaceSystemOps* o, const double* N, double* out,
                               int32_t accumulate) {
    sspTransposedSandwich(productsOf(o), N, out, accumulate);
  };
  ops.transposedTimesColumns = [](const StateSpaceSystemOps* o, const double* input,
                                  int32_t columns, double* output) {
    sspTransposedTimes(productsOf(o), input, columns, output);
  };
  ops.addDisturbanceCovariance = [](const StateSpaceSystemOps* o, const double* in,
                                    double* out) { sspAddDisturbanceCov(productsOf(o), in, out); };
  ops.disturbanceCovariance = [](const StateSpaceSystemOps* o) {
    return productsOf(o).disturbanceCov;
  };
}

// Slots 3 to 8 of a derivative table (dT x, dT P T', T P dT', + dQ, + dC) from the path's
// `derivativesOf` of a row; slot 8 only when `cross` (a cross derivative block).
template <SspDerivativeProducts (*derivativesOf)(const StateBlockOps*, int32_t row)>
void sspFillDerivativeSlots(StateBlockOps& ops, bool cross) {
  ops.derivativeTimesColumns = [](const StateBlockOps* o, int32_t row, const double* input,
                                  int32_t columns, double* output, int32_t accumulate) {
    sspDerivativeTimes(derivativesOf(o, row), input, columns, output, accumulate);
  };
  ops.firstDerivativeProduct = [](const StateBlockOps* o, int32_t row, const double* P,
                                  double* out, int32_t accumulate) {
    sspDerivativeSandwich(derivativesOf(o, row), true, P, out, accumulate);
  };
  ops.secondDerivativeProduct = [](const StateBlockOps* o, int32_t row, const double* P,
                                   double* out, int32_t accumulate) {
    sspDerivativeSandwich(derivativesOf(o, row), false, P, out, accumulate);
  };
  ops.addDerivativeCovariance = [](const StateBlockOps* o, int32_t row, const double* in,
                                   double* out) {
    sspAddDerivativeCov(derivativesOf(o, row), in, out);
  };
  ops.addDerivativeRegression = nullptr;
  if (cross)
    ops.addDerivativeRegression = [](const StateBlockOps* o, int32_t row, const double* in,
                                     double* out) {
      sspAddDerivativeCross(derivativesOf(o, row), in, out);
    };
}

}  // namespace ssm
