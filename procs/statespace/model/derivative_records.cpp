// The derivative records of a gradient pass.
#include "procs/statespace/model/derivative_records.h"

#include <algorithm>

namespace ssm {
namespace {

// Length of one stored triangle of a symmetric n x n matrix, diagonal included: n = 3 gives 6.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

void zero(double* values, int64_t count) {
  if (values != nullptr && count > 0) std::fill(values, values + count, 0.0);
}

}  // namespace

void sspPairDerivativeRecords(FilterModelState& state, ElementFilterRecord* records,
                              bool secondAugmentation) {
  const int32_t p = state.elementCount;
  state.currentRecords = records;
  state.previousRecords = records + p;
  // The flag starts at 0 even when the argument is true, which here only decides whether dS2 is
  // shared. sspClearDerivativeRecords reads this flag, so it clears the second arrays only once
  // the flag is nonzero.
  state.secondAugmentation = 0;
  auto* active = const_cast<int32_t*>(state.elementActive);
  for (int32_t j = 0; j < p; ++j) {
    const ElementFilterRecord& current = records[j];
    ElementFilterRecord& previous = records[p + j];
    // Only the pointers are copied, so current must already have its arrays when this runs.
    previous.dS = current.dS;
    previous.ds = current.ds;
    if (secondAugmentation) previous.dS2 = current.dS2;
    if (active != nullptr) active[j] = 1;
  }
}

void sspClearDerivativeRecords(FilterModelState& state, const SspDerivativeRecordShape& shape) {
  const int32_t p = state.elementCount;
  const int64_t n = shape.stateDim, d = shape.diffuseCount, series = shape.seriesCapacity;
  // Arrays shared by both halves are simply zeroed twice. The shape must not exceed what was
  // allocated, since the lengths come from it alone; null arrays are skipped.
  for (ElementFilterRecord* half : {state.currentRecords, state.previousRecords}) {
    if (half == nullptr) continue;
    for (int32_t j = 0; j < p; ++j) {
      ElementFilterRecord& e = half[j];
      zero(e.dx, n);
      zero(e.dP, packedSize(n));
      zero(e.dK, series * n);
      if (d > 0) {
        zero(e.ds, d);
        zero(e.dA, n * d);
        zero(e.dS, packedSize(d));
        zero(e.dE, series * d);
        if (state.secondAugmentation != 0) {
          zero(e.dS2, packedSize(d));
          zero(e.dA2, n * d);
          zero(e.dSecondRows, series * d);
        }
      }
    }
  }
  // Each accumulator holds one value per parameter, and those not allocated are passed over.
  for (double* accumulator :
       {state.collapsedGradient, state.diffuseGradient, state.diffuseLogDetTerms,
        state.collapsedLogDetTerms, state.diffuseQuadraticTerms, state.collapsedQuadraticTerms,
        state.s2Terms})
    zero(accumulator, p);
}

}  // namespace ssm
