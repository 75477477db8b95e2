// The structural-break tables of the TREND and STATE items, one writer for both run paths: per
// item the summaries of its most prominent breaks (the largest statistics, or one peak per run
// of significant time points) and, on request, the detail tables that list every time point.
// The run paths describe their items, time axis and settings in the records below; the
// statistics themselves are the smoothing stage's: per time point an overall chi-square of the
// item's smoothed disturbance (one per cross-section of a TREND item) and a z value per
// disturbance element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/time_column.h"

struct HostPool;

namespace ssm {

enum class SspBreakStatistic { Overall, Element };
enum class SspBreakForm { Largest, Peaks };

// One TREND or STATE item with its break statistics.
struct SspBreakItem {
  std::string name;
  int32_t trend = 0;          // a TREND item (cross-section columns when crossSections > 1)
  int32_t active = 0;         // a model statement uses it
  int32_t breakOverall = 0;   // the overall statistics were formed
  int32_t breakElement = 0;   // the element statistics were formed
  int32_t breakDetails = 0;   // list every time point
  int32_t len = 0;            // state elements of all cross-sections together
  int32_t crossSections = 1;  // K >= 1; a TREND item's elements form K blocks of len / K
  std::vector<std::string> crossNames;  // K names when K > 1
  // Time-major: entry t * K + k; entry (t * K + k) * (len / K) + e, that is t * len + j. Null:
  // not formed (no tables of that statistic).
  const double* overallChiSq = nullptr;
  const double* elementZ = nullptr;
};

// A TREND item's cross-sections, one a series of its `seriesCount` (at least one): with more than
// one, each named by nameOf(k) for the first `nameCount` (its CROSS= symbols), blank past them.
// Either run path's record gives its count and its symbols' names.
template <class NameOf>
void sspSetBreakCrossSections(SspBreakItem& item, int32_t seriesCount, int32_t nameCount,
                              NameOf nameOf) {
  item.crossSections = seriesCount > 1 ? seriesCount : 1;
  if (item.crossSections > 1)
    for (int32_t k = 0; k < item.crossSections; ++k)
      item.crossNames.push_back(k < nameCount ? nameOf(k) : std::string());
}

// The time points of the BY group and how a table row names them.
struct SspBreakTimeAxis {
  int32_t timeCount = 0;  // T
  // With time IDs (column.idValues, per observation row), "Time" replaces "Obs" and shows the
  // ID value of each time point's first observation row.
  SspTimeColumnSpec column;
  std::vector<int64_t> firstRow;
};

// The summaries' settings: significance level, row bounds and the selection form.
struct SspBreakSettings {
  double alpha = 0.01;
  int32_t maxNum = 5;
  double maxPct = 1.0;
  int32_t peaks = 0;
  int32_t noPrint = 0;
};

// What a writer needs besides the item: the step context (output manager and subgroups), the
// pool that lends the summaries their work arrays, the time axis and the settings.
struct SspBreakRun {
  SspContext* context = nullptr;
  HostPool* pool = nullptr;
  SspBreakTimeAxis time;
  SspBreakSettings settings;
};

// The settings of the step: the OUTPUT statement's break level, row limit and percentage, the
// procedure's peak form and no-print option (both run paths).
SspBreakSettings sspBreakSettingsOf(const SspContext& context);

// The largest number of summary rows: min(ceil(T / 100 * maxPct), maxNum).
int32_t sspBreakRowBudget(int32_t timeCount, const SspBreakSettings& settings);

// One summary table ("OverallStateBreakSummary", "StateElementBreakSummary",
// "OverallTrendBreakSummary" or "ElementTrendBreakSummary") of the item in the given form;
// nothing when the item is inactive or lacks the statistic, T < 2, the budget is 0, or nothing
// qualifies. Peaks: per series each run of time points above the (1 - alpha)-quantile, at its
// largest statistic; an alpha without a quantile gives no peaks. Largest: the leading
// statistics of all series when the very largest is significant.
void sspWriteBreakSummary(const SspBreakRun& run, const SspBreakItem& item,
                          SspBreakStatistic statistic, SspBreakForm form);

// The break tables of a list of items, item by item inside a subgroup named after the item:
// overall summary, element summary, overall detail (T > 1), element detail (details flag).
// Nothing under the no-print option.
void sspWriteItemBreakTables(const SspBreakRun& run, const std::vector<SspBreakItem>& items);

}  // namespace ssm
