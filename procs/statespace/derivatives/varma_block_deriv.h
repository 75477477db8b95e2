// Derivatives of a VARMA block's transition, disturbance covariance and stationary initial
// covariance with respect to one AR-side or MA-side parameter, at the block's current
// matrices (those of the last sspArmaTransitionPart and, for the initial covariance, the
// operator of the last sspArmaCovariancePart with the initial flag).
#pragma once

#include <cstdint>

#include "procs/statespace/derivatives/deriv_row_writer.h"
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

// The parameter sides of a VARMA block.
enum class SspVarmaParmSide { kAr, kMa, kInnovation };

// One parameter of a VARMA block of k series and width e whose states start at `first`, at the
// block's current matrices: an AR or MA coefficient (number `parm` among the parameter values
// `values`), or an element of the innovation covariance whose k x k packed derivative
// `innovation` the caller formed from the covariance option (the run paths keep the option's
// values in different records).
struct SspVarmaParmDeriv {
  const SspVarmaSpec& spec;
  SspVarmaParmSide side;
  int32_t parm;
  const double* values;
  const double* innovation;
  int32_t first;
  int32_t k;
  int32_t e;
  int32_t initial;                // 1: dP0 too
  const double* disturbanceCov;   // the current Q, packed of the state order (AR and MA sides)
  int32_t arDiagonalState;        // a diagonal AR-only block: the state the coefficient acts on
  double* covDeriv;               // dQ, packed of the state order (both modes); may be null
  double* initialDeriv;           // dP0, packed of the state order (initial mode)
  double* work;                   // sspVarmaWorkDoubles(spec) doubles
  SspDerivRowWriter& transition;  // the AR coefficient's rows of dT (step mode)
};

// Writes the block's dQ (both modes) and dP0 (initial mode) into the targets, and in step mode an
// AR coefficient's rows of dT. 0, or with nothing written 1 for an AR or MA coefficient without
// the current Q, or the VARMA routine's nonzero status.
int32_t sspVarmaParmBlockDerivative(const SspVarmaParmDeriv& args);

}  // namespace ssm
