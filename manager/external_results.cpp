// The external model's results read from its held result record or its live model object.
#include "manager/external_results.h"

#include <algorithm>
#include <cmath>

#include "engines/external/external_model_record.h"
#include "framework/model_option_codes.h"
#include "framework/status_trace.h"
#include "manager/candidate_fit.h"
#include "manager/manager_messages.h"
#include "runtime/missing.h"

namespace {

// Anything but the out-of-memory code becomes kMgrEngineFailed, 0 included, so callers test for
// success themselves before they map a status.
int32_t engineStatus(int32_t status) {
  return status == kMoNoMemory ? kMgrLockFailed : kMgrEngineFailed;
}

}  // namespace

// Works from the held record alone, so it still answers when the engine object is gone, but gives
// kMgrBusy once the record is released. Output arrays the caller left null are skipped.
int32_t mgrExternalGetSeries(MgrSessionState& s, const ModelNode& node, MgrSeriesRequest& q) {
  const MgrResults* r = node.held.get();
  if (r == nullptr) return kMgrBusy;
  // `c` bounds the data positions and `m` the positions held, both cut to the caller's `n`. With
  // 100 observations, LEAD 12 and n 112, c is 100 and m is 112.
  const int64_t c = std::min(node.dataLength, q.n);
  const int64_t m = std::min(r->length, q.n);
  q.first = s.series.usable;
  // The forecast part starts after the usable observations, so it takes in the positions held
  // back: 100 observations with BACK 5 and LEAD 12 give first 95 and count 17.
  q.count = std::max<int64_t>(r->length - s.series.usable, 0);
  const bool markMissing = s.settings.markMissing != 0;
  auto copy = [&](const std::vector<double>& from, double* to) {
    if (to == nullptr) return;
    std::copy_n(from.begin(), std::min<int64_t>(m, static_cast<int64_t>(from.size())), to);
    if (!markMissing) return;
    // Stops at `c`, so a gap in the caller's series blanks the value at that position while the
    // forecasts past the data stay.
    for (int64_t i = 0; i < c && i < static_cast<int64_t>(s.series.original.size()); ++i)
      if (rtIsMissing(s.series.original[static_cast<size_t>(i)])) to[i] = kRtMissing;
  };
  copy(r->predicted, q.predicted);
  copy(r->upper, q.upper);
  copy(r->lower, q.lower);
  copy(r->standardError, q.standardErrors);
  if (q.errors != nullptr) {
    // The actual is what the model was fitted to (the pre-adjusted series), or the caller's
    // series once the predictions were post-adjusted back to its scale.
    for (int64_t i = 0; i < m; ++i) {
      const auto at = static_cast<size_t>(i);
      const double y = at < r->actual.size() ? r->actual[at] : kRtMissing;
      const double p = at < r->predicted.size() ? r->predicted[at] : kRtMissing;
      // Recomputed here instead of copied from the record's error series, so the errors agree with
      // the actual and predictions as they now stand. Positions from `c` on have no error, even
      // where a prediction exists.
      q.errors[i] = i >= c || rtIsMissing(y) || rtIsMissing(p) ? kRtMissing : y - p;
    }
  }
  return 0;
}

// Needs the live object; -1 means the count is unknown, which differs from a model with 0
// parameters. The fit raises -1 to 0 before it uses the count.
int32_t mgrExternalParameterCount(const ModelNode& node) {
  ModelObject* o = node.combination.engineObject;
  int32_t count = 0;
  if (o == nullptr || o->operations->getOption(o, kMoOptionParameterCount, &count) != 0) return -1;
  return count;
}

int32_t mgrExternalOutestRows(const MgrSessionState& s, const ModelNode& node,
                              std::vector<EstimatesRow>& out) {
  out.clear();
  if (node.combination.engineObject == nullptr) return kMgrBusy;
  const int32_t status = mgrEngineEstimateRows(s, node, node.combination.engineObject, out);
  // Only a negative status is a failure here; a positive one still returns 0 with the rows.
  return status < 0 ? engineStatus(status) : 0;
}

int32_t mgrExternalEstimateRows(const MgrSessionState& s, const ModelNode& node,
                                std::vector<EstimatesRow>& out) {
  out.clear();
  ModelObject* o = node.combination.engineObject;
  if (o == nullptr) return kMgrBusy;
  void* address = nullptr;
  // A null record address with status 0 also ends as kMgrEngineFailed.
  if (const int32_t status = o->operations->getOption(o, kExtOptionModelRecord, &address);
      status != 0 || address == nullptr)
    return engineStatus(status);
  const auto& record = *static_cast<const ExtModelRecord*>(address);
  auto add = [&](uint32_t id, double estimate, double se, double t, double p) {
    EstimatesRow row{};
    mgrSetName(row.series, s.series.name);
    mgrSetName(row.model, node.name);
    mgrSetName(row.component, s.series.name);
    mgrSetName(row.parameter, std::u16string_view(mgrCatalogText(id)).substr(0, 32));
    row.estimate = estimate;
    row.standardError = se;
    row.tValue = t;
    row.pValue = p;
    out.push_back(row);
  };
  const double v = record.variance;
  // This row is written even when the variance is missing or negative, with a missing estimate; a
  // variance of 4 gives 2.
  add(kMgrTextErrorStdDev, !rtIsMissing(v) && v >= 0 ? std::sqrt(v) : kRtMissing, kRtMissing,
      kRtMissing, kRtMissing);
  // A parameter without an estimate gets no row, so the result has one to three rows.
  for (auto [id, group] : {std::pair{kMgrTextErrorParameter1, &record.first},
                           std::pair{kMgrTextErrorParameter2, &record.second}})
    if (!rtIsMissing(group->estimate))
      add(id, group->estimate, group->standardError, group->tValue, group->pValue);
  return 0;
}

// Reads the series again from the live object, for use when the held record is gone. `actual`
// stays empty, and after a failure `out` is only partly filled.
int32_t mgrExternalReadSeries(const ModelNode& node, MgrResults& out) {
  out = MgrResults{};
  ModelObject* o = node.combination.engineObject;
  if (o == nullptr) return kMgrBusy;
  const int64_t length = std::max<int64_t>(node.coveredLength, 0);
  out.length = length;
  // The order must follow the engine's series type numbers, as the index is passed on as the type.
  std::vector<double>* series[kMoResultSeriesCount] = {&out.predicted, &out.error,
                                                       &out.standardError, &out.upper, &out.lower};
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type) {
    series[type]->assign(static_cast<size_t>(length), kRtMissing);
    MoSeriesWindow window{0, length, series[type]->data()};
    if (length == 0) continue;
    if (const int32_t status = o->operations->getSeriesWindow(o, type, &window); status < 0)
      return engineStatus(status);
  }
  return 0;
}
