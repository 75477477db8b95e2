// The objective of an ARIMA fit and its derivative columns: the residual vector e(beta) of the
// model (conditional residuals for CLS, standardized exact innovations for ULS, innovations
// scaled to the concentrated likelihood for ML) with its sum of squares and log likelihood, and
// one column -de/dbeta_j per parameter, which the Gauss-Newton iteration of the fit consumes.
#pragma once

#include <cstdint>

#include "engines/arima/arima_model.h"
#include "engines/arima/arima_status.h"
#include "engines/arima/series_preparation.h"
#include "tidemark/host/abi.h"

// The evaluation failed (a perturbation left the stationary region, a recursion broke down or
// overflowed, or residuals and mask disagree); the fit takes it as a step that was too large.
inline constexpr int32_t kArmObjectiveFailed = 1;

// Scratch of the evaluations of one fit, taken once from the fit's pool by
// armCreateObjectiveWork and reused by every evaluation (nothing here allocates again, except
// the masked conditional filter for lists of two or more factors).
struct ArimaObjectiveWork {
  LagFactor arProduct;  // the AR factors multiplied out, rebuilt at every exact evaluation
  LagFactor maProduct;  // the MA factors multiplied out
  double* recursion;    // work of the exact recursions for the products' degrees
  double* stability;    // work of the stationarity test (2 doubles per lag of the largest lag)
  double* filtered;     // input i's kept contribution at filtered[i * set.length + position]
  double* derivative;   // n doubles: the derivative series of a filtered column
  double* refiltered;   // set.length doubles: one input filtered again at a moved coefficient
};

// How the fit asks for an evaluation. The conditional residuals are used when `cls` is set or
// `finalStage` is 0 (the CLS pre-stage of ULS and ML).
struct ArimaObjectiveSettings {
  int32_t positions;   // n: positions from the usable span's first position
  int32_t validCount;  // N: positions valid in the combined mask (n without one)
  int32_t hasMean;     // the model has MU, which is then parameter 1
  int32_t cls;         // method CLS
  int32_t ml;          // method ML
  int32_t finalStage;  // 0 while the fit runs its CLS pre-stage
  int32_t longMa;      // total MA degree above 4: the fast exact recursion is used
  int32_t noStable;    // skip the stationarity test of moved AR and MA coefficients
  double delta;        // the relative derivative step of the options
  double stepScale;    // R, the fit's current shrink of that step
};

// What column 0 gives: the sum of squared residuals S, the concentrated log likelihood L (ULS
// and ML; the largest double for CLS, which has none) and G, the sum of the logs of the
// innovation variance ratios (0 for CLS).
struct ArimaObjectiveValue {
  double sumOfSquares;
  double logLikelihood;
  double logVarianceSum;
};

// Lays out the scratch for a model (its current factor lists and inputs), a prepared series set
// and n positions. 0 or kArmStatusNoMemory.
int32_t armCreateObjectiveWork(HostPool* pool, const ArimaModel* model, const ArimaSeriesSet* set,
                               int32_t positions, ArimaObjectiveWork* work);

// One evaluation at the model's current parameters. `columns` holds the residual column
// (column 0) and then one column of n doubles per parameter; `noise` (n doubles) keeps the
// noise series w_t = y_t - MU - inputs' effects built at column 0, which the later columns
// reuse. Column 0 builds w and writes e and *value. Column j >= 1 writes column j of parameter
// j, in the order MU, MA terms, AR terms, then per input scale, NUM and DEN terms
// (groupStarts[i + 1] = the 0-based index of input i's scale; may be null without inputs); the
// caller has already moved that parameter by h = delta * stepScale. MU and the input
// parameters get the filtered derivative of w, an AR or MA coefficient the forward difference
// (e(beta) - e(moved)) / h against column 0. *value is written for column 0 only.
// Returns 0, kArmObjectiveFailed, kArmStatusNoMemory, kArmStatusFilterFailed (a filter of the
// inputs failed), or another status of the noise series.
int32_t armFitObjective(ArimaModel* model, const ArimaSeriesSet* set, const int32_t* groupStarts,
                        UsableSpan span, const ArimaObjectiveSettings& settings, int32_t column,
                        ArimaObjectiveWork* work, double* columns, double* noise,
                        ArimaObjectiveValue* value, HostPool* pool);

// Turns a series x (n values; mask = the combined validity mask over them, or null) into
// residuals under the dependent part's AR and MA factors. Without base residuals (null) the
// residuals are the result; with them residuals_t = (base_t - e_t) / step, the
// finite-difference column against the residuals at the unmoved parameters. checkStability first
// tests the AR and MA factors (unless noStable) and fails with kArmObjectiveFailed when one is not
// stationary. *value is written when `column` is 0 (value may be null otherwise). x is read only,
// except that the masked conditional filter writes the missing value at its not-valid positions. A
// derivative series whose innovations all vanish is a zero column, not a failure. Returns 0,
// kArmObjectiveFailed, kArmStatusNoMemory or kArmStatusFilterFailed.
int32_t armObjectiveCore(ArimaDependentPart* dependent, double* x, const uint8_t* mask,
                         double* residuals, const double* baseResiduals, ArimaObjectiveWork* work,
                         double step, int32_t checkStability,
                         const ArimaObjectiveSettings& settings, int32_t column,
                         ArimaObjectiveValue* value, HostPool* pool);
