// Pre- and post-adjustments of a series.
#include "manager/adjustments.h"

#include <algorithm>
#include <cmath>

#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// Operation classes: predictions take every operation; standard errors and distances from a
// prediction to its limits are scaled by the size of a multiplier or divisor and moved by
// nothing else (a negative one turns the limits over: see mgrApplyPostAdjustments).
enum class Values { kPredictions, kSpreads };

// The quotient, or the missing value when the divisor is 0 or the quotient would overflow.
double quotient(double y, double a) {
  if (a == 0.0 || rtRatioOverflows(y, a)) return kRtMissing;
  return y / a;
}

double apply(int32_t operation, Values kind, double p, double a) {
  const bool predictions = kind == Values::kPredictions;
  switch (operation) {
    case kMgrAdjustAdd:
      return predictions ? p + a : p;
    case kMgrAdjustSubtract:
      return predictions ? p - a : p;
    case kMgrAdjustMultiply:
      return predictions ? p * a : p * std::fabs(a);
    case kMgrAdjustDivide:
      return predictions ? quotient(p, a) : quotient(p, std::fabs(a));
    case kMgrAdjustMinimum:
      return predictions ? std::min(p, a) : p;
    case kMgrAdjustMaximum:
      return predictions ? std::max(p, a) : p;
    default:
      return p;
  }
}

// The adjusting series of an entry from the caller's series store; false when it is not there.
bool adjustingSeries(const MgrSessionState& s, const MgrAdjustment& entry, const double*& values,
                     int64_t& count) {
  const MgrSeriesStore* store = s.stores.series;
  values = nullptr;
  count = 0;
  if (store == nullptr || store->find == nullptr) return false;
  const int32_t length = std::clamp<int32_t>(entry.variableLength, 0, 32);
  return store->find(store->context, entry.variable, length, &values, &count) == 0 &&
         (count == 0 || values != nullptr);
}

// Visits each post-adjustment with an operation, in order, with its adjusting series: true, or
// false when an adjusting series is missing (the visit stops there). Marks the session's
// results as post-adjusted.
template <typename Visit>
bool forEachPostAdjustment(MgrSessionState& s, Visit visit) {
  const MgrAdjustments* d = s.settings.adjustments;
  if (d == nullptr || d->postCount <= 0) return true;
  int32_t guard = 0;
  for (const MgrAdjustment* e = d->firstPost; e != nullptr && guard < d->count;
       e = e->nextPost, ++guard) {
    if (e->postOperation == kMgrAdjustNone) continue;
    s.view.adjustmentsUndone = 1;
    const double* a = nullptr;
    int64_t count = 0;
    if (!adjustingSeries(s, *e, a, count)) return false;
    visit(e->postOperation, a, count);
  }
  return true;
}

void adjust(std::vector<double>& v, int32_t operation, Values kind, const double* a,
            int64_t count) {
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(v.size()), count);
  for (int64_t i = 0; i < n; ++i) {
    double& p = v[static_cast<size_t>(i)];
    if (rtIsMissing(p) || rtIsMissing(a[i])) continue;
    p = apply(operation, kind, p, a[i]);
  }
}

}  // namespace

int32_t mgrApplyPreAdjustments(MgrSessionState& s, std::vector<double>& series, int64_t length) {
  const MgrAdjustments* d = s.settings.adjustments;
  if (d == nullptr || d->preCount <= 0) return 0;
  int32_t guard = 0;
  for (const MgrAdjustment* e = d->first; e != nullptr && guard < d->count; e = e->next, ++guard) {
    if (e->preOperation == kMgrAdjustNone) continue;
    s.view.adjusted = 1;
    const double* a = nullptr;
    int64_t count = 0;
    if (!adjustingSeries(s, *e, a, count)) return kMgrBusy;
    const int64_t n = std::min<int64_t>({length, count, static_cast<int64_t>(series.size())});
    for (int64_t i = 0; i < n; ++i) {
      double& y = series[static_cast<size_t>(i)];
      if (rtIsMissing(y) || rtIsMissing(a[i])) continue;
      y = apply(e->preOperation, Values::kPredictions, y, a[i]);
    }
  }
  return 0;
}

int32_t mgrApplyPostAdjustments(MgrSessionState& s, MgrResults& r,
                                const std::vector<double>& actual) {
  if (!mgrHasPostAdjustments(s)) return 0;
  const size_t n = r.predicted.size();
  // Limits as distances from the prediction, so that they scale with the standard errors.
  std::vector<double> below(n, kRtMissing), above(n, kRtMissing);
  for (size_t i = 0; i < n; ++i) {
    const double p = r.predicted[i];
    if (rtIsMissing(p)) continue;
    if (i < r.lower.size() && !rtIsMissing(r.lower[i])) below[i] = p - r.lower[i];
    if (i < r.upper.size() && !rtIsMissing(r.upper[i])) above[i] = r.upper[i] - p;
  }
  const bool found =
      forEachPostAdjustment(s, [&](int32_t operation, const double* a, int64_t count) {
        adjust(r.predicted, operation, Values::kPredictions, a, count);
        adjust(r.standardError, operation, Values::kSpreads, a, count);
        adjust(below, operation, Values::kSpreads, a, count);
        adjust(above, operation, Values::kSpreads, a, count);
        // Multiplied or divided by a negative value, what lay below the prediction lies above
        // it: the distances change places, so that the lower limit stays below the upper one.
        if (operation != kMgrAdjustMultiply && operation != kMgrAdjustDivide) return;
        for (size_t i = 0; i < n && static_cast<int64_t>(i) < count; ++i)
          if (!rtIsMissing(a[i]) && a[i] < 0.0 && !rtIsMissing(r.predicted[i]))
            std::swap(below[i], above[i]);
      });
  if (!found) {
    for (auto* v : {&r.predicted, &r.error, &r.standardError, &r.lower, &r.upper})
      std::fill(v->begin(), v->end(), kRtMissing);
    return kMgrBusy;
  }
  for (size_t i = 0; i < n; ++i) {
    const double p = r.predicted[i];
    const bool present = !rtIsMissing(p);
    if (i < r.lower.size())
      r.lower[i] = present && !rtIsMissing(below[i]) ? p - below[i] : kRtMissing;
    if (i < r.upper.size())
      r.upper[i] = present && !rtIsMissing(above[i]) ? p + above[i] : kRtMissing;
    if (i < r.error.size()) {
      const double y = i < actual.size() ? actual[i] : kRtMissing;
      r.error[i] = present && !rtIsMissing(y) ? y - p : kRtMissing;
    }
    if (i < r.actual.size()) r.actual[i] = i < actual.size() ? actual[i] : kRtMissing;
  }
  return 0;
}

bool mgrHasPostAdjustments(const MgrSessionState& s) {
  const MgrAdjustments* d = s.settings.adjustments;
  return d != nullptr && d->postCount > 0;
}

int32_t mgrPostAdjustPredictionsAt(MgrSessionState& s, std::vector<double>& values,
                                   const std::vector<int64_t>& positions) {
  std::vector<double> adjusted = values;
  const size_t n = std::min(values.size(), positions.size());
  const bool found =
      forEachPostAdjustment(s, [&](int32_t operation, const double* a, int64_t count) {
        for (size_t i = 0; i < n; ++i) {
          const int64_t at = positions[i];
          double& p = adjusted[i];
          if (at < 0 || at >= count || rtIsMissing(p) || rtIsMissing(a[at])) continue;
          p = apply(operation, Values::kPredictions, p, a[at]);
        }
      });
  if (!found) return kMgrBusy;
  values = std::move(adjusted);
  return 0;
}

int32_t mgrAdjustmentArrays(const MgrSessionState& s, int64_t first, int64_t count,
                            std::vector<double>& values, std::vector<int32_t>& operations) {
  values.clear();
  operations.clear();
  const MgrAdjustments* d = s.settings.adjustments;
  if (d == nullptr || count <= 0) return 0;
  int32_t guard = 0;
  for (const MgrAdjustment* e = d->first; e != nullptr && guard < d->count; e = e->next, ++guard) {
    const int32_t operation =
        e->postOperation >= kMgrAdjustNone && e->postOperation <= kMgrAdjustMaximum
            ? e->postOperation
            : kMgrAdjustNone;
    operations.insert(operations.end(), static_cast<size_t>(count), operation);
    const size_t block = values.size();
    values.insert(values.end(), static_cast<size_t>(count), kRtMissing);
    if (operation == kMgrAdjustNone) continue;
    const double* a = nullptr;
    int64_t available = 0;
    if (!adjustingSeries(s, *e, a, available)) {
      values.clear();
      operations.clear();
      return kMgrBusy;
    }
    for (int64_t i = 0; i < count; ++i)
      if (first + i >= 0 && first + i < available) values[block + size_t(i)] = a[first + i];
  }
  return 0;
}
