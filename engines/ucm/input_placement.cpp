// The diffuse columns of the augmented model run: the components' diffuse states, the random
// regression columns (and, with dependent lags, the fixed ones), then each input item's
// denominator block when it starts diffuse, then the dependent-lag columns or the fixed
// regression columns, and last the items' input coefficients.
#include "engines/ucm/input_placement.h"

#include <algorithm>

#include "engines/ucm/ucm_status.h"
#include "statespace/pool_slices.h"
#include "statespace/season_block.h"

using ssn_detail::allocateZeroed;

namespace {

// A season without a harmonic list contributes no states, so it takes no diffuse columns in the
// count below.
int32_t harmonicStates(const UvTrSeason& season) {
  if (season.nharm <= 0 || season.harm == nullptr) return 0;
  return static_cast<int32_t>(ssnTrigSeasonStates(season.slength, {season.nharm, season.harm}));
}

// The degree of the product of the ordinary and seasonal factors: arOrder 1 with seasonalArOrder 1
// and seasonLength 12 gives 13.
int32_t denominatorWidth(const UcmInputItem& item) {
  return item.arOrder + item.seasonalArOrder * item.seasonLength;
}

}  // namespace

// Gives the column at which the first item's block starts. A level with a slope and one season of
// length 12 gives 2 + 11 = 13 before the regression columns; a slope without a level adds nothing.
int32_t ucmDiffuseColumnsBeforeInputs(const uv_ucm& u, int32_t randomColumns,
                                      int32_t fixedColumns) {
  int32_t count = 0;
  if (u.levelPresent) count += u.slopePresent ? 2 : 1;
  if (u.autoregPresent && !u.Autoreg.stationary) count += 1;
  for (int32_t i = 0; i < u.nseason; ++i) count += u.Season[i].slength - 1;
  for (int32_t i = 0; i < u.ntrseason; ++i) count += harmonicStates(u.TrSeason[i]);
  for (int32_t i = 0; i < u.nbseason; ++i) count += u.BlockSeason[i].slength - 1;
  for (int32_t i = 0; i < u.ncycle; ++i) count += u.Cycle[i].stationary ? 0 : 2 * u.Cycle[i].order;
  count += randomColumns;
  // ucmPlaceInputs adds the fixed columns after the items' blocks only when there are no dependent
  // lags, so they are counted once either way.
  if (u.deplagsPresent) count += fixedColumns;
  return count;
}

// Writes the offsets into the items themselves through the description's pointer, even though `u`
// is const; they may already be changed when an error is returned. Without items, `placement` is
// left untouched.
int32_t ucmPlaceInputs(const uv_ucm& u, const double* data, int32_t stride, int32_t rows, int32_t a,
                       int32_t randomColumns, int32_t fixedColumns, int32_t dependentState,
                       HostPool* pool, UcmInputPlacement& placement) {
  const int32_t itemCount = u.transferInputCount;
  if (itemCount <= 0 || u.transferInputs == nullptr) return 0;
  UcmInputItem* items = static_cast<UcmInputItem*>(u.transferInputs);
  int32_t count = ucmDiffuseColumnsBeforeInputs(u, randomColumns, fixedColumns);
  for (int32_t i = 0; i < itemCount; ++i) {
    UcmInputItem& item = items[i];
    if (item.inputCount < 0 || denominatorWidth(item) < 0) return kUcmBadDescription;
    item.diffuseOffset = count;
    // The width includes the input columns, but `count` moves on by the denominator block alone,
    // as the inputs get their columns later. From count 3, with 2 inputs and a diffuse denominator
    // of 1, the offset is 3, the width 3 and the next count 4.
    item.diffuseWidth = item.inputCount + (item.startLevelGiven ? 0 : denominatorWidth(item));
    if (!item.startLevelGiven) count += denominatorWidth(item);
  }
  count += u.deplagsPresent ? u.Deplags.maxdegree : fixedColumns;
  // Needs a second pass: the input columns follow every item's denominator block, so their
  // positions are known only once all of those are counted.
  for (int32_t i = 0; i < itemCount; ++i) {
    items[i].columnPosition = count;
    count += items[i].inputCount;
  }
  const int32_t b = count;
  // Every item's state row and input columns must lie inside the block and the data rows.
  for (int32_t i = 0; i < itemCount; ++i) {
    const UcmInputItem& item = items[i];
    if (item.stateIndex < 0 || item.stateIndex >= a || item.firstInput < 0 ||
        item.firstInput + item.inputCount > stride)
      return kUcmBadDescription;
  }
  if (u.deplagsPresent && (dependentState < 0 || dependentState >= a)) return kUcmBadDescription;

  // Taken in 64 bits, since rows times a times b can exceed an int32_t.
  const int64_t block = int64_t{a} * b;
  placement.rows = rows;
  placement.stateCount = a;
  placement.diffuseCount = b;
  placement.loadings = allocateZeroed<double>(pool, std::max<int64_t>(int64_t{rows} * block, 1));
  placement.itemColumns = allocateZeroed<int32_t>(pool, itemCount);
  if (placement.loadings == nullptr || placement.itemColumns == nullptr) return kUcmNoMemory;
  for (int32_t i = 0; i < itemCount; ++i) {
    const UcmInputItem& item = items[i];
    placement.itemColumns[i] = item.columnPosition;
    for (int32_t t = 0; t < rows; ++t) {
      const double* values = data + int64_t{t} * stride + item.firstInput;
      double* target = placement.loadings + t * block;
      for (int32_t j = 0; j < item.inputCount; ++j) {
        // Each row t has an a by b block stored by rows; entries not written here stay 0. With a =
        // 3, b = 5, t = 2, state 1, column 3 and j = 1 the index is 30 + 5 + 3 + 1 = 39.
        target[int64_t{item.stateIndex} * b + item.columnPosition + j] = values[j];
        if (u.deplagsPresent)
          target[int64_t{dependentState} * b + item.columnPosition + j] = values[j];
      }
    }
  }
  return 0;
}
