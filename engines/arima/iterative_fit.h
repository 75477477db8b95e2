// The iterative fit of an ARIMA model: CLS, ULS and ML as one damped Gauss-Newton (Marquardt)
// iteration on the residual vector of the fit objective, with numeric derivative columns, steps
// pulled back into the stationary region, and afterwards the covariance, standard errors,
// t values, p-values, innovation variance, log likelihood, AIC and SBC of the estimates.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/series_preparation.h"
#include "spec/arimax_spec.h"
#include "tidemark/host/abi.h"

// Warning bits of ArimaEstimates::warningFlags.
enum : uint32_t {
  kArmFitUnstable = 1u,       // the fit ended outside the stationary region, or no step could
                              // be pulled back into it
  kArmFitNoConvergence = 2u,  // the iterations stopped before the convergence test passed
  kArmFitSingular = 4u,       // a pivot of the covariance sweep was refused
  kArmFitDampingLimit = 8u,   // the damping of the step (Marquardt's, or the pull-backs into the
                              // stationary region) reached its limit without a better point
};

// Loop statuses of the iterations besides the evaluation statuses.
enum : int32_t {
  kArmFitStabilityNotRestored = 3,
  kArmFitDampingReached = 4,
};

// The parameters of a model in their fixed order: MU (when the model has a mean), the MA
// coefficients factor by factor, the AR coefficients, then per input its scale, NUM and DEN
// coefficients. places[j] points at parameter j inside the model; groupStarts has
// inputCount + 1 entries, 0 and then the index of each input's scale.
struct ArimaParameterList {
  int32_t count;
  double** places;
  int32_t* groupStarts;
};

// What the iterations leave besides the estimates.
struct ArimaFitStatistics {
  double lambda;           // the final Marquardt damping
  double delta;            // the derivative step of the options
  int32_t method;          // 0 CLS, 1 ML, 2 ULS
  int32_t iterations;      // completed final-stage iterations
  int32_t estimated;       // 1
  double objective;        // ML: the log likelihood; CLS and ULS: the sum of squares
  double relativeChange;   // the objective's relative change over the last iteration
  double largestGradient;  // the largest |component| of D'e at the start of the last iteration
  double criterion;        // P, the relative possible reduction of the objective
  int32_t stepState;       // 1 unless the last step ended in a stability or damping failure
};

// The number of parameters of a model in that order: 1 for MU unless the model has no
// intercept, a term of every MA and AR factor, and per input its scale and the terms of its NUM
// and DEN factors. A null dependent part counts only the inputs.
int64_t armParameterCount(const ArimaDependentPart* dependent, int32_t inputCount,
                          const ArimaInputPart* inputs);

// Builds the parameter list of a model from the pool. 0 or kArmStatusNoMemory.
int32_t armParameterList(ArimaDependentPart* dependent, int32_t inputCount, ArimaInputPart* inputs,
                         HostPool* pool, ArimaParameterList* list);

// Writes the k values into the model's places.
void armStoreParameters(int32_t k, const double* vector, double* const* places);

// The model's constant: mu times the product over the AR factors of (1 - sum of coefficients).
double armConstantFromMean(int32_t arFactorCount, const LagFactor* arFactors, double mu);

// a / b, guarded: missing when either is missing; the special missing values .I (+) and .M (-)
// for a quotient beyond 1.3407807929943e154 in modulus; missing for 0 / 0. It is rtGuardedRatio
// but for the sign of an overflowing quotient over b != 0, which comes from the product a·b
// (.I when a·b > 0, else .M) rather than from the signs of a and b: the two differ only when
// a·b underflows to 0 (|b| below about 1e-239) or is not a number.
double armSafeRatio(double a, double b);

// Upper-tail chi-square probability of x with the given degrees of freedom; missing on failure.
double armChiSquareProb(double x, double degrees);

// Scales the packed matrix of order k + 1 to unit diagonal, sweeps the allowed pivots (those
// marked '1' in `allowed`; all k when it is null) with the tolerance, and unscales, so that the
// border row holds the least-squares coefficients of the swept pivots and the corner the residual
// sum of squares. newFlags (k + 1 characters) say which pivots were swept. work: k + 1 doubles for
// the scales and k + 1 for the sweep.
void armScaledSweepSolve(double tolerance, int32_t k, char* newFlags, const char* allowed,
                         double* packed, double* work);

// Inverts the k x k block of the packed cross-product matrix (order k + 1) in place by sweeps
// and multiplies it by the variance: the block becomes the covariance of the estimates and
// standardErrors[j] its root diagonal. A pivot is refused when it has fallen to `tolerance` of its
// diagonal or below; its row and column become 0 (its flag stays '0'). flags: k + 1 characters.
// work: 2(k + 1) doubles. 1 when a pivot was refused, else 0.
int32_t armEstimateCovariance(int32_t k, char* flags, double* packed, double* standardErrors,
                              double* work, double variance, double tolerance);

// Estimates every parameter of the model from the prepared series over the usable span. The
// model holds the start values at the list's places and receives the estimates, constValue and
// errorVariance. Fills the fit result (created by armCreateFitResult for this model, n and k) and,
// when given, *statistics. Returns kArmStatusNoMemory, kArmStatusTooFewObservations,
// kArmStatusFilterFailed (the fit failed and the model is not stationary, or the variance
// overflowed), or else the status of the final objective evaluation (0 when it succeeds);
// warnings travel through the estimates' warning flags.
int32_t armIterativeFit(ArimaModel* model, const ArimaSeriesSet* set, UsableSpan span,
                        const ArimaxEstimation& options, const ArimaParameterList& parameters,
                        HostPool* pool, ArimaFitResult* result, ArimaFitStatistics* statistics);
