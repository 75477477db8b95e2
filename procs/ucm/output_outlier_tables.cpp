// Additive outlier, structural break and outlier summary tables.
#include "procs/ucm/output_outlier_tables.h"

#include <cmath>

#include "engines/ucm/component_item.h"
#include "procs/common/output_protocol.h"
#include "procs/ucm/output_format.h"
#include "procs/ucm/output_text.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "procs/ucm/ucm_outliers.h"
#include "ucengine/break_checks.h"

namespace ucm {
namespace {

using procs::OutputRecords;
using procs::OutputTableWriter;

// Turns the results of the outlier and break pass into tables by time point and one summary of the
// most significant findings. ucpWriteOutlierOutput drives the work: it gathers settings, names and
// break records in one UcpOutlierOutput, from which both kinds of table are written. The tables
// get their common columns from BreakColumns, whose pointers are refilled before each row() call.
// Variances are turned into standard errors on the way, and a missing, zero or negative variance
// gives a missing standard error.
double stdErrOf(double variance) {
  return !ucpIsNotFinite(variance) && variance > 0 ? std::sqrt(variance) : ucpMissing();
}

// The columns the break tables and the summary share; the summary adds the break type.
struct BreakColumns {
  int32_t* obs = nullptr;
  double* time = nullptr;
  // Text cells are set by column index rather than through a pointer; -1 means that the table has
  // no break type column.
  int32_t type = -1;
  double *estimate = nullptr, *stdErr = nullptr, *chiSq = nullptr;
  int32_t* df = nullptr;
  double* p = nullptr;

  // A typeWidth of 0 leaves the break type column out, and without an ID variable the time pointer
  // stays null, which at() relies on.
  BreakColumns(OutputTableWriter& t, const UcpOutlierOutput& o, int32_t typeWidth) {
    obs = t.integerColumn("Obs", ucpText(6121), kColCount, ucpDigitWidth(o.points));
    if (o.hasId) time = t.formatColumn("Time", ucpName(o.idName), o.idFormat.c_str(), o.idWidth);
    if (typeWidth > 0) type = t.textColumn("BreakType", ucpText(5312), typeWidth);
    estimate = t.doubleColumn("Estimate", ucpText(5120), 11, kDecimalsGeneral);
    stdErr = t.doubleColumn("StdErr", ucpText(5121), 9, kDecimalsGeneral);
    chiSq = t.doubleColumn("ChiSq", ucpText(7303), 8, 2);
    df = t.integerColumn("DF", ucpText(7304));
    p = t.formatColumn("ProbChiSq", ucpText(7305), "PVALUE6.");
  }
  // Takes a 0-based time index and shows it 1-based, so index 0 prints as observation 1. When the
  // time column exists but no ID values were kept, the cell is set to missing so that it does not
  // hold an earlier row's value.
  void at(const UcpOutlierOutput& o, int32_t time_index) {
    *obs = time_index + 1;
    if (time != nullptr) *time = o.timeValues != nullptr ? o.timeValues[time_index] : ucpMissing();
  }
};

OutputRecords labelled(const std::string& label) {
  OutputRecords r;
  r.dynamicText("Label", ucpName(label));
  return r;
}

// One element means two statistics per time point, the estimate and its chi-square, which is the
// layout ucpWriteBreakTable reads. Seasons, cycles and spline regressors are left to the summary
// even when their block has one element.
bool oneElementTable(const UvcBreakRecord& b) {
  const int32_t k = b.kind;
  return b.dimensionPlusOne == 2 &&
         (k == kUcmSeriesIrregular || k == kUcmSeriesLevel || k == kUcmSeriesSlope ||
          k == kUvcBreakRandomRegressor || k == kUcmSeriesAutoreg);
}

}  // namespace

void ucpFillOutlierOutput(const UcpContext& context, const UcpGroupResults& results,
                          const UcpOutputGroup& g, UcpOutlierOutput& o) {
  o.points = results.outlierPoints;
  for (int32_t k = 0; k < results.breakRecordCount; ++k) {
    o.breaks.push_back(results.breakRecords[k]);
    // Ends as the longest length seen: 100 outlier points and a record of 120 give 120. It sizes
    // the Obs column and feeds the summary's capacity.
    o.points = std::max(o.points, results.breakRecords[k].points);
  }
  o.additiveOutliers = results.additiveOutliers;
  o.hasId = g.hasId;
  o.idName = g.idName;
  o.idFormat = g.idFormat;
  o.idWidth = g.idWidth;
  // The ID values are kept only when the estimation span covers every point, since at() indexes
  // them without a check of its own. With 120 points and a span of 110 the pointer is null and the
  // times print as missing.
  o.timeValues = g.hasId && g.estimationLength >= o.points ? g.estimationTimeValues : nullptr;
  o.printDetail = context.run.outlierDetail || context.run.outlierAllComponents;
  o.summaryOff = !context.run.outlierSummary;
  o.alpha = context.outlierAlpha;
  o.maxCount = context.outlierMaxNum;
  o.maxPercent = context.outlierMaxPct;
  // An index outside the variable list gives an empty name instead of being skipped, so the names
  // after it keep their positions.
  auto nameOf = [&context](int32_t variable) {
    return variable >= 0 && variable < static_cast<int32_t>(context.variables.size())
               ? context.variables[variable].name
               : std::string();
  };
  // The groups are flattened into one list, and a break's instance is a position in it: with
  // groups of two and three variables, the second group's first variable is instance 2.
  for (const UcpRandomReg& reg : context.randomRegs)
    for (int32_t variable : reg.variables) o.randomRegressors.push_back(nameOf(variable));
  for (const UcpSplineReg& reg : context.splineRegs)
    o.splineRegressors.push_back(nameOf(reg.variable));
}

// Kind 0 is the additive outlier, as ucpWriteOutlierSummary builds its candidates. Instances are
// 0-based but shown from 1, so the first season carries the number 1. A kind without a case gives
// empty text.
std::string ucpBreakTypeText(int32_t kind, int32_t instance) {
  const std::string number = std::to_string(instance + 1);
  switch (kind) {
    case 0:
      return ucpMessageString(5313);
    case kUcmSeriesIrregular:
      return ucpMessageString(3);
    case kUcmSeriesLevel:
      return ucpMessageString(4);
    case kUcmSeriesSlope:
      return ucpMessageString(5);
    case kUcmSeriesSeason:
    case kUcmSeriesHarmonicSeason:
      return ucpMessageString(6, number);
    case kUcmSeriesCycle:
      return ucpMessageString(7, number);
    case kUcmSeriesAutoreg:
      return ucpMessageString(23);
    case kUcmSeriesBlockSeason:
      return ucpMessageString(28, number);
    case kUvcBreakSplineSeason:
      return ucpMessageString(31, number);
    default:
      return {};
  }
}

std::string ucpBreakTypeText(const UcpOutlierOutput& o, int32_t kind, int32_t instance) {
  const std::vector<std::string>* names = kind == kUvcBreakRandomRegressor   ? &o.randomRegressors
                                          : kind == kUvcBreakSplineRegressor ? &o.splineRegressors
                                                                             : nullptr;
  // Kinds other than the two regressor kinds fall through to the overload without names.
  if (names == nullptr) return ucpBreakTypeText(kind, instance);
  return instance >= 0 && instance < static_cast<int32_t>(names->size()) ? (*names)[instance]
                                                                         : std::string();
}

void ucpWriteBreakTables(void* manager, const UcpOutlierOutput& o) {
  if (!o.printDetail) return;
  if (o.additiveOutliers != nullptr) ucpWriteBreakTable(manager, o, 0, true);
  // Blocks with several elements have one chi-square for all their estimates, so they get no table
  // here.
  for (size_t i = 0; i < o.breaks.size(); ++i)
    if (oneElementTable(o.breaks[i]))
      ucpWriteBreakTable(manager, o, static_cast<int32_t>(i), false);
}

void ucpWriteBreakTable(void* manager, const UcpOutlierOutput& o, int32_t block, bool additive) {
  // The block index counts only for break tables; for the additive table it is ignored and the
  // record stays null. An index out of range, or absent outlier statistics, ends the call before a
  // table is opened.
  const UvcBreakRecord* record =
      !additive && block >= 0 && block < static_cast<int32_t>(o.breaks.size()) ? &o.breaks[block]
                                                                               : nullptr;
  if (additive ? o.additiveOutliers == nullptr : record == nullptr) return;
  const int32_t kind = record != nullptr ? record->kind : -1;
  const char* name = additive                  ? "AdditiveOutliers"
                     : kind == kUcmSeriesLevel ? "LevelShifts"
                     : kind == kUcmSeriesSlope ? "SlopeChange"
                                               : "StructuralBreak";
  const int32_t message = additive                  ? 5301
                          : kind == kUcmSeriesLevel ? 5302
                          : kind == kUcmSeriesSlope ? 5303
                                                    : 5304;
  std::string label = ucpMessageString(message);
  // Irregular, autoregressive and each random regressor's block share the name and the label:
  // the label names the component, so that the tables of one group can be told apart.
  if (!additive && message == 5304) {
    const std::string component = ucpBreakTypeText(o, kind, record->instance);
    if (!component.empty()) label += ": " + component;
  }
  OutputTableWriter t(manager, name, ucpName(label));
  BreakColumns c(t, o, 0);
  // All of these tables are published under the same path, whatever their own table name.
  t.publish("nuv.UCM.StructuralBreak", labelled(label));
  const int32_t n = additive ? o.points : record->points;
  for (int32_t i = 0; i < n; ++i) {
    c.at(o, i);
    // Outlier statistics come in threes (estimate, variance, chi-square), so point 4 starts at
    // offset 12. A break record holds estimate and chi-square in pairs, so point 4 starts at 8,
    // and its variances lie in an array of their own. The 64-bit index keeps the product from
    // overflowing on long spans.
    const double* values =
        additive ? o.additiveOutliers + 3 * int64_t{i} : record->statistics + 2 * int64_t{i};
    *c.estimate = values[0];
    *c.stdErr = stdErrOf(additive ? values[1] : record->variances[i]);
    *c.chiSq = additive ? values[2] : values[1];
    *c.df = 1;
    *c.p = ucpIsNotFinite(*c.chiSq) ? ucpMissing() : ucpChiSqPValue(*c.chiSq, 1);
    t.row();
  }
  t.finish();
}

void ucpWriteOutlierSummary(void* manager, const UcpOutlierOutput& o) {
  if (o.summaryOff) return;
  std::vector<UcpOutlierCandidate> candidates;
  for (int32_t i = 0; o.additiveOutliers != nullptr && i < o.points; ++i) {
    const double* triple = o.additiveOutliers + 3 * int64_t{i};
    candidates.push_back({0, 0, i, {triple[0]}, {triple[1]}, triple[2]});
  }
  for (const UvcBreakRecord& b : o.breaks) {
    // The record stores the number of elements plus one, because each row of statistics ends with
    // the joint chi-square. The d > 0 test in the loop skips records without elements.
    const int32_t d = b.dimensionPlusOne - 1;
    for (int32_t i = 0; i < b.points && d > 0; ++i) {
      // With d = 3, the row of point 2 starts at offset 8: three estimates, then the chi-square in
      // row[3]. Its variances start at offset 6, as that array has no extra column.
      const double* row = b.statistics + int64_t{i} * (d + 1);
      const double* variances = b.variances + int64_t{i} * d;
      candidates.push_back({b.kind, b.instance, i, std::vector<double>(row, row + d),
                            std::vector<double>(variances, variances + d), row[d]});
    }
  }
  const std::vector<UcpOutlierEntry> entries = ucpSelectOutliers(
      candidates, ucpOutlierCapacity(o.points, o.maxPercent, o.maxCount), o.alpha);
  // Starts at 1 because a width of 0 would make BreakColumns drop the type column. Without entries
  // the table is still opened and finished, only with no rows.
  size_t typeWidth = 1;
  for (const UcpOutlierEntry& e : entries)
    typeWidth = std::max(typeWidth, ucpBreakTypeText(o, e.kind, e.component).size());
  const std::string label = ucpMessageString(5311);
  OutputTableWriter t(manager, "OutlierSummary", ucpName(label));
  BreakColumns c(t, o, static_cast<int32_t>(typeWidth));
  t.publish("nuv.UCM.OutlierSummary", labelled(label));
  for (const UcpOutlierEntry& e : entries) {
    // Written as a negation so that a NaN p value is dropped too. The comparison is strict: with
    // alpha 0.05, a p value of exactly 0.05 is not shown.
    if (!(e.pValue < o.alpha)) continue;
    c.at(o, e.time);
    t.setText(c.type, ucpBreakTypeText(o, e.kind, e.component));
    *c.chiSq = e.statistic;
    *c.df = static_cast<int32_t>(e.estimates.size());
    *c.p = e.pValue;
    // A break in a block of several elements takes one row per element. Observation, type,
    // chi-square, DF and p value belong to the whole block and are set once before this loop, so a
    // three-element break gives three rows that each show DF 3.
    for (size_t j = 0; j < e.estimates.size(); ++j) {
      *c.estimate = e.estimates[j];
      *c.stdErr = j < e.stdErrs.size() ? e.stdErrs[j] : ucpMissing();
      t.row();
    }
  }
  t.finish();
}

void ucpWriteOutlierOutput(void* manager, const UcpContext& context, const UcpGroupResults& results,
                           const UcpOutputGroup& g) {
  // Without a finished pass there is nothing to tabulate. The note is issued only if the fitted
  // model had asked for outlier or break checks; a null model or one without such requests returns
  // silently.
  if (results.breakPassDone == 0) {
    const uv_ucm* model = results.fittedModel;
    if (model != nullptr && (model->checkAO != 0 || model->nstsh > 0))
      hostIssueMessage(1, kUcpMessageGroup, kMsgOutlierChecksDidNotRun, nullptr);
    return;
  }
  UcpOutlierOutput o;
  ucpFillOutlierOutput(context, results, g, o);
  ucpWriteBreakTables(manager, o);
  ucpWriteOutlierSummary(manager, o);
}

}  // namespace ucm
