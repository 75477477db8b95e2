// Run-time model services: log-likelihoods and criteria from filter totals against values
// computed by hand, the BY-group checks, default cycle periods, the missing-element search,
// the lower-right block and the sparse transpose comparison.
#include "procs/statespace/model/model_services.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/filter_handoff.h"
#include "runtime/missing.h"
#include "statespace/filter_records.h"
#include "statespace/sparse_rows.h"

namespace {

// Totals written out by hand: N = 10 observations, d = 2 diffuse columns, none removed; log
// determinants 1.5 before and 2.0 after the collapse, log det S = 0.7, log det S2 = 0.4; squared
// innovations 3 before and 4 after, diffuse adjustment 1. Then the deviance terms are
// e = 2.0 + 1.5 + 0.7 = 4.2 and d = 4 + 3 - 1 = 6, and (python3, math.log(2*math.pi)):
//   L1 = -0.5 (e + d + 8 log 2pi)       = -12.451508265637381
//   L2 = -0.5 (e - 0.7 + d + 10 log 2pi) = -13.939385332046726 (the profile: no log det S)
//   L3 = -0.5 (e + d - 0.4 + 8 log 2pi) = -12.25150826563738
// Criteria of L1 with n = 8, k = 3: AIC 30.903016531274762, AICC 36.90301653127476 (m2 + 48/4),
// BIC 31.14134115631427, HQIC 29.295612739793434, CAIC 34.14134115631427; of L2 with n = 10 and
// k + d = 5: AIC 37.87877066409345, AICC 52.87877066409345, BIC 39.39169612906368.
FilterTotals handTotals() {
  FilterTotals t{};
  t.b = 2;
  t.observations = 10;
  t.logDetBefore = 1.5;
  t.logDetAfter = 2.0;
  t.logDetS = 0.7;
  t.logDetS2 = 0.4;
  t.sumSquaresBefore = 3;
  t.sumSquaresAfter = 4;
  t.diffuseAdjustment = 1;
  return t;
}

TEST(SspRuntimeServicesTest, LogLikelihoodsAndCriteriaFromTheTotals) {
  const FilterTotals totals = handTotals();
  ssm::SspLikSummary s{};
  EXPECT_EQ(ssm::sspLogLikSummary(totals, 2, 3, s), 0);
  EXPECT_NEAR(s.logLik1, -12.451508265637381, 1e-12);
  EXPECT_NEAR(s.logLik2, -13.939385332046726, 1e-12);
  EXPECT_NEAR(s.logLik3, -12.25150826563738, 1e-12);
  EXPECT_EQ(s.effectiveObservations, 8);
  EXPECT_NEAR(s.criteria1.aic, 30.903016531274762, 1e-12);
  EXPECT_NEAR(s.criteria1.aicc, 36.90301653127476, 1e-12);
  EXPECT_NEAR(s.criteria1.bic, 31.14134115631427, 1e-12);
  EXPECT_NEAR(s.criteria1.hqic, 29.295612739793434, 1e-12);
  EXPECT_NEAR(s.criteria1.caic, 34.14134115631427, 1e-12);
  EXPECT_NEAR(s.criteria2.aic, 37.87877066409345, 1e-12);
  EXPECT_NEAR(s.criteria2.aicc, 52.87877066409345, 1e-12);
  EXPECT_NEAR(s.criteria2.bic, 39.39169612906368, 1e-12);
  EXPECT_NEAR(s.criteria3.aic, -2 * s.logLik3 + 6, 1e-12);

  // Outside mode 2 the third likelihood is left alone.
  ssm::SspLikSummary plain{};
  plain.logLik3 = 99;
  EXPECT_EQ(ssm::sspLogLikSummary(totals, 1, 3, plain), 0);
  EXPECT_EQ(plain.logLik3, 99);
}

TEST(SspRuntimeServicesTest, CriteriaEdgeCases) {
  // One observation: log n = 0, so BIC and HQIC equal -2L; AICC falls back to m2 + 2nk.
  const ssm::SspCriteria one = ssm::sspInformationCriteria(-3.0, 1, 2);
  EXPECT_EQ(one.bic, 6.0);
  EXPECT_EQ(one.hqic, 6.0);
  EXPECT_EQ(one.aicc, 6.0 + 4.0);
  EXPECT_EQ(one.caic, 6.0 + 2.0);
  const ssm::SspCriteria none = ssm::sspInformationCriteria(kRtMissing, 10, 2);
  EXPECT_TRUE(rtIsMissing(none.aic) && rtIsMissing(none.bic) && rtIsMissing(none.caic));
}

// Two cycle blocks without periods over a span of 100 and no season: p = 100 / (2 + 2) = 25,
// then p + 0.75 * 25 = 43.75. A fixed period keeps its value and takes no default (the defaults
// move on only when one is given, as on the stored-model path).
TEST(SspRuntimeServicesTest, DefaultCyclePeriods) {
  ssm::SspContext context{};
  ssm::SspStateDecl states[3] = {};
  double periods[3] = {12.0, kRtMissing, 0.0};
  for (int32_t i = 0; i < 3; ++i) {
    states[i].used = 1;
    states[i].kind = ssm::kSspStateCycle;
    states[i].periodValue = &periods[i];
  }
  states[0].periodFixed = 1;
  context.decls.stateDecls = states;
  context.decls.stateDeclCount = 3;
  context.decls.cycleBlockCount = 2;
  ssm::sspDefaultCyclePeriods(context, 100.0);
  EXPECT_EQ(periods[0], 12.0);
  EXPECT_EQ(periods[1], 25.0);
  EXPECT_EQ(periods[2], 43.75);

  // With a used season of length 12 (100 / 12 > 1) the first period is 12 + 5.
  ssm::SspStateDecl withSeason[2] = {};
  double period = kRtMissing;
  withSeason[0].used = 1;
  withSeason[0].kind = ssm::kSspStateSeason;
  withSeason[0].seasonLength = 12;
  withSeason[1].used = 1;
  withSeason[1].kind = ssm::kSspStateCycle;
  withSeason[1].periodValue = &period;
  context.decls.stateDecls = withSeason;
  context.decls.stateDeclCount = 2;
  context.decls.cycleBlockCount = 1;
  ssm::sspDefaultCyclePeriods(context, 100.0);
  EXPECT_EQ(period, 17.0);
}

TEST(SspRuntimeServicesTest, TheFirstMissingElementIsFound) {
  ssm::SspStateDecl state{};  // before the fake, which frees its list when it goes
  ssm_test::FakeCompilerDeclA fake;
  ssm::SspContext context{};
  ssm::SspTrendDecl trend{};
  trend.used = 1;
  trend.name = fake.symbol("level");
  trend.varianceSymbol = fake.symbol("v1");
  trend.slopeVarianceSymbol = fake.symbol("v2");
  *trend.varianceSymbol->value = 0.5;
  *trend.slopeVarianceSymbol->value = kRtMissing;
  context.decls.trendDecls = &trend;
  context.decls.trendDeclCount = 1;
  ssm::SspMissingValue<HostProgramSymbol> found = ssm::sspFindMissingElement(context);
  EXPECT_EQ(found.kind, ssm::SspMissingKind::kVariance);
  EXPECT_EQ(found.item, trend.name);
  EXPECT_EQ(found.symbol, trend.slopeVarianceSymbol);

  // A missing transition of a used STATE comes first.
  state.used = 1;
  state.name = fake.symbol("s");
  fake.track(&state.tSymbols);
  fake.ops.listAddVar(&state.tSymbols, fake.symbol("t1"), &fake.compiler);
  *fake.find("t1")->value = kRtMissing;
  context.decls.stateDecls = &state;
  context.decls.stateDeclCount = 1;
  found = ssm::sspFindMissingElement(context);
  EXPECT_EQ(found.kind, ssm::SspMissingKind::kTransition);
  EXPECT_EQ(found.symbol, fake.find("t1"));

  // Nothing missing.
  *fake.find("t1")->value = 0.9;
  *trend.slopeVarianceSymbol->value = 0.1;
  EXPECT_FALSE(ssm::sspFindMissingElement(context).found());
}

TEST(SspRuntimeServicesTest, LowerRightBlockAndItsDiagonal) {
  double target[16];
  std::fill(std::begin(target), std::end(target), -1.0);
  const double block[] = {1, 2, 3, 4};
  ssm::sspPlaceLowerRightBlock(target, 2, block, false);
  const std::vector<double> expected = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, -1, -1, 3, 4};
  EXPECT_EQ(std::vector<double>(target, target + 16), expected);
  const double diagonal[] = {7, 8};
  ssm::sspPlaceLowerRightBlock(target, 2, diagonal, true);
  EXPECT_EQ(target[10], 7);
  EXPECT_EQ(target[11], 2);  // off the diagonal: untouched
  EXPECT_EQ(target[15], 8);
  ssm::sspPlaceLowerRightBlock(target, 0, diagonal, true);  // nothing
}

// Values before time point n: constant counts multiply, varying counts add up (2, 1, 3 values at
// the first three points: 0, 2, 3, 6).
TEST(SspRuntimeServicesTest, ObservationOffsetsOfTimePoints) {
  ssm::SspContext context{};
  EXPECT_EQ(ssm::sspObsOffset(context, 3), 0);  // no filter records yet
  ssm::SspTimePattern pattern{};
  pattern.timePoints = 3;
  pattern.perPoint = 2;
  ssm::SspFilterSetup setup{};
  setup.timePattern = &pattern;
  context.model.filterData = &setup;
  EXPECT_EQ(ssm::sspObsOffset(context, 0), 0);
  EXPECT_EQ(ssm::sspObsOffset(context, 3), 6);
  int32_t counts[] = {2, 1, 3};
  pattern.varyingCounts = 1;
  pattern.pointCounts = counts;
  const int64_t expected[] = {0, 2, 3, 6};
  for (int32_t n = 0; n <= 3; ++n) EXPECT_EQ(ssm::sspObsOffset(context, n), expected[n]) << n;
  EXPECT_EQ(ssm::sspObsOffset(context, -1), 0);
}

// The MA group (side 0, factor 0) of two coefficients at parameters 3 and 4 past base 1, so its
// block of V starts at index 4: V = [[2, 0.5], [0.5, 3]]. With J = [[1, 2], [0, 1]] (rows),
// V J = [[2, 4.5], [0.5, 4]] and J' (V J) = [[2, 4.5], [4.5, 13]] by hand.
TEST(SspRuntimeServicesTest, CoefficientGroupCovariance) {
  std::vector<double> v(21, 0.0);  // packed order 6
  const auto at = [](int i, int j) { return i * (i + 1) / 2 + j; };
  v[at(4, 4)] = 2;
  v[at(5, 4)] = 0.5;
  v[at(5, 5)] = 3;
  v[at(3, 3)] = 99;  // outside the block
  const double rows[] = {1, 2, 0, 1};
  ssm::SspCoefficientGroups groups;
  groups.groups[2] = {2, 3, rows};
  double out[3], work[7];
  ASSERT_EQ(ssm::sspFormatParmRow(groups, v.data(), 1, 0, 0, out, work), 0);
  EXPECT_DOUBLE_EQ(out[0], 2);
  EXPECT_DOUBLE_EQ(out[1], 4.5);
  EXPECT_DOUBLE_EQ(out[2], 13);
  EXPECT_EQ(ssm::sspFormatParmRow(groups, v.data(), 1, 1, 0, out, work), 1);  // the AR group
}

TEST(SspRuntimeServicesTest, SparseComparisonWithTheTranspose) {
  // A = [[1, 2], [0, 3]] and B = A': no differences. Then B with (1,0) changed and a missing
  // entry.
  SparseEntry aEntries[] = {{0, 1.0}, {1, 2.0}, {1, 3.0}};
  SparseRowSlot aRows[] = {{aEntries, 2}, {aEntries + 2, 1}};
  SparseRows a{2, 2, 3, aRows, aEntries};
  SparseEntry bEntries[] = {{0, 1.0}, {0, 2.0}, {1, 3.0}};
  SparseRowSlot bRows[] = {{bEntries, 1}, {bEntries + 1, 2}};
  SparseRows b{2, 2, 3, bRows, bEntries};
  ssm_test::TestHost host;
  ssm::sspDebugCompareSparse(&host.table, a, b);
  EXPECT_TRUE(host.log.empty());

  bEntries[1].value = 5.0;
  ssm::sspDebugCompareSparse(&host.table, a, b);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0].text, "-- Element (0,  1) differs:         2        5");

  host.log.clear();
  bRows[1].count = 1;  // row 1 of B keeps only (1, 0)
  bRows[1].first = bEntries + 1;
  b.entryCount = 2;
  bEntries[1].value = 2.0;
  ssm::sspDebugCompareSparse(&host.table, a, b);
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0].text, "-- Matrices differ in the number of NZ elements: 3 2 ");
  EXPECT_EQ(host.log[1].text, "-- Element (1,  1) absent in transpose");

  host.log.clear();
  SparseRows one{1, 2, 0, aRows, aEntries};
  ssm::sspDebugCompareSparse(&host.table, a, one);
  EXPECT_EQ(host.log[0].text, "-- Matrices differ in the number of rows: 2 1 ");
}

// The BY-group check both run paths call, over its view: the refusal that comes first and its
// message (0: the group runs). Spacing mode 0 takes every model; modes 1 and 2 refuse DEPLAG
// before flow models; only mode 2 with two different spacings (NaN differs from any) reads
// the components, used TRENDs and every STATE block.
TEST(SspRuntimeServicesTest, GroupResponseCheckTable) {
  using ssm::SspSpacingComponent;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SspSpacingComponent rwUsed{ssm::kSspTrendRandomWalk, true, false};
  const SspSpacingComponent llUsed{ssm::kSspTrendLocalLinear, true, false};
  const SspSpacingComponent rwUnused{ssm::kSspTrendRandomWalk, false, false};
  const SspSpacingComponent wn{ssm::kSspStateWhiteNoise, false, false};
  const SspSpacingComponent cycleCt{ssm::kSspStateCycle, true, true};
  const SspSpacingComponent general{ssm::kSspStateGeneral, true, false};
  const struct {
    int32_t mode;
    double minSpacing, maxSpacing;
    bool deplag, flow;
    std::vector<SspSpacingComponent> trends, states;
    int32_t message;
    std::vector<std::string> arguments;
  } cases[] = {
      {0, 1, 2, true, true, {rwUsed}, {wn}, 0, {}},
      {1, 1, 1, true, true, {}, {}, 1207, {"lg"}},
      {2, 1, 1, false, true, {}, {}, 1208, {}},
      {1, 1, 1, false, false, {rwUsed}, {wn}, 0, {}},
      {2, 7, 7, false, false, {rwUsed}, {wn}, 0, {}},
      {2, 1, 2, false, false, {rwUnused, llUsed}, {wn}, 1200, {ssm::sspMessageText(1122)}},
      {2, 1, nan, false, false, {rwUnused}, {general, wn}, 1201, {ssm::sspMessageText(1209)}},
      {2, 1, 2, false, false, {rwUnused}, {general, cycleCt}, 0, {}},
  };
  for (const auto& c : cases) {
    ssm_test::TestHost host;
    ssm::SspResponseCheckView view;
    view.spacingMode = c.mode;
    view.minSpacing = c.minSpacing;
    view.maxSpacing = c.maxSpacing;
    view.deplag = c.deplag;
    view.deplagName = "lg";
    view.flowModel = c.flow;
    view.trends = c.trends;
    view.states = c.states;
    const std::string at =
        "mode " + std::to_string(c.mode) + ", message " + std::to_string(c.message);
    EXPECT_EQ(ssm::sspCheckGroupResponses(&host.table, view), c.message != 0 ? 1 : 0) << at;
    ASSERT_EQ(host.log.size(), c.message != 0 ? 1u : 0u) << at;
    if (c.message != 0) {
      EXPECT_TRUE(host.said(c.message, c.arguments)) << at;
    }
  }
}

TEST(SspRuntimeServicesTest, ContinuousIdRefusals) {
  ssm_test::FakeCompilerDeclA fake;
  ssm_test::TestHost host;
  ssm::SspContext context{};
  context.host = &host.table;
  // Without a continuous ID every model passes.
  context.decls.flowModelCount = 1;
  EXPECT_EQ(ssm::sspCheckResponses(context), 0);

  context.decls.idContinuous = 1;
  EXPECT_EQ(ssm::sspCheckResponses(context), 1);
  EXPECT_TRUE(host.said(1208));
  // A DEPLAG declaration the lag index took in comes first, named.
  HostProgramSymbol lag{};
  lag.name = "lg";
  lag.length = 2;
  ssm::SspDeplagDecl deplags[2] = {};
  deplags[1].name = &lag;
  deplags[1].resolved = 1;
  context.decls.deplagDecls = deplags;
  context.decls.deplagDeclCount = 2;
  context.decls.deplagIndexedCount = 2;
  host.log.clear();
  EXPECT_EQ(ssm::sspCheckResponses(context), 1);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_TRUE(host.said(1207, {"lg"}));
  context.decls.deplagDeclCount = context.decls.deplagIndexedCount = 0;

  // Unequal spacing refuses a random walk trend and a season block, not a general block.
  context.decls.flowModelCount = 0;
  context.decls.idContinuous = 2;
  context.decls.idMinSpacing = 1;
  context.decls.idMaxSpacing = 2;
  ssm::SspTrendDecl trend{};
  trend.kind = ssm::kSspTrendRandomWalk;
  trend.used = 1;
  context.decls.trendDecls = &trend;
  context.decls.trendDeclCount = 1;
  EXPECT_EQ(ssm::sspCheckResponses(context), 1);
  EXPECT_TRUE(host.said(1200, {ssm::sspMessageText(1121)}));
  trend.used = 0;
  ssm::SspStateDecl states[2] = {};
  states[0].kind = ssm::kSspStateGeneral;
  states[1].kind = ssm::kSspStateSeason;
  context.decls.stateDecls = states;
  context.decls.stateDeclCount = 2;
  EXPECT_EQ(ssm::sspCheckResponses(context), 1);
  EXPECT_TRUE(host.said(1201, {ssm::sspMessageText(1204)}));
  states[1].kind = ssm::kSspStateCycle;
  states[1].continuousTime = 1;
  EXPECT_EQ(ssm::sspCheckResponses(context), 0);
  context.decls.idMaxSpacing = 1;  // equally spaced after all
  states[1].continuousTime = 0;
  EXPECT_EQ(ssm::sspCheckResponses(context), 0);
}

}  // namespace

namespace {

// The BY variables' values of a row: a character value without its trailing blanks (an empty
// one as a one-byte text of length 0), a number, and a formatted value.
struct CopyVarHost {
  ssm_test::TestHost host;
  std::vector<std::string> texts = {"north  ", ""};
  std::vector<double> numbers = {3.5, 4.5};
};

TEST(SspRuntimeServicesTest, ByVariableValuesOfARow) {
  CopyVarHost data;
  data.host.variables = {{"region", "", ""}, {"year", "BEST6.", "", 6}};
  ProcHost& table = data.host.table;
  table.variableInfo = [](ProcDataSet*, int32_t variable, ProcVariableInfo* out) {
    *out = ProcVariableInfo{};
    out->kind = variable == 0 ? kProcVarCharacter : kProcVarNumeric;
    out->formatWidth = variable == 1 ? 6 : 0;
    return 0;
  };
  table.textValue = [](ProcDataSet* d, int32_t, int64_t row) {
    return reinterpret_cast<CopyVarHost*>(d)->texts[static_cast<size_t>(row)].c_str();
  };
  table.numericColumn = [](ProcDataSet* d, int32_t) {
    return static_cast<const double*>(reinterpret_cast<CopyVarHost*>(d)->numbers.data());
  };
  table.formattedValue = [](ProcDataSet* d, int32_t, int64_t row, int32_t width, char* buffer,
                            int64_t) {
    const double value = reinterpret_cast<CopyVarHost*>(d)->numbers[static_cast<size_t>(row)];
    return static_cast<int64_t>(std::snprintf(buffer, 64, "%-*.1f", width, value));
  };
  HostPool* run = host::createPool("run");
  HostPool* by = host::createPool("by");
  int32_t numbers[] = {1, 2};
  ssm::SspContext context{};
  context.host = &table;
  context.data.inputData.handle = reinterpret_cast<ProcDataSet*>(&data);
  context.decls.copyVarCount = 2;
  context.decls.copyVarNumbers = numbers;
  context.runPool = run;
  context.byPool = by;
  ASSERT_EQ(ssm::sspPrepareCopyVars(context), 0);
  ASSERT_EQ(ssm::sspReadCopyVars(context, 0), 0);
  const auto* records = static_cast<const ssm::SspCopyVarRecord*>(context.data.copyVarRecords);
  EXPECT_EQ(std::string(records[0].text), "north");
  EXPECT_EQ(records[0].textLength, 5);
  EXPECT_EQ(records[1].number, 3.5);
  EXPECT_EQ(std::string(records[1].formatted), "3.5");
  EXPECT_EQ(records[1].formattedLength, 3);
  ASSERT_EQ(ssm::sspReadCopyVars(context, 1), 0);
  EXPECT_EQ(records[0].textLength, 0);
  EXPECT_EQ(records[0].text[0], '\0');
  EXPECT_EQ(records[1].number, 4.5);
  by->release(by);
  run->release(run);
}

}  // namespace

namespace {

// One run at the first observation: its loaded values, then its ID value, go to the bound
// slots before the program runs; the run's error flag gives 1.
TEST(SspRuntimeServicesTest, OneProgramRunAtTheFirstObservation) {
  ssm_test::FakeCompilerDeclA fake;
  static double seen[3];
  static int32_t errorFlag;
  fake.ops.newObs = [](HostCompiler*) {};
  fake.ops.run = [](HostCompiler* c, HostRunResult* result) {
    const auto* context = static_cast<const ssm::SspContext*>(c->context);
    for (int32_t k = 0; k < 3; ++k) seen[k] = context->data.inputValues[k];
    *result = HostRunResult{};
    result->errorFlag = errorFlag;
  };
  ssm::SspContext context{};
  fake.compiler.context = &context;
  context.compiler = &fake.compiler;
  context.compilerOps = &fake.ops;
  double loaded[] = {1.5, 2.5, 9.0, 9.0};  // two observations of two variables
  double ids[] = {100.0, 101.0};
  double slots[3] = {};
  context.data.loadedValues = loaded;
  context.data.loadedNumCount = 2;
  context.data.idValues = ids;
  context.data.fsIdCount = 1;
  context.data.inputValues = slots;
  EXPECT_EQ(ssm::sspRunProgramOnce(context), 0);
  EXPECT_EQ(std::vector<double>(seen, seen + 3), (std::vector<double>{1.5, 2.5, 100.0}));
  errorFlag = 1;
  EXPECT_EQ(ssm::sspRunProgramOnce(context), 1);
  EXPECT_EQ(context.status, 0);
}

}  // namespace
