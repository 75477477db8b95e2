// The unit-root tables and the Transform row: field layouts and row writers.
#include "diagnose/unit_root_rows.h"

#include <cstddef>

namespace {

template <size_t N>
constexpr RtRecordLayout layoutOf(const RtRecordField (&fields)[N]) {
  return {static_cast<int32_t>(N), fields};
}
constexpr int32_t off(size_t offset) { return static_cast<int32_t>(offset); }

constexpr RtRecordField kAdfSummaryFields[] = {
    {"SERIES", kRtFieldName, off(offsetof(DiagAdfSummaryRow, series)), 0},
    {"STATUS", kRtFieldText, off(offsetof(DiagAdfSummaryRow, status)), 16},
    {"FLAG1", kRtFieldText, off(offsetof(DiagAdfSummaryRow, flag1)), 4},
    {"FLAG2", kRtFieldText, off(offsetof(DiagAdfSummaryRow, flag2)), 4},
    {"FLAG3", kRtFieldText, off(offsetof(DiagAdfSummaryRow, flag3)), 6},
    {"LAG", kRtFieldInt64, off(offsetof(DiagAdfSummaryRow, lag)), 0},
    {"TEST", kRtFieldInt32, off(offsetof(DiagAdfSummaryRow, test)), 0},
};
constexpr RtRecordField kDfTestFields[] = {
    {"SERIES", kRtFieldName, off(offsetof(DiagDfTestRow, series)), 0},
    {"TEST", kRtFieldText, off(offsetof(DiagDfTestRow, test)), 16},
    {"CASE", kRtFieldText, off(offsetof(DiagDfTestRow, caseName)), 14},
    {"RHO", kRtFieldDouble, off(offsetof(DiagDfTestRow, rho)), 0},
    {"PROBRHO", kRtFieldDouble, off(offsetof(DiagDfTestRow, rhoProbability)), 0},
    {"TAU", kRtFieldDouble, off(offsetof(DiagDfTestRow, tau)), 0},
    {"PROBTAU", kRtFieldDouble, off(offsetof(DiagDfTestRow, tauProbability)), 0},
    {"LAG", kRtFieldInt32, off(offsetof(DiagDfTestRow, lag)), 0},
};
constexpr RtRecordField kJointTestFields[] = {
    {"SERIES", kRtFieldName, off(offsetof(DiagJointTestRow, series)), 0},
    {"CASE", kRtFieldText, off(offsetof(DiagJointTestRow, caseName)), 12},
    {"STATISTIC", kRtFieldDouble, off(offsetof(DiagJointTestRow, statistic)), 0},
    {"PROB", kRtFieldDouble, off(offsetof(DiagJointTestRow, probability)), 0},
    {"CRITICAL10", kRtFieldDouble, off(offsetof(DiagJointTestRow, critical10)), 0},
    {"CRITICAL5", kRtFieldDouble, off(offsetof(DiagJointTestRow, critical5)), 0},
    {"CRITICAL1", kRtFieldDouble, off(offsetof(DiagJointTestRow, critical1)), 0},
    {"SEASON", kRtFieldInt32, off(offsetof(DiagJointTestRow, season)), 0},
    {"VARIANT", kRtFieldInt32, off(offsetof(DiagJointTestRow, variant)), 0},
};
constexpr RtRecordField kTransformFields[] = {
    {"SERIES", kRtFieldName, off(offsetof(DiagTransformRow, series)), 0},
    {"STATUS", kRtFieldText, off(offsetof(DiagTransformRow, status)), 16},
    {"TRANSFORM", kRtFieldText, off(offsetof(DiagTransformRow, transform)), 8},
};

}  // namespace

const RtRecordLayout kDgAdfSummaryLayout = layoutOf(kAdfSummaryFields);
const RtRecordLayout kDgDfTestLayout = layoutOf(kDfTestFields);
const RtRecordLayout kDgJointTestLayout = layoutOf(kJointTestFields);
const RtRecordLayout kDgTransformLayout = layoutOf(kTransformFields);

int32_t dgUnitRootSummaryRows(DiagSessionState&, NamedRecordTable*, UnitRootRequest&, int32_t) {
  return 0;
}
int32_t dgUnitRootDetailRows(DiagSessionState&, NamedRecordTable*, NamedRecordTable*,
                             UnitRootRequest&) {
  return 0;
}
bool dgMarkEmptyTests(DiagSessionState&, UnitRootRequest&) { return false; }
int32_t dgTransformRow(DiagSessionState&, int32_t, int32_t) { return 0; }
