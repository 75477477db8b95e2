// The component items of a BY group's item model: every TREND, STATE, COMP, irregular, response
// state and EVAL record of the run model as the filter and smoother callbacks see it, with the
// places the layout gave it, so that the final runs form their filtered and smoothed values
// for the component tables and the OUT= data set. The lists run parallel to the run model's
// record arrays (item i is record i), which is how the tables and the OUT= writer find them.
#include <algorithm>
#include <new>

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/stored/run_driver_group.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_item_rows.h"
#include "tidemark/host/abi.h"

namespace ssm {
namespace {

template <typename T>
T* records(HostPool* pool, int64_t count, bool& ok) {
  if (count <= 0) return nullptr;
  void* memory = pool != nullptr
                     ? pool->allocate(pool, count * static_cast<int64_t>(sizeof(T)), kPoolZeroFill)
                     : nullptr;
  if (memory == nullptr) {
    ok = false;
    return nullptr;
  }
  T* items = static_cast<T*>(memory);
  for (int64_t i = 0; i < count; ++i) new (items + i) T{};
  return items;
}

// A trend's rows: its loading shape (the shared placement of one coefficient per series), its
// coefficients' symbols and its place in the state and the diffuse columns.
void trendRows(const SspTrend& trend, SspRunTrendRows& out) {
  out.active = trend.used != 0 && trend.firstStateIndex >= 0 ? 1 : 0;
  out.subBlocks = std::max(trend.seriesCount, 1);
  out.loading = {trend.kind, out.subBlocks, trend.order,
                 trend.kind == kSspTrendArma && trend.series != nullptr ? &trend.series[0].term
                                                                        : nullptr};
  // Cross coefficients given by program symbols, one per series.
  if (trend.crossSymbols.count >= out.subBlocks) {
    out.fromSymbols = 1;
    out.symbols = trend.crossSymbols.entries;
  }
  out.len = trend.width;
  out.regressionCount = trend.diffuseCount;
  out.firstState = trend.firstStateIndex;
  out.firstRegression = trend.firstAugmentationColumn;
}

void compRows(const SspCompItem& comp, SspRunCompRows& out) {
  out.item = comp.used != 0 ? comp.blockIndex : -1;
  out.isTrend = comp.isTrend;
  out.symbols = comp.coefficientSymbols.entries;
  out.symbolCount = comp.coefficientSymbols.count;
  out.fixedCoefficients = out.symbolCount > 0 ? nullptr : comp.coefficientValues;
}

// An EVAL item's terms: its regression terms on their augmented columns (read from the design
// rows: the stored path has no variable table), then its COMP and TREND terms by record index.
void evalRows(const SspEvalItem& eval, SspRunEvalRows& out) {
  SspEvalItemTerms& terms = out.terms;
  const SspEvalTerms& regression = eval.regression;
  if (regression.count > 0 && regression.index != nullptr && regression.coefficients != nullptr) {
    terms.regressionCoefficients = regression.coefficients;
    terms.regressionColumns = regression.index;
    terms.regressionCount = regression.count;
  }
  if (eval.comp.index != nullptr) {
    terms.compCount = eval.comp.count;
    terms.comps = eval.comp.index;
    terms.compCoefficients = eval.comp.coefficients;
  }
  if (eval.trend.index != nullptr) {
    terms.trendCount = eval.trend.count;
    terms.trends = eval.trend.index;
    terms.trendCoefficients = eval.trend.coefficients;
  }
}

}  // namespace

bool sspListRunItems(SspRunDriver& d, SspRunItemModel& items, HostPool* pool) {
  SspRunModel& run = d.run;
  const SspModelPart& m = run.model;
  bool ok = true;

  items.trendCount = m.trendRecords != nullptr ? m.trendCount : 0;
  items.trends = records<SspRunTrendRows>(pool, items.trendCount, ok);
  for (int32_t i = 0; i < items.trendCount && items.trends != nullptr; ++i)
    trendRows(m.trendRecords[i], items.trends[i]);

  items.stateCount = m.stateRecords != nullptr ? m.stateCount : 0;
  SspRunStateRef* states = records<SspRunStateRef>(pool, items.stateCount, ok);
  for (int32_t i = 0; i < items.stateCount && states != nullptr; ++i) {
    const SspElement& el = m.stateRecords[i];
    states[i].len = el.width;
    states[i].firstState = el.firstStateIndex;
    states[i].firstRegression = el.firstAugmentationColumn;
    states[i].inRegression = el.noStateElements != 0 ? 1 : 0;
  }
  items.states = states;

  items.compCount = m.compRecords != nullptr ? m.compCount : 0;
  items.comps = records<SspRunCompRows>(pool, items.compCount, ok);
  for (int32_t i = 0; i < items.compCount && items.comps != nullptr; ++i)
    compRows(m.compRecords[i], items.comps[i]);

  // Irregulars carried in the state, where the layout put them.
  items.irregCount = m.irregRecords != nullptr ? m.irregCount : 0;
  items.irregs = records<SspRunIrregRows>(pool, items.irregCount, ok);
  for (int32_t i = 0; i < items.irregCount && items.irregs != nullptr; ++i) {
    const SspLayoutIrregular* placed =
        d.layoutIrregulars != nullptr ? &d.layoutIrregulars[i] : nullptr;
    const bool inState = placed != nullptr && placed->inState != 0 && placed->stateIndex >= 0 &&
                         m.irregRecords[i].used != 0;
    items.irregs[i].inState = inState ? 1 : 0;
    items.irregs[i].stateIndex = inState ? placed->stateIndex : -1;
  }

  // Responses that carry their signal as a state of their own.
  const int32_t R = m.responses != nullptr ? m.responseCount : 0;
  items.responses = records<SspRunResponseRows>(pool, R, ok);
  for (int32_t j = 0; j < R && items.responses != nullptr; ++j) {
    const SspResponse& response = m.responses[j];
    const bool own = d.layoutInputs.responseStateMode != 0 && response.distribute != 0 &&
                     response.responseStateIndex >= 0;
    items.responses[j].inState = own ? 1 : 0;
    items.responses[j].stateIndex = own ? response.responseStateIndex : -1;
    if (own) items.responsesInState = 1;
  }

  items.evalCount = run.evalRecords != nullptr ? run.evalCount : 0;
  items.evals = records<SspRunEvalRows>(pool, items.evalCount, ok);
  for (int32_t i = 0; i < items.evalCount && items.evals != nullptr; ++i)
    evalRows(run.evalRecords[i], items.evals[i]);

  // Coefficients given by program symbols are read after the program has run for the data
  // observation of the time point.
  sspBindItemProgramB(items, run);
  return ok;
}

}  // namespace ssm
