// The combination's results read from its model object or its held result record.
#include "manager/combination_results.h"

#include <algorithm>

#include "engines/combine/combine_options.h"
#include "framework/status_trace.h"
#include "manager/adjustments.h"
#include "manager/candidate_fit.h"
#include "manager/combination_engine.h"
#include "runtime/missing.h"

namespace {

// Any status other than kMoNoMemory, 0 included, comes back as kMgrEngineFailed, so callers can
// also pass a successful status whose answer turned out to be unusable.
int32_t engineStatus(int32_t status) {
  return status == kMoNoMemory ? kMgrLockFailed : kMgrEngineFailed;
}

// Copies up to `count` positions of the object's series into `to` (already filled).
int32_t copyFromObject(ModelObject* o, int32_t type, int64_t count, double* to) {
  // An empty stretch succeeds without asking the object, and `to` keeps the caller's fill.
  if (count <= 0) return 0;
  MoSeriesWindow window{0, count, to};
  const int32_t status = o->operations->getSeriesWindow(o, type, &window);
  // A positive status counts as success here, unlike the getOption calls below, where any nonzero
  // status is a failure.
  return status < 0 ? engineStatus(status) : 0;
}

}  // namespace

int32_t mgrCombineReadSeries(const ModelNode& node, int32_t type, std::vector<double>& out) {
  // Sized before the object is checked, so the caller gets a vector of missing values even with
  // kMgrBusy. The clamp keeps a negative length from turning into a huge size_t.
  out.assign(static_cast<size_t>(std::max<int64_t>(node.coveredLength, 0)), kRtMissing);
  if (node.combination.engineObject == nullptr) return kMgrBusy;
  return copyFromObject(node.combination.engineObject, type, node.coveredLength, out.data());
}

int32_t mgrCombineGetSeries(MgrSessionState&, const ModelNode& node, MgrSeriesRequest& q) {
  // The object is required even when the held record could supply every series.
  if (node.combination.engineObject == nullptr) return kMgrBusy;
  const int64_t covered = node.coveredLength;
  // With fitEnd 100 and coveredLength 112, n = 112 gives first 100 and count 12. With n = 105,
  // first is still 100 but count is 0, although positions 100 to 104 are filled below.
  q.first = std::min(node.fitEnd, q.n);
  q.count = q.n < covered ? 0 : covered - node.fitEnd;
  const MgrResults* held = node.held.get();
  // The row index doubles as the series type passed to the object, so the rows must stay in the
  // order predicted, errors, standard errors, upper, lower.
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
    // The whole request is filled first, so positions past the covered length or past the end of
    // the held series stay missing.
    std::fill(w.to, w.to + q.n, kRtMissing);
    if (w.kept != nullptr) {
      std::copy_n(w.kept->begin(), std::min<int64_t>(static_cast<int64_t>(w.kept->size()), q.n),
                  w.to);
    } else if (const int32_t status = copyFromObject(node.combination.engineObject, type,
                                                     std::min(q.n, covered), w.to);
               status != 0) {
      // Series of a lower type have already been written to the caller's buffers at this point.
      return status;
    }
  }
  return 0;
}

int32_t mgrCombineParameterCount(const ModelNode& node) {
  ModelObject* o = node.combination.engineObject;
  int32_t count = 0;
  if (o == nullptr || o->operations->getOption(o, kCombineOptionParameters, &count) != 0) return 0;
  return count;
}

int32_t mgrCombinePostAdjust(MgrSessionState& s, ModelNode& node) {
  if (!mgrHasPostAdjustments(s)) return 0;
  if (node.combination.engineObject == nullptr) return kMgrBusy;
  // The old record goes before anything can fail: if a copy below fails, the node holds no record
  // and mgrCombineGetSeries reads the object again.
  node.held.reset();
  // With coveredLength 112 and axisLength 120 the record has 120 positions, and the object fills
  // at most the first 112 of each series.
  const int64_t length = std::max<int64_t>(node.coveredLength, s.settings.axisLength);
  auto record = std::make_unique<MgrResults>();
  record->length = length;
  for (auto* v : {&record->actual, &record->predicted, &record->error, &record->upper,
                  &record->lower, &record->standardError})
    v->assign(static_cast<size_t>(std::max<int64_t>(length, 0)), kRtMissing);
  std::copy_n(s.series.working.begin(),
              std::min({node.dataLength, length, static_cast<int64_t>(s.series.working.size())}),
              record->actual.begin());
  // Same type order as in mgrCombineGetSeries, since the index is again the type asked of the
  // object.
  std::vector<double>* series[kMoResultSeriesCount] = {
      &record->predicted, &record->error, &record->standardError, &record->upper, &record->lower};
  for (int32_t type = 0; type < kMoResultSeriesCount; ++type)
    if (const int32_t status =
            copyFromObject(node.combination.engineObject, type,
                           std::min(node.coveredLength, length), series[type]->data());
        status != 0)
      return status;
  // A missing adjusting series leaves every series of the record missing; the record is kept
  // all the same, so that the unadjusted forecasts are not handed out as the adjusted ones.
  const int32_t adjusted = mgrApplyPostAdjustments(s, *record, s.series.original);
  node.held = std::move(record);
  if (adjusted != 0) return adjusted;
  // The statistics of fit of intermittent sources' demand sizes, of the adjusted forecasts when
  // the options ask for them.
  if (node.intermittent && s.options.outstatSource == 1)
    mgrCombineIdmStatistics(s, node, 0, &node.fitStatistics);
  return 0;
}

namespace {

// The object's kept sources: their indices in the order the sources were added, mapped to the
// children they stand for (the node's kept children, in child order, as the indices are).
int32_t keptSources(const ModelNode& node, std::vector<int32_t>& indices) {
  // Not tested for null here: the caller must have checked the object.
  ModelObject* o = node.combination.engineObject;
  int32_t count = 0;
  if (const int32_t status = o->operations->getOption(o, kCombineOptionKeptCount, &count);
      status != 0)
    return engineStatus(status);
  // The object and the node must agree on how many sources were kept, because callers pair the two
  // lists by position.
  if (count < 0 || static_cast<size_t>(count) != node.combination.sources.size()) return kMgrBusy;
  // The fill of -1 lets the caller's range check catch an entry the object did not write.
  indices.assign(static_cast<size_t>(count), -1);
  if (count == 0) return 0;
  if (const int32_t status = o->operations->getOption(o, kCombineOptionKeptIndices, indices.data());
      status != 0)
    return engineStatus(status);
  return 0;
}

}  // namespace

int32_t mgrCombineOutestRows(const MgrSessionState& s, const ModelNode& node,
                             std::vector<EstimatesRow>& out) {
  out.clear();
  if (node.combination.engineObject == nullptr) return kMgrBusy;
  if (const int32_t status = mgrEngineEstimateRows(s, node, node.combination.engineObject, out);
      status < 0)
    return engineStatus(status);
  // The loop below indexes the node's kept sources by row, so a differing row count has to stop
  // here.
  if (out.size() != node.combination.sources.size()) return kMgrBusy;
  // Row r weighs the r-th kept source: named as the child, whatever name the object took.
  for (size_t r = 0; r < out.size(); ++r)
    mgrSetName(out[r].component, node.children[node.combination.sources[r]]->name);
  return 0;
}

int32_t mgrCombineScoreValues(const ModelNode& node, CombineScoreValues& out) {
  out = CombineScoreValues{};
  ModelObject* o = node.combination.engineObject;
  if (o == nullptr) return kMgrBusy;
  // Both pointers are set by the object to data it exposes; what the caller needs is copied into
  // `out`.
  const double* weights = nullptr;
  const CombineCreateRecord* information = nullptr;
  if (const int32_t status = o->operations->getOption(o, kCombineOptionWeightsAddress, &weights);
      status != 0 || weights == nullptr)
    return engineStatus(status);
  if (const int32_t status = o->operations->getOption(o, kCombineOptionInformation, &information);
      status != 0 || information == nullptr)
    return engineStatus(status);
  std::vector<int32_t> indices;
  if (const int32_t status = keptSources(node, indices); status != 0) return status;
  // Kept indices count over all added sources, not just the kept ones, so this is their upper
  // bound. They are checked before they index the weights or the correlations.
  const int32_t added = information->sourceCount;
  for (const int32_t k : indices)
    if (k < 0 || k >= added) return kMgrBusy;
  out.sources = node.combination.sources;
  // With three sources added and indices {0, 2}, this takes weights[0] and weights[2]; the
  // correlation step below then takes elements 0, 2, 6 and 8 of the 3 by 3 matrix.
  for (const int32_t k : indices) out.weights.push_back(weights[k]);
  out.stderrMode = information->stderrMode;
  // In the other modes `correlation` stays empty.
  if (out.stderrMode != kCombineStderrEstimatedCorrelation) return 0;
  const auto n = static_cast<size_t>(added);
  // The buffer covers every added source, since the kept rows and columns are picked out of the
  // full matrix afterwards.
  std::vector<double> all(n * n, kRtMissing);
  if (const int32_t status = o->operations->getOption(o, kCombineOptionCorrelation, all.data());
      status != 0)
    return engineStatus(status);
  for (const int32_t a : indices)
    for (const int32_t b : indices)
      out.correlation.push_back(all[static_cast<size_t>(a) * n + static_cast<size_t>(b)]);
  return 0;
}
