// Choosing the best smoothing model for a series: the candidate lists of the selection requests
// BEST, BESTN and BESTS, and the selection that fits every candidate (on the series or its
// transform), measures its predictions against the series by a statistic of fit (over the
// holdout when there is one) and keeps the best. The smoothing model object resolves its
// selection requests with it; other engines that link the smoothing library call it with their
// own candidate lists.
#pragma once

#include <cstdint>

#include "engines/arima/series_transform.h"
#include "engines/esm/esm_state.h"
#include "interval/time_interval.h"
#include "tidemark/host/abi.h"

// The selection requests of a specification's model code, which prepare resolves into one of
// the fittable models of EsmModelCode.
enum : int32_t {
  kEsmBest = 8,    // BESTN or BESTS by the seasonality test
  kEsmBestN = 9,   // the best of the models without seasons
  kEsmBestS = 10,  // the best of the seasonal models
};

// Statuses of esmSelectModel besides -999 (bad arguments).
enum : int32_t {
  kEsmSelectNoMemory = -1,
  kEsmSelectTransformFailed = -4,
  kEsmSelectNoneCreated = -5,  // no candidate state could be created
  kEsmSelectNoneFitted = -6,   // no candidate could be fitted
  kEsmSelectNoneKept = -7,     // no candidate could be forecast and measured, or checked
};

// A selection request.
struct EsmSelection {
  HostPool* pool = nullptr;        // the candidates' states
  const double* series = nullptr;  // the series on its own scale
  int32_t count = 0;               // n
  int32_t lead = 0;                // positions forecast after the series (the WINTERS check)
  const TimeInterval* interval = nullptr;
  double startDate = 0.0;
  int32_t seasonLength = 0;
  int32_t seasonStart = 0;
  int32_t selectionCode = 3;  // the statistic of fit that compares the candidates (RMSE)
  int32_t holdout = 0;        // the last positions, measured but not fitted
  int32_t startCount = 0;
  const int32_t* candidates = nullptr;  // model codes, in the order ties are decided
  int32_t candidateCount = 0;
  SeriesTransform transform{0, 0.0, 0};   // the candidates are fitted on this transform
  const double* normalWeights = nullptr;  // a filled table for the inverses, or null
};

// Fits the candidates and gives the index of the best (0 or above), with each candidate's
// statistic in statistics[0..candidateCount) (missing where it failed) and, when `chosen` is
// given, the best candidate's state fitted on the first n - holdout values (the caller frees
// it); or a negative status: -999 for n < 1, no series or candidates, or a holdout that leaves
// fewer than two values; the statuses above. Without a holdout the earlier candidate wins a tie;
// with one, the best candidate must also fit the whole series, else the next best is tried.
// Predictions on a transformed scale are measured on the series' scale: point by point for the
// INVERSE option, as medians for MEDIAN and as means otherwise (NONE as MEAN, as the model
// object's forecasts are).
int32_t esmSelectModel(const EsmSelection& selection, double* statistics, EsmState** chosen);

// The candidates of a request (model code BEST, BESTN, BESTS or a fittable model) for a series
// with `nonMissing` non-missing values; `few` when that is below the second minimum count.
struct EsmCandidates {
  int32_t codes[6];
  int32_t count;
};
EsmCandidates esmCandidateModels(int32_t request, int64_t nonMissing, bool few);
