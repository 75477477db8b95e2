// Constancy of the observation and state sides with and without time-varying programs (a symbol
// varies when it is a data-set variable or the fake program computes it from one), the list of
// STATE variance parameters, the element-parameter flags and the expansion of a COMP on one
// element into a loading over its block.
#include "procs/statespace/handlers/comp_statement.h"
#include "procs/statespace/model/constancy.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "runtime/missing.h"
#include "ssm_matrices_fixture.h"

namespace ssm_matrices_test {
namespace {

using namespace ssm;

// Each case gives one used declaration one symbol; the state side is constant exactly when that
// symbol does not vary (or the declaration is unused, or its values are fixed).
TEST(SspMatricesConstancy, StateConstantWithAndWithoutVaryingPrograms) {
  enum Where { kCov, kTransition, kCycleRho, kCyclePeriod, kTrendVariance, kTrendDamping };
  struct Case {
    Where where;
    bool varying;
    bool used;
    int32_t expected;
  };
  const Case cases[] = {
      {kCov, true, true, 0},           {kCov, false, true, 1},
      {kCov, true, false, 1},          {kTransition, true, true, 0},
      {kTransition, false, true, 1},   {kCycleRho, true, true, 0},
      {kCyclePeriod, true, true, 0},   {kCyclePeriod, false, true, 1},
      {kTrendVariance, true, true, 0}, {kTrendVariance, true, false, 1},
      {kTrendDamping, true, true, 0},  {kTrendDamping, false, true, 1},
  };
  for (const Case& k : cases) {
    Model m;
    HostProgramSymbol* x = m.fake.dataVariable("x", 1);
    HostProgramSymbol* s = k.varying ? m.computed("s", {x}) : m.computed("s", {});
    if (k.where == kTrendVariance || k.where == kTrendDamping) {
      SspTrendDecl& t = m.trends.emplace_back();
      t.kind = kSspTrendDampedLocalLinear;
      t.used = k.used ? 1 : 0;
      (k.where == kTrendVariance ? t.varianceSymbol : t.dampingSymbol) = s;
    } else {
      SspStateDecl& d = m.states.emplace_back();
      d.used = k.used ? 1 : 0;
      d.kind = k.where == kCycleRho || k.where == kCyclePeriod ? kSspStateCycle : kSspStateGeneral;
      if (k.where == kCov) d.cov.symbols = m.list({s});
      if (k.where == kTransition) d.tSymbols = m.list({s});
      if (k.where == kCycleRho) d.rhoSymbol = s;
      if (k.where == kCyclePeriod) d.periodSymbol = s;
    }
    m.bind(0);
    EXPECT_EQ(sspStateConstant(m.c), k.expected) << k.where << " " << k.varying << " " << k.used;
    for (SspStateDecl& d : m.states) {
      std::free(d.cov.symbols.items);
      std::free(d.tSymbols.items);
    }
  }
}

// Fixed values, state inputs and W columns.
TEST(SspMatricesConstancy, StateInputsAndLoadedColumns) {
  struct Case {
    int32_t sinputCount, sinputFixed, wColumns, wGiven, covFixed;
    int32_t expected;
  };
  for (const Case& k : {Case{1, 0, 0, 0, 0, 0}, Case{1, 1, 0, 0, 0, 1}, Case{0, 0, 1, 0, 0, 0},
                        Case{0, 0, 1, 1, 0, 1}, Case{0, 0, 0, 0, 1, 1}}) {
    Model m;
    HostProgramSymbol* x = m.fake.dataVariable("x", 1);
    SspStateDecl& d = m.states.emplace_back();
    d.used = 1;
    d.sinputCount = k.sinputCount;
    d.sinputFixed = k.sinputFixed;
    d.wColumns = k.wColumns;
    d.wGiven = static_cast<uint8_t>(k.wGiven);
    if (k.covFixed != 0) {
      d.cov.valuesFixed = 1;
      d.cov.symbols = m.list({x});  // a data variable, but the values are fixed
    }
    m.bind(0);
    EXPECT_EQ(sspStateConstant(m.c), k.expected);
    std::free(m.states[0].cov.symbols.items);
  }
}

// The observation side: an IRREG variance that varies and uses a PARMS parameter makes it
// time-varying; varying alone or using the parameter alone does not. A COMP coefficient that
// uses a PARMS parameter does, for a used COMP, or for any COMP with the all-COMPs flag.
TEST(SspMatricesConstancy, ObservationConstant) {
  struct Case {
    bool data, parm;
    int32_t expected;
  };
  for (const Case& k : {Case{true, true, 0}, Case{true, false, 1}, Case{false, true, 1}}) {
    Model m;
    HostProgramSymbol* a = m.symbol("a", 0.0);
    m.expressionOf(a);
    m.c.decls.parmSymbols = m.list({a});
    std::vector<HostProgramSymbol*> used;
    if (k.data) used.push_back(m.fake.dataVariable("x", 1));
    if (k.parm) used.push_back(a);
    SspIrregDecl& irreg = m.irregs.emplace_back();
    irreg.used = 1;
    irreg.varianceSymbol = m.computed("v", used);
    m.bind(0);
    m.c.model.parmBlockCount = 1;
    EXPECT_EQ(sspObservationConstant(m.c, 0), k.expected) << k.data << k.parm;
    std::free(m.c.decls.parmSymbols.items);
  }
  for (const int32_t used : {0, 1}) {
    Model m;
    HostProgramSymbol* a = m.symbol("a", 0.0);
    m.expressionOf(a);
    m.c.decls.parmSymbols = m.list({a});
    SspCompDecl& comp = m.comps.emplace_back();
    comp.used = used;
    comp.coefficientSymbols = m.list({m.computed("z", {a})});
    m.bind(0);
    m.c.model.parmBlockCount = 1;
    EXPECT_EQ(sspObservationConstant(m.c, 0), used != 0 ? 0 : 1);
    EXPECT_EQ(sspObservationConstant(m.c, 1), 0);
    // The derivative block says the parameter enters no COMP coefficient (it is read first).
    SspBlock block{};
    m.c.model.parmBlocks = &block;
    EXPECT_EQ(sspObservationConstant(m.c, 1), 1);
    block.compCoefCount = 1;
    EXPECT_EQ(sspObservationConstant(m.c, 0), used != 0 ? 0 : 1);
    std::free(m.c.decls.parmSymbols.items);
  }
}

// Variance parameters: the free COV elements of a RW block and of a CYCLE whose damping is
// fixed at exactly 1 are listed (index = PARMS count 2 + slot); those of a CYCLE with damping
// 0.99 and of a VARMA block are not.
TEST(SspMatricesConstancy, VarianceParameterList) {
  Model m;
  const auto freeCov = [](SspStateDecl& d) {
    d.cov.form = kSspFormIdentity;
    d.cov.elementCount = d.cov.freeElements = 1;
  };
  const auto block = [&](int32_t kind, int32_t width, double rho) -> SspStateDecl& {
    SspStateDecl& d = m.states.emplace_back();
    d.name = m.fake.symbol("b" + std::to_string(m.states.size()));
    d.kind = kind;
    d.seriesCount = 1;
    d.width = width;
    d.used = 1;
    if (kind == kSspStateCycle) {
      d.rhoFixed = d.periodFixed = 1;
      d.rhoValue = m.numbers({rho});
      d.periodValue = m.numbers({6.0});
    }
    freeCov(d);
    return d;
  };
  block(kSspStateRandomWalk, 1, 0);
  block(kSspStateCycle, 2, 0.99);
  block(kSspStateCycle, 2, 1.0);
  block(kSspStateVarma, 1, 0).varma = m.arena.make<SspVarmaSpec>();
  m.states.back().varma->subKind = 2;
  m.states.back().varma->arIdentity = 1;
  m.c.model.parmBlockCount = 2;
  m.c.model.stateDim = 6;
  m.c.model.transNonzeroCount = 1 + 4 + 4 + 1;
  ASSERT_EQ(m.assemble(4), 0);
  ASSERT_EQ(sspListVarianceParms(m.c), 0);
  ASSERT_EQ(m.c.model.varianceParmCount, 2);
  EXPECT_EQ(m.c.model.varianceParms[0], 2 + 0);
  EXPECT_EQ(m.c.model.varianceParms[1], 2 + 2);
  EXPECT_NE(m.c.model.varianceWork, nullptr);
}

SspElementParm parm(int32_t owner, int32_t index, int32_t role, int32_t parmClass) {
  SspElementParm e{};
  e.ownerKind = owner;
  e.ownerIndex = index;
  e.role = role;
  e.parmClass = parmClass;
  return e;
}

// The flags of each element parameter by owner, role and class (T, Q, P0, irregular, spacing,
// varying model transition, per-point update).
TEST(SspMatricesConstancy, ElementParameterFlags) {
  Model m;
  SspStateDecl& general = m.states.emplace_back();
  general.kind = kSspStateGeneral;
  SspStateDecl& cycle = m.states.emplace_back();
  cycle.kind = kSspStateCycle;
  cycle.dampingIsOne = 1;
  SspStateDecl& varma = m.states.emplace_back();
  varma.kind = kSspStateVarma;
  varma.varma = m.arena.make<SspVarmaSpec>();
  varma.varma->q = 0;
  SspTrendDecl& dll = m.trends.emplace_back();
  dll.kind = kSspTrendDampedLocalLinear;
  SspTrendDecl& decay = m.trends.emplace_back();
  decay.kind = kSspTrendDecay;
  SspTrendDecl& arma = m.trends.emplace_back();
  arma.kind = kSspTrendArma;
  arma.width = arma.diffuseCount = 1;
  // A difference carried in a state of its own: that state alone is diffuse, the ARMA state
  // keeps its stationary initial covariance.
  SspTrendDecl& differenced = m.trends.emplace_back();
  differenced.kind = kSspTrendArma;
  differenced.width = 2;
  differenced.diffuseCount = 1;
  SspIrregDecl& carried = m.irregs.emplace_back();
  carried.carriedInState = 1;
  m.irregs.emplace_back();
  struct Case {
    SspElementParm e;
    int32_t T, Q, P0, irregular, spacing, varying, perPoint;
  };
  const std::vector<Case> cases = {
      {parm(kSspOwnerState, 0, kSspRoleTransition, 1), 1, 0, 0, 0, 0, 1, 0},
      {parm(kSspOwnerState, 0, kSspRoleDisturbanceCov, 0), 0, 1, 0, 0, 0, 0, 1},
      {parm(kSspOwnerState, 0, kSspRoleInitialCov, 0), 0, 0, 1, 0, 0, 0, 0},
      {parm(kSspOwnerState, 1, kSspRoleTransition, 2), 1, 1, 0, 0, 0, 1, 1},  // damping is one
      {parm(kSspOwnerState, 1, kSspRoleTransition, 1), 1, 0, 0, 0, 0, 1, 0},
      {parm(kSspOwnerState, 2, kSspRoleVarmaAr, 2), 1, 0, 1, 0, 0, 1, 0},  // no MA part
      {parm(kSspOwnerTrend, 0, kSspRoleTrendDamping, 2), 1, 0, 1, 0, 0, 1, 0},
      {parm(kSspOwnerTrend, 0, kSspRoleTrendFourth, 0), 0, 0, 1, 0, 0, 0, 0},
      {parm(kSspOwnerTrend, 0, kSspRoleTrendVariance, 0), 0, 1, 0, 0, 0, 0, 1},
      {parm(kSspOwnerTrend, 1, kSspRoleTrendDamping, 2), 1, 1, 1, 0, 1, 1, 1},
      {parm(kSspOwnerTrend, 1, kSspRoleTrendVariance, 0), 0, 1, 1, 0, 1, 0, 1},
      {parm(kSspOwnerTrend, 2, kSspRoleTrendArma, 2), 1, 1, 0, 0, 0, 1, 1},  // diffuse trend
      {parm(kSspOwnerTrend, 3, kSspRoleTrendArma, 2), 1, 1, 1, 0, 0, 1, 1},
      {parm(kSspOwnerTrend, 3, kSspRoleTrendVariance, 0), 0, 1, 1, 0, 0, 0, 1},
      {parm(kSspOwnerIrreg, 0, 0, 0), 0, 1, 1, 0, 0, 0, 1},
      {parm(kSspOwnerIrreg, 1, 0, 0), 0, 0, 0, 1, 0, 0, 0},
      {parm(kSspOwnerDeplag, 0, 0, 1), 1, 0, 0, 0, 0, 1, 0},
  };
  m.bind(static_cast<int32_t>(cases.size()));
  for (size_t k = 0; k < cases.size(); ++k) m.parms[k] = cases[k].e;
  m.c.model.covTimeVarying = 1;
  m.c.decls.deplagIndexedCount = 1;
  sspClassifyElementParms(m.c);
  for (size_t k = 0; k < cases.size(); ++k) {
    const SspElementParm& e = m.parms[k];
    const Case& x = cases[k];
    EXPECT_EQ(e.affectsTransition, x.T) << k;
    EXPECT_EQ(e.affectsDisturbanceCov, x.Q) << k;
    EXPECT_EQ(e.affectsInitialCov, x.P0) << k;
    EXPECT_EQ(e.affectsIrregular, x.irregular) << k;
    EXPECT_EQ(e.spacingDependent, x.spacing) << k;
    EXPECT_EQ(e.varyingModelTransition, x.varying) << k;
    EXPECT_EQ(e.perPointUpdate, x.perPoint) << k;
  }
}

// A COMP on element 3 of a two-series block: message 221 (2, 3, name), end of step 3000.
TEST(SspMatricesConstancy, CompElementBeyondTheSeries) {
  Model m;
  SspStateDecl& d = m.states.emplace_back();
  d.used = 1;
  d.seriesCount = 2;
  d.width = 2;
  SspCompDecl& comp = m.comps.emplace_back();
  comp.name = m.fake.symbol("c1");
  comp.element = 3;
  m.bind(0);
  int32_t code = -1;
  try {
    sspExpandCompLoadings(m.c, {&m.fake.compiler, &m.fake.ops});
  } catch (const procs::ProcStepEnd& end) {
    code = end.status;
  }
  EXPECT_EQ(code, kSspEndStatement);
  EXPECT_TRUE(m.said(221, {"2", "3", "c1"}));
}

// COMP on element 2 of a two-series LL TREND with coefficient 0.5: loading (0, 0, 0.5, 0).
// COMP on element 2 of a two-series SEASON of length 4 with harmonics 1 and 2
// (width 2 x 2 + 2 = 6): element 1 of each harmonic, positions 1 and 5, coefficient 1.
// A used COMP on a TREND's state, and one with two coefficients, give 1.
TEST(SspMatricesConstancy, CompExpansionWithValues) {
  Model m;
  SspTrendDecl& t = m.trends.emplace_back();
  t.kind = kSspTrendLocalLinear;
  t.used = 1;
  t.seriesCount = 2;
  t.width = 4;
  SspStateDecl& s = m.states.emplace_back();
  s.kind = kSspStateSeason;
  s.used = 1;
  s.seriesCount = 2;
  s.width = 6;
  s.seasonLength = 4;
  s.harmonicCount = 2;
  s.harmonics = m.ints({1, 2});
  SspCompDecl& onTrend = m.comps.emplace_back();
  onTrend.isTrend = 1;
  onTrend.element = 2;
  onTrend.coefficientCount = 1;
  onTrend.coefficientValues = m.numbers({0.5});
  SspCompDecl& onSeason = m.comps.emplace_back();
  onSeason.element = 2;
  m.bind(0);
  ASSERT_EQ(sspExpandCompLoadings(m.c, {&m.fake.compiler, &m.fake.ops}), 0);
  ASSERT_EQ(m.comps[0].coefficientCount, 4);
  EXPECT_EQ(std::vector<double>(m.comps[0].coefficientValues, m.comps[0].coefficientValues + 4),
            (std::vector<double>{0, 0, 0.5, 0}));
  ASSERT_EQ(m.comps[1].coefficientCount, 6);
  EXPECT_EQ(std::vector<double>(m.comps[1].coefficientValues, m.comps[1].coefficientValues + 6),
            (std::vector<double>{0, 1, 0, 0, 0, 1}));

  for (const bool usedTrendComp : {true, false}) {
    Model r;
    SspTrendDecl& trend = r.trends.emplace_back();
    trend.kind = kSspTrendRandomWalk;
    trend.used = trend.seriesCount = trend.width = 1;
    SspCompDecl& comp = r.comps.emplace_back();
    comp.element = 1;
    comp.isTrend = 1;
    comp.used = usedTrendComp ? 1 : 0;
    comp.coefficientCount = usedTrendComp ? 1 : 2;
    r.bind(0);
    EXPECT_EQ(sspExpandCompLoadings(r.c, {&r.fake.compiler, &r.fake.ops}), 1);
  }
}

// A COMP with one coefficient symbol on element 1 of a three-element STATE block: its symbol
// list becomes (symbol, zero symbol, zero symbol).
TEST(SspMatricesConstancy, CompExpansionWithSymbol) {
  Model m;
  SspStateDecl& d = m.states.emplace_back();
  d.kind = kSspStateRandomWalk;
  d.used = 1;
  d.seriesCount = d.width = 3;
  HostProgramSymbol* beta = m.fake.symbol("beta");
  m.c.zeroSymbol = m.fake.symbol("_zero_");
  SspCompDecl& comp = m.comps.emplace_back();
  comp.element = 1;
  comp.coefficientCount = 1;
  comp.coefficientSymbols = m.list({beta});
  m.bind(0);
  ASSERT_EQ(sspExpandCompLoadings(m.c), 0);  // the step's own compiler
  const SspSymbolList& list = m.comps[0].coefficientSymbols;
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.items[0], beta);
  EXPECT_EQ(list.items[1], m.c.zeroSymbol);
  EXPECT_EQ(list.items[2], m.c.zeroSymbol);
  EXPECT_EQ(m.comps[0].coefficientCount, 3);
}

// A TREND's state name: the name of a listed trend with "_STATE_" in any letter case; a suffix
// without its final underscore, another prefix or another type byte does not match, nor does
// the name of a trend the list does not hold.
TEST(SspMatricesConstancy, TrendStateName) {
  Model m;
  HostProgramSymbol* other = m.fake.symbol("slope");
  HostProgramSymbol* trend = m.fake.symbol("lvl");
  HostProgramSymbol* items[] = {other, trend};
  const SspSymbolList both{2, 2, items, nullptr};
  const SspSymbolList otherOnly{1, 1, items, nullptr};
  struct Case {
    const char* name;
    char type;
    bool expected;
  };
  for (const Case& k :
       {Case{"lvl_state_", 'n', true}, Case{"lvl_STATE_", 'n', true}, Case{"lvl_State", 'n', false},
        Case{"lvx_state_", 'n', false}, Case{"lvl_state_x", 'n', false},
        Case{"lvl_state_", 'c', false}}) {
    HostProgramSymbol* s = m.fake.extraSymbol(k.name);
    s->type = k.type;
    EXPECT_EQ(sspIsTrendStateName(s, both), k.expected) << k.name;
    EXPECT_FALSE(sspIsTrendStateName(s, otherOnly)) << k.name;
  }
  // The first trend of the list matches as well as the last.
  EXPECT_TRUE(sspIsTrendStateName(m.fake.extraSymbol("slope_State_"), otherOnly));
  EXPECT_TRUE(sspIsTrendStateName(m.fake.extraSymbol("slope_state_"), both));
}

// Parameter 0: a covariance list on STATE 1 (empty list on the TREND ignored), a second
// covariance on STATE 0, an initial-covariance list on the IRREG; STATE 1's covariances are
// not constant, so it enters a varying covariance; its transition entries sit in STATE 0 whose
// transition is constant, so only a model with varying covariances updates them per point.
// Parameter 1: a transition entry in the TREND, whose transition is not constant.
TEST(SspMatricesConstancy, ParameterDependencyMarks) {
  Model m;
  for (int32_t k = 0; k < 2; ++k) m.states.emplace_back().transitionConstant = 1;
  m.states[0].covariancesConstant = 1;
  m.trends.emplace_back().covariancesConstant = 1;
  m.irregs.emplace_back();
  m.bind(0);
  m.c.model.parmBlockCount = 2;
  int32_t flags[2][10] = {};  // per block: state trans, cov, init (2 each); trend (1 each); irreg
  const auto list = [](int32_t source, int32_t index, int32_t count) {
    SspDerivElementList l{};
    l.source = source;
    l.declIndex = index;
    l.count = count;
    return l;
  };
  SspDerivElementList cov[] = {list(kSspDerivSourceState, 1, 2), list(kSspDerivSourceTrend, 0, 0)};
  SspDerivElementList second[] = {list(kSspDerivSourceState, 0, 1)};
  SspDerivElementList initial[] = {list(kSspDerivSourceIrreg, 0, 1)};
  SspBlock blocks[2] = {};
  for (int32_t k = 0; k < 2; ++k) {
    SspBlock& b = blocks[k];
    b.stateTransFlags = flags[k];
    b.stateCovFlags = flags[k] + 2;
    b.stateInitCovFlags = flags[k] + 4;
    b.trendTransFlags = flags[k] + 6;
    b.trendCovFlags = flags[k] + 7;
    b.trendInitCovFlags = flags[k] + 8;
    b.irregCovFlags = flags[k] + 9;
  }
  int32_t irregInit[1] = {};
  blocks[0].irregInitCovFlags = irregInit;
  blocks[0].transCount = 1;
  blocks[0].covCount = 2;
  blocks[0].initCovCount = 1;
  blocks[0].covListCount = 2;
  blocks[0].covLists = cov;
  blocks[0].secondCovListCount = 1;
  blocks[0].secondCovLists = second;
  blocks[0].initCovListCount = 1;
  blocks[0].initCovLists = initial;
  blocks[0].stateTransFlags[0] = 1;
  blocks[1].transCount = 1;
  blocks[1].trendTransFlags[0] = 1;
  m.c.model.parmBlocks = blocks;
  sspMarkParmDeps(m.c);
  EXPECT_EQ(blocks[0].stateCovFlags[0], 1);
  EXPECT_EQ(blocks[0].stateCovFlags[1], 1);
  EXPECT_EQ(blocks[0].trendCovFlags[0], 0);
  EXPECT_EQ(irregInit[0], 1);
  EXPECT_EQ(blocks[0].irregCovFlags[0], 0);
  for (const int32_t covTimeVarying : {0, 1}) {
    m.c.model.covTimeVarying = covTimeVarying;
    sspMarkVaryingParms(m.c);
    EXPECT_EQ(blocks[0].entersVaryingCovariance, 1);
    EXPECT_EQ(blocks[0].entersVaryingTransition, 0);
    EXPECT_EQ(blocks[0].transitionPerPoint, covTimeVarying);
    EXPECT_EQ(blocks[1].entersVaryingTransition, 1);
    EXPECT_EQ(blocks[1].transitionPerPoint, 1);
    EXPECT_EQ(blocks[1].entersVaryingCovariance, 0);
  }
}

}  // namespace
}  // namespace ssm_matrices_test
