// Writer of an ARIMA model with transfer-function inputs as an ARIMAXSpec document, from the
// record the ARIMAXSpec reader produces (polynomial degrees as lags, seasonal ones already
// scaled, so every factor is written as SIMPLE and every difference as its lag). Also the
// Filter and Predefined pieces, which other writers share.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "diagnose/spec_writer_esm.h"
#include "spec/arimax_spec.h"

// What the ARIMAXSpec writer takes besides the model; every part but the model may be empty.
struct ArimaxWriterInput {
  const ArimaxModel* model = nullptr;            // required, with its series
  const ArimaxEstimation* estimation = nullptr;  // null: no EstimationOptions element
  std::span<const std::u16string_view> symbols;  // [0] the dependent, [i + 1] input i
  std::span<const int32_t> eventFlags;           // [i + 1] == 1: input i is an event
  uint32_t curveMask = 0;                        // Predefined curves, bit 1 LINEAR ...
};

// The ARIMAXSpec document: on success *text (from `pool`, the caller frees it) and *length;
// on failure a null text, length 0 and the status (-2 for a missing model).
int32_t dgWriteArimaxSpec(HostPool* pool, const SpecWriterNames& names,
                          const ArimaxWriterInput& input, char16_t** text, int64_t* length);

// One Filter element of `count` polynomials with the given type word; nothing for count 0.
int32_t dgAppendFilter(SpecText& out, const ArimaxPolynomial* factors, std::string_view type,
                       int32_t count);

// One Predefined element per set bit of the mask (LINEAR, QUADRATIC, CUBIC, LOGISTIC,
// LOGARITHMIC, EXPONENTIAL, HYPERBOLIC, POWERCURVE, SEASONAL for bits 1 to 256).
int32_t dgAppendPredefinedCurves(SpecText& out, uint32_t mask);
