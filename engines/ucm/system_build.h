// The system of a UCM for its current component values: the sparse transition T (rows in
// state order, entries in a fixed order per row that the update and the derivatives rely on)
// with its transpose, the disturbance covariance Q, the stationary initial covariance P* and
// the 0/1 diffuse diagonal P-inf, and the block-season row sets the time step switches.
#pragma once

#include <cstdint>

#include "engines/ucm/work_model.h"

// Builds the whole system of the loaded work model. Returns 0, or the status of the ARMA
// moments when the irregular's autocovariances cannot be solved (the build stops there).
int32_t ucmBuildSystem(WorkModel& model);

// The stationary covariance of a cycle of the given order (Trimbur's higher-order cycle, each
// block driven by the next and only the last receiving the disturbance of variance q), written
// into the packed P at the cycle's first state. `scratch` holds 4 doubles.
void ucmCycleStationaryCov(int32_t order, double rho, double lambda, double q, double* P,
                           int32_t first, double* scratch);

// Its derivative with respect to the frequency (withFrequency 1) or the damping factor (0).
void ucmCycleStationaryCovDeriv(int32_t order, double rho, double lambda, double q,
                                int32_t withFrequency, double* P, int32_t first, double* scratch);

// The dependent state's row of T and of Q for the component loading z (m values): T(m, j) =
// (z T)_j for j < m, Q(m, j) = (z Q_m)_j and Q(m, m) = z Q_m z'. Also writes the column-m
// entries of T' for the component rows.
void ucmDepLagSignalRows(WorkModel& model, const double* z);
