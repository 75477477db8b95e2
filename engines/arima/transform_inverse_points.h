// One point of the forecast inverses: a forecast z and its standard error σ on the transformed
// scale become a value and an error on the original scale. Each returns 0 when the point was
// completed, 1 when it was not (flagged), -1 when it was left without a flag (missing input).
// The parameter is the effective one (defaults applied); the table, when used, is filled.
#pragma once

#include <cstdint>

namespace arm_transform {

// A standard error that can be used: not missing, finite and not negative.
bool usableError(double sigma);

// LOG and SQRT in closed form (shift c).
int32_t logMedianPoint(double z, double sigma, double shift, double* value, double* error);
int32_t logMeanPoint(double z, double sigma, double shift, double* value, double* error);
int32_t sqrtMedianPoint(double z, double sigma, double shift, double* value, double* error);
int32_t sqrtMeanPoint(double z, double sigma, double shift, double* value, double* error);

// LOGIT and the Box-Cox forms by integration over the normal weight table.
int32_t integratedMedianPoint(int32_t code, double z, double sigma, double parameter, int32_t n,
                              int32_t b, const double* table, double* value, double* error);
int32_t integratedMeanPoint(int32_t code, double z, double sigma, double parameter, int32_t n,
                            int32_t b, const double* table, double* value, double* error);

}  // namespace arm_transform
