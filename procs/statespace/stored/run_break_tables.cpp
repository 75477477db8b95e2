// The stored-model and scoring paths' break tables.
#include "procs/statespace/stored/run_break_tables.h"

#include <string>

#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pass_results.h"

namespace ssm {
namespace {

int32_t timePoints(const SspRunModel& run) {
  return run.results != nullptr && run.results->timeCount > 0 ? run.results->timeCount
                                                              : run.data.timeCount;
}

// The statistics of break record i of n, or none.
const SspRunBreakStats* breaksOf(const SspRunBreakStats* records, int32_t count, int32_t i) {
  return records != nullptr && i >= 0 && i < count ? &records[i] : nullptr;
}

// The item's checks as its statement asked for them, or as the run recorded them; a statistic
// the run did not keep (null) has no tables.
void fillBreaks(SspBreakItem& item, const SspRunBreakStats* stats, int32_t checkBreaks,
                int32_t checkOverall, int32_t checkElement) {
  if (stats == nullptr || (checkBreaks == 0 && stats->breakCheck == 0)) return;
  item.breakOverall = checkOverall != 0 || stats->breakOverall != 0 ? 1 : 0;
  item.breakElement = checkElement != 0 || stats->breakElement != 0 ? 1 : 0;
  item.overallChiSq = stats->overallChiSq;
  item.elementZ = stats->elementZ;
}

}  // namespace

SspBreakRun sspRunBreakRun(SspContext& c, const SspRunModel& run) {
  SspBreakRun r;
  r.context = &c;
  r.pool = run.byPool;
  r.time.timeCount = timePoints(run);
  // The first row of each time point from the group's time layout, as the series tables read it.
  const SspRunItemModel* items = run.itemValues;
  if (run.data.idVariable != 0 && items != nullptr && items->hasId != 0 &&
      items->timeObservation != nullptr && items->timeCount >= r.time.timeCount) {
    for (int32_t t = 0; t < r.time.timeCount; ++t)
      r.time.firstRow.push_back(items->timeObservation[t]);
    r.time.column = sspRunTimeColumnSpec(run);
  }
  r.settings = sspBreakSettingsOf(c);
  return r;
}

namespace {

// The break view of STATE item i or TREND item i of the run model.
SspBreakItem stateBreakItem(const SspRunModel& run, int32_t index) {
  SspBreakItem item;
  const SspModelPart& m = run.model;
  if (m.stateRecords == nullptr || index < 0 || index >= m.stateCount) return item;
  const SspElement& e = m.stateRecords[index];
  item.name = sspRunSymbolName(e.name);
  item.active = e.used != 0 ? 1 : 0;
  item.breakDetails = e.print[7] != 0 ? 1 : 0;
  item.len = e.width;
  const SspRunResults* results = run.results;
  if (results != nullptr)
    fillBreaks(item, breaksOf(results->stateBreaks, results->stateItemCount, index), e.checkBreaks,
               e.checkOverall, e.checkElementwise);
  return item;
}

SspBreakItem trendBreakItem(const SspRunModel& run, int32_t index) {
  SspBreakItem item;
  const SspModelPart& m = run.model;
  if (m.trendRecords == nullptr || index < 0 || index >= m.trendCount) return item;
  const SspTrend& d = m.trendRecords[index];
  item.name = sspRunSymbolName(d.name);
  item.trend = 1;
  item.active = d.used != 0 ? 1 : 0;
  item.breakDetails = d.print[7] != 0 ? 1 : 0;
  item.len = d.width;
  sspSetBreakCrossSections(item, d.seriesCount,
                           d.crossSymbols.entries != nullptr ? d.crossSymbols.count : 0,
                           [&d](int32_t k) { return sspRunSymbolName(d.crossSymbols.entries[k]); });
  const SspRunResults* results = run.results;
  if (results != nullptr)
    fillBreaks(item, breaksOf(results->trendBreaks, results->trendItemCount, index), d.checkBreaks,
               d.checkOverall, d.checkElementwise);
  return item;
}

}  // namespace

std::vector<SspBreakItem> sspRunStateBreakItems(const SspRunModel& run) {
  std::vector<SspBreakItem> items;
  for (int32_t i = 0; i < run.model.stateCount; ++i) items.push_back(stateBreakItem(run, i));
  return items;
}

std::vector<SspBreakItem> sspRunTrendBreakItems(const SspRunModel& run) {
  std::vector<SspBreakItem> items;
  for (int32_t i = 0; i < run.model.trendCount; ++i) items.push_back(trendBreakItem(run, i));
  return items;
}

}  // namespace ssm
