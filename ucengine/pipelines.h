// The estimation and forecasting pipelines of the computation instance: the engine's
// description and spans of a BY group, maximum likelihood through the UCM engine, then the
// filter and smoother at the estimates, with the results copied into the procedure's record.
#pragma once

#include <cstdint>

#include "ucengine/instance_state.h"

// The engine's description of `model` (no transforms, no differencing of the inputs) and the
// fit and forecast spans of `series` in `area`, allocated from `pool`. 0 or kUvcNoMemory.
int32_t uvcPrepareWorkArea(const UvcSeriesData& series, const uv_ucm& model, HostPool* pool,
                           UvcWorkArea& area);

// Estimates the model over the fit span and fills the results' estimates and fit record.
// Engine statuses pass through; its memory failure is reported as kUvcNoMemory.
int32_t uvcEstimatePipeline(const UvcSeriesData& series, const uv_ucm& model, HostPool* dataPool,
                            UvcWorkArea& area, const OptimizerOptions* options,
                            OptimizerObject* optimizer, UvcGroupResults& results);

// Filters and smooths the forecast span and the lead at the estimates and fills the results'
// forecasts and components. Needs a successful estimation.
int32_t uvcFilterPipeline(HostPool* filterPool, UvcWorkArea& area, double alpha,
                          UvcGroupResults& results);

// The model at the estimates over the fit span, its system up to date, from `pool` (for the
// passes that follow an estimation). 0, kUvcNoMemory, kUvcNotInitialised or the engine's status.
int32_t uvcModelAtEstimates(const UvcWorkArea& area, HostPool* pool, UcmStateSpace** out);

// An engine status as the extension reports it.
int32_t uvcEngineStatus(int32_t status);
