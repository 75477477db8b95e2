// The constant coefficients in the order of the fixed design: inputs, spline regressors,
// transfer-function terms.
#include "ucengine/regression_estimates.h"

#include <algorithm>

#include "engines/ucm/input_series.h"
#include "engines/ucm/transfer_design.h"
#include "runtime/pool_array.h"

// Counts the coefficients of both kinds, allocates from the pool, then calls the same two helpers
// again to fill in their places and reads each place's estimate and variance from the state. The
// results are cleared first and set only at the end, so a return without a model or without memory
// leaves count 0 and a null array.
int32_t uvcRegressionEstimates(const UvcWorkArea& area, HostPool* pool, UvcGroupResults& results) {
  results.regressionEstimateCount = 0;
  results.regressionEstimates = nullptr;
  const UcmEstimates& e = area.estimates;
  if (e.finalModel == nullptr || e.fitted == nullptr) return 0;
  const WorkModel& m = e.finalModel->model;
  // The fixed part starts after the inputs' own states: first input state 4 with 2 such states
  // gives 6.
  const int32_t firstFixed = m.firstInputState + m.stateInputCount;
  const int32_t inputs = ucmFixedCoefficients(e, nullptr);
  const int32_t transfers =
      ucmTransferCoefficientStates(e.fitted->ucm, e.finalModel->design, firstFixed, nullptr);
  if (inputs + transfers == 0) return 0;
  auto* out = rtPoolArray<UvcRegressionEstimate>(pool, inputs + transfers);
  // At least one entry is requested, so an empty kind is not mistaken for kUvcNoMemory.
  auto* inputPlaces = rtPoolArray<UcmFixedCoefficient>(pool, std::max(inputs, 1));
  auto* transferPlaces = rtPoolArray<UcmTransferCoefficient>(pool, std::max(transfers, 1));
  if (out == nullptr || inputPlaces == nullptr || transferPlaces == nullptr) return kUvcNoMemory;
  ucmFixedCoefficients(e, inputPlaces);
  ucmTransferCoefficientStates(e.fitted->ucm, e.finalModel->design, firstFixed, transferPlaces);
  for (int32_t k = 0; k < inputs + transfers; ++k) {
    UvcRegressionEstimate& r = out[k];
    r = UvcRegressionEstimate{};
    int32_t state = 0;
    if (k < inputs) {
      r.source = kUvcCoefficientOfInput;
      r.index = inputPlaces[k].input;
      r.term = inputPlaces[k].term;
      state = inputPlaces[k].state;
    } else {
      // With 3 inputs and 2 transfers, k = 3 reads transferPlaces[0].
      const UcmTransferCoefficient& t = transferPlaces[k - inputs];
      r.source = kUvcCoefficientOfTransfer;
      r.index = t.item;
      r.term = t.term;
      state = t.state;
    }
    ucmStateEstimate(e, state, &r.estimate, &r.variance);
  }
  results.regressionEstimateCount = inputs + transfers;
  results.regressionEstimates = out;
  return 0;
}
