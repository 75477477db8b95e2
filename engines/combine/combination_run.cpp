// The combination run: fit span, encompassing pre-test, weights and the combined series.
#include "engines/combine/combination_run.h"

#include <algorithm>
#include <cmath>

#include "engines/combine/combination_methods.h"
#include "engines/combine/combine_options.h"
#include "interval/probability.h"
#include "runtime/missing.h"

namespace combine {
namespace {

// Turns the sources' series into one weighted forecast with errors, standard errors and limits.
// combineRun gathers the complete rows into a FitSpan, then either takes fixed weights or drops
// sources by the encompassing and AICC steps before weights() works out the rest. Its loop over
// the positions reads each source where valuePositions points. demandRecordEnds alone turns
// interval lengths into positions, and both valuePositions and demandTable build on it, so their
// records agree.
bool present(double v) { return !rtIsMissing(v) && std::isfinite(v); }

FitSpan gatherFitSpan(const RunInputs& r) {
  FitSpan s;
  const auto k = static_cast<int32_t>(r.predicted.size());
  s.columns = k;
  const int64_t end = std::min(r.fitEnd, r.length);
  for (int64_t t = 0; t < end; ++t) {
    const auto i = static_cast<size_t>(t);
    if (!present(r.actual[i])) continue;
    bool all = true;
    for (int32_t c = 0; c < k && all; ++c) all = present(r.predicted[static_cast<size_t>(c)][i]);
    if (!all) continue;
    for (int32_t c = 0; c < k; ++c) s.forecasts.push_back(r.predicted[static_cast<size_t>(c)][i]);
    s.actual.push_back(r.actual[i]);
    // Holds the value just before position t, not the one in the previous kept row. When position
    // 3 is skipped because its actual value is missing, the row for position 4 stores that missing
    // value here.
    s.previous.push_back(t > 0 ? r.actual[i - 1] : kRtMissing);
    ++s.rows;
  }
  return s;
}

// Drops the sources that a better one (by RMSE over the span) encompasses at the level.
std::vector<bool> encompassingFilter(const FitSpan& s, const RunInputs& r) {
  const auto k = static_cast<int32_t>(r.predicted.size());
  std::vector<bool> use(static_cast<size_t>(k), true);
  // A span of under three rows keeps every source, so the methods that need no span can still run
  // when it is empty.
  if (r.encompassTest == kEncompassNone || k < 2 || s.rows < 3) return use;
  const double level =
      r.encompassSignificance > 0 && r.encompassSignificance < 1 ? r.encompassSignificance : 0.05;
  const std::vector<double> rmse = rootMeanSquareErrors(s);
  std::vector<int32_t> order(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; ++i) order[static_cast<size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return rmse[static_cast<size_t>(a)] < rmse[static_cast<size_t>(b)];
  });
  // The source with the smallest error is never tested, so at least one survives. Errors of 2, 1
  // and 3 give the order 1, 0, 2: source 0 is tested against 1, then source 2 against 1 and, if it
  // is still kept, against 0.
  for (size_t q = 1; q < order.size(); ++q) {
    const int32_t j = order[q];
    for (size_t p = 0; p < q; ++p) {
      const int32_t i = order[p];
      if (!use[static_cast<size_t>(i)]) continue;
      // A large p-value means that i encompassing j is not rejected, so j goes. At level 0.05 a
      // p-value of 0.30 drops j, while 0.01 keeps it against this i. A test that cannot be
      // computed gives 1 and drops j as well.
      if (encompassingPValue(s, r.encompassTest, i, j) > level) {
        use[static_cast<size_t>(j)] = false;
        break;
      }
    }
  }
  return use;
}

bool needsSpan(int32_t method) {
  return method != kCombineAverage && method != kCombineUserDefined && method != kCombineAicc;
}

// The sources' values at position `at`, for the combination at position t: the position itself,
// or for a demand record the record's last position.
std::vector<int64_t> valuePositions(const RunInputs& r) {
  std::vector<int64_t> at(static_cast<size_t>(r.length));
  for (int64_t t = 0; t < r.length; ++t) at[static_cast<size_t>(t)] = t;
  if (!r.demand.given()) return at;
  int64_t start = 0;
  // Record ends 1 and 4 over seven positions give 1, 1, 4, 4, 4, 5, 6: positions after the last
  // record keep their own index.
  for (int64_t end : demandRecordEnds(r.demand, r.length)) {
    for (int64_t t = start; t <= end; ++t) at[static_cast<size_t>(t)] = end;
    start = end + 1;
  }
  return at;
}

}  // namespace

std::vector<int64_t> demandRecordEnds(const DemandRecords& demand, int64_t length) {
  std::vector<int64_t> ends;
  int64_t position = 0;
  const auto records =
      std::min<int64_t>(demand.records, static_cast<int64_t>(demand.intervalLengths.size()));
  for (int64_t r = 0; r < records; ++r) {
    const double v = demand.intervalLengths[static_cast<size_t>(r)];
    // Each record starts where the one before it ends, so an unusable length ends the list instead
    // of skipping one record. Lengths 2, 3.7 and 1 over five positions give ends 1 and 4; the
    // third would reach 6 and is left out.
    if (!present(v) || v < 1) break;
    position += static_cast<int64_t>(v);
    if (position > length) break;
    ends.push_back(position - 1);
  }
  return ends;
}

std::vector<CombineDemandRow> demandTable(const RunInputs& in,
                                          const std::vector<double>& predicted) {
  std::vector<CombineDemandRow> rows;
  if (!in.demand.given()) return rows;
  const DemandRecords& d = in.demand;
  const std::vector<int64_t> ends = demandRecordEnds(d, in.length);
  for (size_t r = 0; r < ends.size(); ++r) {
    const auto record = static_cast<int64_t>(r);
    const auto end = static_cast<size_t>(ends[r]);
    const double length = std::trunc(d.intervalLengths[r]);
    const double a = end < in.actual.size() ? in.actual[end] : kRtMissing;
    const double p = end < predicted.size() ? predicted[end] : kRtMissing;
    CombineDemandRow row{};
    row.record = static_cast<int32_t>(record);
    // The counts add up in turn: with fit 3 and holdout 2, records 0 to 2 are fit, 3 and 4
    // holdout, and 5 onward lead.
    row.region = record < d.fit                ? kCombineRecordFit
                 : record < d.fit + d.holdout ? kCombineRecordHoldout
                                               : kCombineRecordLead;
    row.lastPosition = ends[r];
    row.intervalLength = length;
    row.actualSize = present(a) ? a - d.base : kRtMissing;
    // A rate of 1.5 over a base of 1 for an interval of 4 gives 4 * 0.5 = 2.
    row.combinedSize = present(p) ? length * (p - d.base) : kRtMissing;
    rows.push_back(row);
  }
  return rows;
}

int32_t combineRun(const RunInputs& r, RunResults& out) {
  const auto k = static_cast<int32_t>(r.predicted.size());
  if (k < 1 || r.length < 0 || static_cast<int64_t>(r.actual.size()) < r.length)
    return kRunBadArgument;
  for (const auto& p : r.predicted)
    if (static_cast<int64_t>(p.size()) < r.length) return kRunBadArgument;
  // Fixed weights bypass the method check, the pre-test and the estimation; a weight of 0 then
  // marks its source as not kept.
  const bool fixed = !r.fixedWeights.empty();
  const bool needsGiven = r.method == kCombineUserDefined || r.method == kCombineAicc;
  if (!fixed && ((needsGiven && static_cast<int32_t>(r.given.size()) < k) ||
                 r.method < kCombineAverage || r.method > kCombineLad))
    return kRunBadArgument;
  const FitSpan span = gatherFitSpan(r);
  std::vector<bool> use(static_cast<size_t>(k), true);
  std::vector<double> w;
  if (fixed) {
    if (static_cast<int32_t>(r.fixedWeights.size()) < k) return kRunBadArgument;
    w.assign(r.fixedWeights.begin(), r.fixedWeights.begin() + k);
    for (size_t i = 0; i < w.size(); ++i) {
      if (!present(w[i])) return kRunBadArgument;
      use[i] = w[i] != 0;
    }
  } else {
    if (needsSpan(r.method) && span.rows == 0) return kRunNoUsableSource;
    use = encompassingFilter(span, r);
    std::vector<double> given(static_cast<size_t>(k), 0.0);
    if (r.method == kCombineUserDefined || r.method == kCombineAicc)
      std::copy_n(r.given.begin(), k, given.begin());
    if (r.method == kCombineAicc) aiccSelection(given, r.options.aicc, use);
    if (!weights(span, r.method, use, given, r.options, w)) return kRunSingular;
  }
  out.correlation = errorCorrelations(span);
  const auto n = static_cast<size_t>(k);
  // A matrix with fewer than k * k values is ignored. out.correlation keeps the estimated values
  // either way.
  const bool givenCorrelation = r.givenCorrelation.size() >= n * n;
  const std::vector<double>& rho = givenCorrelation ? r.givenCorrelation : out.correlation;
  const double alpha = r.alpha > 0 && r.alpha < 1 ? r.alpha : 0.05;
  const double z = esmNormalQuantile(1 - alpha / 2);
  const auto length = static_cast<size_t>(r.length);
  // Everything starts out missing, so the `continue` statements below leave a position missing
  // without further work.
  for (auto* v : {&out.predicted, &out.errors, &out.standardErrors, &out.lower, &out.upper})
    v->assign(length, kRtMissing);
  const std::vector<int64_t> at = valuePositions(r);
  for (size_t t = 0; t < length; ++t) {
    const auto a = static_cast<size_t>(at[t]);
    double f = 0, variance = 0;
    bool predictedOk = true, errorOk = true;
    for (size_t i = 0; i < n; ++i) {
      // Skipping a zero weight before reading the value keeps gaps in a dropped source from
      // blanking the position.
      if (w[i] == 0) continue;
      const double fi = r.predicted[i][a];
      if (!present(fi)) predictedOk = false;
      f += w[i] * fi;
      for (size_t j = 0; j < n && errorOk; ++j) {
        if (w[j] == 0) continue;
        const auto& si = r.standardErrors[i];
        const auto& sj = r.standardErrors[j];
        if (si.size() <= a || sj.size() <= a || !present(si[a]) || !present(sj[a])) {
          errorOk = false;
          break;
        }
        const double c = r.stderrMode == kCombineStderrEstimatedCorrelation ? rho[i * n + j]
                         : i == j                                           ? 1.0
                                                                            : 0.0;
        // Two weights of 0.5 with standard errors of 2 and a correlation of 0.5 sum to 1 + 1 + 0.5
        // + 0.5 = 3; without the correlation the sum is 2.
        variance += w[i] * w[j] * c * si[a] * sj[a];
      }
    }
    if (!predictedOk) continue;
    out.predicted[t] = f;
    if (present(r.actual[t])) out.errors[t] = r.actual[t] - f;
    if (!errorOk) continue;
    // A supplied correlation matrix need not be positive semidefinite, so the sum can fall below
    // 0, where the square root would be NaN.
    const double se = std::sqrt(std::max(variance, 0.0));
    out.standardErrors[t] = se;
    out.lower[t] = f - z * se;
    out.upper[t] = f + z * se;
  }
  out.weights = w;
  out.kept.assign(n, 0);
  for (size_t i = 0; i < n; ++i) out.kept[i] = use[i] ? 1 : 0;
  return kRunOk;
}

}  // namespace combine
