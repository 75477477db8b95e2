// The ARIMA model object's own specification: the header of the parsed ARIMAXSpec record (label,
// symbols, trend-curve bits), its estimation options and its model in the engine's form, all in
// one pool that the object owns. Both create entries build it from a parsed record, so a caller's
// record and spec text end in the same place; the spec's model is the one that fixed parameter
// values are written into and that later runs start from.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "spec/arimax_spec.h"
#include "spec/spec_records.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

struct ArimaSpec {
  // Kind 2; label, symbols and trend-curve bits copied from the parsed record; body points at
  // `model` (whose parts are laid out as the reader's, so a reader of the body sees the model).
  SpecHeader header;
  ArimaxEstimation options;
  ArimaModel* model;
  // The season length the record's seasonal lags were read with (0: none). A lag or factor
  // that is a multiple of it is seasonal when the model label is written.
  int32_t seasonLength;
};
TM_PIN_OFFSET(ArimaSpec, header, 0);

// Builds the object's specification from a parsed ARIMAXSpec record into the pool. 0;
// kArmStatusNoMemory; kArmSpecIncomplete for a record of another kind or without a model with
// a dependent part (nothing is kept then).
inline constexpr int32_t kArmSpecIncomplete = -1;
int32_t armSpecFromRecord(HostPool* pool, const ArimaxSpecRecord& record, int32_t seasonLength,
                          ArimaSpec** out);

// True when no coefficient that the model needs is missing: the mean (unless the model has no
// intercept), every AR and MA coefficient, and every input's scale and NUM and DEN coefficient.
// A model without a dependent part or inputs is complete.
bool armModelComplete(const ArimaModel& model);
