// The combination engine `vxkestrel`: the fit span gathered from the request (positions where
// the actual value and every source's prediction are present), the encompassing pre-test, the
// weights (host/combination_methods.h) and the combined forecasts with standard errors and
// limits.
#include <algorithm>
#include <cmath>
#include <new>

#include "host/combination_methods.h"
#include "host/host_impl.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "tidemark/host/combination_abi.h"

namespace host {
namespace {

using combination::FitSpan;

// Combines several forecasts of one series into a weighted forecast with a standard error and
// limits. A request is validated, its usable history is packed into a fit span, and weights are
// either taken from the caller or computed from that span after encompassed sources are dropped.
// The weights then drive a pass over all positions, including those outside the fit range.
// Requests are refused before anything is written to the result. The service keeps no state
// between calls.
struct ServiceObject {
  CombinationService table;
};

// Infinities and ordinary NaNs count as absent too, so they cannot spread through the sums.
bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

FitSpan gatherFitSpan(const CombineRequest& r) {
  FitSpan s;
  s.columns = r.sourceCount;
  // The end is exclusive and both bounds are clamped to the series: a range of -2 to 50 over
  // length 40 reads positions 0 to 39.
  const int64_t end = std::min(r.fitEnd, r.length);
  for (int64_t t = std::max<int64_t>(r.fitStart, 0); t < end; ++t) {
    if (!present(r.actual[t])) continue;
    bool all = true;
    for (int32_t i = 0; i < r.sourceCount && all; ++i) all = present(r.predicted[i][t]);
    if (!all) continue;
    // Values are stored row by row, one per source: with 3 columns, source 1 of row 2 is at 2 * 3
    // + 1 = 7. Skipped positions leave no gap, so a row number is not a series position.
    for (int32_t i = 0; i < r.sourceCount; ++i) s.forecasts.push_back(r.predicted[i][t]);
    s.actual.push_back(r.actual[t]);
    ++s.rows;
  }
  return s;
}

// Drops the sources that a better one (by RMSE over the span) encompasses at the level.
std::vector<bool> encompassingFilter(const FitSpan& s, const CombineRequest& r) {
  std::vector<bool> use(static_cast<size_t>(r.sourceCount), true);
  if (r.encompassTest == kEncompassNone || r.sourceCount < 2 || s.rows < 3) return use;
  // A significance outside the open range 0 to 1 falls back to 0.05.
  const double level =
      r.encompassSignificance > 0 && r.encompassSignificance < 1 ? r.encompassSignificance : 0.05;
  const std::vector<double> rmse = combination::rootMeanSquareErrors(s);
  std::vector<int32_t> order(static_cast<size_t>(r.sourceCount));
  for (int32_t i = 0; i < r.sourceCount; ++i) order[static_cast<size_t>(i)] = i;
  // The sort is stable, so sources with equal errors keep their request order and the outcome is
  // repeatable.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return rmse[static_cast<size_t>(a)] < rmse[static_cast<size_t>(b)];
  });
  // Starts at the second-ranked source, so the best one is never dropped and at least one source
  // remains.
  for (size_t q = 1; q < order.size(); ++q) {
    const int32_t j = order[q];
    for (size_t p = 0; p < q; ++p) {
      const int32_t i = order[p];
      // A source already dropped cannot drop others; only kept, better-ranked sources are tested
      // against j.
      if (!use[static_cast<size_t>(i)]) continue;
      // A large p-value drops the source: at level 0.05, 0.40 removes j while 0.01 keeps it for
      // the next comparison.
      if (combination::encompassingPValue(s, r.encompassTest, i, j) > level) {
        use[static_cast<size_t>(j)] = false;
        break;
      }
    }
  }
  return use;
}

// Average, user-defined and AICc weights can be formed without history, so an empty span is an
// error only for the other methods.
bool needsSpan(int32_t method) {
  return method != kCombineAverage && method != kCombineUserDefined && method != kCombineAicc;
}

int32_t combine(CombinationService*, const CombineRequest* request, CombineResult* result) {
  return guardedWord<int32_t>(kCombineNoMemory, [&]() -> int32_t {
    if (request == nullptr || result == nullptr || request->sourceCount < 1 ||
        request->length < 0 || request->actual == nullptr || request->predicted == nullptr)
      return kCombineBadArgument;
    const CombineRequest& r = *request;
    for (int32_t i = 0; i < r.sourceCount; ++i)
      if (r.predicted[i] == nullptr) return kCombineBadArgument;
    // Fixed weights override the method, so the method and its own inputs are checked only when
    // none are given.
    if (r.fixedWeights == nullptr &&
        ((r.method == kCombineUserDefined && r.userWeights == nullptr) ||
         (r.method == kCombineAicc && r.aicc == nullptr) || r.method < kCombineAverage ||
         r.method > kCombineLad))
      return kCombineBadArgument;
    const FitSpan span = gatherFitSpan(r);
    std::vector<bool> use(static_cast<size_t>(r.sourceCount), true);
    std::vector<double> w;
    if (r.fixedWeights != nullptr) {
      w.assign(r.fixedWeights, r.fixedWeights + r.sourceCount);
      for (size_t i = 0; i < w.size(); ++i) {
        if (!present(w[i])) return kCombineBadArgument;
        // Fixed weights are used as given, without rescaling or the encompassing test; a zero
        // marks the source as not kept.
        use[i] = w[i] != 0;
      }
    } else {
      if (needsSpan(r.method) && span.rows == 0) return kCombineNoUsableSource;
      use = encompassingFilter(span, r);
      // Stays all zero for methods that take no per-source input from the caller.
      std::vector<double> given(static_cast<size_t>(r.sourceCount), 0.0);
      const double* source = r.method == kCombineUserDefined ? r.userWeights
                             : r.method == kCombineAicc      ? r.aicc
                                                             : nullptr;
      if (source != nullptr) std::copy_n(source, r.sourceCount, given.begin());
      if (!combination::weights(span, r.method, use, given, w)) return kCombineSingular;
    }
    const std::vector<double> correlation = combination::errorCorrelations(span);
    const double alpha = r.alpha > 0 && r.alpha < 1 ? r.alpha : 0.05;
    // Two-sided limits: alpha 0.05 asks for the 0.975 quantile, about 1.96.
    const double z = esmNormalQuantile(1 - alpha / 2);
    const auto k = static_cast<size_t>(r.sourceCount);
    for (int64_t t = 0; t < r.length; ++t) {
      double f = 0, variance = 0;
      bool predictedOk = true, errorOk = r.standardErrors != nullptr;
      for (size_t i = 0; i < k; ++i) {
        // A source with zero weight is skipped entirely, so its missing values do not spoil the
        // position.
        if (w[i] == 0) continue;
        const double fi = r.predicted[i][t];
        if (!present(fi)) predictedOk = false;
        f += w[i] * fi;
        // Sums w[i] * w[j] * rho * se[i] * se[j] over all pairs. With two weights of 0.5 and
        // errors of 2, uncorrelated sources give a variance of 1 + 1 = 2; a correlation of 1 adds
        // the cross terms and gives 4. One absent error voids the standard error but not the
        // forecast.
        for (size_t j = 0; j < k && errorOk; ++j) {
          if (w[j] == 0) continue;
          if (r.standardErrors[i] == nullptr || r.standardErrors[j] == nullptr ||
              !present(r.standardErrors[i][t]) || !present(r.standardErrors[j][t])) {
            errorOk = false;
            break;
          }
          const double rho = r.stderrMode == kCombineStderrEstimatedCorrelation
                                 ? correlation[i * k + j]
                             : i == j ? 1.0
                                      : 0.0;
          variance += w[i] * w[j] * rho * r.standardErrors[i][t] * r.standardErrors[j][t];
        }
      }
      const double prediction = predictedOk ? f : kRtMissing;
      // Negative correlations and rounding can push the sum slightly below zero, where the square
      // root would give NaN, so it is floored at zero.
      const double se = predictedOk && errorOk ? std::sqrt(std::max(variance, 0.0)) : kRtMissing;
      if (result->predicted != nullptr) result->predicted[t] = prediction;
      if (result->standardErrors != nullptr) result->standardErrors[t] = se;
      // A missing forecast also makes the standard error missing, so testing the latter alone
      // keeps an unusable f out of the limits.
      if (result->lower != nullptr) result->lower[t] = rtIsMissing(se) ? kRtMissing : f - z * se;
      if (result->upper != nullptr) result->upper[t] = rtIsMissing(se) ? kRtMissing : f + z * se;
    }
    for (size_t i = 0; i < k; ++i) {
      // Each output array is optional and skipped when null; weights and flags follow the
      // request's source order, not the error ranking.
      if (result->weights != nullptr) result->weights[i] = w[i];
      if (result->kept != nullptr) result->kept[i] = use[i] ? 1 : 0;
    }
    if (result->correlation != nullptr)
      std::copy(correlation.begin(), correlation.end(), result->correlation);
    return kCombineOk;
  });
}

// The cast relies on the table being the object's first member, so its address is also the
// object's.
void serviceRelease(CombinationService* table) { delete reinterpret_cast<ServiceObject*>(table); }

void* createCombinationService(HostServices*, HostMessageSink* sink) {
  auto* service = new (std::nothrow) ServiceObject{};
  if (service == nullptr) {
    sinkReport(sink, 4, kHostStatusNoMemory);
    return nullptr;
  }
  CombinationService& t = service->table;
  fillSiblingHeader(t, "vxkestrel", serviceRelease);
  t.combine = combine;
  return &service->table;
}

}  // namespace

void registerCombinationService(HostImpl& host) {
  host.registerSibling("vxkestrel", createCombinationService);
}

}  // namespace host
