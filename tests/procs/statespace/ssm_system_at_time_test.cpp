// The system matrices at a time point, on models assembled by hand from declaration records with
// the flags the layout would set. Expected values are closed forms evaluated by the python3
// lines quoted above each test (plain `math`), or written out by hand; none is taken from the
// routine's own output.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "ssm_matrices_fixture.h"

namespace ssm_matrices_test {
namespace {

using namespace ssm;

// A block whose transition and covariances the layout found constant.
SspStateDecl& constantState(Model& m, int32_t kind, int32_t series, int32_t width,
                            int32_t diffuse) {
  SspStateDecl& d = addState(m, kind, series, width, diffuse);
  d.transitionConstant = 1;
  d.covariancesConstant = 1;
  return d;
}

// A covariance whose `count` elements are estimated (element parameters).
void freeCov(SspCovarianceSpec& cov, int32_t form, int32_t count) {
  cov.form = form;
  cov.elementCount = cov.freeElements = count;
}

// The transposed copy must hold T' after every call that keeps it in step.
void expectTransposed(const Model& m) {
  const Dense T = m.T(), Tt = m.sparse(m.c.model.transitionTransposed);
  for (size_t i = 0; i < T.size(); ++i)
    for (size_t j = 0; j < T.size(); ++j) EXPECT_EQ(Tt[j][i], T[i][j]) << i << "," << j;
}

// Continuous-time cycle, one series, COV 1.5, period 10 (lambda = 2 pi / 10):
//   rho = 0.9, gap 2: T = 0.81 [cos 2l, sin 2l; -sin 2l, cos 2l], Q = 1.5 (0.9^4 - 1)/(2 ln 0.9)
//   on both states, and an initial call gives P0 = -1.5 / (2 ln 0.9);
//   rho = 1, gap 3: Q = 3 v, and P0 is not written.
//   python3: R=0.9**2; l=2*math.pi/10; R*math.cos(2*l), R*math.sin(2*l)
//            1.5*(0.9**4-1)/(2*math.log(0.9)), -1.5/(2*math.log(0.9))
TEST(SspSystemAtTime, ContinuousTimeCycle) {
  struct Case {
    double rho, gap, cos, sin, q, p0;
  };
  const Case cases[] = {
      {0.9, 2.0, 0.25030376544370747, 0.7703557781990744, 2.448023326287138, 7.118416185772428},
      {1.0, 3.0, std::cos(0.6 * std::numbers::pi), std::sin(0.6 * std::numbers::pi), 4.5, 0.0},
  };
  for (const Case& k : cases) {
    Model m;
    SspStateDecl& d = constantState(m, kSspStateCycle, 1, 2, k.rho < 1.0 ? 0 : 2);
    d.continuousTime = 1;
    d.transitionConstant = d.covariancesConstant = 0;
    d.rhoFixed = d.periodFixed = 1;
    d.rhoValue = m.numbers({k.rho});
    d.periodValue = m.numbers({10.0});
    fixedCov(m, d.cov, kSspFormIdentity, {1.5});
    sizes(m, 2, d.diffuseCount, 4);
    ASSERT_EQ(m.assemble(0), 0);
    std::fill(m.c.model.initialCov, m.c.model.initialCov + 3, 0.0);
    ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
    expectNear(m.P0(), {{k.p0, 0}, {0, k.p0}}, 1e-12);
    ASSERT_EQ(sspSystemAtTime(4, k.gap, 0, 1, m.c), 0);
    expectNear(m.T(), {{k.cos, k.sin}, {-k.sin, k.cos}}, 1e-14);
    expectTransposed(m);
    expectNear(m.Q(), {{k.q, 0}, {0, k.q}}, 1e-12);
  }
}

// Discrete cycle, period 12, COV 2. With fixed damping and period the assembled transition is
// kept (a value planted in T survives); with the damping an element parameter both halves are
// rewritten at every initial call, and P0 = 2 / (1 - rho^2).
//   python3: l=2*math.pi/12; [(r*math.cos(l), r*math.sin(l), 2/(1-r*r)) for r in (0.7, 0.6)]
TEST(SspSystemAtTime, DiscreteCycleRewritesOnlyAMovingDamping) {
  {
    Model m;
    SspStateDecl& d = constantState(m, kSspStateCycle, 1, 2, 0);
    d.rhoFixed = d.periodFixed = 1;
    d.rhoValue = m.numbers({0.5});
    d.periodValue = m.numbers({12.0});
    fixedCov(m, d.cov, kSspFormIdentity, {2.0});
    sizes(m, 2, 0, 4);
    ASSERT_EQ(m.assemble(0), 0);
    m.c.model.transition->rowTable[1].first[0].value = 99.0;
    ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
    EXPECT_EQ(m.T()[1][0], 99.0);
  }
  Model m;
  SspStateDecl& d = constantState(m, kSspStateCycle, 1, 2, 0);
  d.periodFixed = 1;
  d.periodValue = m.numbers({12.0});
  fixedCov(m, d.cov, kSspFormIdentity, {2.0});
  sizes(m, 2, 0, 4);
  ASSERT_EQ(m.assemble(1), 0);
  ASSERT_EQ(m.states[0].rhoValue, &m.values[0]);
  const double expected[][4] = {{0.7, 0.6062177826491071, 0.3499999999999999, 3.9215686274509802},
                                {0.6, 0.5196152422706632, 0.29999999999999993, 3.125}};
  for (const auto& e : expected) {
    m.values[0] = e[0];
    ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
    expectNear(m.T(), {{e[1], e[2]}, {-e[2], e[1]}}, 1e-15);
    expectTransposed(m);
    expectNear(m.P0(), {{e[3], 0}, {0, e[3]}}, 1e-12);
    expectNear(m.Q(), {{2, 0}, {0, 2}});
  }
}

// A SEASON with an estimated variance writes it on every diagonal block: 11 states for s = 12
// and six harmonics (the sixth a single state), 10 for s = 11 and five. Nothing else of Q.
TEST(SspSystemAtTime, SeasonBlockCounts) {
  struct Case {
    int32_t length, harmonics, width;
  };
  for (const Case& k : {Case{12, 6, 11}, Case{11, 5, 10}}) {
    Model m;
    SspStateDecl& d = constantState(m, kSspStateSeason, 1, k.width, k.width);
    d.seasonLength = k.length;
    d.harmonicCount = d.highestHarmonic = k.harmonics;
    std::vector<int32_t> list;
    for (int32_t h = 1; h <= k.harmonics; ++h) list.push_back(h);
    d.harmonics = m.ints(list);
    freeCov(d.cov, kSspFormIdentity, 1);
    const int32_t pairs = k.length % 2 == 0 ? k.harmonics - 1 : k.harmonics;
    sizes(m, k.width, k.width, 4 * pairs + (k.width - 2 * pairs));
    ASSERT_EQ(m.assemble(1), 0);
    m.values[0] = 0.3;
    ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 0, m.c), 0);
    const Dense Q = m.Q();
    int32_t written = 0;
    for (int32_t i = 0; i < k.width; ++i)
      for (int32_t j = 0; j < k.width; ++j) {
        if (i != j) {
          EXPECT_EQ(Q[i][j], 0.0);
        } else if (Q[i][j] == 0.3) {
          ++written;
        }
      }
    EXPECT_EQ(written, k.width) << "s = " << k.length;
  }
}

// Polynomial spline trend of order 3 with variance 0.5 over a gap of 2:
//   T = [1 2 4; 0 1 2; 0 0 1] (powers of the gap, no factorials);
//   Q(i, j) = 0.5 x^(5-i-j) / ((2-i)! (2-j)! (5-i-j)):
//     (0,0) 32/20, (1,0) 16/8, (1,1) 8/3, (2,0) 8/6, (2,1) 4/2, (2,2) 2/1, all times 0.5.
TEST(SspSystemAtTime, SplineTrendOverAGap) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendPolySpline, 3, 3);
  t.order = 3;
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({0.5});
  t.transitionKnown = t.allFixed = t.variancesFixed = 1;
  sizes(m, 3, 3, 6);
  ASSERT_EQ(m.assemble(0), 0);
  ASSERT_EQ(sspSystemAtTime(2, 2.0, 0, 1, m.c), 0);
  expectNear(m.T(), {{1, 2, 4}, {0, 1, 2}, {0, 0, 1}});
  expectTransposed(m);
  expectNear(m.Q(), {{0.8, 1.0, 2.0 / 3.0}, {1.0, 4.0 / 3.0, 1.0}, {2.0 / 3.0, 1.0, 1.0}}, 1e-14);
}

// Decay trends with rate c = -0.5 (an element parameter) and variance 2 over a gap of 1.5;
// l = e^(c x):
//   integrated ('i'): T(1,1) = l, Q(0,0) = 2 x / c^2, Q(1,0) = 2 (1 - l) / c^3,
//     Q(1,1) = 2 (l^2 - 1) / (2 c^3), P0(1,1) = -2 / (2 c^3);
//   Ornstein-Uhlenbeck ('j'): T(1,1) = l, Q(1,1) = 2 (e^(2 c x) - 1) / (2 c), P0(1,1) = -2/(2c).
//   python3: c=-0.5; x=1.5; l=math.exp(c*x); 2*x/c**2, 2*(1-l)/c**3, 2*(l*l-1)/(2*c**3),
//            -2/(2*c**3), 2*(math.exp(2*c*x)-1)/(2*c), -2/(2*c)
TEST(SspSystemAtTime, DecayTrendsOverAGap) {
  const double l = 0.4723665527410147;
  struct Case {
    int32_t kind;
    Dense q;
    double p0;
  };
  const Case cases[] = {
      {kSspTrendDecay, {{12.0, -8.442135156143765}, {-8.442135156143765, 6.214958718812562}}, 8.0},
      {kSspTrendDecayOu, {{0.0, 0.0}, {0.0, 1.5537396797031404}}, 2.0},
  };
  for (const Case& k : cases) {
    Model m;
    SspTrendDecl& t = addTrend(m, k.kind, 2, 1);
    t.varianceFixed = 1;
    t.varianceValue = m.numbers({2.0});
    sizes(m, 2, 1, 2);
    ASSERT_EQ(m.assemble(1), 0);
    ASSERT_EQ(t.dampingValue, &m.values[0]);
    m.values[0] = -0.5;
    ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
    EXPECT_NEAR(m.P0()[1][1], k.p0, 1e-12);
    ASSERT_EQ(sspSystemAtTime(0, 1.5, 0, 1, m.c), 0);
    expectNear(m.T(), {{1, 0}, {0, l}}, 1e-15);
    expectTransposed(m);
    expectNear(m.Q(), k.q, 1e-12);
  }
}

// A general block of width 3 with a rank-2 estimated factor L of its disturbance covariance
// (the five trapezoid elements 1; 0.5, 2; -1, 0.3): Q = L L' =
//   [1 0.5 -1; 0.5 4.25 0.1; -1 0.1 1.09] (by hand: row products of L).
TEST(SspSystemAtTime, FactorCovarianceIsLTimesLTransposed) {
  Model m;
  SspStateDecl& d = constantState(m, kSspStateGeneral, 3, 3, 3);
  d.tForm = kSspFormIdentity;
  d.tElementCount = 1;
  d.tValuesFixed = 1;
  d.tValues = m.numbers({0.5});
  freeCov(d.cov, kSspFormFull, 5);
  d.cov.rank = 2;
  d.cov.asFactor = 1;
  sizes(m, 3, 3, 3);
  ASSERT_EQ(m.assemble(5), 0);
  const double L[] = {1.0, 0.5, 2.0, -1.0, 0.3};
  std::copy(L, L + 5, m.values.begin());
  ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 0, m.c), 0);
  expectNear(m.Q(), {{1, 0.5, -1}, {0.5, 4.25, 0.1}, {-1, 0.1, 1.09}}, 1e-14);
  expectNear(m.T(), {{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}});
}

// Random walk and white noise blocks whose full-rank factor L of the disturbance covariance is
// estimated (its lower triangle by rows in the element parameters) or given by program symbols
// (the n x n values by rows), each block the whole state, so that the writer's scratch is as
// small as it gets: Q = L L' (and P0 = Q for white noise). By hand, row products of
//   L = [1 0; 2 3]:               [1 2; 2 13];
//   L = [1 0 0; 2 3 0; 4 5 6]:    [1 2 4; 2 13 23; 4 23 77].
TEST(SspSystemAtTime, FactorCovarianceOfABlockThatIsTheWholeState) {
  struct Case {
    int32_t kind, n;
    bool bySymbols;
  };
  const Dense expected2 = {{1, 2}, {2, 13}};
  const Dense expected3 = {{1, 2, 4}, {2, 13, 23}, {4, 23, 77}};
  for (const Case& k : {Case{kSspStateRandomWalk, 2, false}, Case{kSspStateRandomWalk, 3, false},
                        Case{kSspStateWhiteNoise, 2, false}, Case{kSspStateWhiteNoise, 3, false},
                        Case{kSspStateRandomWalk, 2, true}, Case{kSspStateRandomWalk, 3, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "kind " << k.kind << ", n " << k.n << (k.bySymbols ? ", by symbols" : ""));
    Model m;
    const bool rw = k.kind == kSspStateRandomWalk;
    SspStateDecl& d = addState(m, k.kind, k.n, k.n, rw ? k.n : 0);
    d.transitionConstant = 1;
    d.cov.form = kSspFormFull;
    d.cov.asFactor = 1;
    d.cov.rank = k.n;
    const int32_t free = k.n * (k.n + 1) / 2;
    std::vector<HostProgramSymbol*> symbols;
    if (k.bySymbols) {
      const double byRows[] = {1, 0, 0, 2, 3, 0, 4, 5, 6};
      for (int32_t i = 0; i < k.n; ++i)
        for (int32_t j = 0; j < k.n; ++j)
          symbols.push_back(
              m.symbol("f" + std::to_string(i) + std::to_string(j), byRows[3 * i + j]));
      d.cov.elementCount = k.n * k.n;
      d.cov.symbols = m.list(symbols);
    } else {
      d.cov.elementCount = d.cov.freeElements = free;
    }
    const std::unique_ptr<HostProgramSymbol*, decltype(&std::free)> own(d.cov.symbols.items,
                                                                        &std::free);
    sizes(m, k.n, d.diffuseCount, rw ? k.n : 0);
    ASSERT_EQ(m.assemble(k.bySymbols ? 0 : free), 0);
    if (!k.bySymbols) {
      const double L[] = {1, 2, 3, 4, 5, 6};
      std::copy(L, L + free, m.values.begin());
    }
    ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 0, m.c), 0);
    const Dense& expected = k.n == 2 ? expected2 : expected3;
    expectNear(m.Q(), expected, 1e-13);
    if (!rw) expectNear(m.P0(), expected, 1e-13);
  }
}

// A general block of width 2 whose full transition and diagonal initial covariance come from
// program symbols: the initial call writes T = [0.9 0.2; -0.1 0.7] (and its transpose) and
// P0 = diag(3, 4) from the symbols' current values; new values are taken at the next call.
TEST(SspSystemAtTime, GeneralBlockFromProgramSymbols) {
  Model m;
  SspStateDecl& d = constantState(m, kSspStateGeneral, 2, 2, 0);
  HostProgramSymbol* t[] = {m.symbol("t11", 0.9), m.symbol("t12", 0.2), m.symbol("t21", -0.1),
                            m.symbol("t22", 0.7)};
  d.tForm = kSspFormFull;
  d.tElementCount = 4;
  d.tSymbols = m.list({t[0], t[1], t[2], t[3]});
  d.cov1.form = kSspFormDiagonal;
  d.cov1.elementCount = 2;
  d.cov1.symbols = m.list({m.symbol("p1", 3.0), m.symbol("p2", 4.0)});
  // The two lists' items are the test's own: freed when it ends, however it ends.
  const std::unique_ptr<HostProgramSymbol*, decltype(&std::free)> ownT(d.tSymbols.items,
                                                                       &std::free);
  const std::unique_ptr<HostProgramSymbol*, decltype(&std::free)> ownP0(d.cov1.symbols.items,
                                                                        &std::free);
  sizes(m, 2, 0, 4);
  ASSERT_EQ(m.assemble(0), 0);
  ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
  expectNear(m.T(), {{0.9, 0.2}, {-0.1, 0.7}});
  expectTransposed(m);
  expectNear(m.P0(), {{3, 0}, {0, 4}});
  *t[2]->value = 0.5;
  ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
  expectNear(m.T(), {{0.9, 0.2}, {0.5, 0.7}});
  expectTransposed(m);
}

// An irregular held in the state with an estimated variance: the initial call puts it in P0 and
// Q; a per-time call updates Q only.
TEST(SspSystemAtTime, IrregularInTheState) {
  Model m;
  SspIrregDecl& irreg = m.irregs.emplace_back();
  irreg.used = 1;
  irreg.carriedInState = 1;
  sizes(m, 1, 0, 0);
  ASSERT_EQ(m.assemble(1), 0);
  m.values[0] = 0.7;
  ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 0, m.c), 0);
  EXPECT_EQ(m.P0()[0][0], 0.7);
  EXPECT_EQ(m.Q()[0][0], 0.7);
  m.values[0] = 0.9;
  ASSERT_EQ(sspSystemAtTime(1, 1.0, 0, 0, m.c), 0);
  EXPECT_EQ(m.P0()[0][0], 0.7);
  EXPECT_EQ(m.Q()[0][0], 0.9);
}

// A DEPLAG response y on a random-walk base state (variance 0.25) with one lag whose
// coefficient is the program symbol phi. Its carried row (state 1) takes z' T and z' Q for the
// loading z = 2 of observation t+1, then phi: T row 1 = [2, phi], Q(1,0) = 0.5, Q(1,1) = 1.
// A missing phi gives message 229 with observation t+1 at every call and counts it.
TEST(SspSystemAtTime, CarriedDeplagRowAndItsMissingCoefficient) {
  Model m;
  SspTrendDecl& t = addTrend(m, kSspTrendRandomWalk, 1, 1);
  t.varianceFixed = 1;
  t.varianceValue = m.numbers({0.25});
  t.transitionConstant = t.covariancesConstant = t.transitionKnown = t.allFixed = 1;
  SspModelDecl& model = m.models.emplace_back();
  model.response = m.fake.symbol("y");
  HostProgramSymbol* phi = m.symbol("phi", kRtMissing);
  SspDeplagIndex index{};
  index.n = 1;
  index.takesPart = m.ints({1});
  index.firstLagState = m.ints({-1});
  index.largestLagUsed = m.ints({1});
  index.lagCount = m.ints({1});
  index.largestLag = m.ints({1});
  index.valuesGiven = m.ints({0});
  index.estimated = m.ints({0});
  index.symbolsGiven = m.ints({1});
  index.estimatedCount = m.ints({0});
  index.firstElementParameter = m.ints({0});
  int32_t* lagStates = m.ints({1});
  index.lagStateIndices = &lagStates;
  HostProgramSymbol* symbols[] = {phi};
  HostProgramSymbol** cell = symbols;
  index.coefficientSymbols = &cell;
  m.c.decls.deplagIndex = &index;
  m.c.decls.deplagIndexedCount = 1;
  m.c.model.baseStateDim = 1;
  sizes(m, 2, 2, 3);
  ASSERT_EQ(m.assemble(0), 0);
  ASSERT_EQ(index.firstLagState[0], 1);
  m.c.data.nObs = 10;
  std::vector<double> loadings(10, 2.0);
  m.c.model.respStateLoading = loadings.data();
  const std::string text = sspMessageText(229, {"phi", "y", "6"});
  for (int32_t call = 1; call <= 2; ++call) {
    EXPECT_EQ(sspSystemAtTime(5, 1.0, 0, 1, m.c), 1);
    EXPECT_EQ(m.c.estimation.missingNoteCount, call);
    EXPECT_EQ(std::count_if(m.host.log.begin(), m.host.log.end(),
                            [&](const ssm_test::LogLine& l) { return l.text == text; }),
              call);
  }
  *phi->value = 0.4;
  ASSERT_EQ(sspSystemAtTime(5, 1.0, 0, 1, m.c), 0);
  expectNear(m.T(), {{1, 0}, {2, 0.4}});
  expectTransposed(m);
  expectNear(m.Q(), {{0.25, 0.5}, {0.5, 1.0}});
}

// The basic structural model with given variances: a monthly trigonometric season (variance
// 0.03, states 0 to 10) and a local linear trend (level 0.01, slope 0.002, states 11 and 12),
// against the textbook system built by the python3 script below (season harmonic j: rotation by
// 2 pi j / 12, the sixth harmonic -1; trend [1 1; 0 1]); Q = diag(0.03 x 11, 0.01, 0.002).
//   for j in 1..5: c,s = math.cos(2*math.pi*j/12), math.sin(2*math.pi*j/12); T[o:o+2,o:o+2] =
//   [[c,s],[-s,c]]; T[10][10] = -1; T[11][11] = T[11][12] = T[12][12] = 1
TEST(SspSystemAtTime, BasicStructuralModel) {
  const Dense expectedT = {
      {0.86602540378443871, 0.49999999999999994, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {-0.49999999999999994, 0.86602540378443871, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0.50000000000000011, 0.8660254037844386, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, -0.8660254037844386, 0.50000000000000011, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 6.123233995736766e-17, 1, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, -1, 6.123233995736766e-17, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, -0.49999999999999978, 0.86602540378443871, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, -0.86602540378443871, -0.49999999999999978, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, -0.86602540378443871, 0.49999999999999994, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, -0.49999999999999994, -0.86602540378443871, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
  };
  Model m;
  SspStateDecl& season = constantState(m, kSspStateSeason, 1, 11, 11);
  season.seasonLength = 12;
  season.harmonicCount = season.highestHarmonic = 6;
  season.harmonics = m.ints({1, 2, 3, 4, 5, 6});
  freeCov(season.cov, kSspFormIdentity, 1);
  SspTrendDecl& trend = addTrend(m, kSspTrendLocalLinear, 2, 2);
  trend.transitionConstant = trend.covariancesConstant = trend.transitionKnown = 1;
  SspIrregDecl& irreg = m.irregs.emplace_back();
  irreg.used = 1;
  sizes(m, 13, 13, 21 + 3);
  ASSERT_EQ(m.assemble(4), 0);
  *m.states[0].cov.values = 0.03;
  m.trends[0].varianceValue[0] = 0.01;
  m.trends[0].slopeVarianceValue[0] = 0.002;
  const Dense P0 = m.P0();
  ASSERT_EQ(sspSystemAtTime(0, 0.0, 1, 1, m.c), 0);
  expectNear(m.T(), expectedT, 1e-15);
  expectTransposed(m);
  Dense expectedQ(13, std::vector<double>(13, 0.0));
  for (int32_t i = 0; i < 11; ++i) expectedQ[i][i] = 0.03;
  expectedQ[11][11] = 0.01;
  expectedQ[12][12] = 0.002;
  expectNear(m.Q(), expectedQ, 1e-15);
  // Every state is diffuse: the initial call leaves P0 as assembled.
  expectNear(m.P0(), P0, 0.0);
}

}  // namespace
}  // namespace ssm_matrices_test
