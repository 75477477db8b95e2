// Start values of a UCM from its data: every value the description does not give is filled
// by a simple moment rule on the series after its gaps are filled, its trend and regression
// effects removed: variances as shares of the residual variance, seasonal variances from
// seasonal differences, cycle frequencies from the peaks of a periodogram, fixed damping
// factors. Given values are never changed.
#pragma once

#include <cstdint>

#include "engines/ucm/regression_design.h"
#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

struct UcmSpan;

// Fills the description's missing values from the span's series (and the design's columns as
// regression inputs). Returns 0, kUcmNoMemory, kUcmTooFewObservations (fewer than 4
// observations with a season or cycle, or fewer than L + 2 with dependent lags of degree L),
// kUcmUnusableSeries (fewer than 2 values, no variance, or a series that its trend and
// regression effects fit exactly, whose likelihood has no maximum), kUcmDepLagStartFailed
// (least-squares start values of the dependent lags asked for, and too few observations for them),
// or kUcmNoCycleFrequency. The least-squares start values are found here by Gauss-Newton steps;
// `optimizer` is not needed for them. With `exactFit` kPassed the exact-fit check is not made:
// the caller built the same components over the same span before, and that check passed (it
// depends on nothing else, so it would pass again).
enum class UcmExactFitCheck { kMake, kPassed };
int32_t ucmInitValues(uv_ucm& description, const UcmSpan& span, const UcmRegressionDesign& design,
                      void* optimizer, HostPool* pool,
                      UcmExactFitCheck exactFit = UcmExactFitCheck::kMake);

// The size of the span's series in the units of its variances: the mean square of the
// differences of successive usable values, else (a constant step) the mean square of the values,
// else 1. It scales as c^2 with the data (c y).
double ucmSeriesSize(const UcmSpan& span);

// The unit of the data's variances for the filter and the floors of the start variances: 1 for
// a series whose first differences have a mean square m within [1e-4, 1e14], else m over the
// nearer edge (so that the tolerances are the same share of m in every unit of such data). The
// mean square is over pairs of consecutive observed values; without one the unit is 1.
double ucmVarianceUnit(const double* y, int32_t n);

// The cycle frequencies of the periodogram rule for the residual series r (length n): the
// missing entries of `frequencies` (count of them) are filled. Returns 0 or
// kUcmNoCycleFrequency. `work` holds 3n + 4 doubles, `order` n + 4 ints.
int32_t ucmPeriodogramFrequencies(const double* r, int32_t n, double* frequencies, int32_t count,
                                  double* work, int32_t* order);

// The number N of the series' last values the periodogram uses.
int32_t ucmPeriodogramLength(int32_t n);
