// Derivatives of a UCM's system with respect to its free parameters: dT (sparse) and dQ
// (packed) of every parameter for the derivative filter, and dP* of the stationary start,
// written into the derivative filter's records at the start of every pass. Coefficients
// carried as partial autocorrelations get their derivatives with respect to the coefficients;
// the gradient applies the Jacobians to the partial autocorrelations afterwards.
#pragma once

#include <cstdint>

#include "engines/ucm/work_model.h"

// Fills dT and dQ of every free parameter for the current values; z is the component loading
// of the transition (dependent-lag form; ignored otherwise). Returns 0, or the status of the
// ARMA derivative moments.
int32_t ucmSystemDerivatives(WorkModel& model, const double* z);

// dT and dQ of parameter k alone (not the irregular's, the ARMA coefficients' or the
// dependent lags', which ucmSystemDerivatives fills).
void ucmParamSystemDerivative(WorkModel& model, int32_t k, const double* z);

// dP* of every parameter that moves the stationary start into records[k].dP (packed n; the
// records are zero beforehand).
void ucmInitialCovDerivatives(const WorkModel& model, ElementFilterRecord* records);
