// Program values of the stored-model path through the executor, the missing-value search, the
// default cycle periods and the small measures; the packed-storage routines the system builders
// share against dense references; the path's small text routines.
#include "procs/statespace/stored/run_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/frame/path_services.h"
#include "procs/statespace/stored/run_pools.h"
#include "runtime/missing.h"
#include "ssm_run_fixture.h"

namespace {

using ssm_run_test::LoadedProgram;

TEST(SsmRunValuesTest, FetchReportsTheLastMissingAndCopiesAll) {
  LoadedProgram p("a1 = 1; a2 = .; a3 = 3; a4 = 4; a5 = .; a6 = 6;");
  ASSERT_EQ(p.run(), 0);
  KinbexSymbolList list = p.list({"a1", "a2", "a3", "a4", "a5", "a6"});
  std::vector<double> out(6, -7);
  const ssm::SspProgramValues reader{p.program()};
  EXPECT_EQ(ssm::sspFetchSymbolValues(list.entries, 6, out.data(), reader), 5);
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(rtIsMissing(out[1]));
  EXPECT_EQ(out[5], 6);
  EXPECT_EQ(ssm::sspFetchSymbolValues(list.entries, 1, out.data(), reader), 0);
  const double values[6] = {9, 8, 7, 6, 5, 4};
  ssm::sspScatterItemValues(values, list.entries, 6, reader);
  EXPECT_EQ(p.value("a2"), 8);
  EXPECT_EQ(ssm::sspMaxNameLength(list), 2);
  EXPECT_EQ(ssm::sspMaxNameLength(KinbexSymbolList{}), 0);
}

TEST(SsmRunValuesTest, GatherWritesTheLowerTrapezoid) {
  LoadedProgram p("m11 = 11; m12 = 12; m21 = 21; m22 = 22; m31 = 31; m32 = 32;");
  ASSERT_EQ(p.run(), 0);
  KinbexSymbolList m = p.list({"m11", "m12", "m21", "m22", "m31", "m32"});
  const ssm::SspProgramValues reader{p.program()};
  // The 3 x 2 matrix by rows: row 1 keeps one value, rows 2 and 3 keep two.
  std::vector<double> out(6, 0);
  ssm::sspGatherItemValues(m.entries, out.data(), 3, 2, reader);
  EXPECT_EQ(out, (std::vector<double>{11, 21, 22, 31, 32, 0}));
  // The same trapezoid as the packer of a dense matrix gives it.
  const double dense[6] = {11, 12, 21, 22, 31, 32};
  std::vector<double> packed(6, 0);
  ssm::sspPackLowerRows(dense, packed.data(), 3, 2);
  EXPECT_EQ(packed, out);
  // n = 1: one value per row of a 6 x 1 matrix; n > R: nothing.
  std::vector<double> column(6, 0);
  ssm::sspGatherItemValues(m.entries, column.data(), 6, 1, reader);
  EXPECT_EQ(column, (std::vector<double>{11, 12, 21, 22, 31, 32}));
  std::vector<double> none(6, -1);
  ssm::sspGatherItemValues(m.entries, none.data(), 2, 3, reader);
  EXPECT_EQ(none, std::vector<double>(6, -1));
}

// Packed symmetric storage against a dense matrix: inserting a block at k changes exactly the
// elements (k + r, k + c) of the dense form; unpacking a trapezoid restores the dense rows.
TEST(SsmRunValuesTest, PackedHelpersAgainstDenseReference) {
  const int32_t n = 5;
  for (const auto& [k, m] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {1, 3}, {3, 2}, {2, 0}}) {
    std::vector<double> packed(n * (n + 1) / 2), dense(n * n);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j) {
        packed[i * (i + 1) / 2 + j] = 100 + 10 * i + j;
        dense[i * n + j] = dense[j * n + i] = 100 + 10 * i + j;
      }
    std::vector<double> block(m > 0 ? m * (m + 1) / 2 : 1);
    for (size_t b = 0; b < block.size(); ++b) block[b] = -1.0 - static_cast<double>(b);
    for (int32_t r = 0; r < m; ++r)
      for (int32_t c = 0; c <= r; ++c)
        dense[(k + r) * n + k + c] = dense[(k + c) * n + k + r] = block[r * (r + 1) / 2 + c];
    ssm::sspPackedInsertBlock(packed.data(), k, block.data(), m);
    std::vector<double> full(n * n);
    ssm::sspPackedToFull(packed.data(), n, full.data());
    EXPECT_EQ(full, dense) << "k=" << k << " m=" << m;
  }
  const double denseRows[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2
  std::vector<double> trapezoid(7, 0), back(8, -1);
  ssm::sspPackLowerRows(denseRows, trapezoid.data(), 4, 2);
  EXPECT_EQ(trapezoid, (std::vector<double>{1, 3, 4, 5, 6, 7, 8}));
  ssm::sspUnpackLowerRows(trapezoid.data(), back.data(), 4, 2, true);
  EXPECT_EQ(back, (std::vector<double>{1, 0, 3, 4, 5, 6, 7, 8}));
}

TEST(SsmRunValuesTest, DefaultCyclePeriodsSpreadOverTheSpan) {
  // Two free cycles, no seasons, a span of 100: 100 / (2 + 2) = 25, then 25 + 0.75 * 25.
  ssm::SspElement blocks[3] = {};
  for (auto& b : blocks) {
    b.used = 1;
    b.kind = ssm::kSspStateCycle;
    b.periodValue = kRtMissing;
  }
  blocks[2].periodFixed = 1;
  blocks[2].periodValue = 12;  // a fixed period stays
  ssm::SspRunModel run{};
  run.model.stateRecords = blocks;
  run.model.stateCount = 3;
  run.model.cycleCount = 2;
  run.data.timeCount = 100;
  run.data.commonGap = 1;
  ssm::sspDefaultCyclePeriods(run);
  EXPECT_DOUBLE_EQ(blocks[0].periodValue, 25);
  EXPECT_DOUBLE_EQ(blocks[1].periodValue, 43.75);
  EXPECT_DOUBLE_EQ(blocks[2].periodValue, 12);
  // A kept period takes no default: the free cycles after it still get 25 and 43.75 (here the
  // defaults move on only when one is given).
  ssm::SspElement keptFirst[3] = {blocks[2], blocks[0], blocks[1]};
  keptFirst[1].periodValue = keptFirst[2].periodValue = kRtMissing;
  run.model.stateRecords = keptFirst;
  ssm::sspDefaultCyclePeriods(run);
  EXPECT_DOUBLE_EQ(keptFirst[0].periodValue, 12);
  EXPECT_DOUBLE_EQ(keptFirst[1].periodValue, 25);
  EXPECT_DOUBLE_EQ(keptFirst[2].periodValue, 43.75);
  // With a season of 12 over 100 points the first default is 12 + 5.
  ssm::SspElement withSeason[2] = {blocks[0], {}};
  withSeason[0].periodValue = kRtMissing;
  withSeason[1].used = 1;
  withSeason[1].kind = ssm::kSspStateSeason;
  withSeason[1].seasonLength = 12;
  run.model.stateRecords = withSeason;
  run.model.stateCount = 2;
  run.model.cycleCount = 1;
  ssm::sspDefaultCyclePeriods(run);
  EXPECT_DOUBLE_EQ(withSeason[0].periodValue, 17);
}

TEST(SsmRunValuesTest, DefaultCyclePeriodsAreTheStartsOfPeriodParameters) {
  // The system builder reads a free period from the parameter values: the defaults go there
  // (25 and 43.75 over a span of 100 in four gaps of 25), not into the blocks.
  ssm::SspElement blocks[2] = {};
  double parms[3] = {0.9, 10.0, 10.0};
  for (int32_t b = 0; b < 2; ++b) {
    blocks[b].used = 1;
    blocks[b].kind = ssm::kSspStateCycle;
    blocks[b].periodValue = kRtMissing;
    blocks[b].periodParm = 2 - b;
  }
  double gaps[5] = {0, 25, 25, 25, 25};
  ssm::SspRunModel run{};
  run.model.stateRecords = blocks;
  run.model.stateCount = 2;
  run.model.cycleCount = 2;
  run.model.parmValues = parms;
  run.model.parmCount = 3;
  run.data.timeCount = 5;
  run.data.gaps = gaps;
  ssm::sspDefaultCyclePeriods(run);
  EXPECT_DOUBLE_EQ(parms[0], 0.9);
  EXPECT_DOUBLE_EQ(parms[2], 25);
  EXPECT_DOUBLE_EQ(parms[1], 43.75);
  EXPECT_TRUE(rtIsMissing(blocks[0].periodValue));
}

TEST(SsmRunValuesTest, BlockWidthSums) {
  ssm::SspRunModel run{};
  run.data.commonBlockWidth = 3;
  EXPECT_EQ(ssm::sspSumBlockWidthsB(run, 0), 0);
  EXPECT_EQ(ssm::sspSumBlockWidthsB(run, 4), 12);
  int32_t widths[3] = {1, 0, 2};
  run.data.blockWidths = widths;
  EXPECT_EQ(ssm::sspSumBlockWidthsB(run, 3), 3);
  EXPECT_EQ(ssm::sspSumBlockWidthsB(run, 2), 1);
}

TEST(SsmRunValuesTest, FindsTheFirstMissingModelValueInModelOrder) {
  LoadedProgram p("parms a; t = a; v = .; w = 2; z = .;");
  p.value("a") = 1;
  ASSERT_EQ(p.run(), 0);
  ssm::SspElement block{};
  block.used = 1;
  block.name = p.symbol("t");
  block.transition.symbols = p.list({"t"});
  block.cov.symbols = p.list({"w", "v"});
  ssm::SspIrregular irreg{};
  irreg.used = 1;
  irreg.name = p.symbol("w");
  irreg.varianceSymbol = p.symbol("z");
  ssm::SspModelPart model{};
  model.stateRecords = &block;
  model.stateCount = 1;
  model.irregRecords = &irreg;
  model.irregCount = 1;
  ssm::SspMissingValue<ssm::SspExeSymbol> find = ssm::sspFindMissingSymbol(model, p.program());
  ASSERT_TRUE(find.found());
  EXPECT_EQ(find.kind, ssm::SspMissingKind::kCovariance);
  EXPECT_EQ(find.symbol, p.symbol("v"));
  EXPECT_EQ(find.item, p.symbol("t"));
  // With fixed covariance values (read when the model was built) the block's covariance is not
  // searched; the IRREG variance is found next.
  block.cov.valuesFixed = 1;
  find = ssm::sspFindMissingSymbol(model, p.program());
  EXPECT_EQ(find.kind, ssm::SspMissingKind::kVariance);
  EXPECT_EQ(find.symbol, p.symbol("z"));
  irreg.used = 0;
  EXPECT_FALSE(ssm::sspFindMissingSymbol(model, p.program()).found());
  // A state input given by symbols is searched (once it was not, and the filter carried the
  // missing value into a missing likelihood without a message); one given by values is not.
  block.sinputCount = 2;
  block.sinputSymbols = p.list({"w", "z"});
  find = ssm::sspFindMissingSymbol(model, p.program());
  EXPECT_EQ(find.kind, ssm::SspMissingKind::kStateOption);
  EXPECT_EQ(find.symbol, p.symbol("z"));
  EXPECT_EQ(find.item, p.symbol("t"));
  double given[2] = {1, 2};
  block.sinputValues = given;
  EXPECT_FALSE(ssm::sspFindMissingSymbol(model, p.program()).found());
}

// The search reads only what the built model can still move, by the rule both paths share: the
// listed entries of a transition that has them (an entry the program does not assign is none of
// its values, and a T_SPARSE$ pattern's own values are never the transition's: the stored path
// once read them instead and never found a listed entry missing), lists whose values are not
// fixed, and used items only.
TEST(SsmRunValuesTest, TheSearchReadsWhatTheModelStillMoves) {
  LoadedProgram p("parms a; t = a; u = .; v = .; w = 2;");
  p.value("a") = 1;
  ASSERT_EQ(p.run(), 0);
  ssm::SspElement block{};
  block.used = 1;
  block.name = p.symbol("t");
  block.transition.symbols = p.list({"t", "u"});
  block.transitionSparseSymbols = p.list({"v", "v"});
  int32_t listed[1] = {0};
  block.listedTransitionCount = 1;
  block.listedTransitionPositions[0] = listed;
  ssm::SspTrend trend{};
  trend.name = p.symbol("w");
  trend.variance.symbol = p.symbol("v");
  trend.symbolSwitch = 1;
  ssm::SspModelPart model{};
  model.stateRecords = &block;
  model.stateCount = 1;
  model.trendRecords = &trend;
  model.trendCount = 1;
  EXPECT_FALSE(ssm::sspFindMissingSymbol(model, p.program()).found());
  listed[0] = 1;
  ssm::SspMissingValue<ssm::SspExeSymbol> find = ssm::sspFindMissingSymbol(model, p.program());
  EXPECT_EQ(find.kind, ssm::SspMissingKind::kTransition);
  EXPECT_EQ(find.symbol, p.symbol("u"));
  block.transition.valuesFixed = 1;
  block.cov1.symbols = p.list({"w", "v"});
  find = ssm::sspFindMissingSymbol(model, p.program());
  EXPECT_EQ(find.kind, ssm::SspMissingKind::kInitialCovariance);
  EXPECT_EQ(find.symbol, p.symbol("v"));
  block.cov1.valuesFixed = 1;
  EXPECT_FALSE(ssm::sspFindMissingSymbol(model, p.program()).found());
  // An unused block or trend is no part of the model.
  block.cov1.valuesFixed = 0;
  block.used = 0;
  EXPECT_FALSE(ssm::sspFindMissingSymbol(model, p.program()).found());
  trend.used = 1;
  find = ssm::sspFindMissingSymbol(model, p.program());
  EXPECT_EQ(find.kind, ssm::SspMissingKind::kVariance);
  EXPECT_EQ(find.item, p.symbol("w"));
  EXPECT_EQ(find.symbol, p.symbol("v"));
}

TEST(SsmRunValuesTest, EvalProgramRunsTheFirstRow) {
  LoadedProgram p("parms a; y = x*a; if x > 5 then stop;");
  ssm::SspRunModel run{};
  run.program = p.program();
  run.inputVars = p.list({"x"});
  run.model.namedParmSymbols = p.list({"a"});
  run.model.namedParmCount = 1;
  double input[1] = {0}, parms[1] = {3}, rows[2] = {2, 9};
  run.inputBuffer = input;
  run.parmBuffer = parms;
  run.data.rows = rows;
  run.data.rowWidth = 1;
  ASSERT_EQ(ssm::sspListInputVariables(run), 0);
  EXPECT_EQ(ssm::sspEvalProgram(run), 0);
  EXPECT_EQ(p.value("y"), 6);
  rows[0] = 9;  // the program stops on this row
  EXPECT_EQ(ssm::sspEvalProgram(run), 1);
  EXPECT_EQ(run.programStatus, 0);
}

TEST(SsmPathServicesTest, SmallRoutines) {
  EXPECT_EQ(ssm::sspMin(4, 4), 4);
  EXPECT_EQ(ssm::sspMin(-1, 0), -1);
  EXPECT_EQ(ssm::sspMin(3, -2), -2);
  const char16_t blanks[] = u"         ";
  EXPECT_EQ(ssm::sspWideSkipChar(blanks, 9, u' '), -1);
  EXPECT_EQ(ssm::sspWideSkipChar(u"  %", 3, u' '), 2);
  EXPECT_EQ(ssm::sspWideSkipChar(nullptr, 3, u' '), 0);
  EXPECT_EQ(ssm::sspWideSkipChar(blanks, 0, u' '), 0);
  EXPECT_EQ(ssm::sspWideFindAny(u"%d", 2, u"%$", 2), 0);
  EXPECT_EQ(ssm::sspWideFindAny(u"ab$", 3, u"%$", 2), 2);
  EXPECT_EQ(ssm::sspWideFindAny(u"abc", 3, u"%$", 2), -1);
  EXPECT_EQ(ssm::sspWideFindAny(u"abc", 3, nullptr, 2), -1);
  EXPECT_EQ(ssm::sspWideFindAny(u"abc", -1, u"a", 1), -1);
  ssm::SspCallback<int32_t, int32_t> callback{
      nullptr, [](ssm::SspCallback<int32_t, int32_t>*, int32_t a, int32_t b) -> int64_t {
        return int64_t{a} * 10 + b;
      }};
  EXPECT_EQ(ssm::sspInvokeCallback(&callback, 4, 2), 42);
}

}  // namespace
