// The statistics of fit of an intermittent-demand model's post-adjusted predictions, record by
// record: the demand rates against the predicted rates, each adjusted at its demand's period.
#include "manager/idm_statistics.h"

#include <algorithm>
#include <vector>

#include "engines/idm/idm_options.h"
#include "engines/idm/idm_state.h"
#include "manager/adjustments.h"

// Copies one region's records out of the engine's fitted state into compact arrays, adjusts the
// predicted rates there, and hands both arrays to the statistics routine. The engine's own results
// stay unadjusted, and the session supplies only the adjustments.
int32_t mgrIdmAdjustedStatistics(MgrSessionState& s, ModelObject* object, int32_t region,
                                 FitStatistics* out) {
  if (object == nullptr || out == nullptr) return kMgrBusy;
  IdmState* state = nullptr;
  if (object->operations->getOption(object, kIdmOptionState, &state) != 0 || state == nullptr ||
      state->demand == nullptr || state->results.actual == nullptr)
    return kMgrBusy;
  const IdmState& st = *state;
  const DemandSeries& d = *st.demand;
  const int64_t fitEnd = st.fit + st.holdout;
  // With fit 8, holdout 2 and back 3, fitEnd is 10: region 0 takes records 1 to 9 and region 1
  // records 10 to 12.
  const int64_t first = region == 1 ? fitEnd : 1;
  const int64_t wanted = region == 1 ? st.back : fitEnd - 1;
  // The records the engine has results for: demands 0 .. t (t is the open end).
  const int64_t records =
      std::min<int64_t>({st.demands + 1, static_cast<int64_t>(st.results.predicted.size()),
                         static_cast<int64_t>(d.demandIndexes.size())});
  const int64_t count = std::min(wanted, records - first);
  // Must precede the allocations, since a negative count cast to size_t would become huge; first
  // >= 1 also keeps the first - 1 read below in range.
  if (first < 1 || count < 1) return kMgrBadArgument;
  std::vector<double> actual(static_cast<size_t>(count)), predicted(actual.size());
  std::vector<int64_t> positions(actual.size());
  for (int64_t i = 0; i < count; ++i) {
    const auto k = static_cast<size_t>(first + i);
    actual[static_cast<size_t>(i)] = st.results.actual[k];
    predicted[static_cast<size_t>(i)] = st.results.predicted[k];
    // Adjusting series run over time periods, not demand records, so each rate carries its
    // demand's index.
    positions[static_cast<size_t>(i)] = d.demandIndexes[k];
  }
  if (const int32_t status = mgrPostAdjustPredictionsAt(s, predicted, positions); status != 0)
    return status;
  const double previous =
      region == 1 ? st.results.actual[static_cast<size_t>(first - 1)] : kRtMissing;
  const int32_t parameters = region == 1 ? 0 : st.parameterCount;
  std::vector<double> work(2 * actual.size());
  // Filled locally so that a failure leaves *out untouched.
  FitStatistics stats{};
  if (moFitStatistics(work.data(), previous, actual.data(), predicted.data(),
                      static_cast<int32_t>(count), parameters, &stats) != 0)
    return kMgrBadArgument;
  if (stats.nobs < 0) stats.nobs = 0;
  *out = stats;
  return 0;
}
