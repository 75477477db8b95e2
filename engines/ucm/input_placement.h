// Placement of transfer-function input items in the augmented state-space model: where each
// item's diffuse columns start among the model's diffuse columns, where its input coefficients
// sit among the regression columns, and per time point the matrix that loads the item's input
// values into its state block.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

// One transfer-function input item of the description (the description's transferInputs
// points at transferInputCount of them).
struct UcmInputItem {
  int32_t inputCount;       // input columns of the item
  int32_t firstInput;       // the item's first column in each row of the input data
  int32_t stateIndex;       // the first state element of the item's block
  int32_t arOrder;          // non-seasonal denominator order p
  int32_t seasonalArOrder;  // seasonal denominator order P
  int32_t seasonLength;     // s of the seasonal denominator
  uint8_t startLevelGiven;  // the denominator block starts at a given level (not diffuse)
  double startLevel;
  // Written by the placement.
  int32_t diffuseOffset;   // diffuse columns before the item
  int32_t diffuseWidth;    // inputs plus, without a given start level, the denominator block
  int32_t columnPosition;  // the item's first column among the diffuse (regression) columns
  // The denominator x(t) = sum a_i x(t-i) + ... as coefficients: arOrder of the nonseasonal
  // factor (lags 1..p), then seasonalArOrder of the seasonal one (lags s, 2s, ..). Null without
  // a denominator; the estimation writes its estimates here.
  double* denominator;
  uint8_t denominatorGiven;  // the coefficients are start values (else the search picks them)
  uint8_t denominatorFixed;  // held at the given coefficients
};

// The placement of all items over `rows` time points: per time point an a-by-b row-major block
// (a state elements, b diffuse columns) and the column position of each item.
struct UcmInputPlacement {
  int32_t rows;
  int32_t stateCount;    // a
  int32_t diffuseCount;  // b: every diffuse column, the items' coefficients included
  double* loadings;      // rows blocks of a by b
  int32_t* itemColumns;  // per item its column position
};

// The diffuse columns that precede the input blocks: the level's and slope's, a non-stationary
// autoregression's, s - 1 per dummy or full trigonometric season, the chosen harmonics' states,
// g - 1 per block season of g blocks, 2 per order of a non-stationary cycle, and the random
// regression columns (and the fixed ones, which with dependent lags come first).
int32_t ucmDiffuseColumnsBeforeInputs(const uv_ucm& description, int32_t randomColumns,
                                      int32_t fixedColumns);

// Places the description's input items (no effect, 0, without items). `data` holds `rows` rows
// of `stride` values; a is the state dimension and dependentState the dependent value's state
// (used with dependent lags). Returns 0 or kUcmNoMemory.
int32_t ucmPlaceInputs(const uv_ucm& description, const double* data, int32_t stride, int32_t rows,
                       int32_t a, int32_t randomColumns, int32_t fixedColumns,
                       int32_t dependentState, HostPool* pool, UcmInputPlacement& placement);
