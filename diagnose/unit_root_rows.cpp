// The unit-root tables and the Transform row: field layouts and row writers.
#include "diagnose/unit_root_rows.h"

#include <cstddef>

#include "diagnose/spec_writer_text.h"
#include "runtime/missing.h"

namespace {

// Each entry binds a column name to a struct member by byte offset, so a member may move within
// the row but its type must still match the entry's kind. The last number is nonzero only for text
// fields. LAG is 64-bit here, while the Dickey-Fuller rows hold it in 32 bits.
constexpr RtRecordField kAdfSummaryFields[] = {
    {"SERIES", kRtFieldName, dgFieldOffset(offsetof(DiagAdfSummaryRow, series)), 0},
    {"STATUS", kRtFieldText, dgFieldOffset(offsetof(DiagAdfSummaryRow, status)), 16},
    {"FLAG1", kRtFieldText, dgFieldOffset(offsetof(DiagAdfSummaryRow, flag1)), 4},
    {"FLAG2", kRtFieldText, dgFieldOffset(offsetof(DiagAdfSummaryRow, flag2)), 4},
    {"FLAG3", kRtFieldText, dgFieldOffset(offsetof(DiagAdfSummaryRow, flag3)), 6},
    {"LAG", kRtFieldInt64, dgFieldOffset(offsetof(DiagAdfSummaryRow, lag)), 0},
    {"TEST", kRtFieldInt32, dgFieldOffset(offsetof(DiagAdfSummaryRow, test)), 0},
};
constexpr RtRecordField kDfTestFields[] = {
    {"SERIES", kRtFieldName, dgFieldOffset(offsetof(DiagDfTestRow, series)), 0},
    {"TEST", kRtFieldText, dgFieldOffset(offsetof(DiagDfTestRow, test)), 16},
    {"CASE", kRtFieldText, dgFieldOffset(offsetof(DiagDfTestRow, caseName)), 14},
    {"RHO", kRtFieldDouble, dgFieldOffset(offsetof(DiagDfTestRow, rho)), 0},
    {"PROBRHO", kRtFieldDouble, dgFieldOffset(offsetof(DiagDfTestRow, rhoProbability)), 0},
    {"TAU", kRtFieldDouble, dgFieldOffset(offsetof(DiagDfTestRow, tau)), 0},
    {"PROBTAU", kRtFieldDouble, dgFieldOffset(offsetof(DiagDfTestRow, tauProbability)), 0},
    {"LAG", kRtFieldInt32, dgFieldOffset(offsetof(DiagDfTestRow, lag)), 0},
};
// PROB stands ahead of the critical values here, although the decision's block stores the
// probability last; the row writer therefore assigns by member and cannot copy the block straight
// across.
constexpr RtRecordField kJointTestFields[] = {
    {"SERIES", kRtFieldName, dgFieldOffset(offsetof(DiagJointTestRow, series)), 0},
    {"CASE", kRtFieldText, dgFieldOffset(offsetof(DiagJointTestRow, caseName)), 12},
    {"STATISTIC", kRtFieldDouble, dgFieldOffset(offsetof(DiagJointTestRow, statistic)), 0},
    {"PROB", kRtFieldDouble, dgFieldOffset(offsetof(DiagJointTestRow, probability)), 0},
    {"CRITICAL10", kRtFieldDouble, dgFieldOffset(offsetof(DiagJointTestRow, critical10)), 0},
    {"CRITICAL5", kRtFieldDouble, dgFieldOffset(offsetof(DiagJointTestRow, critical5)), 0},
    {"CRITICAL1", kRtFieldDouble, dgFieldOffset(offsetof(DiagJointTestRow, critical1)), 0},
    {"SEASON", kRtFieldInt32, dgFieldOffset(offsetof(DiagJointTestRow, season)), 0},
    {"VARIANT", kRtFieldInt32, dgFieldOffset(offsetof(DiagJointTestRow, variant)), 0},
};
constexpr RtRecordField kTransformFields[] = {
    {"SERIES", kRtFieldName, dgFieldOffset(offsetof(DiagTransformRow, series)), 0},
    {"STATUS", kRtFieldText, dgFieldOffset(offsetof(DiagTransformRow, status)), 16},
    {"TRANSFORM", kRtFieldText, dgFieldOffset(offsetof(DiagTransformRow, transform)), 8},
};

}  // namespace

const RtRecordLayout kDgAdfSummaryLayout = dgLayoutOf(kAdfSummaryFields);
const RtRecordLayout kDgDfTestLayout = dgLayoutOf(kDfTestFields);
const RtRecordLayout kDgJointTestLayout = dgLayoutOf(kJointTestFields);
const RtRecordLayout kDgTransformLayout = dgLayoutOf(kTransformFields);

namespace {

// Indexed by case number, in the same order as the cases in the statistics and double-root
// vectors. Reordering the names would mislabel rows in both detail tables.
constexpr std::u16string_view kCaseNames[3] = {u"Zero Mean", u"Single Mean", u"Trend"};

// Borrowed pointer; the request keeps ownership. It is null for a slot that was not made: test
// kind 0 creates only the first record, and a memory failure clears all three.
DifferencingDecision* decision(UnitRootRequest& request, int32_t slot) {
  return request.decisions[slot].get();
}

// The first tested lag's four statistics of a case (0 zero mean, 1 single mean, 2 trend).
const double* caseStatistics(const DifferencingDecision& d, int32_t caseIndex) {
  // Guards against vectors that were never sized, such as the seasonal record's under test kind 2.
  // Case 2 starts at offset 8 and needs 12 values, so one full lag row is enough for all three
  // cases.
  if (d.statistics.size() < static_cast<size_t>(4 * (caseIndex + 1))) return nullptr;
  return d.statistics.data() + 4 * caseIndex;
}

// True for a count of zero, so callers check the vector's size first.
bool allMissing(const double* values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!rtIsMissing(values[i])) return false;
  return true;
}

void startRow(DiagSessionState& s, DiagCountedName* series) { *series = s.variableName; }

// The record is tested only for presence; the flags come in as arguments, with -1 where a test has
// no such flag. Without a record the row is still added, its flag texts left as zero-filled by the
// initialiser.
int32_t addSummaryRow(DiagSessionState& s, NamedRecordTable* table, const DifferencingDecision* d,
                      int32_t test, int64_t lag, int32_t flag1, int32_t flag2, int32_t flag3) {
  DiagAdfSummaryRow row{};
  startRow(s, &row.series);
  row.lag = lag;
  row.test = test;
  if (d == nullptr) {
    dgPutText(&row.status, u"No result");
  } else {
    dgPutText(&row.status, dgFailureReasonText(0));
    dgPutText(&row.flag1, dgYesNoText(flag1));
    dgPutText(&row.flag2, dgYesNoText(flag2));
    dgPutText(&row.flag3, dgYesNoText(flag3));
  }
  return rtTableAddRow(table, &row, 0) == 0 ? 0 : kDgsOutOfMemory;
}

int32_t addDfRows(DiagSessionState& s, NamedRecordTable* table, const DifferencingDecision* d,
                  std::u16string_view test, int32_t lag, int32_t season) {
  // Nothing to print counts as success. Status -1 comes from a failed setup or from
  // dgMarkEmptyTests, which must therefore run before the detail rows are written.
  if (d == nullptr || d->status == -1) return 0;
  // Seasonal regressions fill only the zero-mean and single-mean cases, so the trend slots hold no
  // result for them. A season of 12 gives two rows, a season of 1 gives three.
  const int32_t cases = season >= 2 && season <= 12 ? 2 : 3;
  for (int32_t k = 0; k < cases; ++k) {
    const double* v = caseStatistics(*d, k);
    if (v == nullptr) continue;
    DiagDfTestRow row{};
    startRow(s, &row.series);
    dgPutText(&row.test, test);
    dgPutText(&row.caseName, kCaseNames[k]);
    row.rho = v[0];
    row.rhoProbability = v[1];
    row.tau = v[2];
    row.tauProbability = v[3];
    row.lag = lag;
    if (rtTableAddRow(table, &row, 0) != 0) return kDgsOutOfMemory;
  }
  return 0;
}

}  // namespace

// Returns whether a checked record holds at least one usable value in its first lag row. It also
// changes the records: the -1 statuses set here are what the detail writer later reads to leave
// rows out.
bool dgMarkEmptyTests(DiagSessionState& s, UnitRootRequest& request) {
  const int32_t kind = request.settings.testKind;
  const int32_t season = request.settings.season;
  bool anyValues = false;
  const auto check = [&](DifferencingDecision* d) {
    if (d == nullptr) return;
    if (d->statistics.size() >= 12 && allMissing(d->statistics.data(), 12)) {
      d->status = -1;
      if (s.settings.tableLevel == 2) dgSeriesMessage(s, 0x85BFC808u, 4, 0x20000000);
    } else if (!d->statistics.empty()) {
      anyValues = true;
    }
  };
  DifferencingDecision* simple = decision(request, 0);
  DifferencingDecision* seasonal = decision(request, 1);
  if (kind == 1 || kind == 2) check(simple);
  // With kind 1 and a season above 12 the seasonal record comes from the seasonality test, which
  // writes flags but no Dickey-Fuller statistics, so it is not checked.
  if ((kind == 1 && season >= 2 && season <= 12) || kind == 3) check(seasonal);
  if (simple != nullptr && simple->stageMarker == 2 && simple->doubleRootStatus != -1 &&
      simple->doubleRoot.size() >= 12 && allMissing(simple->doubleRoot.data(), 12))
    simple->doubleRootStatus = -1;
  return anyValues;
}

// Adds up to three rows: simple root, seasonal root, then the second stage. Mode 0 selects one set
// of test ids and fills the trend and zero-mean flags of the first two rows; other modes select
// the other set and pass -1 for those flags.
int32_t dgUnitRootSummaryRows(DiagSessionState& s, NamedRecordTable* summary,
                              UnitRootRequest& request, int32_t mode) {
  if (summary == nullptr) return kDgsOutOfMemory;
  const int32_t kind = request.settings.testKind;
  const int32_t season = request.settings.season;
  DifferencingDecision* simple = decision(request, 0);
  DifferencingDecision* seasonal = decision(request, 1);
  DifferencingDecision* third = decision(request, 2);
  const bool stationarity = mode == 0;
  if (kind == 1 || kind == 2) {
    const int32_t id = stationarity ? 837 : 840;
    if (addSummaryRow(s, summary, simple, id, 1, simple ? simple->singleMeanFlag : -1,
                      stationarity && simple ? simple->trendFlag : -1,
                      stationarity && simple ? simple->zeroMeanFlag : -1) != 0)
      return kDgsOutOfMemory;
  }
  if (kind == 3 || (kind == 1 && season > 1)) {
    const bool wide = kind == 1 && season > 12;
    // For kind 1 in mode 0, season 12 gives 838 and season 24 gives 839. Kind 3 keeps 838 or 841
    // whatever the season.
    const int32_t id = wide ? (stationarity ? 839 : 842) : (stationarity ? 838 : 841);
    // The seasonality test yields one answer, which its stage copied into both mean flags. This
    // overwrites the copy in the record itself, so later readers see -1 too.
    if (wide && seasonal != nullptr) seasonal->zeroMeanFlag = -1;
    if (addSummaryRow(s, summary, seasonal, id, season, seasonal ? seasonal->singleMeanFlag : -1,
                      -1, stationarity && !wide && seasonal ? seasonal->zeroMeanFlag : -1) != 0)
      return kDgsOutOfMemory;
  }
  if (kind == 1) {
    const int32_t id = stationarity ? 850 : 843;
    // At most one of the two markers is set in a run. With season 24, keeping only the simple root
    // leads to the joint test (marker 2); keeping both roots leads to the seasonality test of the
    // differences, which sets marker 3 only if it finds a season.
    if (simple != nullptr && simple->stageMarker == 2) {
      // These decisions have a third value: 2 when the statistic or its critical value is missing,
      // besides 1 for kept and 0 for rejected.
      if (addSummaryRow(s, summary, simple, id, season, simple->doubleRootDecisions[1], -1,
                        simple->doubleRootDecisions[0]) != 0)
        return kDgsOutOfMemory;
    } else if (third != nullptr && third->stageMarker == 3) {
      if (addSummaryRow(s, summary, third, id, season, third->singleMeanFlag, -1,
                        season <= 12 ? third->zeroMeanFlag : -1) != 0)
        return kDgsOutOfMemory;
    }
  }
  return 0;
}

// The joint table is optional and its absence is no error, whereas a null Dickey-Fuller table ends
// the call at once.
int32_t dgUnitRootDetailRows(DiagSessionState& s, NamedRecordTable* dfTest,
                             NamedRecordTable* jointTest, UnitRootRequest& request) {
  if (dfTest == nullptr) return kDgsOutOfMemory;
  const int32_t kind = request.settings.testKind;
  const int32_t season = request.settings.season;
  DifferencingDecision* simple = decision(request, 0);
  DifferencingDecision* seasonal = decision(request, 1);
  int32_t status = 0;
  if (kind == 1 && season >= 2 && season <= 12) {
    // The simple test passes season 1 rather than the series' season, so that its trend case is
    // printed as well.
    status = addDfRows(s, dfTest, simple, u"DFTest", 1, 1);
    if (status == 0) status = addDfRows(s, dfTest, seasonal, u"SeasonDFTest", season, season);
  } else if (kind == 1 || kind == 2) {
    status = addDfRows(s, dfTest, simple, u"DFTest", season, season);
  } else if (kind == 3) {
    status = addDfRows(s, dfTest, seasonal, u"SeasonDFTest", season, season);
  }
  if (status != 0) return status;
  if (jointTest != nullptr && simple != nullptr && simple->stageMarker == 2 &&
      simple->doubleRootStatus != -1 && simple->doubleRoot.size() >= 15) {
    for (int32_t k = 0; k < 3; ++k) {
      // Five values per case, so the trend case starts at offset 10: statistic, critical values at
      // 10, 5 and 1 percent, then the probability.
      const double* v = simple->doubleRoot.data() + 5 * k;
      DiagJointTestRow row{};
      startRow(s, &row.series);
      dgPutText(&row.caseName, kCaseNames[k]);
      row.statistic = v[0];
      row.critical10 = v[1];
      row.critical5 = v[2];
      row.critical1 = v[3];
      row.probability = v[4];
      // The season the joint test really used, which can differ from the summary row's: a series
      // of season 12 that keeps only its simple root is tested with 1.
      row.season = request.settings.effectiveSeason;
      row.variant = request.settings.doubleRootVariant;
      if (rtTableAddRow(jointTest, &row, 0) != 0) break;
    }
  }
  return 0;
}

// Looks up its own table in the session, unlike the other writers, which are handed theirs. A
// missing table and a failed add return the same out-of-memory code.
int32_t dgTransformRow(DiagSessionState& s, int32_t status, int32_t transformCode) {
  NamedRecordTable* table = dgSessionTable(s, kDgResultTransform);
  if (table == nullptr) return kDgsOutOfMemory;
  DiagTransformRow row{};
  startRow(s, &row.series);
  dgPutText(&row.status, dgFailureReasonText(status));
  dgPutText(&row.transform, dgTransformName(transformCode));
  return rtTableAddRow(table, &row, 0) == 0 ? 0 : kDgsOutOfMemory;
}
