// Rules of single terms of the observation equation that both run paths' evaluations share,
// applied to values each path has read from its own records.
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"

namespace ssm {

struct SspVarmaSpec;

// A COMP on a block without state elements: its coefficients c (width values) times the
// block's initial state a0 are a fixed offset, and c times its diffuse loading A1 (width rows
// of diffuseCount values) are the row's entries in the block's regression columns, c itself
// when the block gives no A1.
struct SspOffsetComp {
  const double* coefficients = nullptr;
  int32_t width = 0;
  const double* a0 = nullptr;  // null: no initial state, no offset
  const double* a1 = nullptr;  // null: c stands in the columns as it is
  int32_t diffuseCount = 0;
  int32_t firstColumn = 0;  // the block's first regression column
};

// c a0 (0 without a0).
double sspOffsetCompValue(const SspOffsetComp& comp);

// Writes the COMP's entries into `regressionRow` (rowWidth columns); false when they would not
// fit in the row (an inconsistent model).
bool sspWriteOffsetCompColumns(const SspOffsetComp& comp, double* regressionRow, int32_t rowWidth);

// The work doubles a used VARMA block of `width` states adds to the evaluation's work area: its
// coefficient matrices, and the Kronecker systems of a stationary covariance that is not
// diagonal.
int64_t sspVarmaObsWorkDoubles(int32_t width, const SspVarmaSpec* varma);

// The work doubles all the used VARMA blocks of either path's `count` STATE records add:
// `varmaOf(block)` gives a block's specification (null: none).
template <class Block, class VarmaOf>
int64_t sspVarmaBlocksWork(const Block* blocks, int32_t count, VarmaOf varmaOf) {
  int64_t extra = 0;
  for (int32_t s = 0; s < count; ++s) {
    const Block& block = blocks[s];
    if (block.used == 0 || block.kind != kSspStateVarma) continue;
    extra += sspVarmaObsWorkDoubles(block.width, varmaOf(block));
  }
  return extra;
}

// The shape of a BY group's observation arrays: `values` observation values of at most
// `perPoint` per time point over `rows` data rows, a states, b diffuse columns, `parms`
// parameters and the used VARMA blocks' extra work doubles.
struct SspObservationArrayShape {
  int64_t values = 0;
  int64_t perPoint = 0;
  int64_t rows = 0;
  int64_t a = 0;
  int64_t b = 0;
  int64_t parms = 0;
  int64_t varmaWork = 0;
};

// The work doubles the evaluation and the system writers share: 2 v^2 + n + 4 ((a + 8 v)(a + b)
// + p^2) plus the VARMA blocks' part.
int64_t sspObservationWorkDoubles(const SspObservationArrayShape& shape);

// Whether the loading arrays (a or b doubles per value) and the work area stay within the
// largest single allocation of 2^31 - 1 bytes.
bool sspObservationArraysFit(const SspObservationArrayShape& shape);

}  // namespace ssm

namespace ssm {

// Row `row` of a block's W= matrix (g columns) from its list of `count` values: put(index, at)
// stores value `index` of the list in column `at` of the row. An identity W gives one value on
// the diagonal, a diagonal W one value per row, a full W a row of g; entries past the list stay
// as they are. The first nonzero status of put is returned.
template <class Put>
int32_t sspPlaceWRow(bool identity, bool diagonal, int32_t row, int32_t g, int32_t count,
                     Put&& put) {
  const auto place = [&](int32_t index, int32_t at) { return index < count ? put(index, at) : 0; };
  if (identity) return place(0, row);
  if (diagonal) return place(row, row);
  int32_t status = 0;
  for (int32_t c = 0; c < g && status == 0; ++c) status = place(row * g + c, c);
  return status;
}

}  // namespace ssm
