// The output data sets of the state space procedure's main run path: OUT= (one row per
// observation: predictions, residuals, smoothed values, outlier estimates), the OUTPUT
// statement's per-time state data set (OUTSTATE$=: smoothed state and disturbance with their
// covariances), its augmented-estimate data set (OUTDELTA$=: the diffuse vector's estimate and
// covariance, one row per BY group) and the parameter data set (OUTPARM$=: the estimates as
// Type 0 rows, then with OUTPARMDETAIL$ the lower triangle of their covariance as Type 1 rows,
// the layout that INPARM$= reads back).
//
// Each data set is created once per step before the BY groups run, gets the rows of every group
// in turn, and is committed when the run path ends. The BY variables come first in every one
// and carry the group's values.
#pragma once

#include <cstdint>
#include <functional>

#include "procs/statespace/frame/step_context.h"
#include "statespace/filter_records.h"

namespace ssm {

// Creates the requested data sets (a data set whose model part is empty, such as a state data
// set of a model without states, is not created). A data set the host refuses is left out and
// the run goes on; the host has logged why. No result.
void sspCreateOutputDataSets(SspContext& context);

// The rows of the current BY group. Each returns 0, or the status of the last row the host
// refused (it is logged as a warning and the writing goes on); a failing pass of its own (the
// state pass's filter or smoother) is returned as it is.
int32_t sspStateOutPass(SspContext& context);      // after the smoothing stage
int32_t sspFillAuxOutData(SspContext& context);    // after the estimation tables
int32_t sspFillParmOutData(SspContext& context);   // after the estimation tables (estimated only)

// The rows of a BY group's time points as the state data set shows them: time point t starts at
// row firstRowOfTime[t] (null: row t) of `rows`, whose ID value is idValues[row] (null: none).
struct SspStateRowTimes {
  const int32_t* firstRowOfTime = nullptr;
  const double* idValues = nullptr;
  int64_t rows = 0;
};
// The row writers the passes of every run path share: the state data set's row of time point t
// (the number and ID value of its first row; missing without one), from the smoother's record of
// it, and the augmented-estimate row of the group from the d estimates and their packed
// covariance (missing values for a null array). 0, or the host's status.
int32_t sspPutStateRow(SspContext& context, int32_t t, const SspStateRowTimes& times,
                       const SmoothedStateRecord* smoothed);
int32_t sspPutAuxRow(SspContext& context, int32_t d, const double* estimates,
                     const double* covariance);

// The steps of a state pass that are a run path's own: its filter system and data, the run
// record both passes use, the system at the final parameter values (`prepare`), a cleared record
// with the path's user context and settings (`clear`), the filter pass that keeps what the
// smoother reads (`filter`), the system the smoother starts from (`rebuild`) and the path's
// smoother callback that writes the rows (through sspPutStateRow).
struct SspStatePassSteps {
  FilterSystem* system = nullptr;
  FilterData* data = nullptr;
  FilterRun* run = nullptr;
  std::function<int32_t()> prepare;
  std::function<void(FilterRun&)> clear;
  std::function<int32_t(FilterRun&)> filter;
  std::function<int32_t()> rebuild;
  FilterSmootherOutput row = nullptr;
};
// The state data set's rows of the current BY group as both run paths write them: the group's BY
// values, the prepared system, a filter pass, then the smoother with the row callback, which
// gets the smoothed state and disturbances (rows in descending time order). 0, or the first
// failing step's status.
int32_t sspRunStatePass(SspContext& context, const SspStatePassSteps& steps);

// Commits every data set that was created (commit 1) or drops them (0); once. With commit 1:
// 0, or kProcStatusOutputFailed when a requested data set could not be created or saved (the
// host has logged why), so that the step does not end as a success without it.
int32_t sspCloseOutputDataSets(SspContext& context, int32_t commit);

// The confidence level text of the limit labels: "95" for ALPHA=0.05, " 1" for ALPHA=0.995
// (ALPHA clamped to [0.01, 0.99] for the text).
std::string sspConfidenceText(double alpha);
// The normal quantile of the limits, with ALPHA clamped to [1e-6, 0.999999].
double sspLimitQuantile(double alpha);
// sqrt(|v|) for a variance that is not missing and not below -1.053671212772351e-08, else
// missing.
double sspStandardError(double variance);

}  // namespace ssm
