// The family dispatch of a node's results.
#include "manager/node_results.h"

#include <algorithm>

#include "manager/adjustments.h"
#include "manager/combination_results.h"
#include "manager/external_results.h"
#include "runtime/missing.h"

int32_t mgrCopiedSeries(const MgrSessionState& s, const MgrResults& r, MgrSeriesRequest& q) {
  const std::vector<double>* from[] = {&r.predicted, &r.error, &r.lower, &r.upper,
                                       &r.standardError};
  double* to[] = {q.predicted, q.errors, q.lower, q.upper, q.standardErrors};
  for (size_t k = 0; k < std::size(to); ++k) {
    if (to[k] == nullptr) continue;
    const int64_t n = std::max<int64_t>(q.n, 0);
    const int64_t m = std::min<int64_t>(static_cast<int64_t>(from[k]->size()), n);
    std::copy_n(from[k]->begin(), m, to[k]);
    std::fill(to[k] + m, to[k] + n, kRtMissing);
  }
  // A series without usable observations has its forecast origin at position 0 of its results.
  q.first = std::max<int64_t>(s.series.usable, 0);
  q.count = std::max<int64_t>(0, r.length - q.first);
  return 0;
}

int32_t mgrNodeSeries(MgrSessionState& s, const ModelNode& node, MgrSeriesRequest& q) {
  if (node.type != kMgrNodeCombination && node.type != kMgrNodeExternal) {
    const int32_t status = mgrCopiedSeries(s, node.results, q);
    // An intermittent-demand model forecasts from the end of its own data (the time axis less
    // BACK), which the session's spans follow only once the series counts as intermittent.
    if (node.type == kMgrNodeIdm && node.results.length > 0) {
      q.first = std::clamp<int64_t>(node.fitEnd, 0, node.results.length);
      q.count = node.results.length - q.first;
    }
    // ARIMA and UCM models mark the predictions asked for beyond their span with ".F".
    if (q.predicted != nullptr && (node.type == kMgrNodeArima || node.type == kMgrNodeUcm)) {
      const int64_t n = std::max<int64_t>(q.n, 0);
      const int64_t m = std::min<int64_t>(static_cast<int64_t>(node.results.predicted.size()), n);
      std::fill(q.predicted + m, q.predicted + n, rtMissingFromChar(u'F'));
    }
    return status;
  }
  // The families fill what they hold; every other position is missing.
  for (double* to : {q.predicted, q.errors, q.lower, q.upper, q.standardErrors})
    if (to != nullptr) std::fill(to, to + std::max<int64_t>(q.n, 0), kRtMissing);
  q.first = q.count = 0;
  return node.type == kMgrNodeCombination ? mgrCombineGetSeries(s, node, q)
                                          : mgrExternalGetSeries(s, node, q);
}

int64_t mgrNodeLength(const ModelNode& node) {
  switch (node.type) {
    case kMgrNodeCombination:
      return node.combination.engineObject != nullptr ? node.coveredLength : 0;
    case kMgrNodeExternal:
      return node.held != nullptr ? node.held->length : 0;
    default:
      return node.results.length;
  }
}

int32_t mgrNodeParameterCount(const ModelNode& node) {
  switch (node.type) {
    case kMgrNodeCombination:
      return mgrCombineParameterCount(node);
    case kMgrNodeExternal:
      return std::max(mgrExternalParameterCount(node), 0);
    default:
      return node.parameterCount;
  }
}

int32_t mgrPostAdjustModel(MgrSessionState& s, ModelNode& node) {
  switch (node.type) {
    case kMgrNodeCombination:
      return mgrCombinePostAdjust(s, node);
    case kMgrNodeExternal:
      if (node.held == nullptr) return mgrHasPostAdjustments(s) ? kMgrBusy : 0;
      return mgrApplyPostAdjustments(s, *node.held, s.series.original);
    default:
      return mgrApplyPostAdjustments(s, node.results, s.series.original);
  }
}
