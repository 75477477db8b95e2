// The numerator columns of transfer-function inputs: checked, copied from the data rows and
// found again among the fixed regression states.
#include "engines/ucm/transfer_design.h"

#include "engines/ucm/ucm_status.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

const UcmInputItem* itemsOf(const uv_ucm& u) {
  return static_cast<const UcmInputItem*>(u.transferInputs);
}

}  // namespace

int32_t ucmTransferColumnCount(const uv_ucm& u) {
  if (u.transferInputCount <= 0 || u.transferInputs == nullptr) return 0;
  int64_t total = 0;
  for (int32_t i = 0; i < u.transferInputCount; ++i) total += itemsOf(u)[i].inputCount;
  return total > 0 && total < (int64_t{1} << 30) ? static_cast<int32_t>(total) : 0;
}

int32_t ucmCheckTransferInputs(const uv_ucm& u) {
  if (u.transferInputCount == 0) return 0;
  if (u.transferInputCount < 0 || u.transferInputs == nullptr) return kUcmBadDescription;
  int64_t next = u.nindep;  // each item's columns follow the previous item's
  for (int32_t i = 0; i < u.transferInputCount; ++i) {
    const UcmInputItem& item = itemsOf(u)[i];
    if (item.inputCount < 1 || item.inputCount > (1 << 20) || item.firstInput != next)
      return kUcmBadDescription;
    if (item.arOrder < 0 || item.seasonalArOrder < 0 || item.seasonLength < 1)
      return kUcmBadDescription;
    next += item.inputCount;
  }
  for (int32_t i = 0; i < u.transferInputCount; ++i) {
    const UcmInputItem& item = itemsOf(u)[i];
    if (item.arOrder > 0 || item.seasonalArOrder > 0) return kUcmTransferDenominator;
  }
  return 0;
}

int32_t ucmBuildTransferColumns(const uv_ucm& u, const double* values, int32_t rows, int32_t width,
                                HostPool* pool, UcmRegressionDesign& design) {
  const int32_t count = ucmTransferColumnCount(u);
  design.transferColumnCount = count;
  if (count == 0) return 0;
  design.transferValues = allocateZeroed<double>(pool, int64_t{rows} * count);
  if (design.transferValues == nullptr) return kUcmNoMemory;
  // The items' columns stand side by side after the inputs (checked), so one block copy.
  ucmCopyBlock(design.transferValues, count, 0, values + u.nindep, width, count, rows);
  return 0;
}

int32_t ucmTransferCoefficientStates(const uv_ucm& u, const UcmRegressionDesign& design,
                                     int32_t firstFixedState, UcmTransferCoefficient* out) {
  if (design.transferColumnCount != ucmTransferColumnCount(u)) return 0;
  // The transfer columns close the fixed design.
  int32_t state = firstFixedState + design.fixedColumns - design.transferColumnCount;
  int32_t count = 0;
  for (int32_t i = 0; i < u.transferInputCount; ++i)
    for (int32_t j = 0; j < itemsOf(u)[i].inputCount; ++j, ++count)
      if (out != nullptr) out[count] = {i, j, state + count};
  return count;
}
