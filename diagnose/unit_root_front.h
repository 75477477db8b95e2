// The unit-root test front: augmented Dickey-Fuller tests of the simple (lag 1) and seasonal
// (lag S) unit roots, a seasonality test in place of the seasonal regressions for seasons above
// 12, a second-stage joint test of a double root, and the differencing decision (simple order
// d, seasonal flag D and their lag list) that the ARIMA-type diagnoses take from them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "diagnose/candidate_records.h"
#include "tidemark/host/abi.h"

struct UnitRootSettings {
  int32_t lag = 0;                   // augmenting lags p of the regressions
  double significance = 0.05;        // level of the tests
  const int32_t* lagList = nullptr;  // set for the run only
  int32_t regressionType = 1;
  int32_t deterministicTerms = -1;  // -1: trend for the simple tests, constant for the seasonal
  int32_t season = 1;
  int32_t effectiveSeason = 1;  // set to 1 when the double-root test runs non-seasonally
  int32_t lagCount = 1;         // regressions per test (at most 32)
  int32_t reserved = -1;
  int32_t doubleRootVariant = 0;
  int64_t end = 0;
  DiagTransform transform;     // applied to the series before testing
  int32_t givenD = 0;          // used when the simple tests do not run
  int32_t givenSeasonalD = 0;  // used when the seasonal tests do not run
  int32_t testKind = 1;        // 0 none, 1 simple and seasonal, 2 simple only, 3 seasonal only
  int64_t start = 0;           // the tests use end - start values
  int32_t maximumD = 2;        // 1 or 2: the largest d on a non-seasonal series
  int32_t carried = 0;
};

// Codes of the records' statuses besides 1 (root not rejected) and 0 (rejected).
enum : int32_t {
  kDgsUrSetupFailed = -1,
  kDgsUrTooFew = -2,
  kDgsUrConstant = -4,
  kDgsUrMissingValue = -5,
  kDgsUrRankDeficient = -6,
  kDgsUrResweepShort = -22,
  kDgsUrTinyResidual = -70,
  kDgsUrBadArgument = -992,
  kDgsUrNoMemory = -991,
};

struct DifferencingDecision {
  // lagCount rows of 12: zero-mean rho, its probability, tau, its probability; the same for the
  // single mean; the same for the trend (simple tests only).
  std::vector<double> statistics;
  // Only in the first record for test kind 1: per case (zero mean, single mean, trend) the
  // double-root statistic, critical values at 10 %, 5 %, 1 % and its probability.
  std::vector<double> doubleRoot;
  int32_t nonRejections = 0;
  int32_t status = 0;
  int32_t zeroMeanFlag = 0;
  int32_t singleMeanFlag = 0;
  int32_t trendFlag = 0;
  int32_t stageMarker = 0;  // 2 after a double-root test; 3: the differenced series is seasonal
  int32_t d = 0;
  int32_t seasonalD = 0;
  int32_t season = 0;
  int32_t chosenByCount = 0;
  int32_t doubleRootStatus = 0;
  int32_t doubleRootDecisions[3] = {0, 0, 0};
  DiagLagList differencing;
  int32_t lagCount = 0;
};

using DecisionSlots = std::unique_ptr<DifferencingDecision>[3];

struct UnitRootRequest {
  UnitRootSettings settings;
  DecisionSlots decisions;  // simple tests, seasonal tests, seasonality of the differences
};

// Runs the front for the request (the series are passed on only when a test is asked for):
// -991 when memory fails, else 0.
int32_t dgsUnitRootTest(HostPool* work, const double* y, const double* x, UnitRootRequest* request);

// Makes the three records, runs the tests (unless the kind is 0) and builds the decision's lag
// list: 0, or -991 (every record released, the slots cleared). Test failures are recorded in
// the records only.
int32_t dgsDecideDifferencing(HostPool* work, UnitRootSettings* settings, const double* y,
                              const double* x, DecisionSlots& slots);

// Runs the tests of the settings' kind and writes the decision into the first record; the
// status of the last stage run (-991 when memory ran out).
int32_t dgsRunUnitRootTests(HostPool* work, UnitRootSettings* settings, const double* y,
                            const double* x, DecisionSlots& slots);

// The augmented Dickey-Fuller tests of one record (seasonal or not) on series (n values);
// scratch holds at least n doubles. 0 or a failure code (also stored as the record's status).
// The record's status is 1 (root kept) when the single-mean test keeps the root, or the
// zero-mean test does and the series has no mean (a seasonal series or record: no mean test,
// either one);
// the flags and the non-rejections count both tests as they came out.
int32_t dgsAdfStatistics(const UnitRootSettings& settings, const double* series,
                         DifferencingDecision* record, double* scratch, int32_t seasonal);

// Whether the mean of the series' non-missing values differs from 0 by a two-sided z test at
// the given level, with the plain standard error s / sqrt(m). Positive autocorrelation makes that
// error too small, which leans the answer to "differs": the answer only decides whether the
// zero-mean Dickey-Fuller test may keep a simple root, so an error that way costs power, never
// the level of the test.
bool dgsMeanDiffersFromZero(const double* series, int64_t n, double significance);

// The joint test of a double root on the companion series x for the three cases; the block,
// decisions and status go into the first record. 0 or a failure code. The status is 1 (second
// root kept) when the single-mean decision keeps it, or the zero-mean one does and (in the
// non-seasonal form) the first differences have no mean; the decisions are reported as they
// came out.
int32_t dgsDoubleRootTest(const UnitRootSettings& settings, const double* x,
                          DifferencingDecision* record);

// The double-root statistic of one case (0 zero mean, 1 single mean, 2 trend) for the effective
// season of the settings (1: two simple roots; S >= 2: a simple and a seasonal root) into
// *statistic; 0 or a failure code (-2, -5 also for an absent series, -6, -22, -70).
int32_t dgsDoubleRootStatistic(const UnitRootSettings& settings, const double* x,
                               int32_t deterministic, double* statistic);

// Copies the source settings into the target (unless they are one record; the season goes to
// both season fields), caps the augmenting lags at (n - holdout)/10 (0 when that is not
// positive), n the source's end and the holdout its start, and sets the transform from the
// triple (NONE without one).
void dgsUpdateUnitRootSettings(UnitRootSettings* target, const UnitRootSettings* source,
                               const DiagTransform* transform);
