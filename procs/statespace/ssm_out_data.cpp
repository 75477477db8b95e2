// The OUT= data set: per observation its number, the ID value, and per response the observed
// value, the one-step-ahead prediction, residual, standard error and limits, the smoothed value
// with its standard error, the additive-outlier estimate with its standard error, and for a
// response with an observation error outside the state the smoothed error with its limits; with
// the maximal-shock option the shock statistic of the time point.
#include <algorithm>
#include <cmath>
#include <string>

#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_filter_records.h"
#include "procs/statespace/ssm_engine.h"
#include "procs/statespace/ssm_out_dataset_table.h"
#include "procs/statespace/ssm_out_datasets.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// The IRREGULAR term of a response whose values the data set shows, or null.
const SspIrregDecl* linkedIrregular(const SspContext& c, int32_t response) {
  const SspModelDecl& model = c.modelDecls[response];
  if (model.irregTermCount <= 0 || c.irregDecls == nullptr || model.irregTerm < 0 ||
      model.irregTerm >= c.irregDeclCount)
    return nullptr;
  const SspIrregDecl& irregular = c.irregDecls[model.irregTerm];
  return irregular.used != 0 ? &irregular : nullptr;
}

void addResponseColumns(const SspContext& c, SspOutTable& table, const std::string& pct) {
  for (int32_t r = 0; r < c.modelCount; ++r) {
    const std::string n = sspSymbolName(c.modelDecls[r].response);
    table.add(n, "");
    const int32_t pairs[][2] = {{1003, 1002}, {1005, 1004}, {1007, 1006}};
    for (const auto& [name, label] : pairs) table.add(sspMessageText(name, {n}), sspMessageText(label, {n}));
    table.add(sspMessageText(1009, {n}), sspMessageText(1008, {pct, n}));
    table.add(sspMessageText(1011, {n}), sspMessageText(1010, {pct, n}));
    const int32_t more[][2] = {{1013, 1012}, {1015, 1014}, {1020, 1021}, {1022, 1023}};
    for (const auto& [name, label] : more) table.add(sspMessageText(name, {n}), sspMessageText(label, {n}));
    if (const SspIrregDecl* irregular = linkedIrregular(c, r)) {
      const std::string i = sspSymbolName(irregular->name);
      table.add(sspMessageText(1013, {i}), sspMessageText(1012, {i}));
      table.add(sspMessageText(1015, {i}), sspMessageText(1014, {i}));
      table.add(sspMessageText(1017, {i}), sspMessageText(1016, {pct, i}));
      table.add(sspMessageText(1019, {i}), sspMessageText(1018, {pct, i}));
    }
  }
}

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
  if (rtIsMissing(estimate) || rtIsMissing(se)) return {se, kRtMissing, kRtMissing};
  return {se, estimate - z * se, estimate + z * se};
}

// The time point of every row: row k belongs to the last time point whose first row is not
// after k (row k is time point k without an ID).
std::vector<int32_t> rowTimePoints(const SspContext& c, int32_t rows, int32_t times) {
  std::vector<int32_t> point(static_cast<size_t>(rows), 0);
  for (int32_t k = 0, t = 0; k < rows; ++k) {
    if (c.timeStartObs == nullptr) {
      point[static_cast<size_t>(k)] = std::min(k, times - 1);
      continue;
    }
    while (t + 1 < times && c.timeStartObs[t + 1] <= k) ++t;
    point[static_cast<size_t>(k)] = t;
  }
  return point;
}

}  // namespace

void sspDefineOutData(SspContext& c, SspOutTable& table) {
  const double alpha = c.outputDecl->alpha;
  const std::string pct = sspConfidenceText(alpha);
  table.begin(c);
  if (c.idCount > 0 && c.idVar > 0) table.addInput(c, c.idVar - 1);
  table.add("Obs", sspMessageText(1001));
  addResponseColumns(c, table, pct);
  if (c.maxShockOut != 0) table.add(sspMessageText(1025), sspMessageText(1024, {std::to_string(c.stateDim)}));
}

int32_t sspWriteOutRows(SspContext& c) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr || !sets->out.open() || c.outputDecl == nullptr || c.predicted == nullptr ||
      c.valueOffsets == nullptr)
    return 0;
  SspOutTable& table = sets->out;
  table.setByValues(c, c.byFirstRow);
  const double z = sspLimitQuantile(c.outputDecl->alpha);
  const auto* setup = static_cast<const SspFilterSetup*>(c.filterData);
  const double* observed =
      setup != nullptr && setup->observations != nullptr ? setup->observations->responses : nullptr;
  const int32_t m = std::max(c.modelCount, 1);
  const int32_t rows = static_cast<int32_t>(c.smoothValueCount / m);
  const SspEngineBinding* binding = sspEngineOf(c);
  const int32_t times = binding != nullptr ? binding->layout.n : rows;
  const std::vector<int32_t> points = rowTimePoints(c, rows, times);
  const bool withId = c.idCount > 0 && c.idVar > 0;
  int32_t status = 0;
  double shock = 0.0;
  for (int32_t k = 0; k < rows; ++k) {
    double* v = table.values();
    int32_t slot = 0;
    if (withId) v[slot++] = c.idValues != nullptr ? c.idValues[k] : kRtMissing;
    v[slot++] = k + 1;
    for (int32_t r = 0; r < c.modelCount; ++r) {
      const int64_t p = int64_t{k} * m + r;
      const double y = at(observed, p);
      const double predicted = at(c.predicted, p);
      const Limits prediction = limits(predicted, at(c.predictedVar, p), z);
      v[slot++] = y;
      v[slot++] = predicted;
      v[slot++] = at(c.residual, p);
      v[slot++] = prediction.se;
      v[slot++] = prediction.lower;
      v[slot++] = prediction.upper;
      // An observed value is its own smoothed value, without error.
      const bool missing = rtIsMissing(y);
      v[slot++] = missing ? at(c.smoothedSignal, p) : y;
      v[slot++] = missing ? sspStandardError(at(c.smoothedSignalVar, p)) : 0.0;
      v[slot++] = at(c.aoEstimate, p);
      const double aoVariance = at(c.aoVariance, p);
      v[slot++] = rtIsMissing(aoVariance) ? aoVariance : std::sqrt(std::fabs(aoVariance));
      if (const SspIrregDecl* irregular = linkedIrregular(c, r)) {
        // An observation error held in the state has its values with the component values.
        const bool outside = irregular->carriedInState == 0;
        const double e = outside ? at(c.irregEstimate, p) : kRtMissing;
        const Limits error = limits(e, outside ? at(c.irregVariance, p) : kRtMissing, z);
        v[slot++] = e;
        v[slot++] = error.se;
        v[slot++] = error.lower;
        v[slot++] = error.upper;
      }
    }
    if (c.maxShockOut != 0) {
      // The statistic stored at time point l - 1 is shown from the first row of time point l
      // on; the rows of the first time point, and a group of one time point, show 0.
      const int32_t l = points[static_cast<size_t>(k)];
      const bool firstRowOfPoint = k == 0 || points[static_cast<size_t>(k - 1)] != l;
      if (times <= 1 || l == 0) {
        shock = 0.0;
      } else if (firstRowOfPoint) {
        const double s = at(c.maxShockChiSq, c.valueOffsets[l - 1]);
        shock = !rtIsMissing(s) && std::isfinite(s) && s > 0 ? s : 0.0;
      }
      v[slot++] = shock;
    }
    const int32_t put = table.put(c);
    if (put != 0) status = put;
  }
  return status;
}

}  // namespace ssm
