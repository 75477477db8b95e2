// Forecasts of a fitted ARIMA(X) model made from its score state alone, as a score evaluator
// would make them: the stored recursions are continued with the future input values. The tests
// hold them against the engine's own forecasts to show that the state is complete.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/arima/score_state.h"

namespace arima_test {

// The forecasts of the transformed dependent series at positions t .. t + lead - 1, t the end
// of the data the state was built over. futureInputs[j] holds the untransformed values of
// input j at positions t, t + 1, ... (at least lead of them). A value the state does not hold
// comes out as NaN, so a comparison fails instead of reading past the state.
std::vector<double> scoreForecasts(const ArimaScoreState& state,
                                   const std::vector<std::vector<double>>& futureInputs,
                                   int32_t lead);

}  // namespace arima_test
