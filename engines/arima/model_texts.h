// The texts an ARIMA model hands out for people: the one-line model label (a format template
// with a "%.*s" where the reader puts a series name) and the names of its parameters
// ("AR1_12"). Pure functions of the model.
#pragma once

#include <cstdint>
#include <string_view>

#include "engines/arima/arima_model.h"
#include "framework/model_object.h"
#include "tidemark/host/layout_pins.h"

// Longest label, in UTF-16 units, and the text area of the label record.
inline constexpr int32_t kArmLabelCapacity = 256;
inline constexpr int32_t kArmLabelAreaUnits = 2560;

// The label record of attribute 113.
struct ArimaModelLabel {
  int32_t length;
  char16_t text[kArmLabelAreaUnits];
};
TM_PIN_OFFSET(ArimaModelLabel, text, 4);
TM_PIN_SIZE(ArimaModelLabel, 4 + 5120);

// The label of the model, e.g. "ARIMA:  %.*s  ~ D = (1,s)  Q = ((1)(1)s)   NOINT" for the
// airline model. A factor whose lags are all multiples of the season length (above 1) is
// seasonal: its lags are written in seasons with an "s" after them, and a differencing lag
// equal to the season length is written "s". 0, or -1 (the record cleared) when the label does
// not fit in kArmLabelCapacity units.
int32_t armModelLabel(const ArimaModel& model, int32_t seasonLength, ArimaModelLabel* out);

// The name of a coefficient: the base, the factor number, "_", the lag (AR1_12, NUM2_3). Empty
// (length 0) when it would pass 32 units.
void armParameterName(std::u16string_view base, int32_t factor, int32_t lag, MoCountedName* out);
