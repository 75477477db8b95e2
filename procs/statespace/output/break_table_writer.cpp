// The break summary and detail tables of the TREND and STATE items.
#include "procs/statespace/output/break_table_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "procs/common/digit_width.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/chi_square_levels.h"
#include "procs/statespace/output/peak_search.h"
#include "procs/statespace/output/shock_summaries.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// These numbers are looked up in the kSspMessageGroup catalogue, the column headings through
// catalogText and the title numbers through titleText, so a change here has to match the
// catalogue's entries.
constexpr int32_t kMessageObs = 1001;
constexpr int32_t kMessageChiSq = 1401;
constexpr int32_t kMessageDf = 1402;
constexpr int32_t kMessageProbChiSq = 1403;
constexpr int32_t kMessageZ = 1405;
constexpr int32_t kMessageProbZ = 1406;
constexpr int32_t kMessageCross = 1531;
constexpr int32_t kMessageCrossIndex = 1532;
constexpr int32_t kMessageElement = 1533;
constexpr int32_t kMessageOverallTitle = 1530;
constexpr int32_t kMessageElementTitle = 1534;
constexpr int32_t kMessageOverallSummaryTitle = 1535;
constexpr int32_t kMessageElementSummaryTitle = 1536;

constexpr const char* kOverallTemplate = "nuv.SSM.OverallBreak";
constexpr const char* kElementTemplate = "nuv.SSM.ElementwiseBreak";

// The names and labels of the eight tables.
struct TableNames {
  const char* name;
  int32_t label;
};
TableNames summaryNames(const SspBreakItem& item, SspBreakStatistic statistic) {
  const bool overall = statistic == SspBreakStatistic::Overall;
  if (item.trend != 0)
    return overall ? TableNames{"OverallTrendBreakSummary", 1634}
                   : TableNames{"ElementTrendBreakSummary", 1635};
  return overall ? TableNames{"OverallStateBreakSummary", 1638}
                 : TableNames{"StateElementBreakSummary", 1638};
}
TableNames detailNames(const SspBreakItem& item, SspBreakStatistic statistic) {
  const bool overall = statistic == SspBreakStatistic::Overall;
  if (item.trend != 0)
    return overall ? TableNames{"OverallTrendBreakDetails", 1632}
                   : TableNames{"ElementTrendBreakDetails", 1633};
  return overall ? TableNames{"OverallStateBreakDetails", 1639}
                 : TableNames{"ElementStateBreakDetails", 1637};
}

OutputTextObject* catalogText(int32_t number) {
  return hostOutputCatalogText(kSspMessageGroup, number);
}
OutputTextObject* catalogLabel(int32_t number) {
  return hostOutputCatalogLabel(kSspMessageGroup, number, nullptr);
}

// Catalogue message `number` formatted with the item's name.
OutputTextObject* titleText(int32_t number, const std::string& name) {
  char buffer[256];
  // The message is taken by length rather than by terminator, so the length is clamped to the
  // buffer: a negative return becomes 0, and a return of 300 would be cut to 256.
  std::fill(buffer, buffer + 256, ' ');
  const int32_t length =
      std::max(0, hostCopyMessageText(buffer, 256, kSspMessageGroup, number, name.c_str()));
  return hostOutputName(buffer, std::min(length, 256));
}

bool notFinite(double x) { return sspOutNotFinite(x); }

// How a statistic is laid out: K series blocks of E elements; the degrees of freedom of one
// value; the number of series (K overall, K * E element-wise).
struct Layout {
  int32_t K;
  int32_t E;
  int32_t dof;
  int32_t series;
  const double* values;
};
// A STATE item is one block whatever its crossSections says, and the lower bound of 1 keeps the
// division defined. For a TREND item with len 6 and 2 cross-sections, K is 2 and E is 3: the
// overall statistic has 2 series with 3 degrees of freedom, the element statistic 6 series with 1.
Layout layoutOf(const SspBreakItem& item, SspBreakStatistic statistic) {
  const int32_t K = item.trend != 0 ? std::max(item.crossSections, 1) : 1;
  const int32_t E = item.len / K;
  if (statistic == SspBreakStatistic::Overall) return {K, E, E, K, item.overallChiSq};
  return {K, E, 1, K * E, item.elementZ};
}
// The value of series s (cross-section k, element e) at time t, and its cross-section and
// element.
struct SeriesPoint {
  int32_t k;
  int32_t e;
  double value;
};
// Splits a series number back into its block and element. With K = 2, E = 3 and len = 6, element
// series 4 is k = 1, e = 1, and at t = 2 its value sits at 2 * 6 + 1 * 3 + 1 = 16. The int64_t
// factors make the index arithmetic 64-bit, so a large t times len does not overflow.
SeriesPoint pointOf(const SspBreakItem& item, const Layout& l, bool overall, int32_t s, int32_t t) {
  if (overall) return {s, 0, l.values[int64_t{t} * l.K + s]};
  const int32_t k = s / l.E, e = s % l.E;
  return {k, e, l.values[int64_t{t} * item.len + int64_t{k} * l.E + e]};
}

// The gate both writers pass before they use a layout. Besides the item's flags it asks for the
// statistic's array and at least one element per block, so an item with len 0, or with fewer
// elements than cross-sections, yields no table.
bool admitted(const SspBreakItem& item, SspBreakStatistic statistic) {
  const bool overall = statistic == SspBreakStatistic::Overall;
  if (item.active == 0 || (overall ? item.breakOverall : item.breakElement) == 0) return false;
  const Layout l = layoutOf(item, statistic);
  return l.values != nullptr && l.E >= 1;
}

// Arrays lent by the pool and given back when the holder goes.
class PoolArrays {
 public:
  explicit PoolArrays(HostPool* pool) : pool_(pool) {}
  ~PoolArrays() {
    for (void* block : blocks_)
      if (pool_ != nullptr && pool_->free != nullptr) pool_->free(pool_, block);
  }
  // A copy would hand the same blocks back to the pool twice.
  PoolArrays(const PoolArrays&) = delete;
  PoolArrays& operator=(const PoolArrays&) = delete;
  template <class T>
  T* take(int64_t count) {
    // A failure is remembered, so a caller can take several arrays in a row and ask failed() once;
    // only blocks really obtained are listed for return.
    T* block = rtPoolArray<T>(pool_, count);
    if (block == nullptr)
      failed_ = true;
    else
      blocks_.push_back(block);
    return block;
  }
  bool failed() const { return failed_; }

 private:
  HostPool* pool_;
  std::vector<void*> blocks_;
  bool failed_ = false;
};

// The parallel candidate arrays of a summary: key, time index, statistic shown, element and
// cross-section.
struct Candidates {
  double* keys = nullptr;
  int32_t* times = nullptr;
  double* shown = nullptr;
  int32_t* elements = nullptr;
  int32_t* cross = nullptr;
  int32_t count = 0;
  // Appends without a bounds check: the arrays must have been taken with room for every candidate.
  // The sort key and the statistic shown are kept apart because an element's key is the square of
  // its z value and has lost the sign.
  void add(double key, int32_t t, double statistic, int32_t e, int32_t k) {
    keys[count] = key;
    times[count] = t;
    shown[count] = statistic;
    elements[count] = e;
    cross[count] = k;
    ++count;
  }
};

// The bound cells of a break table's columns.
struct Cells {
  int32_t* obs = nullptr;
  double* time = nullptr;
  int32_t* crossIndex = nullptr;
  int32_t crossName = -1;
  int32_t* element = nullptr;
  double* z = nullptr;
  double* probZ = nullptr;
  double* chiSq = nullptr;
  int32_t* dof = nullptr;
  double* probChiSq = nullptr;
};

bool withIds(const SspBreakRun& run) {
  const SspBreakTimeAxis& a = run.time;
  // setTime reads firstRow for every time point, so IDs are used only when it has an entry for
  // each; otherwise the table falls back to the Obs column.
  return a.column.idValues != nullptr && static_cast<int64_t>(a.firstRow.size()) >= a.timeCount;
}

int32_t crossNameWidth(const SspBreakItem& item) {
  // Starting at 1 keeps the column from having zero width when all names are blank; the cap bounds
  // it from above, so a 40-character name counts as 32.
  size_t longest = 1;
  for (const std::string& name : item.crossNames) longest = std::max(longest, name.size());
  return static_cast<int32_t>(std::min<size_t>(longest, 32));
}

// The columns in display order: the time point ("Time" replaces "Obs" with time IDs), the
// cross-section pair of a TREND item with several, then the statistic's three.
Cells defineColumns(procs::OutputTableWriter& w, const SspBreakRun& run, const SspBreakItem& item,
                    const Layout& l, bool overall) {
  Cells cells;
  if (withIds(run))
    cells.time = sspTimeColumnOf(w, run.time.column);
  else
    cells.obs = w.integerColumn("Obs", catalogText(kMessageObs), kColCount,
                                procs::ucpDigitWidth(run.time.timeCount));
  if (item.trend != 0 && l.K > 1) {
    cells.crossIndex = w.integerColumn("CrossIndex", catalogText(kMessageCrossIndex), kColCount,
                                       procs::ucpDigitWidth(l.K));
    cells.crossName = w.textColumn("Cross", catalogText(kMessageCross), crossNameWidth(item));
  }
  // Exactly one of the two groups of three columns is bound, and setStatistic tells them apart by
  // chiSq.
  if (overall) {
    cells.chiSq = w.doubleColumn("ChiSq", catalogText(kMessageChiSq), -1, -1, 5);
    cells.dof = w.integerColumn("DF", catalogText(kMessageDf), kColInteger);
    cells.probChiSq = w.formatColumn("ProbChiSq", catalogText(kMessageProbChiSq), "PVALUE6.");
  } else {
    cells.element = w.integerColumn("ElementIndex", catalogText(kMessageElement), kColCount,
                                    procs::ucpDigitWidth(l.E));
    cells.z = w.doubleColumn("zValue", catalogText(kMessageZ), -1, -1, 5);
    cells.probZ = w.formatColumn("ProbZ", catalogText(kMessageProbZ), "PVALUE6.");
  }
  return cells;
}

void setTime(const Cells& cells, const SspBreakRun& run, int32_t t) {
  if (cells.time != nullptr)
    *cells.time = run.time.column.idValues[run.time.firstRow[static_cast<size_t>(t)]];
  if (cells.obs != nullptr) *cells.obs = t + 1;
}
void setCross(procs::OutputTableWriter& w, const Cells& cells, const SspBreakItem& item,
              int32_t k) {
  // crossIndex and crossName are defined together, so this return also keeps the -1 from reaching
  // setText. A cross-section without a name gets a blank.
  if (cells.crossIndex == nullptr) return;
  *cells.crossIndex = k + 1;
  w.setText(cells.crossName, static_cast<size_t>(k) < item.crossNames.size()
                                 ? sspOutCutName(item.crossNames[static_cast<size_t>(k)])
                                 : std::string());
}
// Writes the three cells of whichever statistic the table was defined for; dof is ignored for z
// values and e for chi-squares. Squaring z and using 1 degree of freedom gives the two-sided
// normal probability: z = -1.96 gives 3.84 and about 0.05.
void setStatistic(const Cells& cells, int32_t dof, int32_t e, double value) {
  if (cells.chiSq != nullptr) {
    *cells.chiSq = value;
    *cells.dof = dof;
    *cells.probChiSq = sspChiSqPValue(value, dof);
  } else {
    *cells.element = e + 1;
    *cells.z = value;
    *cells.probZ = sspChiSqPValue(value * value, 1);
  }
}

void publish(procs::OutputTableWriter& w, bool overall, int32_t titleMessage,
             const std::string& name) {
  procs::OutputRecords dynamics;
  dynamics.dynamicText("Label", titleText(titleMessage, name));
  w.publish(overall ? kOverallTemplate : kElementTemplate, std::move(dynamics));
}

// The subgroup of the item being written, opened before its first table.
struct ItemGroup {
  SspContext* context = nullptr;
  const std::string* name = nullptr;
  bool open = false;
  // Delays the subgroup until a table is about to be written, so an item with nothing to show
  // leaves no empty subgroup; the open flag makes later calls do nothing.
  void ensure() {
    if (open || context == nullptr || name == nullptr) return;
    sspOutputSubgroup(*context, *name);
    open = true;
  }
};

void writeSummary(const SspBreakRun& run, const SspBreakItem& item, SspBreakStatistic statistic,
                  SspBreakForm form, ItemGroup* group) {
  void* manager = run.context != nullptr ? sspOutManager(*run.context) : nullptr;
  const int32_t T = run.time.timeCount;
  if (manager == nullptr || !admitted(item, statistic) || T < 2) return;
  const int32_t budget = sspBreakRowBudget(T, run.settings);
  if (budget <= 0) return;
  const bool overall = statistic == SspBreakStatistic::Overall;
  const Layout l = layoutOf(item, statistic);
  const bool peaks = form == SspBreakForm::Peaks;
  double critical = 0.0;
  // Without a critical value (alpha outside (0, 1), or beyond the quantile's reach) nothing
  // counts as a peak.
  if (peaks && sspChiSquareCritical(run.settings.alpha, l.dof, &critical) != 0) return;

  // Every time point of every series is a candidate at most once.
  const int64_t capacity = int64_t{T} * l.series;
  PoolArrays arrays(run.pool);
  Candidates c;
  // The candidate count is a 32-bit integer. A larger product, such as 50000 time points by 50000
  // series, skips the arrays and leaves keys null, which ends in the no-memory warning below.
  if (capacity <= std::numeric_limits<int32_t>::max()) {
    c.keys = arrays.take<double>(capacity);
    c.times = arrays.take<int32_t>(capacity);
    c.shown = arrays.take<double>(capacity);
    c.elements = arrays.take<int32_t>(capacity);
    c.cross = arrays.take<int32_t>(capacity);
  }
  double* seriesKeys = peaks ? arrays.take<double>(T) : nullptr;
  int32_t* seriesTimes = peaks ? arrays.take<int32_t>(T) : nullptr;
  double* peakKeys = peaks ? arrays.take<double>(T) : nullptr;
  int32_t* peakTimes = peaks ? arrays.take<int32_t>(T) : nullptr;
  if (c.keys == nullptr || arrays.failed()) {
    hostIssueMessage(kProcWarning, kSspMessageGroup, kMsgNoMemory, nullptr);
    return;
  }
  // Puts both statistics on the chi-square scale, so that one critical value and one descending
  // sort serve either; a z of -3 ranks by 9, ahead of a z of 2.5 with 6.25.
  auto keyOf = [&](double value) { return overall ? value : value * value; };

  if (peaks) {
    for (int32_t t = 0; t < T; ++t) seriesTimes[t] = t;
    for (int32_t s = 0; s < l.series; ++s) {
      for (int32_t t = 0; t < T; ++t) seriesKeys[t] = keyOf(pointOf(item, l, overall, s, t).value);
      const int32_t found =
          sspRankLargest(seriesTimes, seriesKeys, T, critical, peakTimes, peakKeys, nullptr);
      for (int32_t j = 0; j < found; ++j) {
        // The ranking hands back times and keys only, so the signed statistic is read again from
        // the item.
        const SeriesPoint p = pointOf(item, l, overall, s, peakTimes[j]);
        c.add(peakKeys[j], peakTimes[j], p.value, p.e, p.k);
      }
    }
    if (c.count == 0) return;
  } else {
    // Time by time, series by series within a time point; statistics that are not numbers
    // take no part.
    for (int32_t t = 0; t < T; ++t)
      for (int32_t s = 0; s < l.series; ++s) {
        const SeriesPoint p = pointOf(item, l, overall, s, t);
        const double key = keyOf(p.value);
        if (!notFinite(key)) c.add(key, t, p.value, p.e, p.k);
      }
  }
  // Merges the series into one ranking; the parallel arrays must be passed together so that each
  // key keeps its own time, statistic, element and cross-section.
  sspSortDescending(c.times, c.keys, c.shown, c.cross, c.elements, c.count);
  // Peaks were already selected against the critical value, so only the Largest form is tested,
  // and only on its leading key: if that is significant, lower-ranked rows within the budget are
  // printed even when they are not. Writing the test as a negated <= also stops the table when the
  // probability is a NaN.
  if (!peaks && (c.count == 0 || !(sspChiSqPValue(c.keys[0], l.dof) <= run.settings.alpha))) return;
  const int32_t rows = std::min(c.count, budget);

  if (group != nullptr) group->ensure();
  const TableNames names = summaryNames(item, statistic);
  procs::OutputTableWriter w(manager, names.name, catalogLabel(names.label),
                             catalogLabel(names.label), rows);
  const Cells cells = defineColumns(w, run, item, l, overall);
  publish(w, overall, overall ? kMessageOverallSummaryTitle : kMessageElementSummaryTitle,
          item.name);
  for (int32_t r = 0; r < rows; ++r) {
    setTime(cells, run, c.times[r]);
    setCross(w, cells, item, c.cross[r]);
    setStatistic(cells, l.dof, c.elements[r], c.shown[r]);
    w.row();
  }
  w.finish();
}

void writeDetail(const SspBreakRun& run, const SspBreakItem& item, SspBreakStatistic statistic,
                 ItemGroup* group) {
  void* manager = run.context != nullptr ? sspOutManager(*run.context) : nullptr;
  const int32_t T = run.time.timeCount;
  if (manager == nullptr || !admitted(item, statistic) || T < 1) return;
  const bool overall = statistic == SspBreakStatistic::Overall;
  const Layout l = layoutOf(item, statistic);
  if (group != nullptr) group->ensure();
  const TableNames names = detailNames(item, statistic);
  procs::OutputTableWriter w(manager, names.name, catalogLabel(names.label),
                             catalogLabel(names.label), std::min(T, 100));
  const Cells cells = defineColumns(w, run, item, l, overall);
  publish(w, overall, overall ? kMessageOverallTitle : kMessageElementTitle, item.name);
  // Prints time by time, then cross-section by cross-section, then element by element. The time
  // and cross-section cells are set once per level, and the loops count on them holding their
  // values over several row() calls.
  for (int32_t t = 0; t < T; ++t) {
    setTime(cells, run, t);
    for (int32_t k = 0; k < l.K; ++k) {
      setCross(w, cells, item, k);
      if (overall) {
        setStatistic(cells, l.dof, 0, l.values[int64_t{t} * l.K + k]);
        w.row();
        continue;
      }
      for (int32_t e = 0; e < l.E; ++e) {
        setStatistic(cells, l.dof, e, l.values[int64_t{t} * item.len + int64_t{k} * l.E + e]);
        w.row();
      }
    }
  }
  w.finish();
}

}  // namespace

SspBreakSettings sspBreakSettingsOf(const SspContext& c) {
  // Positional initialisation: the order must follow the members of SspBreakSettings.
  return {c.decls.breakMaxAlpha, c.decls.breakMaxNum, c.decls.breakMaxPct, c.options.breakPeaks,
          c.options.noPrint};
}

int32_t sspBreakRowBudget(int32_t timeCount, const SspBreakSettings& settings) {
  return sspSummaryRowBound(timeCount, settings.maxPct, settings.maxNum);
}

void sspWriteBreakSummary(const SspBreakRun& run, const SspBreakItem& item,
                          SspBreakStatistic statistic, SspBreakForm form) {
  // Without a group no subgroup is opened here, so placing the table is left to the caller. The
  // noPrint setting is not looked at on this path either.
  writeSummary(run, item, statistic, form, nullptr);
}

void sspWriteItemBreakTables(const SspBreakRun& run, const std::vector<SspBreakItem>& items) {
  if (run.settings.noPrint != 0 || run.context == nullptr) return;
  const SspBreakForm form = run.settings.peaks != 0 ? SspBreakForm::Peaks : SspBreakForm::Largest;
  for (const SspBreakItem& item : items) {
    if (item.active == 0) continue;
    // One group object per item is shared by its tables: the first one written opens the subgroup,
    // and it is closed after the last only if it was opened.
    ItemGroup group{run.context, &item.name, false};
    if (item.breakOverall != 0) writeSummary(run, item, SspBreakStatistic::Overall, form, &group);
    if (item.breakElement != 0) writeSummary(run, item, SspBreakStatistic::Element, form, &group);
    if (item.breakDetails != 0 && item.breakOverall != 0 && run.time.timeCount > 1)
      writeDetail(run, item, SspBreakStatistic::Overall, &group);
    // A single time point is enough here, unlike for the overall detail and the summaries.
    if (item.breakDetails != 0 && item.breakElement != 0)
      writeDetail(run, item, SspBreakStatistic::Element, &group);
    if (group.open) sspCloseSubgroup(*run.context);
  }
}

}  // namespace ssm
