// The state vector layout of small models: state indices, augmentation columns, element
// parameters and the model part's totals, each checked against the layout written out by hand
// in the test's comment (the state vector order is STATE blocks with state elements, TRENDs,
// IRREGs carried in the state, then lag states; the augmentation order is the same blocks'
// diffuse columns, the REGFORM blocks' columns, then per MODEL its lag and regression columns).
#include <gtest/gtest.h>

#include "procs/statespace/statements/declaration_records.h"
#include "ssm_layout_fixture.h"

namespace {

using layout_test::LayoutModel;
using namespace ssm;

// Local level: y = level + wn. State (level); augmentation (level's diffuse column).
// Element parameters: the level variance (0) and the irregular variance (1).
TEST(SsmLayoutModels, LocalLevel) {
  LayoutModel m;
  m.trend("level", kSspTrendRandomWalk);
  m.irreg("wn");
  m.model("y", {"level", "wn"});
  ASSERT_EQ(m.layout(), 0);
  const SspContext& c = m.context;
  EXPECT_EQ(c.model.stateDim, 1);
  EXPECT_EQ(c.model.baseStateDim, 1);
  EXPECT_EQ(c.model.augDim, 1);
  EXPECT_EQ(c.model.baseAugDim, 1);
  EXPECT_EQ(c.model.regAugCount, 0);
  EXPECT_EQ(c.model.transNonzeroCount, 1);
  EXPECT_EQ(c.model.elementParmCount, 2);
  EXPECT_EQ(c.model.totalParmCount, 2);
  EXPECT_EQ(c.decls.irregUsedCount, 1);
  EXPECT_EQ(c.model.covTimeVarying, 0);
  EXPECT_EQ(c.model.transTimeVarying, 0);
  const SspTrendDecl& level = m.trends[0];
  EXPECT_EQ(level.width, 1);
  EXPECT_EQ(level.firstStateIndex, 0);
  EXPECT_EQ(level.firstAugmentationColumn, 0);
  EXPECT_EQ(level.elementParameterCount, 1);
  EXPECT_EQ(level.transitionKnown, 1);
  EXPECT_EQ(level.allFixed, 0);
  const SspIrregDecl& wn = m.irregs[0];
  EXPECT_EQ(wn.freeVariance, 1);
  EXPECT_EQ(wn.varianceElementParameter, 1);
  EXPECT_EQ(wn.carriedInState, 0);
  const SspModelDecl& model = m.models[0];
  EXPECT_EQ(model.trendTermCount, 1);
  EXPECT_EQ(model.trendTerms[0], 0);
  EXPECT_EQ(model.irregTermCount, 1);
  EXPECT_EQ(model.irregTerm, 0);
  EXPECT_EQ(model.firstAugColumn, 1);
}

// Basic structural model: y = trend + season + wn with a local linear trend and a
// trigonometric season of length 12 (harmonics 1..6; the 6th is the single one of an even
// length). Season: width 5*2 + 1 = 11, transition non-zeros 5*4 + 1 = 21, states 0..10,
// columns 0..10. Trend: width 2, 3 non-zeros, states 11..12, columns 11..12.
// stateDim = augDim = 13; non-zeros 24; element parameters: season variance (1), the trend's
// two variances (2), the irregular variance (1) = 4, so the irregular's index is 3.
TEST(SsmLayoutModels, BasicStructuralModel) {
  LayoutModel m;
  SspStateDecl& season = m.state("season", 1, kSspStateSeason);
  season.seasonLength = 12;
  season.harmonicCount = 6;
  season.harmonics = m.intArray({1, 2, 3, 4, 5, 6});
  season.cov.form = kSspFormIdentity;
  season.cov.freeElements = 1;
  SspCompDecl& s = m.comp("s", "season");
  s.coefficientCount = 11;
  m.trend("trend", kSspTrendLocalLinear);
  m.irreg("wn");
  m.model("y", {"trend", "s", "wn"});
  ASSERT_EQ(m.layout(), 0);
  const SspContext& c = m.context;
  const SspStateDecl& block = m.states[0];
  EXPECT_EQ(block.width, 11);
  EXPECT_EQ(block.diffuseCount, 11);
  EXPECT_EQ(block.transitionNonZeros, 21);
  EXPECT_EQ(block.tForm, kSspFormFull);
  EXPECT_EQ(block.firstStateIndex, 0);
  EXPECT_EQ(block.firstAugmentationColumn, 0);
  EXPECT_EQ(block.used, 1);
  ASSERT_EQ(block.compReferenceCount, 1);
  EXPECT_EQ(block.compReferences[0], 0);
  const SspTrendDecl& trend = m.trends[0];
  EXPECT_EQ(trend.width, 2);
  EXPECT_EQ(trend.diffuseCount, 2);
  EXPECT_EQ(trend.transitionNonZeros, 3);
  EXPECT_EQ(trend.elementParameterCount, 2);
  EXPECT_EQ(trend.firstStateIndex, 11);
  EXPECT_EQ(trend.firstAugmentationColumn, 11);
  EXPECT_EQ(c.model.stateDim, 13);
  EXPECT_EQ(c.model.augDim, 13);
  EXPECT_EQ(c.model.baseAugDim, 13);
  EXPECT_EQ(c.model.transNonzeroCount, 24);
  EXPECT_EQ(c.model.elementParmCount, 4);
  EXPECT_EQ(m.irregs[0].varianceElementParameter, 3);
  const SspCompDecl& comp = m.comps[0];
  EXPECT_EQ(comp.blockIndex, 0);
  EXPECT_EQ(comp.isTrend, 0);
  EXPECT_EQ(comp.blockWidth, 11);
  EXPECT_EQ(comp.blockDiffuseCount, 11);
  ASSERT_EQ(comp.modelReferenceCount, 1);
  EXPECT_EQ(comp.modelReferences[0], 0);
  EXPECT_EQ(comp.coefficientsConstant, 1);
  EXPECT_EQ(comp.coefficientsParameterFree, 1);
  EXPECT_EQ(m.models[0].compTermCount, 1);
  EXPECT_EQ(m.models[0].compTerms[0], 0);

  // The placements the EVAL resolution reads: the COMP's block and the trend as laid out.
  const SspPlacement sp = sspLayoutCompPlacement(c, 0);
  EXPECT_EQ(sp.used, 1);
  EXPECT_EQ(sp.refersToTrend, 0);
  EXPECT_EQ(sp.blockUsed, 1);
  EXPECT_EQ(sp.width, 11);
  EXPECT_EQ(sp.diffuseCount, 11);
  EXPECT_EQ(sp.firstState, 0);
  EXPECT_EQ(sp.firstColumn, 0);
  const SspPlacement tp = sspLayoutTrendPlacement(c, 0);
  EXPECT_EQ(tp.used, 1);
  EXPECT_EQ(tp.width, 2);
  EXPECT_EQ(tp.firstState, 11);
  EXPECT_EQ(tp.firstColumn, 11);
}

// Season widths: sum over the harmonics of 2 per harmonic, 1 for the harmonic length/2 of an
// even length; times the series count. Non-zeros: 4 per pair, 1 per single, times the count.
TEST(SsmLayoutModels, SeasonWidths) {
  struct Case {
    int32_t length, series;
    std::vector<int32_t> harmonics;
    int32_t width, nonZeros;
  };
  const Case cases[] = {
      {12, 1, {1, 2, 3, 4, 5, 6}, 11, 21},
      {11, 1, {1, 2, 3, 4, 5}, 10, 20},
      {12, 2, {1, 6}, 6, 10},  // 2*(2 + 1), 2*(4 + 1)
  };
  for (const Case& k : cases) {
    LayoutModel m;
    SspStateDecl& season = m.state("season", k.series, kSspStateSeason);
    season.seasonLength = k.length;
    season.harmonicCount = static_cast<int32_t>(k.harmonics.size());
    season.harmonics = m.intArray(k.harmonics);
    m.comp("s", "season");
    m.model("y", {"s"});
    ASSERT_EQ(m.layout(), 0);
    EXPECT_EQ(m.states[0].width, k.width) << k.length;
    EXPECT_EQ(m.states[0].diffuseCount, k.width) << k.length;
    EXPECT_EQ(m.states[0].transitionNonZeros, k.nonZeros) << k.length;
  }
}

// A cycle of one series: width 2, 4 transition non-zeros; its two columns are diffuse only
// when the damping is fixed at exactly 1. A free damping or period is an element parameter
// beside the free variance; a damping symbol that moves with no parameter is fixed at its value.
TEST(SsmLayoutModels, CycleDamping) {
  struct Case {
    const char* damping;  // symbol name, or null
    double value;         // the slot's value (missing: free) or the symbol's value
    int32_t diffuse, elementParms, dampingIsOne, rhoFixed, parameterFree;
  };
  const double missing = rtMissingFromChar(u'.');
  const Case cases[] = {
      {nullptr, 1.0, 2, 1, 1, 1, 1},
      {nullptr, 0.9, 0, 1, 0, 1, 1},
      {nullptr, missing, 0, 2, 0, 0, 0},
      {"rho", 0.95, 0, 1, 0, 1, 1},   // a program symbol that no parameter moves
      {"theta", 0.5, 0, 1, 0, 0, 0},  // the PARMS parameter itself
  };
  for (const Case& k : cases) {
    LayoutModel m;
    m.setParms({"theta"});
    SspStateDecl& cycle = m.state("cyc", 1, kSspStateCycle);
    cycle.cov.form = kSspFormIdentity;
    cycle.cov.freeElements = 1;
    cycle.periodValue = m.number(20.0);
    cycle.periodFixed = 1;
    if (k.damping == nullptr) {
      cycle.rhoValue = m.number(k.value);
    } else {
      cycle.rhoSymbol = m.sym(k.damping);
      *cycle.rhoSymbol->value = k.value;
    }
    m.comp("c", "cyc");
    m.model("y", {"c"});
    ASSERT_EQ(m.layout(), 0);
    const SspStateDecl& block = m.states[0];
    const std::string label = k.damping != nullptr ? k.damping : std::to_string(k.value);
    EXPECT_EQ(block.width, 2) << label;
    EXPECT_EQ(block.transitionNonZeros, 4) << label;
    EXPECT_EQ(block.diffuseCount, k.diffuse) << label;
    EXPECT_EQ(block.elementParameterCount, k.elementParms) << label;
    EXPECT_EQ(block.dampingIsOne, k.dampingIsOne) << label;
    EXPECT_EQ(block.rhoFixed, k.rhoFixed) << label;
    EXPECT_EQ(block.transitionParameterFree, k.parameterFree) << label;
    EXPECT_EQ(block.cov1.form, kSspFormIdentity) << label;
    EXPECT_EQ(m.context.decls.cycleBlockCount, 1);
    if (k.rhoFixed != 0 && k.damping != nullptr) {
      EXPECT_EQ(*block.rhoValue, k.value);
    }
  }
}

// ARMA trend with the first term ARMA(2,1) estimated (state span max(2, 1 + 1) = 2): width 2,
// 3*2 = 6 non-zeros, no diffuse column (not diffuse, no differencing), element parameters:
// the free variance + 2 AR + 1 MA = 4. With one regular difference (k = 1) and the
// differenced-not-diffuse flag, one diffuse column.
TEST(SsmLayoutModels, ArmaTrend) {
  for (const int32_t d : {0, 1}) {
    LayoutModel m;
    SspTrendDecl& trend = m.trend("arma", kSspTrendArma);
    trend.diffuse = 0;
    trend.armaTerms = m.arena.make<SspTrendArmaTerm>(1);
    SspTrendArmaTerm& term = trend.armaTerms[0];
    term.p = 2;
    term.q = 1;
    term.d = d;
    term.arEstimated = term.maEstimated = 1;
    term.arPolynomialCount = term.maPolynomialCount = 1;
    term.stateSpan = 2 + d;
    term.differencedNotDiffuse = d;
    m.model("y", {"arma"});
    ASSERT_EQ(m.layout(), 0);
    const SspTrendDecl& t = m.trends[0];
    EXPECT_EQ(t.width, 2 + d);
    EXPECT_EQ(t.diffuseCount, d);
    EXPECT_EQ(t.transitionNonZeros, 3 * (2 + d));
    EXPECT_EQ(t.elementParameterCount, 4);
    EXPECT_EQ(t.transitionKnown, 0);
    EXPECT_EQ(t.armaTerms[0].varianceDependsOnParameters, 1);
    EXPECT_EQ(m.context.model.augDim, d);
  }
}

// VARMA(1,1) of two series: width 2*2 = 4 (set by the statement), full transition with
// non-zeros n (the MA part) + n*n (a full AR) = 2 + 4 = 6; constant covariances keep the block
// stationary (no diffuse column); element parameters: 3 covariance elements + 4 AR + 4 MA = 11.
TEST(SsmLayoutModels, VarmaOneOne) {
  LayoutModel m;
  SspStateDecl& block = m.state("v", 2, kSspStateVarma);
  block.width = 4;
  block.cov.form = kSspFormFull;
  block.cov.freeElements = 3;
  SspVarmaSpec* varma = m.arena.make<SspVarmaSpec>(1);
  varma->seriesCount = 2;
  varma->width = 4;
  varma->p = varma->q = 1;
  block.varma = varma;
  m.comp("vc", "v");
  m.model("y", {"vc"});
  ASSERT_EQ(m.layout(), 0);
  const SspStateDecl& v = m.states[0];
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(v.diffuseCount, 0);
  EXPECT_EQ(v.tForm, kSspFormFull);
  EXPECT_EQ(v.transitionNonZeros, 6);
  EXPECT_EQ(v.elementParameterCount, 11);
  EXPECT_EQ(v.cov1.form, kSspFormFull);
  EXPECT_EQ(m.context.model.stateDim, 4);
  EXPECT_EQ(m.context.model.augDim, 0);
  EXPECT_EQ(m.context.model.elementParmCount, 11);

  // An observation-dependent covariance makes the block diffuse over its width.
  LayoutModel n;
  SspStateDecl& varying = n.state("v", 2, kSspStateVarma);
  varying.width = 4;
  varying.cov.form = kSspFormFull;
  varying.cov.symbols = n.list({"s11", "s21", "s22"});
  n.fake.dataVariable("s21");
  SspVarmaSpec* spec = n.arena.make<SspVarmaSpec>(1);
  spec->seriesCount = 2;
  spec->width = 4;
  spec->p = spec->q = 1;
  varying.varma = spec;
  n.comp("vc", "v");
  n.model("y", {"vc"});
  ASSERT_EQ(n.layout(), 0);
  EXPECT_EQ(n.states[0].diffuseCount, 4);
  EXPECT_EQ(spec->diffuse, 1);
  EXPECT_EQ(n.context.model.covTimeVarying, 1);
}

// A DEPLAG response: y = level + wn + b x1 with lags 1 and 2 of y (coefficients estimated).
// The irregular is carried in the state (the response has lags): base states level (0) and
// wn (1), baseStateDim 2; lag states 2 and 3 (firstLagState 2). Augmentation: level (0), then
// for y its two lag columns (1, 2) and its regressor (3): augDim 4, firstAugColumn 1.
// Non-zeros: level 1 + (baseStateDim 2 + 2 lag terms - 1 + 2 lag states) = 6.
// Element parameters: level variance, irregular variance, two lag coefficients = 4.
TEST(SsmLayoutModels, DeplagResponse) {
  LayoutModel m;
  m.trend("level", kSspTrendRandomWalk);
  m.irreg("wn");
  m.model("y", {"level", "wn"}, {"x1"});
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
  index.lagLists = &lags;
  index.lagStateIndices = &lagStates;
  m.context.decls.deplagIndex = &index;
  m.context.decls.deplagIndexedCount = 1;
  ASSERT_EQ(m.layout(), 0);
  const SspContext& c = m.context;
  EXPECT_EQ(c.model.baseStateDim, 2);
  EXPECT_EQ(c.model.stateDim, 4);
  EXPECT_EQ(c.model.augDim, 4);
  EXPECT_EQ(c.model.transNonzeroCount, 6);
  EXPECT_EQ(c.model.elementParmCount, 4);
  EXPECT_EQ(c.model.loadedAugCount, 1);
  EXPECT_EQ(c.model.responseStateRegCount, 1);
  EXPECT_EQ(c.model.hasLoadedAug, 1);
  EXPECT_EQ(c.model.regAugCount, 0);
  EXPECT_EQ(c.model.covTimeVarying, 1);
  EXPECT_EQ(c.model.transTimeVarying, 1);
  EXPECT_EQ(m.irregs[0].carriedInState, 1);
  EXPECT_EQ(m.irregs[0].stateIndex, 1);
  EXPECT_EQ(index.firstLagState[0], 2);
  EXPECT_EQ(lagStates[0], 2);
  EXPECT_EQ(lagStates[1], 3);
  EXPECT_EQ(m.models[0].firstAugColumn, 1);
  EXPECT_EQ(m.models[0].columnAfterLagStates, 3);
}

// A REGFORM block (scalar fixed transition, no covariances, all elements diffuse) carries no
// state elements: y = level + bc + wn + x1 with b of width 2. States: level (0). Columns:
// level (0), then the REGFORM block (1, 2; first state index -1), then x1 (3).
// regAugCount = regressionColumnCount = 2 + 1; non-zeros: level 1 + the block's 2.
TEST(SsmLayoutModels, RegressionFormBlock) {
  LayoutModel m;
  SspStateDecl& b = m.state("b", 2, kSspStateGeneral);
  b.diffuseCount = 2;
  b.tForm = kSspFormIdentity;
  b.tElementCount = 1;
  b.tValuesFixed = 1;
  b.tValues = m.number(1.0);
  b.regressionForm = 1;
  m.comp("bc", "b");
  m.trend("level", kSspTrendRandomWalk);
  m.irreg("wn");
  m.model("y", {"level", "bc", "wn"}, {"x1"});
  ASSERT_EQ(m.layout(), 0);
  const SspStateDecl& block = m.states[0];
  EXPECT_EQ(block.noStateElements, 1);
  EXPECT_EQ(block.firstStateIndex, -1);
  EXPECT_EQ(block.firstAugmentationColumn, 1);
  EXPECT_EQ(m.comps[0].noStateCopy, 1);
  EXPECT_EQ(m.trends[0].firstStateIndex, 0);
  EXPECT_EQ(m.trends[0].firstAugmentationColumn, 0);
  EXPECT_EQ(m.models[0].firstAugColumn, 3);
  const SspContext& c = m.context;
  EXPECT_EQ(c.model.stateDim, 1);
  EXPECT_EQ(c.model.augDim, 4);
  EXPECT_EQ(c.model.regAugCount, 3);
  EXPECT_EQ(c.decls.regressionColumnCount, 3);
  EXPECT_EQ(c.model.transNonzeroCount, 3);
}

// Local linear trend with CROSS=(a b c): width, diffuse count and non-zeros times 3; its two
// free variances times 3 unless one value serves all series (MATCH).
TEST(SsmLayoutModels, CrossTrend) {
  for (const int32_t match : {0, 1}) {
    LayoutModel m;
    SspTrendDecl& t = m.trend("t", kSspTrendLocalLinear);
    t.crossSymbols = m.list({"a", "b", "c"});
    t.seriesCount = 3;
    t.match = match;
    m.model("y", {"t"});
    ASSERT_EQ(m.layout(), 0);
    EXPECT_EQ(m.trends[0].width, 6);
    EXPECT_EQ(m.trends[0].diffuseCount, 6);
    EXPECT_EQ(m.trends[0].transitionNonZeros, 9);
    EXPECT_EQ(m.trends[0].seriesCount, 3);
    EXPECT_EQ(m.trends[0].elementParameterCount, match != 0 ? 2 : 6);
  }
}

// Trend kinds (one series, diffuse initial state unless NODIFFUSE): width, diffuse count,
// non-zeros and element parameters with every value slot free.
TEST(SsmLayoutModels, TrendKinds) {
  struct Case {
    int32_t kind, order, noDiffuse;
    int32_t width, diffuse, nonZeros, elementParms;
  };
  const Case cases[] = {
      {kSspTrendRandomWalk, 0, 0, 1, 1, 1, 1},
      {kSspTrendRandomWalk, 0, 1, 1, 0, 1, 2},         // + 1 initial variance
      {kSspTrendLocalLinear, 0, 1, 2, 0, 3, 4},        // 2 variances + 2 initial elements
      {kSspTrendDampedLocalLinear, 0, 0, 2, 2, 3, 3},  // three slots
      {kSspTrendPolySpline, 3, 0, 3, 3, 6, 1},         // k(k+1)/2 = 6
      {kSspTrendPolySpline, 3, 1, 3, 0, 6, 3},         // order above 1: + 2
      {kSspTrendDecay, 0, 0, 2, 2, 2, 2},              // first and third slots
  };
  for (const Case& k : cases) {
    LayoutModel m;
    SspTrendDecl& t = m.trend("t", k.kind);
    t.order = k.order;
    t.noDiffuse = k.noDiffuse;
    if (k.noDiffuse != 0) t.diffuse = 0;
    m.model("y", {"t"});
    ASSERT_EQ(m.layout(), 0);
    const SspTrendDecl& d = m.trends[0];
    EXPECT_EQ(d.width, k.width) << k.kind << " " << k.noDiffuse;
    EXPECT_EQ(d.diffuseCount, k.diffuse) << k.kind << " " << k.noDiffuse;
    EXPECT_EQ(d.transitionNonZeros, k.nonZeros) << k.kind << " " << k.noDiffuse;
    EXPECT_EQ(d.elementParameterCount, k.elementParms) << k.kind << " " << k.noDiffuse;
  }
}

}  // namespace
