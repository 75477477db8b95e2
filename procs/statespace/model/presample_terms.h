// The pre-sample terms of lagged responses, shared by both run paths. An equation whose largest
// lag is K sees, at its observations 1 .. K-1, what the values before the sample contribute;
// each such term is a free diffuse coefficient of its own, carried by a spare lag column.
#pragma once

#include <cstdint>

namespace ssm {

struct SspDeplagIndex;
struct SspLagTable;

// The lag structure of the DEPLAG terms: per response whether it takes part and its number of
// lag states; per pair [r * n + q] the number of lags and the largest lag of q in r's equation.
struct SspLagShape {
  int32_t n = 0;
  const int32_t* takesPart = nullptr;
  const int32_t* lagStates = nullptr;
  const int32_t* lagCount = nullptr;
  const int32_t* largestLag = nullptr;
};

// The shape of the main path's lag index and of the stored-model path's lag table.
SspLagShape sspLagShapeOf(const SspDeplagIndex& index);
SspLagShape sspLagShapeOf(const SspLagTable& table);

// Where a pre-sample term lives: the augmentation column at `place` (1 .. its lag states - 1)
// after the first lag column of `response`.
struct SspPresampleSlot {
  int32_t response = -1;
  int32_t place = 0;
};

// The number of pre-sample terms of equation r: its largest lag less one (0 without lags).
int32_t sspPresampleTermCount(const SspLagShape& shape, int32_t r);

// Whether the spare lag columns (every lag column of a response but its first) hold every
// equation's pre-sample terms. When they do, the lag states before the sample are no unknowns of
// the model (they start at 0 with no variance) and the terms take their place; when they do not,
// the lag states before the sample stay diffuse.
bool sspPresampleTermsFit(const SspLagShape& shape);

// Whether lag state k (0 the first) of a lagged response is an unknown of the first time point
// (diffuse, with a unit in P*): the first always; the ones before the sample unless the
// pre-sample terms stand for them.
bool sspLagStateUnknownAtStart(const SspLagShape& shape, int32_t k);

// The starts of a response's L lag states from state `first`, as both run paths lay them out:
// each unknown of the first time point (sspLagStateUnknownAtStart) gets its unit in the diffuse
// loading (rows of `columns` values; its column `column` + k; null: none) and a unit on the
// packed P*'s diagonal (null: none).
void sspLayLagStateStarts(const SspLagShape& shape, int32_t L, int32_t first, int32_t column,
                          double* loading, int32_t columns, double* initialCov);

// The slot of term k (1 <= k <= the term count) of equation r: the terms in equation order are
// given the spare columns in response order. False when the terms do not fit or k is no term.
bool sspPresampleSlotOf(const SspLagShape& shape, int32_t r, int32_t k, SspPresampleSlot& slot);

// The pre-sample terms of equation r in the cross-block row of its first lag state (`columns`
// values): term k enters the data's time row k alone, 1 there and 0 at the other rows, in the
// column firstColumn(q) + place of its slot (q the slot's response, its first lag column);
// `timeRow` is the row of the data the build loads. Columns outside the row are not written.
template <class FirstColumn>
void sspWritePresampleTerms(const SspLagShape& shape, int32_t r, int32_t timeRow,
                            FirstColumn&& firstColumn, double* row, int32_t columns) {
  const int32_t terms = sspPresampleTermCount(shape, r);
  for (int32_t k = 1; k <= terms; ++k) {
    SspPresampleSlot slot;
    if (!sspPresampleSlotOf(shape, r, k, slot)) return;
    const int32_t column = firstColumn(slot.response) + slot.place;
    if (column >= 0 && column < columns) row[column] = timeRow == k ? 1.0 : 0.0;
  }
}

// Flags (one char per diffuse column, b in all) the spare lag columns that no pre-sample term
// takes: nothing ever loads them, so they are no diffuse effects of the model. `firstLagColumns`
// holds each response's first lag column. Gives their count: 0 when the terms do not fit, the
// spare columns then being the diffuse columns of the lag states before the sample.
int32_t sspIdleSpareColumns(const SspLagShape& shape, const int32_t* firstLagColumns, int32_t b,
                            char* flags);

}  // namespace ssm
