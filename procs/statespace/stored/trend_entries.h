// The system entries of the TREND components of a stored-model run, kinds 101 to 109 (the
// blocks of kind 109, the ARIMA-type trend, are the ARMA trend builder's): the numbering of
// their built-in parameters and the binding of the values the program supplies,
// their transition rows and constant disturbance variances, their initial covariance entries
// and their unit entries in the diffuse loading matrix. Every series has its own states, one
// series after another; values that depend on parameters are left for the system builder.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/element_entries.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// Value i of a slot: its i-th value, or its first when the trend is shared or the slot is fixed
// or given by a program symbol; the slot's own value while nothing is bound to it.
double sspTrendSlotValue(const SspTrendParmSlot& slot, const SspTrend& trend, int32_t i);

// States per series of a trend kind (the order for kind 104); 0 for a kind not handled here.
int32_t sspTrendSeriesStates(const SspTrend& trend);

// The trend's number of series, at least 1.
int32_t sspTrendSeriesCount(const SspTrend& trend);

// Binds the slots given by symbols to their values in the program and numbers the trend's
// parameters from k (owner kind 1, owner g): the variance first, for kind 109 followed by the
// series' estimated ARMA coefficients. 0; kSspEntriesNoRoom when the parameter records are full.
int32_t sspTrendParms(int32_t g, SspRunModel& run, int32_t& k);

// The work areas of an ARIMA-type trend's series (polynomial records with their lags, the
// stationarity test's work, the differencing recursion, derivative slots) from `pool`, keeping
// the coefficients the series holds. 0 (also for other kinds), or -1 when the pool refuses.
int32_t sspArimaSeriesWork(SspTrend& trend, HostPool* pool);
// The same for every ARIMA-type trend of the model, from `pool`, which must live as long as the
// run: the run model's copy of the statements lays its series out as it copies them; a model
// read back from the scoring store needs this. 0, or kSspRunEvalNoMemory (-201) when the pool
// runs out (the series laid out before keep their areas).
int32_t sspRunArmaBlocksPrepare(SspModelPart& model, HostPool* pool);

// The trend's transition rows and its constant disturbance variances (a missing value gives 0),
// laid out as both paths lay out a series (model/fill_trend.h, model/arma_trend.h); for kind 109
// each series' whole block, its initial covariance included, and the series' first state
// (position) is recorded in its record.
int32_t sspTrendRows(int32_t g, int32_t e, SspRunSystem& system, const SspModelPart& model);

// The trend's initial covariance entries in P*, where their conditions hold (nothing for kind
// 109, whose rows carry them).
int32_t sspTrendInitialCov(double* initialCov, int32_t e, int32_t g, const SspModelPart& model);

// The trend's unit entries in A from column c on, in state order, by the rule both paths share
// (model/fill_trend.h); the number written.
int32_t sspTrendDiffuseUnits(SspRunSystem& system, int32_t e, int32_t c, const SspTrend& trend);

}  // namespace ssm
