// The covariance or information matrix of the estimation parameters carried to the model's
// natural parameters through the Jacobian of the parameter transforms, including the joint
// transforms of coefficient groups carried as partial autocorrelations.
#pragma once

#include <cstdint>

#include "engines/ucm/param_transform.h"
#include "engines/ucm/work_model.h"

// Doubles of the ssnParamJacobian workspace for n parameters.
int64_t ssnParamJacobianWorkDoubles(int32_t n);

// out (packed n by n) = J M J' for the packed n by n matrix M (`in`) of the estimation
// parameters, where J(i, k) is the derivative of estimation parameter k with respect to natural
// parameter i at the estimation values `estimates`:
//  - J(i, i) = the transform's toFreeDeriv at toModel(estimates[i]) (1 for a parameter without
//    a transform), other elements 0;
//  - for every free factor of the model whose coefficients phi_1..phi_c are carried as partial
//    autocorrelations r_1..r_c at parameters u..u+c-1 (the irregular's nonseasonal and seasonal
//    AR and MA factors, the factors of the free ARMA blocks), the block J(u+i, u+j) =
//    d r_j / d phi_i of the inverse Durbin-Levinson recursion, at the coefficients that the
//    recursion gives for the estimates.
// `transforms` holds n records, `work` ssnParamJacobianWorkDoubles(n) doubles; out must not
// overlap `in`. Returns 0, or kSsnArmaBadArguments for a null or overlapping argument, a group
// outside the n parameters, or partial autocorrelations of absolute value 1 or more (where the
// inverse recursion divides by zero).
int32_t ssnParamJacobian(const WorkModel* model, int32_t n, const double* estimates,
                         const double* in, const ParamTransform* transforms, double* work,
                         double* out);
