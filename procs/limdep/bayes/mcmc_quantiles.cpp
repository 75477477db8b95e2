// Percentiles and equal-tail credible limits of a chain in one selection pass over one sorted
// list of probabilities, and the shortest (highest posterior density) intervals.
#include <algorithm>
#include <cmath>
#include <vector>

#include "procs/limdep/bayes/chain_order_statistics.h"
#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/small_routines.h"

namespace limdep {

int32_t bayQuantiles(const double* x, int32_t n, double* work, McmcQuantileRecord& record) {
  const size_t q = record.percentiles.size(), m = record.eqtAlphas.size();
  record.percentileResults.assign(q, kRtMissing);
  record.eqtLimits.assign(2 * m, kRtMissing);
  if (!record.on || n < 1) return kMcmcDone;
  // Every probability of the run, tagged: an equal-tail limit (true) or a percentile.
  struct Entry {
    double p;
    bool tail;
  };
  std::vector<Entry> entries;
  for (double alpha : record.eqtAlphas) {
    entries.push_back({alpha / 2, true});
    entries.push_back({1 - alpha / 2, true});
  }
  for (double p : record.percentiles) entries.push_back({p, false});
  // Stable, so that a percentile equal to a tail probability stays after it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.p < b.p; });
  std::vector<double> lower(entries.size()), upper(entries.size()), weight(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    weight[i] = ldvQuantileBracket(record.definition, n, entries[i].p, &lower[i], &upper[i]);
  // The selection wants non-decreasing positions; the brackets of sorted probabilities are.
  for (size_t i = 1; i < lower.size(); ++i) lower[i] = std::max(lower[i], lower[i - 1]);
  std::vector<double> at(entries.size()), next(entries.size());
  std::copy(x, x + n, work);
  const int32_t status = ldvQuantiles(n, work, static_cast<int32_t>(entries.size()), lower.data(),
                                      at.data(), next.data());
  if (status > 0) return status;
  if (status < 0) return kMcmcWarning;
  std::vector<double> tails;
  size_t k = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const double value =
        lower[i] == upper[i] ? at[i] : (1 - weight[i]) * at[i] + weight[i] * next[i];
    if (entries[i].tail) {
      tails.push_back(value);
    } else {
      record.percentileResults[k] = value;
      record.percentiles[k] = entries[i].p;
      ++k;
    }
  }
  // The i-th alpha's limits: the i-th smallest and the i-th largest tail value.
  for (size_t i = 0; i < m; ++i) {
    record.eqtLimits[2 * i] = tails[i];
    record.eqtLimits[2 * i + 1] = tails[2 * m - 1 - i];
  }
  return kMcmcDone;
}

int32_t bayHpdIntervals(McmcSummaryContext& c, const double* x, int32_t n) {
  McmcHpdRecord& r = c.hpd;
  r.limits.assign(2 * r.alphas.size(), kRtMissing);
  if (!r.on || n < 1) return kMcmcDone;
  std::copy(x, x + n, c.work.begin());
  double* sorted = c.work.data();
  const int32_t sortStatus = ldvSortValues(sorted, nullptr, 0, n - 1);
  if (sortStatus != 0) {
    c.sink.issue(kBayesMsgHpdNotSorted, {c.name});
    return std::max<int32_t>(kMcmcWarning, sortStatus);
  }
  for (size_t a = 0; a < r.alphas.size(); ++a) {
    const auto d = static_cast<int64_t>(std::floor((1 - r.alphas[a]) * n + 0.5));
    const int64_t w = std::max<int64_t>(n - d, 1);
    const int64_t span = n - w;  // the window covers span + 1 draws
    int64_t best = 0;
    if (n - d >= 2) {
      double least = sorted[span] - sorted[0];
      for (int64_t j = 1; j < w; ++j) {
        const double width = sorted[j + span] - sorted[j];
        if (width < least) {
          least = width;
          best = j;
        }
      }
    }
    r.limits[2 * a] = sorted[best];
    r.limits[2 * a + 1] = sorted[best + span];
  }
  return kMcmcDone;
}

}  // namespace limdep
