// BY-group reading: the dependent series trimmed of its leading and trailing missing values,
// the ID checks (present, increasing, one interval apart), the IDs of the lead, and the
// estimation and forecast spans after SKIPFIRST= and BACK=.
#include "procs/ucm/ucm_by_group.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "procs/common/proc_interval.h"
#include "procs/ucm/ucm_grammar.h"
#include "procs/ucm/ucm_message_numbers.h"
#include "procs/ucm/ucm_model_record.h"

namespace ucm {
namespace {

// Not finite (missing values, infinities, NaN: the exponent bits all ones) or too large.
bool badValue(double value, double bound) {
  // The exponent is read from the bits through memcpy, which avoids an aliasing violation and
  // catches missing values, infinities and NaN in one test. The comparison alone would let a NaN
  // through, since NaN > bound is false.
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return ((bits >> 52) & 0x7FF) == 0x7FF || std::fabs(value) > bound;
}

// The square root of the largest double: values above it cannot be squared.
constexpr double kValueBound = 1.3407807929942596e154;

std::string number(int64_t value) { return std::to_string(value); }

// The values of [first, first + count) that are not bad.
int32_t countGood(const std::vector<double>& values, int32_t first, int32_t count, double bound) {
  // The caller must keep first + count within the series, because the index is not checked here.
  int32_t good = 0;
  for (int32_t i = 0; i < count; ++i)
    if (!badValue(values[first + i], bound)) ++good;
  return good;
}

// Per transfer-function input and lag, the input's value (shift + lag) rows earlier, or 0.
void buildLagColumns(const UcpContext& context, UcpByGroupData& group) {
  // The columns are counted first so that the row-by-row matrix can be allocated once with its
  // final width.
  for (const UcpTransfer& tf : context.transfers)
    group.lagColumnCount += static_cast<int32_t>(tf.lags.size());
  if (group.lagColumnCount == 0) return;
  const int32_t rows = group.observations, width = group.lagColumnCount;
  group.lagColumns.assign(static_cast<size_t>(rows) * width, 0.0);
  int32_t column = 0;
  for (const UcpTransfer& tf : context.transfers) {
    // Variable 0 is the dependent series and has no entry in group.regressors, hence the index
    // shifted by one.
    const std::vector<double>& input = group.regressors[tf.variable - 1];
    for (int32_t lag : tf.lags) {
      // With a delay of 1 and a lag of 2 the shift is 3: rows 0 to 2 keep the 0 they were filled
      // with, and row 3 takes the input's row 0.
      const int32_t shift = tf.delay + lag;
      for (int32_t row = shift; row < rows; ++row)
        group.lagColumns[static_cast<size_t>(row) * width + column] = input[row - shift];
      ++column;
    }
  }
}

// Any bad value among the lag columns of rows [first, first + count).
bool badLagRows(const UcpByGroupData& group, int32_t first, int32_t count) {
  // The width is held as size_t so that the products of row and width are computed in 64 bits on
  // the usual platforms instead of in int32_t.
  const size_t width = group.lagColumnCount;
  for (size_t i = first * width; i < (first + static_cast<size_t>(count)) * width; ++i)
    if (badValue(group.lagColumns[i], kValueBound)) return true;
  return false;
}

// The span's IDs (or observation numbers) and each variable's summary; regressors may cover
// `extra` rows beyond the span (the lead).
UcpSpanSummary summarise(const UcpByGroupData& group, int32_t first, int32_t count, int32_t extra) {
  // The count must be at least 1, because the last ID is read at first + count - 1. The callers
  // test their span for emptiness before they come here.
  UcpSpanSummary summary;
  if (!group.ids.empty()) {
    summary.first = group.ids[first];
    summary.last = group.ids[first + count - 1];
  } else {
    // Without an ID variable the span is numbered from 1 within the BY group, not within the data
    // set.
    summary.first = first + 1;
    summary.last = first + count;
  }
  summary.variables.resize(1 + group.regressors.size());
  moSeriesSummary(group.dependent.data() + first, count, &summary.variables[0]);
  // The dependent series is summarised over the span alone, but each regressor also over the
  // `extra` rows after it, which must exist in the group.
  for (size_t r = 0; r < group.regressors.size(); ++r)
    moSeriesSummary(group.regressors[r].data() + first, count + extra, &summary.variables[1 + r]);
  return summary;
}

// Warns why the group cannot be analysed and keeps the reason for the note that skips it.
int32_t skipGroup(UcpContext& context, UcpByGroupData& group, int32_t number,
                  const std::vector<std::string>& arguments = {}) {
  // The same text goes to the log and into skipReason. Returning the skip code lets a caller leave
  // with a single return statement.
  ucpMessage(context, kProcWarning, number, arguments);
  group.skipReason = ucpMessageText(number, arguments);
  return kUcpGroupSkipped;
}

}  // namespace

int32_t ucpFillSeriesRecord(const UcpByGroupData& group, UcpSeriesRecord& record) {
  const auto regressorCount = static_cast<int32_t>(group.regressors.size());
  const int32_t lagCount = group.lagColumnCount;
  // Gives the start of one row in the row-by-row matrix, or null without regressors, so that no
  // pointer is formed into an empty array.
  auto rowsAt = [&](int32_t row) {
    return regressorCount > 0
               ? group.regressorRows.data() + static_cast<size_t>(row) * regressorCount
               : nullptr;
  };
  auto lagsAt = [&](int32_t row) {
    return lagCount > 0 ? group.lagColumns.data() + static_cast<size_t>(row) * lagCount : nullptr;
  };
  // The record is reset first, so a field not set below holds its default and not a value from the
  // previous group.
  record = UcpSeriesRecord{};
  record.usedCount = group.usedCount;
  record.usedNonMissing = group.usedNonMissing;
  record.lead = group.lead;
  record.regressorCount = regressorCount;
  record.lagColumnCount = lagCount;
  // The three spans are views into the same arrays at different starting rows, and nothing is
  // copied. Resizing or refilling the group's arrays after this call leaves the record's pointers
  // dangling.
  record.usedSeries = group.dependent.data() + group.firstUsed;
  record.usedRegressors = rowsAt(group.firstUsed);
  record.usedLagColumns = lagsAt(group.firstUsed);
  record.estimationCount = group.estimationCount;
  record.estimationNonMissing = group.estimationNonMissing;
  record.estimationSeries = group.dependent.data() + group.estimationFirst;
  record.estimationRegressors = rowsAt(group.estimationFirst);
  record.estimationLagColumns = lagsAt(group.estimationFirst);
  record.forecastCount = group.forecastCount;
  record.forecastNonMissing = group.forecastNonMissing;
  record.forecastSeries = group.dependent.data() + group.forecastFirst;
  record.forecastRegressors = rowsAt(group.forecastFirst);
  record.forecastLagColumns = lagsAt(group.forecastFirst);
  return 0;
}

// The steps build on each other: columns are copied, lag columns built, the used window trimmed,
// IDs checked and extended, then the two spans cut from that window. Indices kept in the group are
// relative to its first row. A return with kUcpGroupSkipped leaves the group partly filled, with
// skipReason set.
int32_t ucpReadByGroup(UcpContext& context, int64_t first, int64_t count, UcpByGroupData& group) {
  ProcHost* host = context.host;
  group = UcpByGroupData{};
  group.firstRow = first;
  group.observations = static_cast<int32_t>(count);
  group.lead = std::max(context.lead, 0);
  const double* dependent = host->numericColumn(context.data, context.variables[0].column);
  group.dependent.assign(dependent + first, dependent + first + count);
  for (size_t v = 1; v < context.variables.size(); ++v) {
    const double* column = host->numericColumn(context.data, context.variables[v].column);
    group.regressors.emplace_back(column + first, column + first + count);
  }
  group.regressorRows.resize(group.regressors.size() * static_cast<size_t>(count));
  // Turns the separate columns into one matrix with the regressors of a row side by side:
  // regressor r of a row sits at row * regressorCount + r.
  for (size_t r = 0; r < group.regressors.size(); ++r)
    for (int64_t row = 0; row < count; ++row)
      group.regressorRows[row * group.regressors.size() + r] = group.regressors[r][row];
  // Needs the regressors and the observation count, both set above.
  buildLagColumns(context, group);
  // The sum of `count` values within this bound stays within kValueBound in magnitude, so the
  // total can still be squared. For 100 rows the bound is about 1.34e152. A count of 0 is taken as
  // 1 to avoid dividing by zero.
  const double bound = kValueBound / std::max<int64_t>(count, 1);
  int32_t firstGood = 0;
  while (firstGood < count && badValue(group.dependent[firstGood], kValueBound)) ++firstGood;
  // An empty group also ends here, since firstGood and count are then both 0.
  if (firstGood == count) {
    return skipGroup(context, group, kMsgNoUsableObservations);
  }
  int32_t trailing = 0;
  while (badValue(group.dependent[count - 1 - trailing], bound)) ++trailing;
  const int32_t maxShift = ucpMaxLagSpan(context.transfers);
  // The window starts later by the longest lag span of the inputs. With 50 observations, 2 leading
  // and 3 trailing bad values and a span of 4, firstUsed is 6 and usedCount is 50 - 3 - 6 = 41.
  group.firstUsed = firstGood + maxShift;
  group.usedCount = static_cast<int32_t>(count) - trailing - group.firstUsed;
  if (group.usedCount < 1) {
    return skipGroup(context, group, kMsgNoUsableObservations);
  }
  // Bad values inside the window stay in the series; only this count tells how many values are
  // usable.
  group.usedNonMissing = countGood(group.dependent, group.firstUsed, group.usedCount, bound);

  // ID values over the used window, then those of the lead.
  if (context.idVariable >= 0) {
    const double* ids = host->numericColumn(context.data, context.idVariable);
    group.ids.assign(ids + first, ids + first + count);
    const procs::ProcInterval* interval = &context.interval;
    // True for date intervals and when there is no interval at all. The test on the time of day
    // below needs the second case only, as it excludes the date domain again.
    const bool dayKinds = interval->domain == kIvlDomainDate || interval->kind == kIvlNone;
    for (int32_t i = group.firstUsed; i < group.firstUsed + group.usedCount; ++i) {
      // Messages name the row by its 1-based number in the whole data set, not in the group.
      const int64_t row = first + i + 1;
      if (rtIsMissing(group.ids[i]) || !std::isfinite(group.ids[i])) {
        return skipGroup(context, group, kMsgIdMissing, {number(row)});
      }
      // The first used row has no predecessor in the window. Its own value was tested above, so
      // the next pass can take it as `before` without testing it again.
      if (i == group.firstUsed) continue;
      const double before = group.ids[i - 1], now = group.ids[i];
      if (now <= before) {
        return skipGroup(context, group, kMsgIdNotIncreasing, {number(row - 1), number(row)});
      }
      // Comes before the general interval test so that a gap of 86400 or more, without an interval
      // and outside the date domain, gets its own message.
      if (dayKinds && interval->domain != kIvlDomainDate && now - before >= 86400) {
        return skipGroup(context, group, kMsgIdDaysApartForTimeOfDay, {number(row)});
      }
      // Consecutive IDs must be exactly one interval apart, so a skipped period (a count of 2) and
      // a repeated one (a count of 0) both skip the group. A count that cannot be computed does
      // the same.
      const double between = procs::zintck2(interval, before, now);
      if (rtIsMissing(between) || between != 1) {
        return skipGroup(context, group, kMsgIdNotOneIntervalApart, {number(row)});
      }
    }
    // The lead's IDs: each the previous advanced by one interval; with an alignment, the IDs
    // of the data are aligned too.
    const int32_t end = group.firstUsed + group.usedCount;
    // IDs of the trailing rows outside the window are cut off, so that back() is the last used ID
    // and the lead continues from it. With a window ending at 47 and a lead of 12 the array ends
    // up with 59 entries.
    group.ids.resize(end);
    // A blank alignment means none was asked for. The IDs are aligned only after the checks, which
    // therefore see the values as they stand in the data.
    const bool align = context.alignment != ' ' && interval->kind > kIvlObs;
    if (align)
      for (int32_t i = group.firstUsed; i < end; ++i)
        group.ids[i] = procs::ucpIntervalShift(interval, group.ids[i], 0, context.alignment);
    // Each new ID is derived from the one just appended, so an ID depends on all lead IDs before
    // it.
    for (int32_t k = 0; k < group.lead; ++k) {
      const double next =
          align ? procs::ucpIntervalShift(interval, group.ids.back(), 1, context.alignment)
                : procs::zintnx2(interval, group.ids.back(), 1);
      group.ids.push_back(next);
    }
  }

  // SKIPFIRST= and BACK= count from the ends of the used window, not from the ends of the group.
  // With 41 used rows, 5 skipped and 6 held back, 30 rows are left for estimation.
  group.estimationFirst = group.firstUsed + context.estimateSkipFirst;
  group.estimationCount = group.usedCount - context.estimateSkipFirst - context.estimateBack;
  if (group.estimationCount < 1) {
    return skipGroup(context, group, kMsgEstimationSpanEmpty);
  }
  group.estimationNonMissing =
      countGood(group.dependent, group.estimationFirst, group.estimationCount, bound);
  // The dependent series may have gaps inside the span, but a single bad regressor value there
  // skips the group.
  for (const auto& regressor : group.regressors)
    if (countGood(regressor, group.estimationFirst, group.estimationCount, kValueBound) !=
        group.estimationCount) {
      return skipGroup(context, group, kMsgRegressorMissingInSpan);
    }
  // Tested apart from the regressors because a lag column reaches back to input rows before the
  // span, which the loop above does not look at.
  if (badLagRows(group, group.estimationFirst, group.estimationCount)) {
    return skipGroup(context, group, kMsgRegressorMissingInSpan);
  }
  group.estimationSummary = summarise(group, group.estimationFirst, group.estimationCount, 0);
  // The forecast span is cut from the used window on its own and may start before or end after the
  // estimation span.
  group.forecastFirst = group.firstUsed + context.forecastSkipFirst;
  group.forecastCount = group.usedCount - context.forecastSkipFirst - context.forecastBack;
  if (group.forecastCount < 1) {
    return skipGroup(context, group, kMsgForecastSpanEmpty);
  }
  group.forecastNonMissing =
      countGood(group.dependent, group.forecastFirst, group.forecastCount, bound);
  // With regressors the lead is limited to the rows that carry their values.
  if (!group.regressors.empty()) {
    // Rows after the forecast span include those held back and those where only the dependent
    // series is missing; both can supply regressor values for the lead. If the span ends at 47 of
    // 50 rows, a lead of 12 becomes at most 3.
    const int32_t after = group.observations - (group.forecastFirst + group.forecastCount);
    int32_t lead = std::min(group.lead, after);
    for (int32_t k = 0; k < lead; ++k) {
      const int32_t row = group.forecastFirst + group.forecastCount + k;
      bool bad = false;
      for (const auto& regressor : group.regressors)
        bad = bad || badValue(regressor[row], kValueBound);
      bad = bad || (group.lagColumnCount > 0 && badLagRows(group, row, 1));
      // The first row with a bad value ends the lead, even if later rows are complete: if the
      // second of three rows is bad, the lead is 1.
      if (bad) {
        lead = k;
        break;
      }
    }
    if (lead < group.lead) {
      ucpMessage(context, kProcNote, kMsgLeadCutToRegressorValues, {number(lead)});
      group.lead = lead;
      // Keeps the array at the used window plus the lead in effect, as it was before the cut.
      if (!group.ids.empty()) group.ids.resize(group.firstUsed + group.usedCount + lead);
    }
  }
  // The cut above guarantees that the regressors have values for all the lead rows that are added
  // here.
  group.forecastSummary = summarise(group, group.forecastFirst, group.forecastCount,
                                    group.regressors.empty() ? 0 : group.lead);
  return kUcpGroupOk;
}

}  // namespace ucm
