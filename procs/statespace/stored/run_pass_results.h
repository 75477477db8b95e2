// The per-time results of the stored-model path's final filter and smoother runs and of the
// scoring run: one-step-ahead predictions and errors, the smoothed signal, additive-outlier and
// irregular estimates, the whole-state shock statistic and the break statistics of the STATE and
// TREND items. The result allocation fills it from the BY group's pool; the filter and smoother
// callbacks store into it; the output tables and the OUT= data set read it.
//
// Response values are flat: value i of time point t sits at offsets[t] + i, with the offsets of
// the run's item model (`SspRunItemModel::offsets`). Arrays the run did not ask for stay null.
#pragma once

#include <cstdint>

namespace ssm {

// The break statistics of one STATE or TREND item.
struct SspRunBreakStats {
  int32_t breakCheck = 0;    // the item asks for break checks
  int32_t breakOverall = 0;  // the overall chi-square of its disturbance
  int32_t breakElement = 0;  // a z value per disturbance element
  // nTimes values for a STATE item; nTimes * subBlocks for a TREND item (time-major).
  double* overallChiSq = nullptr;
  double* elementZ = nullptr;  // nTimes * len (time-major)
};

struct SspRunResults {
  // What the run was asked for.
  int32_t wantIrregular = 0;     // irregular output
  int32_t wantShockSummary = 0;  // the maximal-shock summary
  int32_t wantBreakChecks = 0;   // some STATE or TREND item checks for breaks
  int32_t wantSmoothing = 0;     // the scoring run smooths

  int32_t timeCount = 0;    // nTimes
  int64_t valueCount = 0;   // nObs, the response values of all time points

  // Per response value (nObs each).
  double* predictedValue = nullptr;     // missing while the filter is still diffuse
  double* predictedVariance = nullptr;  // of the prediction error, observation noise included
  double* residual = nullptr;           // one-step-ahead prediction error
  double* aoEstimate = nullptr;         // u / D
  double* aoVariance = nullptr;         // 1 / D
  double* irregularValue = nullptr;     // only with wantIrregular
  double* irregularVariance = nullptr;
  double* shockChiSq = nullptr;  // at offsets[t] for time point t; only with wantShockSummary

  // One per STATE item and one per TREND item of the item model, in item order.
  int32_t stateItemCount = 0;
  SspRunBreakStats* stateBreaks = nullptr;
  int32_t trendItemCount = 0;
  SspRunBreakStats* trendBreaks = nullptr;

  int32_t diffuseSteps = 0;  // the time index at which the filter collapsed the diffuse part
  int32_t runStatus = 0;     // the status of the last step (0 success)

  // The smoother's scratch, allocated with the results so that its callbacks allocate nothing:
  // the time point it is at (its callbacks that get no time read it), the break and shock
  // statistics' scratch with its pivot flags, and the two projectors of the estimability test
  // when the augmented part stays rank deficient (m by k and k by k) with their work area.
  int32_t smootherTime = 0;
  double* statisticWork = nullptr;
  char* statisticPivots = nullptr;
  double* stateProjector = nullptr;
  double* projectorWork = nullptr;
};

}  // namespace ssm
