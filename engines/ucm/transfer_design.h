// Transfer-function inputs in the regression design. An item without a denominator is a
// distributed lag: its effect at time t is w0 x(t - d) + w1 x(t - d - 1) + ..., linear in the
// numerator coefficients, so its lagged input columns enter the fixed regression design and the
// coefficients are estimated as diffuse regression states like any fixed input. An item with a
// denominator adds its filtered columns and start-value columns (transfer_denominator.h).
#pragma once

#include <cstdint>

#include "engines/ucm/input_placement.h"
#include "engines/ucm/regression_design.h"

// The design columns of every item (inputs and start-value columns).
int32_t ucmTransferColumnCount(const uv_ucm& description);

// The input columns of every item: the width of the data rows beyond the nindep inputs.
int32_t ucmTransferInputWidth(const uv_ucm& description);

// The items read as they must be: each with at least one input column, inside the data rows
// after the inputs, in item order and without overlap, with the coefficients of a denominator
// (kUcmBadDescription otherwise); kUcmTransferDenominator for a denominator with dependent
// lags, which the model does not carry.
int32_t ucmCheckTransferInputs(const uv_ucm& description);

// Copies the items' input columns from `rows` data rows of `width` values and fills the
// design's transfer block for the items' denominator coefficients. 0 (also without items),
// kUcmNoMemory or kUcmLagFilterFailed.
int32_t ucmBuildTransferColumns(const uv_ucm& description, const double* values, int32_t rows,
                                int32_t width, HostPool* pool, UcmRegressionDesign& design);

// The numerator coefficient of one item column and the state that carries it in a model built
// over `design` (the fixed regression states start at `firstFixedState`).
struct UcmTransferCoefficient {
  int32_t item;
  int32_t term;  // the item's column: 0 the current (delayed) input, then its further lags,
                 // then (with a denominator) its start-value columns
  int32_t state;
};

// Writes one entry per transfer column (into `out` when it is not null); returns their number.
int32_t ucmTransferCoefficientStates(const uv_ucm& description, const UcmRegressionDesign& design,
                                     int32_t firstFixedState, UcmTransferCoefficient* out);
