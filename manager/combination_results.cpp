// The combination's results read from its model object or its held result record.
#include "manager/combination_results.h"

#include <algorithm>

#include "engines/combine/combine_options.h"
#include "framework/status_trace.h"
#include "manager/adjustments.h"
#include "manager/combination_engine.h"
#include "runtime/missing.h"

namespace {

int32_t engineStatus(int32_t status) {
  return status == kMoNoMemory ? kMgrLockFailed : kMgrEngineFailed;
}

// Copies up to `count` positions of the object's series into `to` (already filled).
int32_t copyFromObject(ModelObject* o, int32_t type, int64_t count, double* to) {
  if (count <= 0) return 0;
  MoSeriesWindow window{0, count, to};
  const int32_t status = o->operations->getSeriesWindow(o, type, &window);
  return status < 0 ? engineStatus(status) : 0;
}

}  // namespace

int32_t mgrCombineReadSeries(const ModelNode& node, int32_t type, std::vector<double>& out) {
  out.assign(static_cast<size_t>(std::max<int64_t>(node.coveredLength, 0)), kRtMissing);
  if (node.engineObject == nullptr) return kMgrBusy;
  return copyFromObject(node.engineObject, type, node.coveredLength, out.data());
}

int32_t mgrCombineGetSeries(MgrSessionState&, const ModelNode& node, MgrSeriesRequest& q) {
  if (node.engineObject == nullptr) return kMgrBusy;
  const int64_t covered = node.coveredLength;
  q.first = std::min(node.fitEnd, q.n);
  q.count = q.n < covered ? 0 : covered - node.fitEnd;
  const MgrResults* held = node.held.get();
  struct Wanted {
    double* to;
    const std::vector<double>* kept;
  } wanted[kMoResultSeriesCount] = {
      {q.predicted, held != nullptr ? &held->predicted : nullptr},
      {q.errors, held != nullptr ? &held->error : nullptr},
      {q.standardErrors, held != nullptr ? &held->standardError : nullptr},
      {q.upper, held != nullptr ? &held->upper : nullptr},
      {q.lower, held != nullptr ? &held->lower : nullptr}};
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type) {
    const Wanted& w = wanted[type];
    if (w.to == nullptr) continue;
    std::fill(w.to, w.to + q.n, kRtMissing);
    if (w.kept != nullptr) {
      std::copy_n(w.kept->begin(), std::min<int64_t>(static_cast<int64_t>(w.kept->size()), q.n),
                  w.to);
    } else if (const int32_t status =
                   copyFromObject(node.engineObject, type, std::min(q.n, covered), w.to);
               status != 0) {
      return status;
    }
  }
  return 0;
}

int32_t mgrCombineParameterCount(const ModelNode& node) {
  ModelObject* o = node.engineObject;
  int32_t count = 0;
  if (o == nullptr || o->operations->getOption(o, kCombineOptionParameters, &count) != 0) return 0;
  return count;
}

int32_t mgrCombinePostAdjust(MgrSessionState& s, ModelNode& node) {
  if (!mgrHasPostAdjustments(s)) return 0;
  if (node.engineObject == nullptr) return kMgrBusy;
  node.held.reset();
  const int64_t length = std::max<int64_t>(node.coveredLength, s.settings.axisLength);
  auto record = std::make_unique<MgrResults>();
  record->length = length;
  for (auto* v : {&record->actual, &record->predicted, &record->error, &record->upper,
                  &record->lower, &record->standardError})
    v->assign(static_cast<size_t>(std::max<int64_t>(length, 0)), kRtMissing);
  std::copy_n(s.working.begin(),
              std::min({node.dataLength, length, static_cast<int64_t>(s.working.size())}),
              record->actual.begin());
  std::vector<double>* series[kMoResultSeriesCount] = {
      &record->predicted, &record->error, &record->standardError, &record->upper, &record->lower};
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type)
    if (const int32_t status = copyFromObject(
            node.engineObject, type, std::min(node.coveredLength, length), series[type]->data());
        status != 0)
      return status;
  // A missing adjusting series leaves every series of the record missing; the record is kept
  // all the same, so that the unadjusted forecasts are not handed out as the adjusted ones.
  const int32_t adjusted = mgrApplyPostAdjustments(s, *record, s.original);
  node.held = std::move(record);
  if (adjusted != 0) return adjusted;
  // The statistics of fit of intermittent sources' demand sizes, of the adjusted forecasts when
  // the options ask for them.
  if (node.intermittent && s.options.outstatSource == 1)
    mgrCombineIdmStatistics(s, node, 0, &node.fitStatistics);
  return 0;
}
