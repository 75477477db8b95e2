// The main run path's break tables.
#include "procs/statespace/output/break_tables.h"

#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/time_column.h"

namespace ssm {
namespace {

// Reads n from the engine binding's layout. Without a binding the count is 0, so sspBreakRunOf
// adds no first rows.
int32_t timePoints(const SspContext& c) {
  const SspEngineBinding* b = sspEngineOf(c);
  return b != nullptr ? b->layout.n : 0;
}

// Tests the no-print option before sspBreakRunOf is called, so a silent run never builds the time
// axis. The item arrives by value, already filled from its declaration.
void summary(SspContext& c, SspBreakItem item, SspBreakStatistic statistic, SspBreakForm form) {
  if (c.options.noPrint != 0) return;
  sspWriteBreakSummary(sspBreakRunOf(c), item, statistic, form);
}

bool inRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

SspBreakRun sspBreakRunOf(SspContext& c) {
  SspBreakRun run;
  run.context = &c;
  run.pool = c.byPool;
  run.time.timeCount = timePoints(c);
  // Needs both the ID values and the table of time starts. If either is missing, column keeps its
  // default and firstRow stays empty while timeCount is still set, so a reader must not index
  // firstRow by timeCount alone.
  if (sspHasIdValues(c) && c.data.timeStartObs != nullptr) {
    run.time.column = sspTimeColumnSpec(c);
    // Entries are pushed in time order, so firstRow[t] belongs to time point t.
    for (int32_t t = 0; t < run.time.timeCount; ++t)
      run.time.firstRow.push_back(sspFirstRowOfTime(c, t));
  }
  run.settings = sspBreakSettingsOf(c);
  return run;
}

SspBreakItem sspStateBreakItem(const SspContext& c, int32_t index) {
  SspBreakItem item;
  // A null list or an index outside 0 to count - 1 gives a default item instead of reading past
  // the declarations.
  if (c.decls.stateDecls == nullptr || !inRange(index, c.decls.stateDeclCount)) return item;
  const SspStateDecl& d = c.decls.stateDecls[index];
  item.name = sspSymbolName(d.name);
  item.active = d.used != 0 ? 1 : 0;
  // The smoothing stage forms the statistics of a checked block held in the state vector.
  item.breakOverall = d.checkBreaks != 0 && d.checkOverall != 0 ? 1 : 0;
  // Both flags must be set: an elementwise request on an item with checkBreaks 0 gives 0.
  item.breakElement = d.checkBreaks != 0 && d.checkElementwise != 0 ? 1 : 0;
  item.breakDetails = d.printBreakDetail != 0 ? 1 : 0;
  item.len = d.width;
  item.overallChiSq = d.breakOverallChiSq;
  item.elementZ = d.breakElementZ;
  return item;
}

SspBreakItem sspTrendBreakItem(const SspContext& c, int32_t index) {
  SspBreakItem item;
  if (c.decls.trendDecls == nullptr || !inRange(index, c.decls.trendDeclCount)) return item;
  const SspTrendDecl& d = c.decls.trendDecls[index];
  item.name = sspSymbolName(d.name);
  item.trend = 1;
  item.active = d.used != 0 ? 1 : 0;
  item.breakOverall = d.checkBreaks != 0 && d.checkOverall != 0 ? 1 : 0;
  item.breakElement = d.checkBreaks != 0 && d.checkElementwise != 0 ? 1 : 0;
  item.breakDetails = d.printBreakDetail != 0 ? 1 : 0;
  item.len = d.width;
  // A null symbol list is passed as a count of 0, because the callback indexes items without a
  // check of its own.
  sspSetBreakCrossSections(item, d.seriesCount,
                           d.crossSymbols.items != nullptr ? d.crossSymbols.count : 0,
                           [&d](int32_t k) { return sspSymbolName(d.crossSymbols.items[k]); });
  item.overallChiSq = d.breakOverallChiSq;
  item.elementZ = d.breakElementZ;
  return item;
}

std::vector<SspBreakItem> sspStateBreakItems(const SspContext& c) {
  std::vector<SspBreakItem> items;
  // Unused declarations stay in the list with active 0, so position i in the result is declaration
  // i.
  for (int32_t i = 0; i < c.decls.stateDeclCount; ++i) items.push_back(sspStateBreakItem(c, i));
  return items;
}

std::vector<SspBreakItem> sspTrendBreakItems(const SspContext& c) {
  std::vector<SspBreakItem> items;
  for (int32_t i = 0; i < c.decls.trendDeclCount; ++i) items.push_back(sspTrendBreakItem(c, i));
  return items;
}

void sspTabStateOverallPeaks(SspContext& c, int32_t item) {
  summary(c, sspStateBreakItem(c, item), SspBreakStatistic::Overall, SspBreakForm::Peaks);
}
void sspTabStateOverallLargest(SspContext& c, int32_t item) {
  summary(c, sspStateBreakItem(c, item), SspBreakStatistic::Overall, SspBreakForm::Largest);
}

}  // namespace ssm
