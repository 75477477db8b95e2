// The additive-outlier and maximal-shock summaries of the Diagnostics group.
#include "procs/statespace/output/shock_summaries.h"

#include <algorithm>
#include <cmath>

#include "procs/common/digit_width.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

// Ranks outlier statistics per response value and shock statistics per time point, and writes the
// significant ones as two tables. sspShockSummaryInput gathers the BY group into one record, the
// sspTab functions test the no-print option, and the sspWrite functions do the work. Both writers
// take the same path: bound the row count, build candidates, order them by statistic, return
// before a table is created if nothing is significant, then fill rows. Unusable statistics count
// as 0, so they keep a place in the candidate list without ranking high.
bool present(double x) { return !sspOutNotFinite(x); }

// Without a row map each time point is one observation row, so the time index itself is the row.
int64_t firstRow(const SspShockSummaryInput& in, int32_t t) {
  return in.firstRowOfTime != nullptr ? in.firstRowOfTime[t] : t;
}

// "Obs" and, with ID values, "Time" of an observation row.
struct RowCells {
  // Both point at cells of the table's current row; set() overwrites them for each row before
  // t.row().
  int32_t* obs = nullptr;
  double* time = nullptr;
  void set(const SspShockSummaryInput& in, int64_t row) const {
    *obs = static_cast<int32_t>(row + 1);
    // The row is zero-based: row 4 prints as Obs 5, but its ID value is read at index 4. A null
    // pointer means the table has no time column.
    if (time != nullptr) *time = in.time.idValues[row];
  }
};
RowCells rowCells(SspOutTable& t, const SspShockSummaryInput& in) {
  RowCells cells;
  // The column is as wide as the largest row number needs, with the row count capped at the int32
  // maximum before the cast.
  cells.obs = t.writer().integerColumn(
      "Obs", hostOutputCatalogText(kSspMessageGroup, 1001), kColCount,
      procs::ucpDigitWidth(static_cast<int32_t>(std::min<int64_t>(in.rowCount, 2147483647))));
  cells.time = sspTimeColumnOf(t.writer(), in.time);
  return cells;
}

// e^2 / v of response value x, 0 when either is missing or v is not positive.
double outlierStatistic(const SspShockSummaryInput& in, int64_t x) {
  // The tests come before the division, so a zero variance never divides. An estimate of 3 with
  // variance 4 gives 9 / 4 = 2.25.
  const double e = in.aoEstimate[x], v = in.aoVariance[x];
  return present(e) && present(v) && v > 0 ? e * e / v : 0.0;
}

}  // namespace

int32_t sspSummaryRowBound(int64_t count, double percent, int32_t maxRows) {
  // For 120 rows at 1 percent this is ceil(1.2) = 2; for 1000 rows it is 10, which a maxRows of 5
  // then cuts to 5.
  const double ceiling = std::ceil(double(count) / 100.0 * percent);
  // The range is checked before the cast because converting a double outside the int32 range is
  // undefined. A negative or NaN ceiling ends up as 0.
  const int32_t bound = ceiling >= 2147483647.0 ? 2147483647
                        : ceiling > 0           ? static_cast<int32_t>(ceiling)
                                                : 0;
  // A zero or negative maxRows passes through here, so callers test the result with k <= 0.
  return std::min(bound, maxRows);
}

std::vector<SspRankedValue> sspShockCandidates(const SspShockSummaryInput& in) {
  const int32_t T = in.timeCount;
  std::vector<SspRankedValue> candidates;
  if (T <= 0 || in.shockChiSq == nullptr || in.valueOffsets == nullptr) return candidates;
  // The first time point has no predecessor to report, so a zero entry holds its place and the
  // list has T entries in time order.
  candidates.push_back({0.0, 0});
  for (int32_t j = 1; j < T; ++j) {
    // The statistic is kept at the first value of its time point (none without values).
    const bool hasValues = in.valueOffsets[j] > in.valueOffsets[j - 1];
    // With offsets {0, 2, 2, 5, 6}, j = 1 reads index 0, j = 2 finds time point 1 without values
    // and takes 0, and j = 3 reads index 2.
    const double w = hasValues ? in.shockChiSq[in.valueOffsets[j - 1]] : 0.0;
    const double value = present(w) && w > 0 ? w : 0.0;
    candidates.push_back({value, static_cast<int32_t>(firstRow(in, j))});
  }
  return candidates;
}

void sspWriteAoSummary(const SspShockSummaryInput& in) {
  const int32_t R = in.responseCount;
  const int64_t rows = in.rowCount;
  // The name count is checked too, because x % R below indexes the names up to R - 1.
  if (in.manager == nullptr || R <= 0 || rows <= 0 || in.aoEstimate == nullptr ||
      in.aoVariance == nullptr || static_cast<int32_t>(in.responseNames.size()) < R)
    return;
  // The percentage applies to observation rows, not to response values: 200 rows of 3 responses at
  // 1 percent allow 2 table rows, not 6.
  const int32_t k = sspSummaryRowBound(rows, in.outlier.maxPct, in.outlier.maxNum);
  if (k <= 0) return;
  // One candidate per response value, ranked with the value's position: a candidate lists
  // exactly its own response, so responses that tie at a row are each listed once and a row's
  // second strained response is listed under its own candidate.
  std::vector<SspRankedValue> candidates;
  candidates.reserve(static_cast<size_t>(rows * R));
  for (int64_t x = 0; x < rows * R; ++x)
    candidates.push_back({outlierStatistic(in, x), static_cast<int32_t>(x)});
  sspSortDescending(candidates);
  // The candidates are in descending order, so if the first is not significant no other can be.
  // The negated comparison also rejects a NaN p-value.
  if (candidates.empty() || !(sspChiSqPValue(candidates[0].value, 1) <= in.outlier.alpha)) return;

  SspOutTable t(in.manager, "AOSummary", 1404, 1615, k);
  const RowCells id = rowCells(t, in);
  const int32_t name = t.text("Name", 1253, std::max(1, in.nameWidth));
  double* estimate = t.estimate("Estimate", 1104);
  double* stdErr = t.estimate("StdErr", 1105);
  double* chiSq = t.estimate("ChiSq", 1401);
  double* prob = t.pValue("ProbChiSq", 1403);
  t.publish("nuv.SSM.AOSummary", 1404);
  for (int32_t entry = 0; entry < k; ++entry) {
    const SspRankedValue& top = candidates[static_cast<size_t>(entry)];
    // The position holds both row and response: with R = 3, x = 7 is row 2, response 1.
    const int64_t x = top.row;
    const double e = in.aoEstimate[x], v = in.aoVariance[x];
    // Candidates ranked with 0 because of a missing value or a variance not above 0 are passed
    // over, so the square root and the cells get usable numbers.
    if (!present(e) || !present(v) || !(v > 0)) continue;
    const double p = sspChiSqPValue(top.value, 1);
    // Listing needs a p-value strictly below the level.
    if (!(in.outlier.alpha > p)) continue;
    id.set(in, x / R);
    t.setText(name, sspOutCutName(in.responseNames[static_cast<size_t>(x % R)]));
    *estimate = e;
    *stdErr = std::sqrt(v);
    *chiSq = top.value;
    *prob = p;
    t.row();
  }
  t.finish();
}

void sspWriteMaxShockSummary(const SspShockSummaryInput& in) {
  const int32_t T = in.timeCount, a = in.stateDim;
  // With one time point the only candidate would be the zero placeholder, so two are required.
  if (in.manager == nullptr || T < 2 || a < 1) return;
  int32_t k = sspSummaryRowBound(T, in.shock.maxPct, in.shock.maxNum);
  if (k <= 0) return;
  std::vector<SspRankedValue> ordered = sspShockCandidates(in);
  if (ordered.empty()) return;
  if (in.peaks != 0) {
    double critical = 0;
    if (sspChiSquareCritical(in.shock.alpha, a, &critical) != 0) return;
    // The candidates must still be in time order here, since runs of neighbouring significant time
    // points are reduced to one each. Sorting belongs to the other branch only.
    ordered = sspRankLargest(ordered, critical);
    if (ordered.empty()) return;
    k = std::min<int32_t>(k, static_cast<int32_t>(ordered.size()));
  } else {
    sspSortDescending(ordered);
    if (!(sspChiSqPValue(ordered[0].value, a) <= in.shock.alpha)) return;
  }

  SspOutTable t(in.manager, "MaximalShockSummary", 1400, 1614, k);
  const RowCells id = rowCells(t, in);
  double* chiSq = t.estimate("ChiSq", 1401);
  int32_t* dof = t.integer("DF", 1402);
  double* prob = t.pValue("ProbChiSq", 1403);
  t.publish("nuv.SSM.MaxShockSummary", 1400);
  // The second condition stops at the end of the list when k is larger, as with a percentage above
  // 100.
  for (int32_t entry = 0; entry < k && entry < static_cast<int32_t>(ordered.size()); ++entry) {
    const SspRankedValue& v = ordered[static_cast<size_t>(entry)];
    const double p = sspChiSqPValue(v.value, a);
    if (!(in.shock.alpha > p)) continue;
    id.set(in, v.row);
    *chiSq = v.value;
    *dof = a;
    *prob = p;
    t.row();
  }
  t.finish();
}

void sspShockSummaryLimits(const SspContext& c, SspShockSummaryInput& in) {
  // The values follow the member order of SspSummaryLimits: level, row limit, percentage.
  in.shock = {c.decls.breakMaxAlpha, c.decls.breakMaxNum, c.decls.breakMaxPct};
  in.outlier = {c.decls.aoAlpha, c.decls.aoMaxNum, c.decls.aoMaxPct};
}

// The record borrows the statistic arrays from the context, so it must not be used after they are
// released or refilled; the response names are held as its own strings.
SspShockSummaryInput sspShockSummaryInput(const SspContext& c) {
  SspShockSummaryInput in;
  in.manager = sspOutManager(c);
  const SspEngineBinding* b = sspEngineOf(c);
  // Without an engine binding the time count is 0, which makes the shock writer return at once.
  in.timeCount = b != nullptr ? b->layout.n : 0;
  in.rowCount = c.smoothing.obsRowCount;
  in.responseCount = c.decls.modelCount;
  in.stateDim = c.model.stateDim;
  in.valueOffsets = c.smoothing.valueOffsets;
  in.firstRowOfTime = sspHasIdValues(c) ? c.data.timeStartObs : nullptr;
  in.shockChiSq = c.smoothing.maxShockChiSq;
  in.aoEstimate = c.smoothing.aoEstimate;
  in.aoVariance = c.smoothing.aoVariance;
  // With no declarations the name list stays empty, and the outlier writer then returns because it
  // has fewer names than responses.
  for (int32_t i = 0; i < c.decls.modelCount && c.decls.modelDecls != nullptr; ++i)
    in.responseNames.push_back(sspOutSymbolName(c.decls.modelDecls[i].response));
  in.nameWidth = c.decls.maxResponseNameWidth;
  in.time = sspTimeColumnSpec(c);
  sspShockSummaryLimits(c, in);
  in.peaks = c.options.breakPeaks;
  return in;
}

void sspTabAoSummary(SspContext& c, const SspShockSummaryInput& input) {
  // The option is tested only here, so a direct call of sspWriteAoSummary writes regardless of it.
  if (c.options.noPrint != 0) return;
  sspWriteAoSummary(input);
}

void sspTabMaxShockSummary(SspContext& c, const SspShockSummaryInput& input) {
  if (c.options.noPrint != 0) return;
  sspWriteMaxShockSummary(input);
}

}  // namespace ssm
