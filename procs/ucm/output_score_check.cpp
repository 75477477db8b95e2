// The score check table of the procedure.
#include "procs/ucm/output_score_check.h"

#include <algorithm>
#include <cmath>

#include "engines/ucm/score_snapshot.h"
#include "engines/ucm/state_forecast.h"
#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/ucm_fix_estimates.h"
#include "procs/ucm/ucm_model_copy.h"
#include "runtime/missing.h"
#include "ucengine/pipelines.h"

namespace ucm {

// Forecasts the lead again from the filter's final state and sets the result beside the
// predictions already computed. Rows hold two values per lead step, the forecast and its
// difference from the prediction. The predictions must reach forecastCount + lead entries. Any
// failing step returns 101.
int32_t ucpScoreCheckRows(HostPool* pool, const uv_ucm& fitted, const UvcSeriesData& series,
                          const double* predictions, std::vector<double>& rows) {
  const int32_t L = std::max(series.lead, 0), e = series.forecastCount;
  // Filling with missing values first means that a row whose difference cannot be formed needs no
  // further handling.
  rows.assign(2 * static_cast<size_t>(L), ucpMissing());
  if (L == 0) return 0;
  // The filter's final state over the forecast span, at the estimates.
  UvcWorkArea area{};
  // The work area comes first because the score state is built from its forecast span and model
  // description.
  if (uvcPrepareWorkArea(series, fitted, pool, area) != 0) return 101;
  UcmScoreState state{};
  if (ucmNewScoreWork(area.forecastSpan, *area.description, pool, &state) != 0) return 101;
  const int64_t a = state.a;
  // The state block is split in two: a leading part of a values, then a(a + 1)/2 entries, the size
  // of one triangle of a symmetric matrix. With a = 3 the second part starts at offset 3 and has 6
  // entries.
  const UcmStoredState stored{state.a,
                              state.stateBlock,
                              a,
                              state.stateBlock + a,
                              a * (a + 1) / 2,
                              state.timePoints > 0 ? 1 : 0,
                              state.timePoints};
  // The lead's regressor rows follow the span's in the forecast-span regressors.
  const int32_t width = fitted.nindep, c = series.regressorCount;
  std::vector<double> regressors(static_cast<size_t>(std::max(width, 0)) * L, 0.0);
  // With forecastCount = 100 and a lead of 2, rows 100 and 101 are copied. Source rows are c wide
  // and target rows width wide; only the shared columns are copied, and the rest stay 0.
  for (int32_t j = 0; j < L && series.forecastRegressors != nullptr; ++j)
    std::copy_n(series.forecastRegressors + int64_t{c} * (e + j), std::min(width, c),
                regressors.begin() + int64_t{width} * j);
  std::vector<double> forecasts(L), variances(L);
  uv_ucm model = fitted;  // the build may write into its own copy
  if (ucmForecastFromState(pool, model, stored, L, width > 0 ? regressors.data() : nullptr,
                           forecasts.data(), variances.data()) != 0)
    return 101;
  for (int32_t j = 0; j < L; ++j) {
    const double f = forecasts[j], p = predictions[e + j];
    rows[2 * j] = f;
    // The forecast is already stored, so a missing prediction blanks the difference alone. A
    // forecast of 10.5 against 10.25 gives 0.25, and differences below 1e-12 in size are shown as
    // exactly 0.
    if (ucpIsNotFinite(p) || ucpIsNotFinite(f)) continue;
    const double d = f - p;
    rows[2 * j + 1] = std::fabs(d) < 1e-12 ? 0.0 : d;
  }
  return 0;
}

// A group without a fitted model or forecasts returns 0 with no table. Failure to copy the model
// or to compute the rows returns 101.
int32_t ucpWriteScoreTable(HostPool* pool, void* manager, const UcpGroupResults& results,
                           const UvcSeriesData& series) {
  if (results.fittedModel == nullptr || results.forecasted == 0) return 0;
  // The score works on its own copy held at the estimates: whatever its build writes stays
  // out of the group's results.
  uv_ucm* fixed = nullptr;
  if (ucpCopyModelRecord(*results.fittedModel, pool, &fixed) != 0) return 101;
  ucpFixDescriptionAtEstimates(&results, *fixed);
  std::vector<double> rows;
  if (ucpScoreCheckRows(pool, *fixed, series, results.forecast.predicted, rows) != 0) return 101;
  const int32_t L = static_cast<int32_t>(rows.size() / 2);
  // The matrix is passed by address with its row and column counts, so rows must stay alive and
  // unchanged until the dispatch below.
  procs::OutputRecords r;
  r.counted(kKeyTemplate, "nuv.crestle.RealTable")
      .text(kKeyName, hostOutputName("ScoreTable", 10))
      .address(kKeyMatrix, rows.data())
      .integer(kKeyMatrixRows, L)
      .integer(411, 0)
      .integer(kKeyMatrixColumns, 2)
      .integer(401, 0)
      .counted(105, "rb")
      .integer(278, 8)
      .integer(kKeyNoteKind, 2)
      .text(kKeyLabel2, hostOutputName("Score Table", 11))
      .integer(397, 42, 1)
      .integer(280, 1)
      .integer(366, 1);
  const int32_t status = ucpDispatchObjectOp(manager, nullptr, kOpMatrix, r.size(), r.data());
  // A negative status is handed to ucpCheckOutputStatus and does not change the return value,
  // which reports only the computation.
  if (status < 0) ucpCheckOutputStatus(status);
  return 0;
}

}  // namespace ucm
