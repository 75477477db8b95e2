// The observation columns of the OUT= data set.
#include "procs/statespace/output/obs_columns.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// A null array reads as missing at every position, so a source that is absent still fills its slot
// and the columns after it keep their places. The position itself is not checked against a length.
double at(const double* values, int64_t position) {
  return values != nullptr ? values[position] : kRtMissing;
}

// Estimate, standard error and limits from an estimate and its variance: the limits are
// missing when either is.
struct Limits {
  double se, lower, upper;
};
Limits limits(double estimate, double variance, double z) {
  const double se = sspStandardError(variance);
  // The standard error is returned even when only the estimate is missing; the two limits need
  // both.
  if (rtIsMissing(estimate) || rtIsMissing(se)) return {se, kRtMissing, kRtMissing};
  return {se, estimate - z * se, estimate + z * se};
}

bool sameNameIgnoringCase(const char* a, const std::string& b) {
  // The lengths are compared first, so the loop never indexes past the end of b. The casts to
  // unsigned char are needed because tolower is undefined for negative char values.
  const size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void sspOutObsOptions(const SspContext& c, SspOutObsModel& model) {
  model.alpha = c.decls.outputDecl != nullptr ? c.decls.outputDecl->alpha : 0.05;
  model.shock = c.decls.maxShockOut != 0;
}

void sspNameOutResponse(const SspContext& c, const std::string& name, SspOutObsResponse& s) {
  // Both fields get their fallback before the early return, so a null host, null data set or empty
  // name leaves the program's spelling and -1.
  s.name = name;
  s.inputVariable = -1;
  ProcHost* host = c.host;
  ProcDataSet* data = c.data.inputData.handle;
  if (host == nullptr || data == nullptr || host->variableCount == nullptr ||
      host->variableName == nullptr || name.empty())
    return;
  const int32_t count = host->variableCount(data);
  for (int32_t v = 0; v < count; ++v) {
    const char* candidate = host->variableName(data, v);
    // The first match ends the search, so later variables differing only in case are not
    // considered.
    if (candidate != nullptr && sameNameIgnoringCase(candidate, name)) {
      s.inputVariable = v;
      s.name = candidate;
      return;
    }
  }
}

// The columns added here must match, one for one and in order, the slots sspFillOutObsRow writes;
// nothing compares the two. A response takes 10 columns, or 14 with an irregular, the shock 1 and
// an item 6. Two responses, one with an irregular, plus the shock and one item make 1 + 10 + 14 +
// 1 + 6 = 32.
void sspAddOutObsColumns(SspOutDataTable& table, const SspOutObsModel& model,
                         const SspContext* context) {
  const std::string pct = sspConfidenceText(model.alpha);
  table.add("Obs", sspMessageText(1001));
  for (const SspOutObsResponse& r : model.responses) {
    const std::string& n = r.name;
    // The observed value keeps the input variable's spelling, label and format.
    if (context != nullptr && r.inputVariable >= 0)
      table.addInput(*context, r.inputVariable);
    else
      table.addNamed(n);
    // Each pair holds the message number of the column's name, then that of its label.
    const int32_t pairs[][2] = {{1003, 1002}, {1005, 1004}, {1007, 1006}};
    for (const auto& [name, label] : pairs)
      table.add(sspMessageText(name, {n}), sspMessageText(label, {n}));
    table.add(sspMessageText(1009, {n}), sspMessageText(1008, {pct, n}));
    table.add(sspMessageText(1011, {n}), sspMessageText(1010, {pct, n}));
    // In the last two pairs the name has the lower number, unlike the pairs before them.
    const int32_t more[][2] = {{1013, 1012}, {1015, 1014}, {1020, 1021}, {1022, 1023}};
    for (const auto& [name, label] : more)
      table.add(sspMessageText(name, {n}), sspMessageText(label, {n}));
    if (!r.irregularName.empty()) {
      // The smoothed-value messages 1013 and 1015 serve again here, told apart from the response's
      // columns by the irregular's name.
      const std::string& i = r.irregularName;
      table.add(sspMessageText(1013, {i}), sspMessageText(1012, {i}));
      table.add(sspMessageText(1015, {i}), sspMessageText(1014, {i}));
      table.add(sspMessageText(1017, {i}), sspMessageText(1016, {pct, i}));
      table.add(sspMessageText(1019, {i}), sspMessageText(1018, {pct, i}));
    }
  }
  if (model.shock)
    table.add(sspMessageText(1025), sspMessageText(1024, {std::to_string(model.stateDim)}));
  for (const SspOutObsItem& item : model.items) {
    const std::string& x = item.name;
    table.add(sspMessageText(1003, {x}), sspMessageText(1002, {x}));
    table.add(sspMessageText(1007, {x}), sspMessageText(1006, {x}));
    table.add(sspMessageText(1013, {x}), sspMessageText(1012, {x}));
    table.add(sspMessageText(1015, {x}), sspMessageText(1014, {x}));
    table.add(sspMessageText(1017, {x}), sspMessageText(1016, {pct, x}));
    table.add(sspMessageText(1019, {x}), sspMessageText(1018, {pct, x}));
  }
}

std::vector<int32_t> sspOutRowTimePoints(const int32_t* firstRowOfTime, int32_t rows,
                                         int32_t times) {
  std::vector<int32_t> point(static_cast<size_t>(std::max(rows, 0)), 0);
  // t only moves forward, so one pass serves all rows, and first rows must not decrease. With
  // first rows 0, 2, 5 and six rows the result is 0, 0, 1, 1, 1, 2.
  for (int32_t k = 0, t = 0; k < rows; ++k) {
    if (firstRowOfTime == nullptr) {
      // Rows beyond the last time point stay on it: five rows over three points give 0, 1, 2, 2,
      // 2.
      point[static_cast<size_t>(k)] = std::max(0, std::min(k, times - 1));
      continue;
    }
    while (t + 1 < times && firstRowOfTime[t + 1] <= k) ++t;
    point[static_cast<size_t>(k)] = t;
  }
  return point;
}

// Rows must be filled in increasing k, because shock is refreshed only at the first row of a time
// point and later rows reuse it.
int32_t sspFillOutObsRow(const SspOutObsModel& model, const std::vector<int32_t>& points,
                         int32_t times, int32_t k, double* v, double& shock) {
  const double z = sspLimitQuantile(model.alpha);
  // At least 1, so that without responses the items below still advance by one position per row.
  const int64_t m = std::max<int64_t>(static_cast<int64_t>(model.responses.size()), 1);
  const int32_t point = points[static_cast<size_t>(k)];
  int32_t slot = 0;
  v[slot++] = k + 1;
  for (size_t r = 0; r < model.responses.size(); ++r) {
    const SspOutObsResponse& s = model.responses[r];
    // Values of a row's responses lie side by side: with two responses, row 3 and response 1 read
    // position 3 * 2 + 1 = 7.
    const int64_t p = int64_t{k} * m + static_cast<int64_t>(r);
    const double y = at(s.actual, p);
    const double predicted = at(s.predicted, p);
    const Limits prediction = limits(predicted, at(s.predictedVariance, p), z);
    v[slot++] = y;
    v[slot++] = predicted;
    v[slot++] = at(s.residual, p);
    v[slot++] = prediction.se;
    v[slot++] = prediction.lower;
    v[slot++] = prediction.upper;
    // An observed value is its own smoothed value, without error.
    const bool missing = rtIsMissing(y);
    v[slot++] = missing ? at(s.smoothed, p) : y;
    v[slot++] = missing ? sspStandardError(at(s.smoothedVariance, p)) : 0.0;
    v[slot++] = at(s.aoEstimate, p);
    const double aoVariance = at(s.aoVariance, p);
    // The sign is dropped before the root, so -0.04 gives 0.2; a missing variance passes through
    // unchanged.
    v[slot++] = rtIsMissing(aoVariance) ? aoVariance : std::sqrt(std::fabs(aoVariance));
    if (!s.irregularName.empty()) {
      // Rows sharing a time point read the same entry when the irregular is held per time point.
      const int64_t x = s.irregularPerTime ? point : p;
      const double e = at(s.irregularValue, x);
      const Limits error = limits(e, at(s.irregularVariance, x), z);
      v[slot++] = e;
      v[slot++] = error.se;
      v[slot++] = error.lower;
      v[slot++] = error.upper;
    }
  }
  if (model.shock) {
    // The statistic stored at time point l - 1 is shown from the first row of time point l
    // on; the rows of the first time point, and a group of one time point, show 0.
    const bool firstRowOfPoint = k == 0 || points[static_cast<size_t>(k - 1)] != point;
    if (times <= 1 || point == 0) {
      shock = 0.0;
    } else if (firstRowOfPoint) {
      // Point 0 was handled above, so point - 1 is at least 0; a row of point 3 reads the
      // statistic at valueOffsets[2].
      const double s = model.valueOffsets != nullptr
                           ? at(model.shockChiSq, model.valueOffsets[point - 1])
                           : kRtMissing;
      // Missing, infinite, zero and negative statistics are all shown as 0.
      shock = !rtIsMissing(s) && std::isfinite(s) && s > 0 ? s : 0.0;
    }
    v[slot++] = shock;
  }
  const int64_t first = int64_t{k} * m;
  for (const SspOutObsItem& item : model.items) {
    const double smoothed = at(item.smoothedValue, first);
    const Limits smoothedLimits = limits(smoothed, at(item.smoothedVariance, first), z);
    v[slot++] = at(item.filteredValue, first);
    v[slot++] = sspStandardError(at(item.filteredVariance, first));
    v[slot++] = smoothed;
    v[slot++] = smoothedLimits.se;
    v[slot++] = smoothedLimits.lower;
    v[slot++] = smoothedLimits.upper;
  }
  return slot;
}

int32_t sspWriteOutRows(SspContext& c, const SspOutRowsView& view) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr || !sets->out.open() || c.decls.outputDecl == nullptr || !view.ready)
    return 0;
  SspOutDataTable& table = sets->out;
  table.setByValues(c, c.data.byFirstRow);
  const std::vector<int32_t> points =
      sspOutRowTimePoints(view.firstRowOfTime, view.rows, view.times);
  int32_t status = 0;
  // Declared outside the loop to carry over between rows; it starts again at 0 for each call.
  double shock = 0.0;
  for (int32_t k = 0; k < view.rows; ++k) {
    double* v = table.values();
    size_t slot = 0;
    // The slots follow the column order of sspDefineOutColumns: the ID, the program's variables,
    // then the observation columns.
    if (view.idColumn) v[slot++] = view.idValues != nullptr ? view.idValues[k] : kRtMissing;
    if (view.programColumns > 0 && view.programRow) {
      const int32_t run = view.programRow(k, v + slot);
      // Row k is not written in this case, and the run's status replaces that of any row refused
      // earlier.
      if (run != 0) return run;
      // programRow reports no count, so it must write exactly programColumns values.
      slot += view.programColumns;
    }
    sspFillOutObsRow(view.model, points, view.times, k, v + slot, shock);
    const int32_t put = table.put(c);
    if (put != 0) status = put;
  }
  return status;
}

}  // namespace ssm
