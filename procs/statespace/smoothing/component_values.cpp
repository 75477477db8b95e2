// Filtered and smoothed values of the TREND and COMP items, the smoothed signal of the
// observations and the smoothed irregulars held in the state.
#include "procs/statespace/smoothing/component_values.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/item_row_values.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/model/time_points.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

struct ValuePair {
  double* value = nullptr;
  double* variance = nullptr;
};

ValuePair arraysOf(SspContext& c, int32_t mode, int32_t kind, int32_t item) {
  const bool filtered = mode == kSspFilteredMode;
  if (kind == kSspTrendItem) {
    SspTrendDecl& d = c.decls.trendDecls[item];
    return filtered ? ValuePair{d.filtValue, d.filtVar} : ValuePair{d.smoothValue, d.smoothVar};
  }
  SspCompDecl& d = c.decls.compDecls[item];
  return filtered ? ValuePair{d.filtValue, d.filtVar} : ValuePair{d.smoothValue, d.smoothVar};
}

// The state and augmented parts a component's values are formed from.
struct StatePart {
  int32_t n = 0, k = 0;
  const double* x = nullptr;
  const double* P = nullptr;
  const double* betaHat = nullptr;
  const double* betaCovariance = nullptr;
  double* cross = nullptr;
};

StatePart partOf(const FilterStateRecord* filtered, const SmoothedStateRecord* smoothed) {
  StatePart s;
  if (filtered != nullptr) {
    // After the collapse the record carries x + A beta-hat, P + A S^- A' and C = A S^-.
    s = {filtered->a, filtered->b, filtered->x, filtered->P,
         filtered->betaHat, filtered->betaCovariance, filtered->cross};
  } else if (smoothed != nullptr) {
    s = {smoothed->a, smoothed->b, smoothed->x, smoothed->V,
         smoothed->betaHat, smoothed->betaCovariance, smoothed->cross};
  }
  return s;
}

// Values and variances of `rows` loading rows G (rows by n) and Gb (rows by k) into the pair
// at `offset`. With the augmented products, a row whose loadings are not estimable at this time
// point gets the missing value: the data do not determine it.
SspItemStatePart itemPart(const StatePart& s) {
  return {s.n, s.k, s.x, s.P, s.betaHat, s.betaCovariance, s.cross};
}

// `work` holds sspLoadingRowWorkSize doubles (null: the routine allocates them).
void storeRows(const StatePart& s, const double* G, const double* Gb, int32_t rows,
               const ValuePair& out, int64_t offset, bool augProducts, const double* productA,
               const double* productB, double* work) {
  const SspItemEstimability test{productA, productB};
  sspLoadingRowValues(itemPart(s), G, Gb, rows, {out.value, out.variance}, offset,
                      augProducts ? &test : nullptr, work);
}

// Zeroed work of `doubles` for one time point's values: the pass's kept scratch, else `own`.
double* workOf(SspContext& c, int64_t doubles, std::vector<double>& own) {
  SspEngineBinding* b = sspEngineOf(c);
  if (double* kept = sspTakeItemScratch(b != nullptr ? &b->itemScratch : nullptr, doubles))
    return kept;
  own.assign(static_cast<size_t>(doubles), 0.0);
  return own.data();
}

// The sizes of one item's loading rows: count rows of max(n, 1) and of max(k, 1) values.
int64_t stateRowsSize(int32_t count, int32_t n) { return int64_t{count} * std::max(n, 1); }

// The loading rows of a TREND or COMP item at the `count` values of time t: for each row of the
// time point (after the program has run for it when it runs per observation) one row per
// response, into G (count by max(n, 1)) and Gb (count by max(k, 1)), which are cleared first. A
// failing program run ends the rows; those not reached stay 0.
void itemLoadings(SspContext& c, int32_t kind, int32_t item, int32_t t, int32_t count, int32_t n,
                  int32_t k, double* G, double* Gb) {
  std::fill(G, G + stateRowsSize(count, n), 0.0);
  std::fill(Gb, Gb + stateRowsSize(count, k), 0.0);
  const int64_t first = sspFirstRowOfTime(c, t);
  const auto runRow = [&](int32_t r) {
    if (c.smoothing.outputProgramRunMode != SspProgramRunMode::kEveryObservation) return 0;
    HostRunResult result{};
    const int32_t status = sspRunProgramAt(c, static_cast<int32_t>(first + r), &result);
    if (status != 0) c.status = status;
    return status != 0 || result.errorFlag != 0 || result.stopped != 0 ? 1 : 0;
  };
  const auto fillRow = [&](double* g, double* gb) {
    if (kind == kSspTrendItem)
      sspFillElementRow(c.decls.trendDecls[item], g);
    else
      sspCopyItemValues(c, c.decls.compDecls[item], g, n, gb, k);
  };
  sspForEachLoadingRow(count, c.decls.modelCount, n, k, G, Gb, runRow, fillRow);
}

// The time point of `offset` (the smoothed record carries no time index).
int32_t timeAtOffset(const SspContext& c, int64_t offset) {
  const SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr || c.smoothing.valueOffsets == nullptr) return -1;
  const int64_t* begin = c.smoothing.valueOffsets;
  const int64_t* end = c.smoothing.valueOffsets + b->layout.n;
  const int64_t* at = std::upper_bound(begin, end, offset);
  return static_cast<int32_t>(at - begin) - 1;
}

}  // namespace

bool sspCompHasValues(const SspContext& c, const SspCompDecl& comp) {
  const bool known = c.decls.stateDecls != nullptr && comp.blockIndex >= 0 &&
                     comp.blockIndex < c.decls.stateDeclCount;
  return sspCompGetsValues(comp.used != 0, comp.isTrend != 0,
                           known && c.decls.stateDecls[comp.blockIndex].noStateElements == 0);
}

int32_t sspItemValues(SspContext& context, const SspItemValueSource& source, int32_t kind,
                      int32_t item) {
  const int32_t mode = source.mode;
  const int64_t offset = source.offset;
  const int32_t count = source.count, n = source.n;
  const FilterStateRecord* filtered = source.filtered;
  const SmoothedStateRecord* smoothed = source.smoothed;
  bool augProducts = source.augProducts;
  SspContext& c = context;
  if (count <= 0) return 1;
  const ValuePair out = arraysOf(c, mode, kind, item);
  if (out.value == nullptr || out.variance == nullptr) return 1;
  if (mode == kSspFilteredMode) {
    if (!sspFilteredValuesDue(filtered, source.collapsed, count)) return 1;
    augProducts = false;
  } else if (smoothed == nullptr) {
    return 1;
  }
  const StatePart s = partOf(mode == kSspFilteredMode ? filtered : nullptr,
                             mode == kSspFilteredMode ? nullptr : smoothed);
  if (s.n != n || s.x == nullptr || s.P == nullptr) return 1;
  const int32_t t = mode == kSspFilteredMode ? filtered->time : timeAtOffset(c, offset);
  if (t < 0) return 1;
  // The record's augmented width decides the loadings' width.
  const int64_t gSize = stateRowsSize(count, n), gbSize = stateRowsSize(count, s.k);
  std::vector<double> own;
  double* G = workOf(c, gSize + gbSize + sspLoadingRowWorkSize(itemPart(s), count), own);
  double* Gb = G + gSize;
  itemLoadings(c, kind, item, t, count, n, s.k, G, Gb);
  storeRows(s, G, Gb, count, out, offset, augProducts, source.productA, source.productB,
            Gb + gbSize);
  return 0;
}

int32_t sspEvalItemValues(SspContext& context, const SspItemValueSource& source, int32_t evalItem) {
  const int32_t mode = source.mode;
  const int64_t offset = source.offset;
  const int32_t count = source.count, n = source.n;
  const double* regressionRows = source.regressionRows;
  const FilterStateRecord* filtered = source.filtered;
  const SmoothedStateRecord* smoothed = source.smoothed;
  bool augProducts = source.augProducts;
  SspContext& c = context;
  if (count <= 0 || c.decls.evalDecls == nullptr || evalItem < 0 ||
      evalItem >= c.decls.evalDeclCount)
    return 1;
  SspEvalDecl& d = c.decls.evalDecls[evalItem];
  const bool filteredMode = mode == kSspFilteredMode;
  const ValuePair out =
      filteredMode ? ValuePair{d.filtValue, d.filtVar} : ValuePair{d.smoothValue, d.smoothVar};
  if (out.value == nullptr || out.variance == nullptr) return 1;
  if (filteredMode) {
    if (!sspFilteredValuesDue(filtered, source.collapsed, count)) return 1;
    augProducts = false;
  } else if (smoothed == nullptr) {
    return 1;
  }
  const StatePart s = partOf(filteredMode ? filtered : nullptr, filteredMode ? nullptr : smoothed);
  if (s.n != n || s.x == nullptr || s.P == nullptr) return 1;
  const int32_t t = filteredMode ? filtered->time : timeAtOffset(c, offset);
  if (t < 0) return 1;
  // G and Gb, the item's own rows itemG and itemGb, then the work of the values.
  const int64_t gSize = stateRowsSize(count, n), gbSize = stateRowsSize(count, s.k);
  std::vector<double> own;
  double* G = workOf(c, 2 * (gSize + gbSize) + sspLoadingRowWorkSize(itemPart(s), count), own);
  double* Gb = G + gSize;
  double* itemG = Gb + gbSize;
  double* itemGb = itemG + gSize;
  double* work = itemGb + gbSize;
  const SspEvalItemTerms terms{.regressionCoefficients = d.regressionCoefficients,
                               .regressionColumns = d.column,
                               .regressionCount = d.regressionTermCount,
                               .comps = d.compIndex,
                               .compCoefficients = d.compCoefficients,
                               .compCount = d.compIndex != nullptr ? d.compTermCount : 0,
                               .trends = d.trendIndex,
                               .trendCoefficients = d.trendCoefficients,
                               .trendCount = d.trendIndex != nullptr ? d.trendTermCount : 0};
  const auto termRows = [&](SspItemKind kind, int32_t item, double* g, double* gb) {
    const bool trend = kind == SspItemKind::kTrend;
    if (item < 0 || item >= (trend ? c.decls.trendDeclCount : c.decls.compDeclCount)) return false;
    itemLoadings(c, trend ? kSspTrendItem : kSspCompItem, item, t, count, n, s.k, g,
                 gb != nullptr ? gb : itemGb);
    return true;
  };
  sspEvalLoadingRows(terms,
                     {.count = count,
                      .perGroup = c.decls.modelCount,
                      .n = n,
                      .k = s.k,
                      .regressionRows = regressionRows,
                      .G = G,
                      .Gb = Gb,
                      .itemG = itemG,
                      .itemGb = itemGb},
                     termRows);
  storeRows(s, G, Gb, count, out, offset, augProducts, source.productA, source.productB, work);
  return 0;
}

int32_t sspCbComponentValues(SspContext& context, int32_t mode, int32_t t,
                             const SmootherStoredState* /*stored*/,
                             const SmoothedStateRecord* smoothed, int32_t /*one*/,
                             int32_t augProducts, const double* productA,
                             const double* productB) {
  SspContext& c = context;
  const SspEngineBinding* b = sspEngineOf(c);
  if (smoothed == nullptr || b == nullptr || c.smoothing.valueOffsets == nullptr || t < 0 ||
      t >= b->layout.n)
    return 0;
  const int64_t offset = c.smoothing.valueOffsets[t];
  const int32_t count = static_cast<int32_t>(c.smoothing.valueOffsets[t + 1] - offset);
  const StatePart s = partOf(nullptr, smoothed);
  const int32_t n = s.n, k = s.k;

  // The observation signal: Z x + X beta-hat with the rows of the values of time t.
  const FilterData* data = sspFilterDataOf(c);
  if (count > 0 && data != nullptr && data->observations != nullptr &&
      c.smoothing.smoothedSignal != nullptr && c.smoothing.smoothedSignalVar != nullptr) {
    const FilterObsData& obs = *data->observations;
    std::vector<double> own;
    double* work = workOf(c, sspLoadingRowWorkSize(itemPart(s), count), own);
    const SspItemEstimability test{productA, productB};
    sspSignalValues(itemPart(s), {obs.rows, obs.rowsVary != 0, obs.regressors}, offset, count,
                    {c.smoothing.smoothedSignal, c.smoothing.smoothedSignalVar},
                    augProducts != 0 ? &test : nullptr, work);
  }
  // Irregulars held in the state: their element of the smoothed state.
  const SspItemStatePart part = itemPart(s);
  for (int32_t i = 0; i < c.decls.irregDeclCount && c.decls.irregDecls != nullptr; ++i) {
    SspIrregDecl& d = c.decls.irregDecls[i];
    sspStoreStateElement(part, d.stateIndex, t, {d.smoothValue, d.smoothVar});
  }
  // DISTRIBUTEd responses: the aggregate held in the response's own state element.
  for (int32_t i = 0; c.decls.stateFormResponseCount > 0 && i < c.decls.modelCount &&
                      c.decls.modelDecls != nullptr;
       ++i) {
    SspModelDecl& d = c.decls.modelDecls[i];
    sspStoreStateElement(part, d.responseStateIndex, t, {d.aggregateValue, d.aggregateVar});
  }
  const double* regressors = data != nullptr && data->observations != nullptr &&
                                     data->observations->regressors != nullptr && k > 0
                                 ? data->observations->regressors + offset * k
                                 : nullptr;
  const SspItemValueSource source{.mode = mode,
                                  .offset = offset,
                                  .count = count,
                                  .n = n,
                                  .regressionRows = regressors,
                                  .smoothed = smoothed,
                                  .collapsed = true,
                                  .augProducts = augProducts != 0,
                                  .productA = productA,
                                  .productB = productB};
  for (int32_t i = 0; i < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++i)
    if (c.decls.trendDecls[i].smoothValue != nullptr) sspItemValues(c, source, kSspTrendItem, i);
  for (int32_t i = 0; i < c.decls.compDeclCount && c.decls.compDecls != nullptr; ++i)
    if (c.decls.compDecls[i].smoothValue != nullptr) sspItemValues(c, source, kSspCompItem, i);
  for (int32_t i = 0; i < c.decls.evalDeclCount && c.decls.evalDecls != nullptr; ++i)
    if (c.decls.evalDecls[i].smoothValue != nullptr) sspEvalItemValues(c, source, i);
  return 0;
}

}  // namespace ssm
