// The ARIMA engine's rational transfer-function filter: a series passed through a product of
// numerator lag factors divided by a product of denominator lag factors. The forecast driver
// uses it for the input contributions, the fit objective and the model attributes for the
// conditional residuals phi(B)/theta(B) of the noise series.
#pragma once

#include <cstdint>

#include "engines/arima/arima_status.h"
#include "engines/arima/lag_polynomial.h"
#include "engines/arima/series_preparation.h"
#include "tidemark/host/abi.h"

// Filters x (length n) through [(s - sum c B^l) ...] / [(1 - sum d B^m) ...] into out, where
// the numerator factors are multiplied in list order and s is `scale` for the lag-0 term of the
// first numerator factor when scaleFirst is 1 (else 1). Returns 0, 1101 (a pool allocation
// failed) or kArmStatusFilterFailed. out may be x itself. n <= 0 returns 0 at once.
//
// Without a mask (mask null) it is a true filter: the series stands at the level x0 before
// position 0 (x0 = 0: no pre-sample values) and that level is carried through each factor's
// gain. With no factors at all x is copied into out without the scale.
//
// With a mask (1 = valid, anything else = not valid) out is the one-step prediction error of x
// under A(B)/D(B), A and D the expanded products (allocated from `pool` when a list has two or
// more factors), with zero pre-sample values and x0 as the first prediction. Positions before
// the first valid one are not written (so nothing is written when no position is valid); from
// there on, valid positions get their prediction errors and the others the missing value, in
// out and in x. While it runs, the filter fills the not-valid positions of x with their
// predictions. The scale is applied only when there are no factors. A prediction error beyond
// the overflow bound gives kArmStatusFilterFailed; out is then not written and the positions
// of x that were filled are set back to missing.
//
// A factor's lags are taken as ascending; a term with a lag below 1, a null series or a factor
// whose arrays are missing gives kArmStatusFilterFailed before anything is written.
int32_t armRationalFilter(double x0, double* x, const uint8_t* mask, int32_t n,
                          int32_t numeratorCount, const LagFactor* numerator,
                          int32_t denominatorCount, const LagFactor* denominator,
                          int32_t scaleFirst, double scale, double* out, HostPool* pool);

// Passes input `i` of a prepared series set through its transfer function in place, over its
// start .. last - 1, from its first value as the pre-sample level. *factor receives what the
// filtered values are to be multiplied by: 1 when the scale went into the first numerator
// factor, else the scale. Gives 0, or kArmStatusInputFilterFailed when the first value is
// missing or the filter fails. Nothing is done (0, factor 1) when the input starts at or after
// last.
int32_t armFilterInput(const ArimaInputPart& part, const ArimaSeriesSet& set, int32_t i,
                       int32_t last, HostPool* pool, double* factor);
