// Rows of the states that stand for a response in a stored-model run, on systems written by
// hand. Each such state is z' times the signal states' disturbance, so the expected Q block
// of the signal states and the standing states is G Q0 G' with G stacking the identity and the
// loadings z: a dense triple product formed here, apart from the packed routines under test.
// The transition rows are z' T over the signal rows (by hand), closed by 1 - w or by the lag
// coefficients.
#include "procs/statespace/stored/run_response_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/model/system_assembly.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace {

using namespace ssm;
using Dense = std::vector<std::vector<double>>;

// A system of `a` states over its own storage: rows written in order, T' formed after.
struct HandSystem {
  explicit HandSystem(int32_t a)
      : block(static_cast<size_t>(ssnSparseRowsBlockBytes(a, 64)) / 8 + 1),
        q(static_cast<size_t>(a) * (a + 1) / 2, 0.0),
        p(q.size(), 0.0),
        input(static_cast<size_t>(a), 0.0) {
    T = ssnLayoutSparseRows(block.data(), a, a, 64);
    target.transition = T;
    target.disturbanceCov = q.data();
    target.initialCov = p.data();
    target.stateDim = a;
    this->a = a;
  }
  ~HandSystem() { pool->release(pool); }
  void row(int32_t r, std::vector<SparseEntry> entries) {
    ASSERT_TRUE(sspWriteTransitionRow(T, &cursor, r, entries));
  }
  void finish() {
    T->entryCount = cursor;
    SparseRows* tt = nullptr;
    ASSERT_EQ(ssnNewSparseRows(pool, &tt, T), 0);
    target.transitionT = tt;
  }
  static double at(const SparseRows* s, int32_t i, int32_t j) {
    const SparseRowSlot& row = s->rowTable[i];
    for (int32_t k = 0; k < row.count; ++k)
      if (row.first[k].column == j) return row.first[k].value;
    return 0.0;
  }
  double t(int32_t i, int32_t j) const { return at(T, i, j); }
  double tt(int32_t i, int32_t j) const { return at(target.transitionT, i, j); }
  double& Q(int32_t i, int32_t j) {
    return i >= j ? q[i * (i + 1) / 2 + j] : q[j * (j + 1) / 2 + i];
  }

  int32_t a = 0;
  std::vector<double> block, q, p, input;
  SparseRows* T = nullptr;
  int32_t cursor = 0;
  HostPool* pool = host::createPool("response-rows-test");
  SspRunBuildTarget target;
};

// G Q0 G' for the signal block Q0 (t0 x t0) and the loading rows of the standing states.
Dense sandwich(const Dense& Q0, const Dense& loadings) {
  const size_t t0 = Q0.size();
  Dense G;
  for (size_t i = 0; i < t0; ++i) {
    G.emplace_back(t0, 0.0);
    G.back()[i] = 1.0;
  }
  for (const std::vector<double>& z : loadings) G.push_back(z);
  Dense out(G.size(), std::vector<double>(G.size(), 0.0));
  for (size_t i = 0; i < G.size(); ++i)
    for (size_t j = 0; j < G.size(); ++j)
      for (size_t k = 0; k < t0; ++k)
        for (size_t l = 0; l < t0; ++l) out[i][j] += G[i][k] * Q0[k][l] * G[j][l];
  return out;
}

struct Responses {
  explicit Responses(int32_t n) : records(static_cast<size_t>(n)) {
    for (SspResponse& r : records) r.responseStateIndex = r.responseLagStateIndex = -1;
    model.responseCount = n;
    model.responses = records.data();
  }
  std::vector<SspResponse> records;
  SspModelPart model{};
};

// Time rows of loadings: loadings[u][i] is response i's t0 loadings at row u.
struct TimeRows {
  TimeRows(int32_t times, int32_t n, int32_t t0) {
    rows.timeCount = times;
    rows.responseCount = n;
    rows.signalStates = t0;
    values.assign(static_cast<size_t>(times) * n * t0, 0.0);
    rows.loadings = values.data();
  }
  void set(int32_t u, int32_t i, std::vector<double> z) {
    std::copy(z.begin(), z.end(),
              values.begin() + (u * rows.responseCount + i) * rows.signalStates);
  }
  std::vector<double> values;
  SspResponseTimeRows rows;
};

// One signal state with T(0, 0) = phi = 0.6 and Q(0, 0) = 0.25, a response state at 1 with
// loading 2: T row 1 holds (2 phi, 1 - w), Q(1, 0) = 2 Q(0, 0), Q(1, 1) = 4 Q(0, 0).
TEST(SsmRunResponseRowsTest, ResponseStateKeepsOneMinusTheSwitch) {
  HandSystem s(2);
  s.row(0, {{0, 0.6}});
  s.row(1, {{0, 0.0}, {1, 0.0}});
  s.finish();
  s.Q(0, 0) = 0.25;
  Responses r(1);
  r.records[0].responseLagStateIndex = 1;
  TimeRows time(4, 1, 1);
  for (int32_t u = 0; u < 4; ++u) time.set(u, 0, {2.0});
  const std::vector<double> w = {0.0, 1.0, 0.0, 0.5};
  const double* switches[1] = {w.data()};
  time.rows.switches = switches;
  std::vector<double> work(2);
  SspResponseRowInputs in;
  in.time = &time.rows;
  in.signalStates = 1;
  in.work = work.data();
  for (int32_t t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{t, 1.0, t == 0, 1}, in), 0);
    EXPECT_DOUBLE_EQ(s.t(1, 0), 1.2);
    EXPECT_EQ(s.t(1, 1), 1.0 - w[t + 1]);
    EXPECT_EQ(s.tt(0, 1), s.t(1, 0));
    EXPECT_EQ(s.tt(1, 1), s.t(1, 1));
    EXPECT_DOUBLE_EQ(s.Q(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(s.Q(1, 1), 1.0);
  }
  // Without the transposed copy T' keeps what it had; T follows the switch.
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{0, 1.0, 0, 0}, in), 0);
  EXPECT_EQ(s.t(1, 1), 0.0);
  EXPECT_EQ(s.tt(1, 1), 0.5);
  // After the last time point there is no next row: nothing changes.
  s.Q(1, 1) = -7.0;
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{3, 1.0, 0, 1}, in), 0);
  EXPECT_EQ(s.Q(1, 1), -7.0);
}

// Two signal states (T = [0.9 0.1; 0 0.5], Q0 = [1 0.3; 0.3 2]), two responses with response
// states 2 and 3 (loadings (1, 2) and (-0.5, 1)); state input c = (0.4, -1); cross block of
// three columns whose first one the signal states use, and one regression column per response.
TEST(SsmRunResponseRowsTest, TwoResponseStatesAgainstTheDenseSandwich) {
  HandSystem s(4);
  s.row(0, {{0, 0.9}, {1, 0.1}});
  s.row(1, {{1, 0.5}});
  s.row(2, {{0, 0}, {1, 0}, {2, 0}});
  s.row(3, {{0, 0}, {1, 0}, {3, 0}});
  s.finish();
  const Dense Q0 = {{1.0, 0.3}, {0.3, 2.0}};
  s.Q(0, 0) = 1.0;
  s.Q(1, 0) = 0.3;
  s.Q(1, 1) = 2.0;
  s.input = {0.4, -1.0, 0.0, 0.0};
  s.target.stateInput = s.input.data();
  std::vector<double> cross = {0.7, 0, 0, -0.2, 0, 0, 0, 0, 0, 0, 0, 0};
  s.target.crossBlock = cross.data();
  s.target.crossColumns = 3;
  Responses r(2);
  r.records[0].responseLagStateIndex = 2;
  r.records[1].responseStateIndex = 3;
  TimeRows time(3, 2, 2);
  const std::vector<double> z0 = {1.0, 2.0}, z1 = {-0.5, 1.0};
  time.set(2, 0, z0);
  time.set(2, 1, z1);
  std::vector<double> regression(3 * 2, 0.0);
  regression[2 * 2 + 0] = 5.0;
  regression[2 * 2 + 1] = 6.0;
  time.rows.regression = regression.data();
  time.rows.regressionWidth = 1;
  const int32_t counts[2] = {1, 1}, firsts[2] = {1, 2};
  std::vector<double> work(4);
  SspResponseRowInputs in;
  in.time = &time.rows;
  in.signalStates = 2;
  in.crossTermCount = 1;
  in.signalCrossColumns = 1;
  in.regressionCounts = counts;
  in.firstRegressions = firsts;
  in.work = work.data();
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{1, 1.0, 0, 1}, in), 0);
  // z' T: (0.9 z_0, 0.1 z_0 + 0.5 z_1).
  EXPECT_DOUBLE_EQ(s.t(2, 0), 0.9);
  EXPECT_DOUBLE_EQ(s.t(2, 1), 1.1);
  EXPECT_EQ(s.t(2, 2), 1.0);
  EXPECT_DOUBLE_EQ(s.t(3, 0), -0.45);
  EXPECT_DOUBLE_EQ(s.t(3, 1), 0.45);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(s.tt(j, i), s.t(i, j));
  const Dense expected = sandwich(Q0, {z0, z1});
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j <= i; ++j) EXPECT_NEAR(s.Q(i, j), expected[i][j], 1e-14) << i << j;
  EXPECT_DOUBLE_EQ(s.input[2], 0.4 - 2.0);
  EXPECT_DOUBLE_EQ(s.input[3], -0.2 - 1.0);
  // Cross rows: z' C over the signal column, then the response's own regression value.
  EXPECT_DOUBLE_EQ(cross[2 * 3 + 0], 0.7 - 0.4);
  EXPECT_EQ(cross[2 * 3 + 1], 5.0);
  EXPECT_DOUBLE_EQ(cross[3 * 3 + 0], -0.35 - 0.2);
  EXPECT_EQ(cross[3 * 3 + 2], 6.0);
}

// A lag table of n responses, each lagged once by itself; pair (i, i) has one lag at state
// s_i. How its coefficient is given is set per test.
struct OwnLags {
  explicit OwnLags(int32_t n, int32_t t0) {
    takesPart.assign(n, 1);
    largest.assign(n, 1);
    firstLag.resize(n);
    count.assign(n * n, 0);
    given.assign(n * n, 0);
    estimated.assign(n * n, 0);
    symbols.assign(n * n, 0);
    firstParm.assign(n * n, -1);
    states.resize(n * n);
    stateLists.assign(n * n, nullptr);
    symbolLists.assign(n * n, nullptr);
    for (int32_t i = 0; i < n; ++i) {
      firstLag[i] = t0 + i;
      count[i * n + i] = 1;
      states[i * n + i] = t0 + i;
      stateLists[i * n + i] = &states[i * n + i];
    }
    table.n = n;
    table.takesPart = takesPart.data();
    table.largestLagUsed = largest.data();
    table.firstLagState = firstLag.data();
    table.lagCount = count.data();
    table.valuesGiven = given.data();
    table.estimated = estimated.data();
    table.symbolsGiven = symbols.data();
    table.firstParm = firstParm.data();
    table.lagStateIndices = stateLists.data();
    table.coefficientSymbols = symbolLists.data();
  }
  std::vector<int32_t> takesPart, largest, firstLag, count, given, estimated, symbols, firstParm,
      states;
  std::vector<int32_t*> stateLists;
  std::vector<SspExeSymbol**> symbolLists;
  SspLagTable table{};
};

double symbolValue(void* user, const SspExeSymbol*) { return *static_cast<double*>(user); }

// One signal state (T = 1, Q = 0.25) and a response lagged once by itself with loading 2:
// the first lag row holds (2, phi) and Q = [0.25 0.5; 0.5 1]. phi comes from a program symbol
// (missing: the build ends with 1 and counts it) or from a parameter.
TEST(SsmRunResponseRowsTest, LagCoefficientFromASymbolOrAParameter) {
  HandSystem s(2);
  s.row(0, {{0, 1.0}});
  s.row(1, {{0, 0.0}, {1, 0.0}});
  s.finish();
  s.Q(0, 0) = 0.25;
  Responses r(1);
  OwnLags lags(1, 1);
  r.model.deplagStructure = &lags.table;
  lags.symbols[0] = 1;
  SspExeSymbol phiRecord{};
  SspExeSymbol* phiSymbol = &phiRecord;
  SspExeSymbol* list[1] = {phiSymbol};
  lags.symbolLists[0] = list;
  double phi = kRtMissing;
  TimeRows time(10, 1, 1);
  for (int32_t u = 0; u < 10; ++u) time.set(u, 0, {2.0});
  std::vector<double> work(2);
  SspResponseRowInputs in;
  in.time = &time.rows;
  in.signalStates = 1;
  in.work = work.data();
  in.program.user = &phi;
  in.program.symbolValue = symbolValue;
  for (int32_t call = 1; call <= 2; ++call) {
    EXPECT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{5, 1.0, 0, 1}, in),
              kSspResponseRowsMissingLag);
    EXPECT_EQ(r.model.groupCounters[0], call);
    EXPECT_EQ(in.missingSymbol, phiSymbol);
    EXPECT_EQ(in.missingResponse, 0);
  }
  phi = 0.4;
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{5, 1.0, 0, 1}, in), 0);
  EXPECT_EQ(s.t(1, 0), 2.0);
  EXPECT_EQ(s.t(1, 1), 0.4);
  EXPECT_EQ(s.tt(1, 1), 0.4);
  EXPECT_EQ(s.tt(0, 1), 2.0);
  EXPECT_DOUBLE_EQ(s.Q(1, 0), 0.5);
  EXPECT_DOUBLE_EQ(s.Q(1, 1), 1.0);
  // From the parameter vector instead: parameter 3 holds the coefficient.
  lags.symbols[0] = 0;
  lags.estimated[0] = 1;
  lags.firstParm[0] = 3;
  const std::vector<double> parms = {0, 0, 0, -0.3};
  s.target.parmValues = parms.data();
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{5, 1.0, 0, 1}, in), 0);
  EXPECT_EQ(s.t(1, 1), -0.3);
  // Given values stay as the layout wrote them.
  lags.estimated[0] = 0;
  lags.given[0] = 1;
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{5, 1.0, 0, 1}, in), 0);
  EXPECT_EQ(s.t(1, 1), -0.3);
}

// A response lagged three times by itself over one signal state: signal column 0, lag columns
// 1-3 (the first lag state's, then the two spare ones). Its first lag state's cross-block row
// holds the equation's pre-sample terms: term k (column 1 + k) is 1 at time row k alone, so
// observation 1 takes column 2, observation 2 column 3 and later rows neither. A run resumed
// from a saved state (the scoring run) leaves the row alone.
TEST(SsmRunResponseRowsTest, PresampleTermsEnterTheirOwnTimeRows) {
  HandSystem s(4);
  s.row(0, {{0, 1.0}});
  s.row(1, {{0, 0.0}, {1, 0.5}, {2, 0.3}, {3, 0.2}});
  s.row(2, {{1, 1.0}});
  s.row(3, {{2, 1.0}});
  s.finish();
  s.Q(0, 0) = 1.0;
  std::vector<double> cross(4 * 4, 0.0);
  s.target.crossBlock = cross.data();
  s.target.crossColumns = 4;
  Responses r(1);
  OwnLags lags(1, 1);
  lags.largest[0] = 3;
  lags.count[0] = 3;
  std::vector<int32_t> largestLag = {3}, lagStates = {1, 2, 3};
  lags.stateLists[0] = lagStates.data();
  lags.given[0] = 1;
  lags.table.largestLag = largestLag.data();
  r.model.deplagStructure = &lags.table;
  TimeRows time(6, 1, 1);
  for (int32_t u = 0; u < 6; ++u) time.set(u, 0, {1.0});
  std::vector<double> work(2);
  const std::vector<int32_t> firstLagColumns = {1};
  SspResponseRowInputs in;
  in.time = &time.rows;
  in.signalStates = 1;
  in.work = work.data();
  in.firstLagColumns = firstLagColumns.data();
  in.presampleTerms = 1;
  const double expected[4][2] = {{1, 0}, {0, 1}, {0, 0}, {0, 0}};  // time rows 1 to 4
  for (int32_t t = 0; t < 4; ++t) {
    ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{t, 1.0, t == 0, 0}, in), 0);
    EXPECT_EQ(cross[1 * 4 + 2], expected[t][0]) << "time row " << t + 1;
    EXPECT_EQ(cross[1 * 4 + 3], expected[t][1]) << "time row " << t + 1;
    EXPECT_EQ(cross[1 * 4 + 1], 0.0) << "the first lag state's own column";
  }
  in.presampleTerms = 0;
  cross[1 * 4 + 2] = 7.0;
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{0, 1.0, 1, 0}, in), 0);
  EXPECT_EQ(cross[1 * 4 + 2], 7.0);
}

// Two lagged responses that also keep response states: signal states 0 and 1, first lag states
// 2 and 3, response states 4 and 5. A response state repeats its first lag state's row, closed
// by 1 - w; every standing state is z' times the signal disturbance, the two response states
// among themselves too.
TEST(SsmRunResponseRowsTest, LaggedResponsesWithResponseStates) {
  HandSystem s(6);
  s.row(0, {{0, 0.8}});
  s.row(1, {{0, 0.2}, {1, -0.4}});
  s.row(2, {{0, 0}, {1, 0}, {2, 0}});
  s.row(3, {{0, 0}, {1, 0}, {3, 0}});
  s.row(4, {{0, 0}, {1, 0}, {2, 0}, {4, 0}});
  s.row(5, {{0, 0}, {1, 0}, {3, 0}, {5, 0}});
  s.finish();
  const Dense Q0 = {{0.5, -0.1}, {-0.1, 1.5}};
  s.Q(0, 0) = 0.5;
  s.Q(1, 0) = -0.1;
  s.Q(1, 1) = 1.5;
  Responses r(2);
  r.records[0].responseLagStateIndex = 4;
  r.records[1].responseLagStateIndex = 5;
  OwnLags lags(2, 2);
  lags.estimated[0] = lags.estimated[3] = 1;
  lags.firstParm[0] = 0;
  lags.firstParm[3] = 1;
  const std::vector<double> parms = {0.3, -0.6};
  s.target.parmValues = parms.data();
  r.model.deplagStructure = &lags.table;
  TimeRows time(2, 2, 2);
  const std::vector<double> z0 = {1.0, 0.5}, z1 = {-2.0, 1.0};
  time.set(1, 0, z0);
  time.set(1, 1, z1);
  const std::vector<double> w0 = {0, 0.25}, w1 = {0, 1.0};
  const double* switches[2] = {w0.data(), w1.data()};
  time.rows.switches = switches;
  std::vector<double> work(4);
  SspResponseRowInputs in;
  in.time = &time.rows;
  in.signalStates = 2;
  in.work = work.data();
  ASSERT_EQ(sspRunResponseRows(r.model, s.target, SspRunBuildStep{0, 0.0, 1, 1}, in), 0);
  // z' T: z0 -> (0.8 + 0.1, -0.2), z1 -> (-1.6 + 0.2, -0.4).
  const double row2[3] = {0.9, -0.2, 0.3}, row3[3] = {-1.4, -0.4, -0.6};
  for (int32_t k = 0; k < 2; ++k) {
    EXPECT_DOUBLE_EQ(s.t(2, k), row2[k]);
    EXPECT_DOUBLE_EQ(s.t(3, k), row3[k]);
    EXPECT_DOUBLE_EQ(s.t(4, k), row2[k]);
    EXPECT_DOUBLE_EQ(s.t(5, k), row3[k]);
  }
  EXPECT_EQ(s.t(2, 2), 0.3);
  EXPECT_EQ(s.t(3, 3), -0.6);
  EXPECT_EQ(s.t(4, 2), 0.3);
  EXPECT_EQ(s.t(5, 3), -0.6);
  EXPECT_EQ(s.t(4, 4), 0.75);
  EXPECT_EQ(s.t(5, 5), 0.0);
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j) EXPECT_EQ(s.tt(j, i), s.t(i, j)) << i << j;
  // States 2, 3, 4, 5 stand for z0, z1, z0, z1.
  const Dense expected = sandwich(Q0, {z0, z1, z0, z1});
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j <= i; ++j) EXPECT_NEAR(s.Q(i, j), expected[i][j], 1e-14) << i << j;
}

}  // namespace
