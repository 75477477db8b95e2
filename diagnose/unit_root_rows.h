// The unit-root tables: the summary rows (ADFSummary, REGARADFSummary), the detail rows
// (DFTest, REGARDFTest) and the joint-test rows (JointTest, REGARJointTest) of a unit-root
// request, and the Transform row of the transform test.
#pragma once

#include <cstdint>

#include "diagnose/result_rows.h"
#include "diagnose/unit_root_front.h"

// Row layouts (every row starts with the series name).
struct DiagAdfSummaryRow {
  DiagCountedName series;
  uint8_t pad66[2];
  DiagTextField<16> status;
  DiagTextField<4> flag1;
  DiagTextField<4> flag2;
  DiagTextField<6> flag3;
  int64_t lag;
  int32_t test;
  int32_t reserved156;
};
static_assert(sizeof(DiagAdfSummaryRow) == 160);

struct DiagDfTestRow {
  DiagCountedName series;
  uint8_t pad66[2];
  DiagTextField<16> test;
  DiagTextField<14> caseName;
  double rho, rhoProbability, tau, tauProbability;
  int32_t lag;
  int32_t reserved172;
};
static_assert(sizeof(DiagDfTestRow) == 176);

struct DiagJointTestRow {
  DiagCountedName series;
  uint8_t pad66[2];
  DiagTextField<12> caseName;
  double statistic, probability, critical10, critical5, critical1;
  int32_t season;
  int32_t variant;
};
static_assert(sizeof(DiagJointTestRow) == 144);

struct DiagTransformRow {
  DiagCountedName series;
  uint8_t pad66[2];
  DiagTextField<16> status;
  DiagTextField<8> transform;
};
static_assert(sizeof(DiagTransformRow) == 124);

extern const RtRecordLayout kDgAdfSummaryLayout;
extern const RtRecordLayout kDgDfTestLayout;
extern const RtRecordLayout kDgJointTestLayout;
extern const RtRecordLayout kDgTransformLayout;

// Summary rows of the request's tests; mode 0 the stationarity family (identifiers 837-839,
// 850), 1 the ARIMA-with-regressors family (840-843). 0 or -991.
int32_t dgUnitRootSummaryRows(DiagSessionState& s, NamedRecordTable* summary,
                              UnitRootRequest& request, int32_t mode);
// DFTest-kind and JointTest-kind rows of the request. 0 or -991.
int32_t dgUnitRootDetailRows(DiagSessionState& s, NamedRecordTable* dfTest,
                             NamedRecordTable* jointTest, UnitRootRequest& request);
// Marks the tests of the request without any value (status -1) and says whether a checked
// test has values (for the detail tables).
bool dgMarkEmptyTests(DiagSessionState& s, UnitRootRequest& request);
// One Transform row. 0 or -991.
int32_t dgTransformRow(DiagSessionState& s, int32_t status, int32_t transformCode);
