// Transfer-function inputs with a denominator. The item's effect x(t) follows
//   x(t) = sum_i a_i x(t - i) + sum_j w_j u_j(t),   t >= 1,
// with the denominator a(B) = (1 - sum a_k B^k)(1 - sum A_k B^(s k)) of order r = p + P s and
// the lagged input columns u_j; its r start values x(0), x(-1), .. are diffuse. For given
// denominator coefficients x(t) is linear in the numerator coefficients w_j and in the start
// values, so the item enters the fixed regression design with inputCount + r columns: each
// input column passed through 1 / a(B) from a zero start (z_j, z_j(0) = 0), then the r
// responses of the recursion to a unit start value (h_k, h_k(0) = 1 when k = 0). The model
// rewrites these columns, and the loadings that carry them, whenever the denominator moves.
// The start-value columns' coefficients are the start values: diffuse states, or states that
// begin known at a given start level.
#pragma once

#include <cstdint>

#include "engines/ucm/input_placement.h"
#include "engines/ucm/regression_design.h"
#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"
#include "tidemark/host/abi.h"

// r = p + P s of an item (0 without a denominator).
int32_t ucmTransferDenominatorOrder(const UcmInputItem& item);

// The item's columns in the regression design: its inputs plus r start-value columns.
int32_t ucmTransferItemColumns(const UcmInputItem& item);

// The item's columns for the dense denominator a_1..a_r (lag k at phi[k - 1]) over `rows` time
// points: `raw` holds the item's input columns (row stride rawStride), `out` receives the
// inputCount + r columns (row stride outStride). With r = 0 the inputs are copied as they are.
// Returns 0 or kUcmLagFilterFailed when a value exceeds 1.3407807929943e154 in magnitude.
int32_t ucmFillTransferItemColumns(const UcmInputItem& item, const double* phi, const double* raw,
                                   int32_t rawStride, int32_t rows, double* out,
                                   int32_t outStride);

// The dense denominator of an item from its coefficients (p nonseasonal, then P seasonal):
// phi[k - 1] is the coefficient of lag k of the product, k = 1..r.
void ucmTransferDenseDenominator(const UcmInputItem& item, const double* coefficients,
                                 double* phi);

// Sets up one denominator block of the work model per item with a denominator (the factors'
// coefficients from the item, free unless the item holds them fixed) and the pointers through
// which the update rewrites the item's design columns and loadings. Returns 0 or kUcmNoMemory.
int32_t ucmSetupTransferBlocks(const uv_ucm& description, UcmRegressionDesign& design,
                               HostPool* pool, WorkModel& model);

// The free denominator coefficients of every block from the parameter vector (partial
// autocorrelations), then every block's design columns and the loadings that carry them.
// Returns 0 or kUcmLagFilterFailed.
int32_t ucmUpdateTransferBlocks(WorkModel& model);

// Copies every block's coefficients into its item (the description's values).
void ucmStoreTransferDenominators(const WorkModel& model, uv_ucm& description);

// The start-value states of blocks with a given start level: their level into the initial
// state and their diffuse indicator (packed) cleared; either pointer may be null.
void ucmKnownTransferStarts(const WorkModel& model, double* initialState, double* initialDiffuse);

// Whether some block's coefficients are estimated.
bool ucmHasFreeTransferDenominator(const WorkModel& model);
