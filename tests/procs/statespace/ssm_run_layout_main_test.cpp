// The stored-model layout against the main path's layout of the same models: the main path's
// state dimension, diffuse dimension, transition non-zero count and element parameter count
// are handed to the stored-model layout, which must fill exactly that many entries and
// parameters and place every component at the main path's state index and diffuse column.
#include <gtest/gtest.h>

#include "procs/statespace/statements/declaration_records.h"
#include "ssm_layout_fixture.h"
#include "ssm_run_layout_fixture.h"

namespace {

using layout_test::LayoutModel;
using run_layout_test::RunCase;
using namespace ssm;

// Lays the stored-model case out with the main path's totals and checks that it used them all.
void layOutLikeMain(RunCase& run, const SspContext& main) {
  // A fatal assertion leaves only this helper, so after a failed layout the calling test still
  // runs its own comparisons. No named parameters are passed, so built-in numbering starts at 0
  // and can be compared directly with the main path's.
  ASSERT_EQ(run.layOut(main.model.stateDim, main.model.augDim, main.model.transNonzeroCount,
                       main.model.elementParmCount),
            0);
  // Too small a capacity already ends in a nonzero status above; entries left over show only in
  // this comparison.
  EXPECT_EQ(run.layout.system.entryCursor, main.model.transNonzeroCount);
  // Counts the states ahead of any lag states, so it is smaller than stateDim when a response has
  // lags.
  EXPECT_EQ(run.layout.signalStates, main.model.baseStateDim);
  EXPECT_EQ(run.layout.parmsNumbered, main.model.elementParmCount);
}

TEST(SsmRunLayoutMainTest, LocalLevel) {
  LayoutModel m;
  m.trend("level", kSspTrendRandomWalk);
  m.irreg("wn");
  m.model("y", {"level", "wn"});
  // The main path has to be laid out first: the widths, the in-state flags and the totals used
  // below are its results.
  ASSERT_EQ(m.layout(), 0);
  RunCase r;
  r.trend(kSspTrendRandomWalk, m.trends[0].width);
  r.irregular(m.irregs[0].carriedInState);
  r.response();
  layOutLikeMain(r, m.context);
  // Read from the run model's array, since the deque's record keeps its state from before the
  // layout.
  EXPECT_EQ(r.run.model.trendRecords[0].firstStateIndex, m.trends[0].firstStateIndex);
  EXPECT_EQ(r.inputs.irregulars[0].parm, m.irregs[0].varianceElementParameter);
  EXPECT_EQ(r.inputs.responses[0].firstDiffuse, m.models[0].firstAugColumn);
}

TEST(SsmRunLayoutMainTest, BasicStructuralModel) {
  LayoutModel m;
  SspStateDecl& season = m.state("season", 1, kSspStateSeason);
  season.seasonLength = 12;
  // Harmonics 1 to 5 take two states each and harmonic 6, at half the period of 12, takes one: 11
  // in all, the coefficient count given to the component below.
  season.harmonicCount = 6;
  season.harmonics = m.intArray({1, 2, 3, 4, 5, 6});
  season.cov.form = kSspFormIdentity;
  season.cov.freeElements = 1;
  m.comp("s", "season").coefficientCount = 11;
  m.trend("trend", kSspTrendLocalLinear);
  m.irreg("wn");
  // The trend is listed before the season here, yet elements precede trends in the state: the
  // season has states 0 to 10 and the trend 11 and 12. The comparisons at the end would catch an
  // order taken from this list.
  m.model("y", {"trend", "s", "wn"});
  ASSERT_EQ(m.layout(), 0);
  RunCase r;
  // The element stores only a pointer to this array, so it must live until the layout has run.
  int32_t harmonics[6] = {1, 2, 3, 4, 5, 6};
  SspElement& el = r.element(kSspStateSeason, m.states[0].width, m.states[0].diffuseCount);
  el.seasonLength = 12;
  el.harmonicCount = 6;
  el.harmonics = harmonics;
  el.cov.form = kSspFormIdentity;
  // One free element under the identity form means a single variance parameter shared by all the
  // seasonal states.
  el.cov.freeElements = 1;
  r.trend(kSspTrendLocalLinear, m.trends[0].width);
  r.irregular(m.irregs[0].carriedInState);
  r.response();
  layOutLikeMain(r, m.context);
  const SspModelPart& p = r.run.model;
  EXPECT_EQ(p.stateRecords[0].firstStateIndex, m.states[0].firstStateIndex);
  EXPECT_EQ(p.stateRecords[0].firstAugmentationColumn, m.states[0].firstAugmentationColumn);
  EXPECT_EQ(p.trendRecords[0].firstStateIndex, m.trends[0].firstStateIndex);
  EXPECT_EQ(p.trendRecords[0].firstAugmentationColumn, m.trends[0].firstAugmentationColumn);
  EXPECT_EQ(r.inputs.irregulars[0].parm, m.irregs[0].varianceElementParameter);
  EXPECT_EQ(r.inputs.responses[0].firstDiffuse, m.models[0].firstAugColumn);
}

TEST(SsmRunLayoutMainTest, DeplagResponse) {
  LayoutModel m;
  m.trend("level", kSspTrendRandomWalk);
  m.irreg("wn");
  m.model("y", {"level", "wn"}, {"x1"});
  // The main path's description of the lags: one response with lags 1 and 2, both coefficients
  // estimated. The state indices start at 0 and are filled in by the layout.
  SspDeplagIndex index{};
  index.n = 1;
  index.takesPart = m.intArray({1});
  index.firstLagState = m.intArray({0});
  index.largestLagUsed = m.intArray({2});
  index.lagCount = m.intArray({2});
  index.estimatedCount = m.intArray({2});
  index.lagTermCount = m.intArray({2});
  int32_t* lags = m.intArray({1, 2});
  int32_t* lagStates = m.intArray({0, 0});
  // The index keeps the addresses of these local pointers, so they must outlive the layout call.
  index.lagLists = &lags;
  index.lagStateIndices = &lagStates;
  // Attached before the layout, which has to make room for the lag states and their columns.
  m.context.decls.deplagIndex = &index;
  m.context.decls.deplagIndexedCount = 1;
  ASSERT_EQ(m.layout(), 0);

  RunCase r;
  r.trend(kSspTrendRandomWalk, m.trends[0].width);
  r.irregular(m.irregs[0].carriedInState);
  r.response(1);
  // The same lags in the stored model's form. The estimated entries hold 1 for the whole list of
  // two lags, where the main path's index counts 2 coefficients; both paths must still number the
  // same parameters.
  SspLagTable table{};
  int32_t takesPart[1] = {1}, largest[1] = {2}, count[1] = {2}, estimated[1] = {1},
          estimatedCount[1] = {1}, given[1] = {0}, firstLag[1] = {0}, firstParm[1] = {-1};
  // Separate from the main path's arrays, so each layout writes its own state indices and the
  // comparison below is between two results.
  int32_t runLags[2] = {1, 2}, runLagStates[2] = {0, 0};
  int32_t* lagLists[1] = {runLags};
  int32_t* lagStateIndices[1] = {runLagStates};
  // No coefficient values are supplied, in line with valuesGiven being 0.
  double* values[1] = {nullptr};
  table.n = 1;
  table.takesPart = takesPart;
  table.largestLagUsed = largest;
  table.lagCount = count;
  table.estimated = estimated;
  table.estimatedCount = estimatedCount;
  table.valuesGiven = given;
  table.firstLagState = firstLag;
  table.firstParm = firstParm;
  table.lagLists = lagLists;
  table.lagStateIndices = lagStateIndices;
  table.coefficientValues = values;
  // Must be set before the layout call, which reads the lags through it and writes firstLag,
  // firstParm and the lag states back into the local arrays.
  r.run.model.deplagStructure = &table;
  layOutLikeMain(r, m.context);
  EXPECT_EQ(r.inputs.irregulars[0].stateIndex, m.irregs[0].stateIndex);
  EXPECT_EQ(firstLag[0], index.firstLagState[0]);
  EXPECT_EQ(runLagStates[0], lagStates[0]);
  EXPECT_EQ(runLagStates[1], lagStates[1]);
  EXPECT_EQ(r.inputs.responses[0].firstDiffuse, m.models[0].firstAugColumn);
  // The level has column 0 and the two lags have 1 and 2, so the regressor x1 starts at column 3.
  EXPECT_EQ(r.inputs.responses[0].firstRegression, m.models[0].columnAfterLagStates);
}

}  // namespace

// Two responses, the first lagged twice and the second with a regressor: the level's column 0,
// the first response's lag columns 1 and 2, then the regressor's column 3, in model order on
// both paths. The main path's layout once put the regressor first (column 1) and the lag
// columns after it, and the regression table read that column for the regressor.
TEST(SsmRunLayoutMainTest, ARegressorAfterALaggedResponse) {
  LayoutModel m;
  m.trend("level", kSspTrendRandomWalk);
  m.irreg("e1");
  m.irreg("e2");
  m.model("y1", {"level", "e1"});
  m.model("y2", {"level", "e2"}, {"x1"});
  int32_t* lags = m.intArray({1, 2});
  int32_t* lagStates = m.intArray({0, 0});
  int32_t* noLags = nullptr;
  // Two responses make four response pairs, with one list for each pair; only the first pair has
  // lags and the others stay null with a count of 0.
  int32_t* lagLists[4] = {lags, noLags, noLags, noLags};
  int32_t* lagStateLists[4] = {lagStates, noLags, noLags, noLags};
  SspDeplagIndex index{};
  index.n = 2;
  index.takesPart = m.intArray({1, 0});
  index.firstLagState = m.intArray({0, 0});
  index.largestLagUsed = m.intArray({2, 0});
  index.lagCount = m.intArray({2, 0, 0, 0});
  index.estimatedCount = m.intArray({2, 0});
  index.lagTermCount = m.intArray({2, 0});
  index.lagLists = lagLists;
  index.lagStateIndices = lagStateLists;
  m.context.decls.deplagIndex = &index;
  // Counts the responses that take part, which is 1 here although n is 2.
  m.context.decls.deplagIndexedCount = 1;
  ASSERT_EQ(m.layout(), 0);

  RunCase r;
  r.trend(kSspTrendRandomWalk, m.trends[0].width);
  r.irregular(m.irregs[0].carriedInState);
  r.irregular(m.irregs[1].carriedInState);
  r.response();
  // Only the second response has a regressor, matching x1 in the main model.
  r.response(1);
  SspLagTable table{};
  // takesPart, largest, estimatedCount and firstLag have one entry per response; count, estimated,
  // given and firstParm have one per response pair.
  int32_t takesPart[2] = {1, 0}, largest[2] = {2, 0}, count[4] = {2, 0, 0, 0},
          estimated[4] = {1, 0, 0, 0}, estimatedCount[2] = {1, 0}, given[4] = {0, 0, 0, 0},
          firstLag[2] = {0, 0}, firstParm[4] = {-1, -1, -1, -1};
  int32_t runLags[2] = {1, 2}, runLagStates[2] = {0, 0};
  int32_t* runLagLists[4] = {runLags, nullptr, nullptr, nullptr};
  int32_t* runLagStateLists[4] = {runLagStates, nullptr, nullptr, nullptr};
  double* values[4] = {nullptr, nullptr, nullptr, nullptr};
  table.n = 2;
  table.takesPart = takesPart;
  table.largestLagUsed = largest;
  table.lagCount = count;
  table.estimated = estimated;
  table.estimatedCount = estimatedCount;
  table.valuesGiven = given;
  table.firstLagState = firstLag;
  table.firstParm = firstParm;
  table.lagLists = runLagLists;
  table.lagStateIndices = runLagStateLists;
  table.coefficientValues = values;
  r.run.model.deplagStructure = &table;
  layOutLikeMain(r, m.context);
  // The first response has no regressor, so its regression column 3 is just the column after its
  // lags at 1 and 2. The second has no lags, so its first diffuse column and its regression column
  // are both 3.
  const int32_t firstColumns[2] = {1, 3}, regressionColumns[2] = {3, 3};
  for (int32_t j = 0; j < 2; ++j) {
    // Adds the response number to the failure messages of the four checks below.
    SCOPED_TRACE(j);
    EXPECT_EQ(m.models[j].firstAugColumn, firstColumns[j]);
    EXPECT_EQ(m.models[j].columnAfterLagStates, regressionColumns[j]);
    EXPECT_EQ(r.inputs.responses[j].firstDiffuse, firstColumns[j]);
    EXPECT_EQ(r.inputs.responses[j].firstRegression, regressionColumns[j]);
  }
  // Only the first response has lag states, so only its entry is compared.
  EXPECT_EQ(firstLag[0], index.firstLagState[0]);
}
