// The additive-outlier and maximal-shock summaries of the Diagnostics group.
#include "procs/statespace/ssm_out_shock_summary.h"

#include <algorithm>
#include <cmath>

#include "procs/statespace/ssm_engine.h"
#include "procs/statespace/ssm_out_conventions.h"
#include "procs/statespace/ssm_out_time_column.h"

namespace ssm {
namespace {

// Ranks chi-square statistics and writes the largest significant ones as two tables, one for
// additive outliers and one for maximal shocks. Both writers leave early when printing is off or
// inputs are absent, bound the row count, build (statistic, row) candidates, order them, and
// create the table only after a check against the significance level. Cells are filled through
// pointers obtained from the table, and a row is emitted once its cells are set. The time-point
// count comes from the engine binding and is 0 without one, so the shock side then does nothing.
int32_t timePoints(const SspContext& c) {
  const SspEngineBinding* b = sspEngineOf(c);
  return b != nullptr ? b->layout.n : 0;
}

bool present(double x) { return !sspOutNotFinite(x); }

}  // namespace

int32_t sspSummaryRowBound(int64_t count, double percent, int32_t maxRows) {
  // Rounding up lets a small percentage still give a row: 250 rows at 1 percent give ceil(2.5) =
  // 3, which maxRows may then lower.
  const double ceiling = std::ceil(double(count) / 100.0 * percent);
  // The range is tested before the cast because converting an oversized double to int32_t is
  // undefined; a NaN fails both tests and gives 0.
  const int32_t bound = ceiling >= 2147483647.0 ? 2147483647
                        : ceiling > 0           ? static_cast<int32_t>(ceiling)
                                                : 0;
  return std::min(bound, maxRows);
}

std::vector<SspRankedValue> sspShockCandidates(const SspContext& c) {
  const int32_t T = timePoints(c);
  std::vector<SspRankedValue> candidates;
  if (T <= 0 || c.maxShockChiSq == nullptr || c.valueOffsets == nullptr) return candidates;
  // This zero entry keeps candidates[j] aligned with time point j.
  candidates.push_back({0.0, 0});
  for (int32_t j = 1; j < T; ++j) {
    // The statistic is kept at the first value of its time point (none without values).
    const bool hasValues = c.valueOffsets[j] > c.valueOffsets[j - 1];
    // With offsets 0, 2, 2, j = 1 reads element 0, while j = 2 finds an empty range and takes 0.
    const double w = hasValues ? c.maxShockChiSq[c.valueOffsets[j - 1]] : 0.0;
    const double value = present(w) && w > 0 ? w : 0.0;
    candidates.push_back({value, static_cast<int32_t>(sspFirstRowOfTime(c, j))});
  }
  return candidates;
}

void sspTabAoSummary(SspContext& c) {
  void* manager = sspOutManager(c);
  const int32_t m = c.modelCount;
  const int64_t rows = c.obsRowCount;
  if (c.noPrint != 0 || manager == nullptr || m <= 0 || rows <= 0 || c.aoEstimate == nullptr ||
      c.aoVariance == nullptr)
    return;
  int32_t k = sspSummaryRowBound(rows, c.aoMaxPct, c.aoMaxNum);
  if (k <= 0) return;
  // Gives e * e / v, so e = 3 and v = 1.5 yield 6; a missing estimate or a variance not above 0
  // yields 0 and ranks last.
  auto statistic = [&](int64_t x) {
    const double e = c.aoEstimate[x], v = c.aoVariance[x];
    return present(e) && present(v) && v > 0 ? e * e / v : 0.0;
  };
  std::vector<SspRankedValue> candidates;
  candidates.reserve(static_cast<size_t>(rows * m));
  for (int64_t r = 0; r < rows; ++r)
    for (int32_t i = 0; i < m; ++i)
      candidates.push_back({statistic(r * m + i), static_cast<int32_t>(r)});
  sspSortDescending(candidates);
  // The largest statistic has the smallest p-value, so if it misses the level no table is made;
  // the negated comparison also stops on a NaN p-value.
  if (candidates.empty() || !(sspChiSqPValue(candidates[0].value, 1) <= c.aoAlpha)) return;

  SspOutTable t(manager, "AOSummary", 1404, 1615, k);
  const SspRowColumns id = sspRowColumns(t.writer(), c, rows);
  const int32_t name = t.text("Name", 1253, std::max(1, c.maxResponseNameWidth));
  double* estimate = t.estimate("Estimate", 1104);
  double* stdErr = t.estimate("StdErr", 1105);
  double* chiSq = t.estimate("ChiSq", 1401);
  double* prob = t.pValue("ProbChiSq", 1403);
  t.publish("nuv.SSM.AOSummary", 1404);
  int32_t added = 0;
  // Responses that tie at a row share one candidate value: the row is listed once, when its
  // first candidate comes up (its later candidates would list the same responses again).
  std::vector<bool> listed(static_cast<size_t>(rows), false);
  for (int32_t entry = 0; entry < k && added < k; ++entry) {
    const SspRankedValue& top = candidates[static_cast<size_t>(entry)];
    if (listed[static_cast<size_t>(top.row)]) continue;
    listed[static_cast<size_t>(top.row)] = true;
    for (int32_t i = 0; i < m && added < k; ++i) {
      const int64_t x = int64_t{top.row} * m + i;
      const double e = c.aoEstimate[x], v = c.aoVariance[x];
      if (!present(e) || !present(v) || !(v > 0)) continue;
      const double value = e * e / v, p = sspChiSqPValue(value, 1);
      // Only responses whose own statistic matches the candidate's are written here.
      if (!(c.aoAlpha > p) || !(std::fabs(value - top.value) < 1e-12)) continue;
      id.set(c, top.row);
      t.setText(name, sspOutSymbolName(c.modelDecls[i].response));
      *estimate = e;
      *stdErr = std::sqrt(v);
      *chiSq = value;
      *prob = p;
      t.row();
      ++added;
    }
  }
  t.finish();
}

void sspTabMaxShockSummary(SspContext& c) {
  void* manager = sspOutManager(c);
  const int32_t T = timePoints(c), a = c.stateDim;
  // At least two time points are needed, since the entry for the first carries no statistic.
  if (c.noPrint != 0 || manager == nullptr || T < 2 || a < 1) return;
  int32_t k = sspSummaryRowBound(T, c.breakMaxPct, c.breakMaxNum);
  if (k <= 0) return;
  std::vector<SspRankedValue> ordered = sspShockCandidates(c);
  if (ordered.empty()) return;
  if (c.breakPeaks != 0) {
    double critical = 0;
    if (sspChiSquareCritical(c.breakMaxAlpha, a, &critical) != 0) return;
    // Selection works on the statistic's scale, hence the critical value; the result may be
    // shorter than k, which is lowered to match.
    ordered = sspRankLargest(ordered, critical);
    if (ordered.empty()) return;
    k = std::min<int32_t>(k, static_cast<int32_t>(ordered.size()));
  } else {
    sspSortDescending(ordered);
    if (!(sspChiSqPValue(ordered[0].value, a) <= c.breakMaxAlpha)) return;
  }

  SspOutTable t(manager, "MaximalShockSummary", 1400, 1614, k);
  const SspRowColumns id = sspRowColumns(t.writer(), c, c.obsRowCount);
  double* chiSq = t.estimate("ChiSq", 1401);
  int32_t* dof = t.integer("DF", 1402);
  double* prob = t.pValue("ProbChiSq", 1403);
  t.publish("nuv.SSM.MaxShockSummary", 1400);
  for (int32_t entry = 0; entry < k && entry < static_cast<int32_t>(ordered.size()); ++entry) {
    const SspRankedValue& v = ordered[static_cast<size_t>(entry)];
    const double p = sspChiSqPValue(v.value, a);
    // The row bound alone does not ensure significance, so each entry is tested again.
    if (!(c.breakMaxAlpha > p)) continue;
    id.set(c, v.row);
    *chiSq = v.value;
    *dof = a;
    *prob = p;
    t.row();
  }
  t.finish();
}

}  // namespace ssm
