// Structural-break checks of state blocks: the components a model marks (level, slope,
// autoregression, seasons, block seasons, spline seasons, cycles, random and spline regressors)
// each select a block of state elements, and at
// every time point the smoother's cumulant r* of the predicted state (with the diffuse effects'
// correction) and its variance N* give the generalised least squares estimate of a shift in
// those states, M^- x with x = S'r* and M = S'N*S, its variance diag(M^-) and its chi-square
// x'M^- x with the block's dimension as degrees of freedom.
#pragma once

#include <cstdint>

#include "engines/ucm/regression_design.h"
#include "engines/ucm/ucm_description.h"
#include "engines/ucm/work_model.h"
#include "ucengine/pelt_records.h"
#include "ucengine/regression_coefficients.h"

// Break kinds of the regression part (the others are the component kinds): one block per
// random regressor (its coefficient), per spline regressor (its kept basis coefficients) and
// per spline season (its constrained pattern coefficients). The instance is the term's number
// among the random regressors, the spline regressors or the spline seasons.
enum : int32_t {
  kUvcBreakRandomRegressor = 8,
  kUvcBreakSplineRegressor = 9,
  kUvcBreakSplineSeason = 12,
};

// A contiguous block of state elements that one marked component occupies.
struct UvcBreakBlock {
  int32_t kind;      // component kind (UvcComponentSeries)
  int32_t instance;  // the component's number within its kind (seasons: statement order)
  int32_t first;     // first state element
  int32_t dimension;
};

// Where a model's regression terms sit in its state: the regression design it was built over
// and the places of its random and spline regressors (uvcCoefficientPlaces).
struct UvcRegressionLayout {
  const UcmRegressionDesign* design;
  const UvcCoefficientPlace* places;
  int32_t placeCount;
};

// The number of blocks `u` marks that `m` carries in its state.
int32_t uvcBreakBlockCount(const uv_ucm& u, const WorkModel& m, const UvcRegressionLayout& r);
// Writes those blocks, in the order level, slope, autoregression, seasons, seasons with
// chosen harmonics, block seasons, spline seasons, cycles, random regressors, spline
// regressors, into `blocks` (room for uvcBreakBlockCount).
void uvcBreakBlocks(const uv_ucm& u, const WorkModel& m, const UvcRegressionLayout& r,
                    UvcBreakBlock* blocks);

// The statistic of `block` at one time from r* (state dimension values) and N* (packed lower
// triangle, state dimension): the block's estimates followed by the chi-square into
// `statistics` (dimension + 1 values) and the estimates' variances into `variances`; all
// missing when M is zero or not finite. `work` holds 3 d + d (d + 1) doubles and `flags`
// d characters (d the block's dimension); pivots of M at or below `tolerance` are not swept.
void uvcBlockBreakStatistic(const UvcBreakBlock& block, const double* r, const double* N,
                            double tolerance, double* statistics, double* variances, double* work,
                            char* flags);

// After the pass, in a one-element block's record: the time points whose information m = 1/var
// is at or below `tolerance` times the largest the sample gives about the block lose their
// values. A single element has no other reference for its pivot at its own time point, and an
// information many orders of magnitude below the best is the rounding residue of a cancellation
// (a diffuse state at the start of the sample), not a testable shift. Records of wider blocks
// are left as they are (their factorization tests each pivot against its own diagonal).
void uvcClearUninformedShifts(UvcBreakRecord& record, double tolerance);
