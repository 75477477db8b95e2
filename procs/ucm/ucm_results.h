// What the procedure's driver has in hand after each BY group, for the writers of its tables,
// plots and output data sets: the computation instance's results (parameter estimates, the fit
// record, the filtered and smoothed components, the predictions and forecasts), the bootstrap
// result when one ran, and the group's data and status. The result records are the plain
// layouts that cross to the computation extension (ucengine/pelt_records.h).
#pragma once

#include <cstdint>
#include <string>

#include "procs/ucm/ucm_by_group.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_model_record.h"
#include "ucengine/pelt_records.h"

namespace ucm {

// The records by the names the procedure's writers use.
using UcpEstimateRow = UvcEstimateRow;          // one estimated parameter
using UcpFitRecord = UvcFitRecord;              // likelihood, criteria, counts
using UcpComponentSeries = UvcComponentSeries;  // one filtered and smoothed component
using UcpForecastSeries = UvcForecastSeries;    // predictions, forecasts, limits
using UcpGroupResults = UvcGroupResults;        // all of the above for one BY group
using UcpBootstrapResult = UvcBootstrapResult;  // replication sums of the variances

// One BY group as the driver leaves it for the output.
struct UcpGroupOutcome {
  std::string byText;  // "X=1 Y=a", empty without BY variables
  const UcpByGroupData* group = nullptr;
  const UcpModelRecord* model = nullptr;
  const UcpGroupResults* results = nullptr;  // null when the group did not reach estimation
  // The bootstrap result after its sums were turned into the results' variances; null when
  // no bootstrap ran or it failed (bootstrapStatus then says why).
  const UcpBootstrapResult* bootstrap = nullptr;
  int32_t bootstrapStatus = 0;
  int32_t status = 0;  // the group's status: 0, 108 skipped, 112 or 116 failed
  // The series record handed to the computation and the run's input pool (score check).
  const UvcSeriesData* series = nullptr;
  HostPool* inputPool = nullptr;
};

// Names of a parameter row (the engine's parameter kinds) as the tables show them.
const char* ucpParameterComponent(int32_t kind);
const char* ucpParameterName(int32_t kind);
// The value and standard error a parameter row shows: the search's value, except a cycle's
// frequency, which is shown as the period its row is named by.
struct UcpShownEstimate {
  double estimate;
  double standardError;
};
UcpShownEstimate ucpShownEstimate(int32_t kind, double estimate, double standardError);
// Name of a component series kind.
const char* ucpComponentSeriesName(int32_t kind);

// The convergence code of the tables and OUTEST= from the search's status: 0 converged (by any
// of the optimizer's criteria), 1 the search could not start, 2 it stopped at its iteration or
// function-call limit, 4 it failed.
int32_t ucpConvergenceCode(int32_t searchStatus);

}  // namespace ucm
