// The score check table: the forecasts of the lead recomputed by the scoring path of the UCM
// library (the final state of the filter over the forecast span, carried forward as a stored
// score forecasts) beside their differences from the procedure's own forecasts. A consistency
// check between the two forecasting paths, shown as a plain matrix table.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/ucm/ucm_results.h"
#include "tidemark/host/abi.h"

namespace ucm {

// The L scoring forecasts and their differences from `predictions` of the lead (positions
// e .. e + L - 1 of the forecast span's predictions), row-major with two columns: a difference
// is missing where the procedure's forecast is, 0 below 1e-12. 0, or 101 when the scoring
// path cannot run (no memory, or a model it cannot forecast).
int32_t ucpScoreCheckRows(HostPool* pool, const uv_ucm& fitted, const UvcSeriesData& series,
                          const double* predictions, std::vector<double>& rows);

// Writes the "ScoreTable" on the step manager; returns as ucpScoreCheckRows does.
int32_t ucpWriteScoreTable(HostPool* pool, void* manager, const UcpGroupResults& results,
                           const UvcSeriesData& series);

}  // namespace ucm
