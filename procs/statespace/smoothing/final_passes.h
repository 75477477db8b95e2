// The passes of the smoothing stage after the parameters are estimated or fixed, on either run
// path: filter pass 1 collapses the diffuse part as soon as it is identified (so that the
// predictions exist from the end of the diffuse phase on) and hands each step's predictions and
// filtered values to the path's callbacks; filter pass 2 keeps the augmented form and every
// predicted state for the smoother (regression rows keep acting after a collapse, which the
// smoother cannot undo); the smoother then hands each step's smoothed values, disturbances and
// cumulants to the path's callbacks. The run paths differ in where the filter starts (the
// initial conditions or a saved filter state), how the system is rebuilt and where the results go.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

namespace ssm {

struct SspFinalPasses {
  void* model = nullptr;  // the run path's own record, handed to every step below
  // A fresh run record for one pass, with the path's user context.
  FilterRun* (*fresh)(void* model) = nullptr;
  // One filter pass with `run`: its status, or a failure the model met in the pass.
  int32_t (*filter)(void* model, FilterRun* run) = nullptr;
  // After each filter pass whose end the results read: the collapse time of the pass.
  void (*collapsed)(void* model) = nullptr;
  // The system rebuilt for the smoother's transposed products and the smoothing position set,
  // then the smoother with `run`: its status.
  int32_t (*smoother)(void* model, FilterRun* run) = nullptr;

  FilterSeriesHook filteredValues = nullptr;
  FilterPredictionOutput predictions = nullptr;
  FilterSmootherOutput smoothedValues = nullptr;
  FilterDisturbanceOutput disturbances = nullptr;
  FilterSmootherPreStep shocks = nullptr;  // null: no shock statistic

  // Pass 2 and the smoother project the augmented part at the end of the data.
  bool projectionAtEnd = false;
  // The smoother hands over the smoothed disturbances too.
  bool smoothedDisturbances = false;
  // The collapse time is read after pass 2 as well.
  bool collapsedAfterSecond = false;
};

// Pass 1; then, with `smooth`, pass 2 and the smoother. The first pass's failing status, else
// the smoother's (pass 2's failure is the smoother's to report), else 0.
int32_t sspRunFinalPasses(const SspFinalPasses& passes, bool smooth);

}  // namespace ssm
