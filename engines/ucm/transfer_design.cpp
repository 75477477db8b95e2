// The numerator columns of transfer-function inputs: checked, copied from the data rows and
// found again among the fixed regression states.
#include "engines/ucm/transfer_design.h"

#include <algorithm>

#include "engines/ucm/transfer_denominator.h"
#include "engines/ucm/ucm_status.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

// Validates the transfer items, builds their part of the regression design and reports which state
// carries each column. The check comes first, because the build copies all input columns as one
// block and reads denominator coefficients without testing them again. The build keeps the raw
// inputs beside the filtered columns, since later denominator updates filter them afresh. Columns
// follow item order throughout, which is what lets the state lookup work by counting.
const UcmInputItem* itemsOf(const uv_ucm& u) {
  return static_cast<const UcmInputItem*>(u.transferInputs);
}

}  // namespace

namespace {

// Sums one per-item count in 64 bits; a total outside 1 to 2^30 - 1 comes back as 0, which callers
// treat as no columns.
int32_t boundedTotal(const uv_ucm& u, int32_t (*columns)(const UcmInputItem&)) {
  if (u.transferInputCount <= 0 || u.transferInputs == nullptr) return 0;
  int64_t total = 0;
  for (int32_t i = 0; i < u.transferInputCount; ++i) total += columns(itemsOf(u)[i]);
  return total > 0 && total < (int64_t{1} << 30) ? static_cast<int32_t>(total) : 0;
}

int32_t inputColumns(const UcmInputItem& item) { return item.inputCount; }

}  // namespace

int32_t ucmTransferColumnCount(const uv_ucm& u) { return boundedTotal(u, ucmTransferItemColumns); }

int32_t ucmTransferInputWidth(const uv_ucm& u) { return boundedTotal(u, inputColumns); }

int32_t ucmCheckTransferInputs(const uv_ucm& u) {
  if (u.transferInputCount == 0) return 0;
  if (u.transferInputCount < 0 || u.transferInputs == nullptr) return kUcmBadDescription;
  int64_t next = u.nindep;  // each item's columns follow the previous item's
  for (int32_t i = 0; i < u.transferInputCount; ++i) {
    const UcmInputItem& item = itemsOf(u)[i];
    // With nindep = 2, items of 3 and 1 inputs must start at columns 2 and 5; a gap or overlap
    // would make the block copy assign the wrong columns.
    if (item.inputCount < 1 || item.inputCount > (1 << 20) || item.firstInput != next)
      return kUcmBadDescription;
    if (item.arOrder < 0 || item.seasonalArOrder < 0 || item.seasonLength < 1 ||
        item.arOrder > (1 << 15) || item.seasonalArOrder > (1 << 15) ||
        item.seasonLength > (1 << 15))
      return kUcmBadDescription;
    if (ucmTransferDenominatorOrder(item) > 0 && item.denominator == nullptr)
      return kUcmBadDescription;
    next += item.inputCount;
  }
  // A separate pass, so a malformed item anywhere is reported ahead of an unsupported denominator.
  for (int32_t i = 0; i < u.transferInputCount; ++i) {
    const UcmInputItem& item = itemsOf(u)[i];
    // A denominator is carried as design columns that follow it; the dependent-lag form
    // keeps its regression columns in the state apart from the loadings: not carried.
    if (ucmTransferDenominatorOrder(item) > 0 && u.deplagsPresent) return kUcmTransferDenominator;
  }
  return 0;
}

int32_t ucmBuildTransferColumns(const uv_ucm& u, const double* values, int32_t rows, int32_t width,
                                HostPool* pool, UcmRegressionDesign& design) {
  const int32_t count = ucmTransferColumnCount(u);
  const int32_t inputs = ucmTransferInputWidth(u);
  // Both widths are set before the early return, so a design without items still matches the count
  // that ucmTransferCoefficientStates compares.
  design.transferColumnCount = count;
  design.transferInputWidth = inputs;
  if (count == 0) return 0;
  design.transferValues = allocateZeroed<double>(pool, int64_t{rows} * count);
  design.transferInputs = allocateZeroed<double>(pool, int64_t{rows} * inputs);
  if (design.transferValues == nullptr || design.transferInputs == nullptr) return kUcmNoMemory;
  // The items' columns stand side by side after the inputs (checked), so one block copy.
  ucmCopyBlock(design.transferInputs, inputs, 0, values + u.nindep, width, inputs, rows);
  int32_t raw = 0;
  int32_t column = 0;
  for (int32_t i = 0; i < u.transferInputCount; ++i) {
    const UcmInputItem& item = itemsOf(u)[i];
    const int32_t r = ucmTransferDenominatorOrder(item);
    // At least one element is requested, so an item with r = 0 still gets a valid pointer, though
    // its phi is not read.
    double* phi = allocateZeroed<double>(pool, std::max(r, 1));
    if (phi == nullptr) return kUcmNoMemory;
    if (r > 0) ucmTransferDenseDenominator(item, item.denominator, phi);
    // Each item writes its own columns within rows shared by all items, hence the full widths as
    // strides.
    const int32_t st = ucmFillTransferItemColumns(item, phi, design.transferInputs + raw, inputs,
                                                  rows, design.transferValues + column, count);
    if (st != 0) return st;
    raw += item.inputCount;
    column += ucmTransferItemColumns(item);
  }
  return 0;
}

int32_t ucmTransferCoefficientStates(const uv_ucm& u, const UcmRegressionDesign& design,
                                     int32_t firstFixedState, UcmTransferCoefficient* out) {
  // A design built for a different number of transfer columns yields no entries. With 6 fixed
  // columns, 3 of them transfer columns, and firstFixedState = 4, the first entry gets state 7.
  if (design.transferColumnCount != ucmTransferColumnCount(u)) return 0;
  // The transfer columns close the fixed design.
  int32_t state = firstFixedState + design.fixedColumns - design.transferColumnCount;
  int32_t count = 0;
  for (int32_t i = 0; i < u.transferInputCount; ++i)
    for (int32_t j = 0; j < ucmTransferItemColumns(itemsOf(u)[i]); ++j, ++count)
      if (out != nullptr) out[count] = {i, j, state + count};
  // The count is the same with a null out, so a first call can size the array.
  return count;
}
