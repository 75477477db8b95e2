// Covariances of a VARMA block: the disturbance covariance of the block state (signal, x) with
// signal_t = x_(t-1) + eps_t and x_t = Phi x_(t-1) + J eps_t, J = Phi - Theta, and its
// stationary initial covariance, solved through the kept inverse M = (I - T kron T)^(-1) or,
// for a diagonal AR-only block, element by element. Packed matrices are lower triangles by
// rows; the block of order e is k (AR only) or 2k (with an MA part).
#pragma once

#include <cstdint>

#include "procs/statespace/statements/component_records.h"

namespace ssm {

// Pivots of magnitude at most this make the stationary equation singular.
inline constexpr double kSspVarmaSolveTolerance = 1e-8;

// The block disturbance covariance (packed e) from the innovation covariance sigma (packed k)
// and, with `initial`, the stationary initial covariance into p0 (packed e); with an MA part
// Q = [[S, S J'], [J S, J S J']], without one nothing is written to q (the caller places
// sigma). The general solve forms I - T kron T in the block's stationary-operator storage and
// leaves its inverse there. A diffuse block (or an identity AR) gets p0 = 0. Returns 0, 1 for
// a diagonal AR-only block with some 1 - phi_i phi_j not positive (or a block without its
// operator storage), or the number of singular pivots of the solve. `work`:
// sspVarmaWorkDoubles(spec) doubles.
int32_t sspArmaCovariancePart(SspVarmaSpec& spec, const double* sigma, double* q, int32_t initial,
                              double* p0, double* work);

// For every i >= j of k states with x = 1 - phi_i phi_j: dP0(i, j) = dQ(i, j) / x
// + (dphi_i phi_j + phi_i dphi_j) sigma(i, j) / x^2, each term only when its derivative (dQ
// packed, dphi k values) is given; with neither nothing is written. 1 at the first x that is
// not positive, else 0. With dQ = sigma and no dphi this is the stationary covariance itself.
int32_t sspDiagAr1CovDerivative(int32_t k, const double* phi, const double* dphi,
                                const double* sigma, const double* dQ, double* dP0);

// The derivative of the stationary covariance P0 = T P0 T' + Q of order e through the inverse
// M (e^2 x e^2): vec(dP0) = M (vec(dT P0 T' + T P0 dT') + vec(dQ)) with vec(P0) = M vec(Q);
// dT (e x e) and dQ (packed) may each be null. dP0 (packed) is cleared first and stays 0 when
// both are. With dQ = Q and no dT it is P0 itself. `work` holds 5 e^2 doubles. Returns 0.
int32_t sspStationaryCovDerivative(int32_t e, const double* M, const double* T, const double* q,
                                   const double* dT, const double* dQ, double* dP0, double* work);

// The block disturbance covariance q (packed e) from an innovation covariance (packed k), and
// with `wantInitial` the stationary initial covariance p0 (packed e), using the block's
// current coefficient matrices and operator (no new factorisation). Linear in the innovation
// covariance, so a derivative of it gives the derivatives of both blocks. Without an MA part q
// is the innovation covariance. Returns 0, or 1 from the diagonal case. `work`:
// sspVarmaWorkDoubles(spec) doubles.
int32_t sspVarmaBlockCovariance(const SspVarmaSpec& spec, int32_t wantInitial,
                                const double* innovation, double* q, double* p0, double* work);

// A VARMA block of k series from state `first` in the system at a time point, from its innovation
// covariance sigma (packed k): with an MA part the block's disturbance covariance into Q, and in
// an initial build of a block that does not start diffuse its stationary covariance into P0
// (sspArmaCovariancePart; blockCov and stationary are scratch of the block's packed order).
// 0, or that routine's status with nothing written.
int32_t sspVarmaCovariancesAt(SspVarmaSpec& spec, int32_t k, int32_t first, int32_t initial,
                              const double* sigma, double* blockCov, double* stationary,
                              double* work, double* Q, double* P0);

}  // namespace ssm
