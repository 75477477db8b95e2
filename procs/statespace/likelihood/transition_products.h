// The transition products that both run paths' filter tables form from the sparse rows of T and
// its transposed copy: T X, T' X, T P T' and T' N T (from their pair lists when the layout made
// them), Q added; and a parameter's derivative products dT X, dT P T' and T P dT'. A state of
// order 1 takes the scalar forms of the same sums. The paths keep T, T', the pair lists and Q in
// different records; the caller hands them over.
#pragma once

#include <cstdint>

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

// A parameter's derivative dT (null or without rows: zero): output (+)= dT input, and
// out (+)= dT P T' (`first`) or T P dT' (packed).
void sspDerivativeTimes(const SparseRows* dT, int32_t stateDim, const double* input,
                        int32_t columns, double* output, int32_t accumulate);
void sspDerivativeSandwich(const SparseRows* dT, const SparseRows* transition, bool first,
                           int32_t stateDim, const double* P, double* out, int32_t accumulate);

}  // namespace ssm
