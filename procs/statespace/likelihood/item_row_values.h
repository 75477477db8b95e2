// The value and variance of linear combinations of the state and the augmented (diffuse and
// regression) coefficients: one loading row of the state (n values) and one of the augmented
// part (k values) per combination, from a filter or smoother step's state, its packed
// covariance, the augmented estimate, its covariance and the cross term. Both run paths form
// their item, signal and EVAL values with it.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

namespace ssm {

// The step's state part: n state elements, k augmented columns.
struct SspItemStatePart {
  int32_t n = 0, k = 0;
  const double* x = nullptr;               // n
  const double* P = nullptr;               // packed n
  const double* betaHat = nullptr;         // k
  const double* betaCovariance = nullptr;  // packed k
  double* cross = nullptr;                 // n by k
};

// The estimability test of a loading row while the augmented part is rank deficient: the state
// row times `stateProjector` (n by k) and the augmented row times `nullProjector` (k by k) must
// both be negligible (a missing projector passes, as does an augmented row of zeros). A row that
// fails is set to missing, or keeps what it holds when `keepUnestimable` is set.
struct SspItemEstimability {
  const double* stateProjector = nullptr;
  const double* nullProjector = nullptr;
  bool keepUnestimable = false;
};

// Where the values go: value[offset + i] and variance[offset + i] for row i.
struct SspItemValueArrays {
  double* value = nullptr;
  double* variance = nullptr;
};

// The doubles of work sspLoadingRowValues needs for `rows` combinations of the part's n and k.
int64_t sspLoadingRowWorkSize(const SspItemStatePart& part, int32_t rows);

// Values and variances of `rows` combinations with state rows G (rows by n) and augmented rows
// Gb (rows by k; ignored when k is 0). Without a test (null) every row is formed at once.
// `work` holds sspLoadingRowWorkSize doubles, all 0; null: the routine allocates its own.
void sspLoadingRowValues(const SspItemStatePart& part, const double* G, const double* Gb,
                         int32_t rows, const SspItemValueArrays& out, int64_t offset,
                         const SspItemEstimability* test, double* work = nullptr);

// Adds an EVAL item's regression terms (coefficient u_j on augmented column c_j, `terms` of them)
// to the augmented rows Gb (rows of `stride` doubles) of `rows` combinations in groups of
// `perGroup` (the responses of one data row): in each group a term adds u_j times the first value
// of column c_j among the group's regression rows (rows of k values) that is not 0 (a missing
// value counts as not 0) to every row of the group. Nothing without regression rows.
void sspAddEvalRegressionTerms(const double* coefficients, const int32_t* columns, int32_t terms,
                               const double* regressionRows, int32_t k, int32_t rows,
                               int32_t perGroup, double* Gb, int32_t stride);

// Work doubles kept for the output callbacks of a pass, which run at every time point: one
// zeroed area at a time, taken again by the next caller. It grows from the pool (the group's)
// when a time point needs more, so a group allocates a few times, not once per time point.
struct SspItemScratch {
  HostPool* pool = nullptr;
  double* data = nullptr;
  int64_t capacity = 0;
};

// `doubles` zeroed doubles from `scratch`, or null when the pool cannot grow it (then the
// caller falls back on its own allocation).
double* sspTakeItemScratch(SspItemScratch* scratch, int64_t doubles);

}  // namespace ssm
