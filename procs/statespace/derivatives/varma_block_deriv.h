// Derivatives of a VARMA block's transition, disturbance covariance and stationary initial
// covariance with respect to one AR-side or MA-side parameter, at the block's current
// matrices (those of the last sspArmaTransitionPart and, for the initial covariance, the
// operator of the last sspArmaCovariancePart with the initial flag).
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"
#include "statespace/sparse_rows.h"

namespace ssm {

// The block derivatives of one parameter. blockQ is the block's current disturbance covariance
// (packed e; its upper-left k x k block is the innovation covariance). Outputs: dT in the
// form of the block's transition (e x e row-major, or the k diagonal values of a diagonal
// AR-only block), dQ and dP0 (packed e). dT and dQ are always written (zeros where the parameter
// does not act); dP0 only with `initial` (0 for a diffuse block). Returns 0, 1 with nothing
// written when parm is not a parameter of the side or its values give no matrix, or the status
// of the initial-covariance derivative (1 for a diagonal AR-only block with some
// 1 - phi_i phi_j not positive). `work`: sspVarmaWorkDoubles(spec) doubles.
int32_t sspVarmaArDerivative(const SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* dT, double* dQ,
                             double* dP0, double* work);
int32_t sspVarmaMaDerivative(const SspVarmaSpec& spec, int32_t parm, const double* values,
                             int32_t initial, const double* blockQ, double* dT, double* dQ,
                             double* dP0, double* work);

// Row i (0 <= i < k) of an AR coefficient's transition derivative on a full AR side, for a
// block of k series whose states start at `first`: the AR rows follow the MA part's shift rows
// when the block has one (sub-kinds 5 and up). Writes the k entries on the AR states' columns,
// taken from the block's e x e derivative dT of sspVarmaArDerivative, and returns the row's
// state.
int32_t sspVarmaArDerivativeRow(const SspVarmaSpec& spec, int32_t first, int32_t k, int32_t e,
                                const double* dT, int32_t i, SparseEntry* entries);

}  // namespace ssm
