// The rows a series leaves in the output tables: the estimates of the models used (OUTEST,
// Estimates, CandidateEstimates), the chosen model's statistics of fit over the fit span and
// over the values held back (OUTSTAT), its description (OUTMODELINFO) and the summary of the
// series with its LEAD forecasts (OUTSUM); and the single rows of a series that ended without
// a model.
#pragma once

#include <cstdint>
#include <string_view>

#include "manager/session_state.h"

// The family name of a model node ("ARIMA", "ESM", ...; blank for types without one) and the
// name of a transform code ("NONE", "LOG", ...; "UNKNOWN" for codes without one).
std::u16string_view mgrModelFamilyName(const ModelNode& node);
std::u16string_view mgrTransformName(int32_t code);

// Appends the node's estimate rows to one of the estimates tables, with the name of the list
// that held the model and the model's number in the table (OUTEST rows keep 0).
void mgrWriteNodeEstimates(MgrSessionState& session, NamedRecordTable& table, const ModelNode& node,
                           std::u16string_view selection, int32_t modelNumber);

// The rows of a series whose chosen model forecast it (`code` its status-log code).
void mgrWriteSeriesOutputs(MgrSessionState& session, ModelNode& leaf, int32_t code);

// Statistics of fit of predicted against actual over `count` positions with the benchmark
// value `base` (missing: the naive forecast) and k parameters. 0, or the failure of the
// statistics when they could not be formed at all (no values, no actual value in the span).
int32_t mgrFitStatistics(const double* actual, const double* predicted, int64_t count, double base,
                         int32_t k, FitStatistics& out);

// Appends an OUTSTAT row for the region ("FIT" or "FORECAST") with the statistics' counts.
void mgrWriteStatRow(MgrSessionState& session, std::u16string_view model,
                     std::u16string_view selection, std::u16string_view region,
                     const FitStatistics& fit);

// Appends the OUTSUM row: the summary of the first `summarised` values of `actual`, the status
// code and the LEAD forecasts (`forecasts`, LEAD values; missing where null). With `demands`
// (an intermittent series) the positions count from the first to the last present value of
// `actual` and the missing ones are those between them.
void mgrWriteSummaryRow(MgrSessionState& session, const std::vector<double>& actual,
                        int64_t summarised, int32_t code, const double* forecasts,
                        bool demands = false);

// The single rows of a series that ends with a default forecast of the kind (or none): its
// OUTEST row (the model "_MEAN_" for the mean, "_ZERO_" for zeros, blank otherwise; every
// estimate missing; the status code), its OUTMODELINFO row (family and transform "NONE") and its
// OUTSTATSELECT row (every statistic missing). `name` names the selection (blank when empty).
void mgrWriteFallbackEstimate(MgrSessionState& session, int32_t kind, std::u16string_view name,
                              int32_t code);
void mgrWriteFallbackModelInfo(MgrSessionState& session, int32_t kind, int32_t code);
void mgrWriteFallbackStatSelect(MgrSessionState& session, std::u16string_view name);

// The name of a default forecast in the output rows: "_MEAN_", "_ZERO_" or blank.
std::u16string_view mgrFallbackModelName(int32_t kind);

// The series as the chosen model's predictions stand: the caller's values once forecasts are
// post-adjusted back to them, else the working series the models saw.
const std::vector<double>& mgrPredictedScale(const MgrSessionState& session);
