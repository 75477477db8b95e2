// The 18-character model codes of the diagnosed models: the numbers each family chooses for
// moModelCode (spec kind, category, seasonal, trend and difference flags, transform digit
// and the number of inputs).
#pragma once

#include <cstdint>

#include "spec/arimax_spec.h"
#include "spec/esm_spec.h"
#include "spec/ucm_spec.h"

// Intermittent demand: kind 5, all flags "no", transform 0 ("105211100000000000" for 1, 0, 2).
void dgIdmModelCode(int32_t a, int32_t b, int32_t category, char code[18]);
// Smoothing: kind 4; seasonal and trend flags from the model code, transform code + 1.
void dgEsmModelCode(const EsmModel& spec, int32_t a, int32_t b, int32_t category, char code[18]);
// ARIMA: kind 2; flags from the dependent's differencing lags, transform code + 1, inputs.
void dgArimaModelCode(const ArimaxModel& model, int32_t a, int32_t b, int32_t category,
                      char code[18]);
// UCM: kind 3; season and slope flags, transform code + 1, the number of regressors.
void dgUcmModelCode(const UcmModel& model, int32_t a, int32_t b, int32_t category, char code[18]);
