// The value and variance of linear combinations of the state and the augmented (diffuse and
// regression) coefficients: one loading row of the state (n values) and one of the augmented
// part (k values) per combination, from a filter or smoother step's state, its packed
// covariance, the augmented estimate, its covariance and the cross term. Both run paths form
// their item, signal and EVAL values with it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "statespace/filter_records.h"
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
// fails is set to missing: the data do not determine it, and no value may pass for one.
struct SspItemEstimability {
  const double* stateProjector = nullptr;
  const double* nullProjector = nullptr;
};

// The state projector of the test at a smoother step: the smoothed diffuse loading A + P R of
// the n state elements (A and P the step's stored predicted record, R its smoothing cumulant)
// times the null-space projector (k by k), into `out` (n by k), with `work` of n k doubles.
// False, with nothing written, when n > 0 and the step lacks A, P or R.
bool sspEstimabilityStateProjector(const SmootherStoredState* stored,
                                   const SmootherCumulants* cumulants, int32_t n, int32_t k,
                                   const double* nullProjector, double* out, double* work);

// Where the values go: value[offset + i] and variance[offset + i] for row i.
struct SspItemValueArrays {
  double* value = nullptr;
  double* variance = nullptr;
};

// The rows of the smoothed signal of a time point's response values: the observation rows Z
// (n per value; one set for every time point unless `rowsVary`) and the design rows X of the
// augmented columns (k per value; null: none), both of the whole sample.
struct SspSignalRows {
  const double* observationRows = nullptr;
  bool rowsVary = false;
  const double* designRows = nullptr;
};

// The smoothed signal Z x + X beta-hat of the `count` values from `offset` and its variance into
// `out` at `offset`; `test` and `work` as for sspLoadingRowValues. Nothing without observation
// rows or a state part.
void sspSignalValues(const SspItemStatePart& part, const SspSignalRows& rows, int64_t offset,
                     int32_t count, const SspItemValueArrays& out, const SspItemEstimability* test,
                     double* work = nullptr);

// A state element's value x_e and variance P_ee of the step into value[t] and variance[t]: the
// smoothed irregulars and responses held in the state. Nothing when e is not one of the n
// elements or an array is null.
void sspStoreStateElement(const SspItemStatePart& part, int32_t e, int32_t t,
                          const SspItemValueArrays& out);

// Whether a filter step's record gives the filtered item values of its time point: the diffuse
// part has collapsed and the record holds the state before the last of the point's `count`
// response values (the filter calls back once per value).
bool sspFilteredValuesDue(const FilterStateRecord* record, bool collapsed, int32_t count);

// The loading rows of an item at the `count` response values of a time point, `perRow` values
// (one per response) to each data row of the point: for each data row r, `runRow(r)` first (the
// program for the row when the item's coefficients come from it; a nonzero status ends the rows
// and is returned), then `fillRow(g, gb)` for each of its values, g the value's state row (n
// doubles of G) and gb its augmented row (k doubles of Gb; null when k is 0 or Gb is null).
// Rows not reached keep what they hold. 0, or runRow's first nonzero status.
template <class RunRow, class FillRow>
int32_t sspForEachLoadingRow(int32_t count, int32_t perRow, int32_t n, int32_t k, double* G,
                             double* Gb, RunRow&& runRow, FillRow&& fillRow) {
  const int32_t m = perRow > 1 ? perRow : 1;
  int32_t filled = 0;
  for (int32_t r = 0; r < count / m; ++r) {
    if (const int32_t status = runRow(r); status != 0) return status;
    for (int32_t i = 0; i < m && filled < count; ++i, ++filled)
      fillRow(G + int64_t{filled} * n, k > 0 && Gb != nullptr ? Gb + int64_t{filled} * k : nullptr);
  }
  return 0;
}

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

// An EVAL item's terms as either path's records give them: regression terms (coefficient u_j on
// augmented column c_j), then COMP and TREND terms (coefficient times the loading rows of the
// item with that record index; a null coefficient list counts as all 0).
struct SspEvalItemTerms {
  const double* regressionCoefficients = nullptr;
  const int32_t* regressionColumns = nullptr;
  int32_t regressionCount = 0;
  const int32_t* comps = nullptr;
  const double* compCoefficients = nullptr;
  int32_t compCount = 0;
  const int32_t* trends = nullptr;
  const double* trendCoefficients = nullptr;
  int32_t trendCount = 0;
};

enum class SspItemKind { kTrend, kComp };

// Where an EVAL item's rows of the `count` values of a time point go, `perGroup` of them (one per
// response) to each data row: G (count by n) and Gb (count by k; null when k is 0), with itemG
// and itemGb of the same sizes for one term's rows; `regressionRows` the time point's rows of k
// regression values (null: none).
struct SspEvalRowTargets {
  int32_t count = 0, perGroup = 1, n = 0, k = 0;
  const double* regressionRows = nullptr;
  double* G = nullptr;
  double* Gb = nullptr;
  double* itemG = nullptr;
  double* itemGb = nullptr;
};

// The loading rows of an EVAL item, both run paths: zeroed, then its regression terms
// (sspAddEvalRegressionTerms), then each COMP and TREND term with a nonzero coefficient adds
// the coefficient times the term's rows, which `itemRows(kind, index, itemG, itemGb)` adds to
// the zeroed scratch rows (itemGb null when k is 0); it returns false when the record index names
// no item, and the term adds nothing.
template <class ItemRows>
void sspEvalLoadingRows(const SspEvalItemTerms& eval, const SspEvalRowTargets& to,
                        ItemRows&& itemRows) {
  const int64_t stateSize = int64_t{to.count} * to.n, regressionSize = int64_t{to.count} * to.k;
  double* const Gb = to.k > 0 ? to.Gb : nullptr;
  double* const itemGb = to.k > 0 ? to.itemGb : nullptr;
  std::fill(to.G, to.G + stateSize, 0.0);
  if (Gb != nullptr) std::fill(Gb, Gb + regressionSize, 0.0);
  sspAddEvalRegressionTerms(eval.regressionCoefficients, eval.regressionColumns,
                            eval.regressionCount, to.regressionRows, to.k, to.count, to.perGroup,
                            Gb, to.k);
  const auto addItem = [&](SspItemKind kind, int32_t index, double coefficient) {
    if (coefficient == 0.0) return;
    std::fill(to.itemG, to.itemG + stateSize, 0.0);
    if (itemGb != nullptr) std::fill(itemGb, itemGb + regressionSize, 0.0);
    if (!itemRows(kind, index, to.itemG, itemGb)) return;
    for (int64_t i = 0; i < stateSize; ++i) to.G[i] += coefficient * to.itemG[i];
    if (Gb != nullptr && itemGb != nullptr)
      for (int64_t i = 0; i < regressionSize; ++i) Gb[i] += coefficient * itemGb[i];
  };
  for (int32_t j = 0; j < eval.compCount && eval.comps != nullptr; ++j)
    addItem(SspItemKind::kComp, eval.comps[j],
            eval.compCoefficients != nullptr ? eval.compCoefficients[j] : 0.0);
  for (int32_t j = 0; j < eval.trendCount && eval.trends != nullptr; ++j)
    addItem(SspItemKind::kTrend, eval.trends[j],
            eval.trendCoefficients != nullptr ? eval.trendCoefficients[j] : 0.0);
}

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
