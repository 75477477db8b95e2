// Tests of the UCM's state layout and system matrices (against the transition and covariance
// written out by hand, and the stationary covariance of a higher-order cycle against the
// solution of its Lyapunov equation P = T P T' + Q), the block-season time step, the fast
// covariance products, and the system update's sound handling of values the Part leaves open.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/ucm_status.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "statespace/block_transition.h"
#include "statespace/sparse_rows.h"
#include "support/example_data.h"
#include "ucm_model_fixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

// T as a dense n by n matrix.
std::vector<double> dense(const SparseRows* T) {
  std::vector<double> out(size_t(T->rows) * T->columns, 0.0);
  for (int32_t i = 0; i < T->rows; ++i)
    for (int32_t e = 0; e < T->rowTable[i].count; ++e)
      out[size_t(i) * T->columns + T->rowTable[i].first[e].column] += T->rowTable[i].first[e].value;
  return out;
}

double at(const double* packed, int32_t i, int32_t j) {
  return packed[i >= j ? ivlPackedIndex(i, j) : ivlPackedIndex(j, i)];
}

class UcmSystemTest : public ucmtest::ModelTest {
 protected:
  WorkModel& model(const std::string& body, std::vector<double> y = {}) {
    if (y.empty()) y = test_support::exampleSeries("airline.csv", true);
    UcmStateSpace* s = buildForValues(describe(spec(body)), y);
    EXPECT_NE(s, nullptr);
    return s->model;
  }
  void expectTransition(const WorkModel& m, int32_t first, const std::vector<double>& block) {
    const int32_t size = static_cast<int32_t>(std::lround(std::sqrt(double(block.size()))));
    const std::vector<double> T = dense(m.transition);
    for (int32_t i = 0; i < size; ++i)
      for (int32_t j = 0; j < size; ++j)
        EXPECT_NEAR(T[size_t(first + i) * m.stateDim + first + j], block[size_t(i) * size + j],
                    1e-15)
            << i << ", " << j;
  }
};

TEST_F(UcmSystemTest, LayoutsOfTheComponents) {
  WorkModel& level = model(R"(<Level initialVariance="3"/>)");
  EXPECT_EQ(level.stateDim, 1);
  EXPECT_EQ(level.diffuseCount, 1);
  expectTransition(level, 0, {1});
  EXPECT_EQ(level.disturbanceCov[0], 3.0);
  EXPECT_EQ(level.initialDiffuse[0], 1.0);
  EXPECT_EQ(level.initialCov[0], 0.0);

  WorkModel& trend = model(R"(<Level initialVariance="1"/><Slope initialVariance="2"/>)");
  expectTransition(trend, 0, {1, 1, 0, 1});

  WorkModel& dummy = model(R"(<Level initialVariance="1"/>
      <Season length="4" initialVariance="5"/>)");
  EXPECT_EQ(dummy.stateDim, 4);
  expectTransition(dummy, 1, {-1, -1, -1, 1, 0, 0, 0, 1, 0});
  EXPECT_EQ(at(dummy.disturbanceCov, 1, 1), 5.0);
  EXPECT_EQ(at(dummy.disturbanceCov, 2, 2), 0.0);
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(at(dummy.initialDiffuse, i, i), 1.0);

  // Length 4: one rotation by pi/2 and the half-length state; length 5: angles 2pi/5, 4pi/5.
  WorkModel& trig4 = model(R"(<Level initialVariance="1"/>
      <Season length="4" type="TRIG" initialVariance="5"/>)");
  expectTransition(trig4, 1, {std::cos(kPi / 2), 1, 0, -1, std::cos(kPi / 2), 0, 0, 0, -1});
  WorkModel& trig5 = model(R"(<Level initialVariance="1"/>
      <Season length="5" type="TRIG" initialVariance="5"/>)");
  const double c1 = std::cos(2 * kPi / 5), s1 = std::sin(2 * kPi / 5);
  const double c2 = std::cos(4 * kPi / 5), s2 = std::sin(4 * kPi / 5);
  expectTransition(trig5, 1, {c1, s1, 0, 0, -s1, c1, 0, 0, 0, 0, c2, s2, 0, 0, -s2, c2});
  // The observation loads the cosine states of a trigonometric season.
  EXPECT_EQ(trig5.obsLoading[1], 1.0);
  EXPECT_EQ(trig5.obsLoading[2], 0.0);
  EXPECT_EQ(trig5.obsLoading[3], 1.0);

  // A stationary cycle of order 1, damping 0.9 and disturbance variance 0.19: Q = 0.19 I and
  // P* = 0.19 / (1 - 0.81) I = I on its two states.
  WorkModel& cycle = model(R"(<Level initialVariance="1"/><Cycle nCycles="1">
      <CycleTerm index="0" period="8" dampingFactor="0.9" initialVariance="0.19"/></Cycle>)");
  EXPECT_EQ(cycle.diffuseCount, 1);
  for (int32_t i : {1, 2}) {
    EXPECT_NEAR(at(cycle.disturbanceCov, i, i), 0.19, 1e-15);
    EXPECT_NEAR(at(cycle.initialCov, i, i), 1.0, 1e-15);
  }
}

TEST_F(UcmSystemTest, HarmonicListSeasonStates) {
  struct Case {
    int32_t length;
    std::vector<int32_t> harmonics;
    int32_t states;
  };
  const Case cases[] = {{12, {1, 6}, 3}, {12, {1, 5}, 4}, {7, {3}, 2}};
  for (const Case& c : cases) {
    UcmDescription* d = describe(spec(R"(<Level initialVariance="1"/>)"));
    UvTrSeason season{};
    season.slength = c.length;
    season.variance = 1.0;
    season.nharm = int32_t(c.harmonics.size());
    season.harm = const_cast<int32_t*>(c.harmonics.data());
    d->ucm.TrSeason = &season;
    d->ucm.ntrseason = 1;
    UcmStateSpace* s = buildForValues(d, test_support::exampleSeries("airline.csv", true));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->model.stateDim, 1 + c.states) << c.length;
  }
}

// The stationary covariance of a cycle of order 2 or 3 solves P = T P T' + Q (iterated here
// to its fixed point from zero). For order 2 the diagonal of the last block is q / (1 - rho^2)
// and of the first q (1 + rho^2) / (1 - rho^2)^3.
TEST_F(UcmSystemTest, StationaryCovarianceOfHigherOrderCycles) {
  for (int32_t order : {2, 3}) {
    SCOPED_TRACE(order);
    UcmDescription* d = describe(spec(R"(<Cycle nCycles="1"><CycleTerm index="0" period="7"
        dampingFactor="0.8" initialVariance="0.5"/></Cycle>)"));
    d->ucm.Cycle[0].order = order;
    UcmStateSpace* s = buildForValues(d, test_support::exampleSeries("lynx.csv"));
    ASSERT_NE(s, nullptr);
    const WorkModel& m = s->model;
    const int32_t n = 2 * order;
    ASSERT_EQ(m.stateDim, n);
    const std::vector<double> T = dense(m.transition);
    std::vector<double> P(size_t(n) * n, 0.0), next(P.size());
    for (int32_t iteration = 0; iteration < 4000; ++iteration) {
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
          double sum = at(m.disturbanceCov, i, j);
          for (int32_t k = 0; k < n; ++k)
            for (int32_t l = 0; l < n; ++l) sum += T[i * n + k] * P[k * n + l] * T[j * n + l];
          next[size_t(i) * n + j] = sum;
        }
      P = next;
    }
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j)
        EXPECT_NEAR(at(m.initialCov, i, j), P[size_t(i) * n + j], 1e-11 * std::fabs(P[0]))
            << i << ", " << j;
    if (order == 2) {
      EXPECT_NEAR(P[3 * 4 + 3], 0.5 / (1 - 0.64), 1e-12);
      EXPECT_NEAR(P[0], 0.5 * (1 + 0.64) / std::pow(1 - 0.64, 3), 1e-12);
    }
  }
}

// A block season of 3 blocks of 4 observations with offset 1 switches to its seasonal rows
// at the time points t with (1 + t) mod 4 = 0 and keeps its values at all others.
TEST_F(UcmSystemTest, BlockSeasonSwitchesAtBlockBoundaries) {
  WorkModel& m = model(R"(<Level initialVariance="1"/>
      <BlockSeason length="3" blocksize="4" offset="1" initialVariance="2"/>)");
  ASSERT_EQ(m.systemOps.timeVarying, 1);
  ASSERT_EQ(m.pairs, nullptr);
  for (int32_t t = 0; t < 12; ++t) {
    FilterSystemStep step{};
    step.time = t;
    m.systemOps.setTime(&m.systemOps, &step, 1);
    const std::vector<double> T = dense(m.transition);
    const bool boundary = (1 + t) % 4 == 0;
    EXPECT_EQ(T[1 * 3 + 1], boundary ? -1.0 : 1.0) << t;
    EXPECT_EQ(T[1 * 3 + 2], boundary ? -1.0 : 0.0) << t;
    EXPECT_EQ(T[2 * 3 + 1], boundary ? 1.0 : 0.0) << t;
    // The transpose follows.
    const std::vector<double> Tt = dense(m.transitionT);
    EXPECT_EQ(Tt[2 * 3 + 1], T[1 * 3 + 2]) << t;
  }
}

// The fast covariance products (diagonal blocks for a trigonometric season and a cycle, pair
// lists for a dummy season, whose first row spans the season) agree with the sparse sandwich,
// for T P T' and T' N T, with and without accumulation, and T times a block of columns with the
// sparse product.
TEST_F(UcmSystemTest, FastProductsGiveTheSandwich) {
  struct Case {
    const char* season;
    int32_t fast;
  };
  for (const Case& c : {Case{R"(type="TRIG")", 2}, Case{"", 1}}) {
    WorkModel& m = model(std::string(R"(<Irregular initialVariance="1"/>
        <Level initialVariance="1"/><Slope initialVariance="1"/><Season length="12" )") +
                         c.season + R"( initialVariance="1"/>
        <Cycle nCycles="1"><CycleTerm index="0" period="30" dampingFactor="0.9"
                                      initialVariance="1"/></Cycle>)");
    SCOPED_TRACE(c.fast);
    ASSERT_EQ(m.fastProducts, c.fast);
    const int32_t n = m.stateDim;
    const int64_t size = int64_t(n) * (n + 1) / 2;
    std::vector<double> P(size);
    for (int64_t e = 0; e < size; ++e) P[e] = std::sin(0.37 * double(e)) + (e % 7 == 0 ? 3 : 0);
    for (int32_t transposed : {0, 1}) {
      const SparseRows* T = transposed ? m.transitionT : m.transition;
      std::vector<double> direct(size, 0.0), fast(size, 0.0), twice(size, 0.0);
      ssnSparseSandwichPacked(direct.data(), T, P.data(), T, 0);
      auto product = transposed ? m.systemOps.propagateTransposed : m.systemOps.propagateCovariance;
      product(&m.systemOps, P.data(), fast.data(), 0);
      twice = fast;
      product(&m.systemOps, P.data(), twice.data(), 1);
      for (int64_t e = 0; e < size; ++e) {
        EXPECT_NEAR(fast[e], direct[e], 1e-13) << transposed << " " << e;
        EXPECT_NEAR(twice[e], 2 * direct[e], 1e-13) << transposed << " " << e;
      }
    }
    std::vector<double> columns(size_t(n) * 3), viaOps(columns.size()), sparse(columns.size());
    for (size_t e = 0; e < columns.size(); ++e) columns[e] = std::cos(0.91 * double(e));
    m.systemOps.transitionTimesColumns(&m.systemOps, columns.data(), 3, viaOps.data());
    ssnSparseMulBlock(sparse.data(), m.transition, columns.data(), 3, 0);
    for (size_t e = 0; e < columns.size(); ++e) EXPECT_NEAR(viaOps[e], sparse[e], 1e-14) << e;
    // The filter's inline product with one state vector, from the blocks the system describes
    // (only a transition of diagonal blocks describes them), forms the sparse product's numbers
    // bit for bit: the filter's steady steps and its full steps must agree.
    EXPECT_EQ(m.systemOps.blocks != nullptr, c.fast == 2);
    const std::vector<double> x(columns.begin(), columns.begin() + n);
    std::vector<double> viaBlocks(x.size()), viaRows(x.size());
    ssnTransitionTimesVector(&m.systemOps, x.data(), viaBlocks.data());
    ssnSparseMulBlock(viaRows.data(), m.transition, x.data(), 1, 0);
    for (size_t r = 0; r < x.size(); ++r) EXPECT_EQ(viaBlocks[r], viaRows[r]) << r;
  }
}

// The update rewrites the autoregression's transition entry also when it is not stationary, and
// floors an irregular variance that maps to zero or below at 1e-12.
TEST_F(UcmSystemTest, UpdateFollowsTheParameters) {
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="0.1"/>
      <Level initialVariance="0.01"/><Autoregression dampingFactor="0.5"
                                                     initialVariance="0.02"/>)"));
  d->ucm.Autoreg.stationary = 0;
  d->ucm.estimation.varianceTransform = 0;
  UcmStateSpace* s = buildForValues(d, test_support::exampleSeries("lynx.csv", true));
  ASSERT_NE(s, nullptr);
  WorkModel& m = s->model;
  const int32_t h = m.autoreg.stateIndex;
  m.freeParams[m.autoreg.dampingIndex] = 0.3;  // bounded: x = 0.3 / sqrt(1.09)
  m.freeParams[m.irregular.varianceIndex] = -0.5;
  ASSERT_EQ(ucmUpdateSystem(m), 0);
  const double phi = 0.3 / std::sqrt(1.09);
  EXPECT_NEAR(m.transition->rowTable[h].first[0].value, phi, 1e-15);
  EXPECT_NEAR(dense(m.transitionT)[size_t(h) * m.stateDim + h], phi, 1e-15);
  EXPECT_EQ(m.irregular.variance, 1e-12);
}

// An ARMA irregular whose partial autocorrelation is pushed to 1 has no stationary
// covariance: the evaluation reports the failure and gives the missing value.
TEST_F(UcmSystemTest, FailingArmaMomentsGiveAStatusAndNoObjective) {
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="0.05"/>
      <Level initialVariance="0.002"/>)"));
  d->ucm.Irregular.p = 1;
  d->ucm.Irregular.narfact = 1;
  d->ucm.Irregular.arPoly = filters({{{1}, {0.5}}});
  UcmStateSpace* s = buildForValues(d, test_support::exampleSeries("lynx.csv", true));
  ASSERT_NE(s, nullptr);
  WorkModel& m = s->model;
  m.freeParams[m.irregular.arIndex] = 1.0;
  double objective = 0.0;
  EXPECT_NE(ucmLikelihood(m, &objective), 0);
  EXPECT_TRUE(rtIsMissing(objective));
}

// Dependent lags of total degree 2 after five component states.
TEST_F(UcmSystemTest, DependentLagLayout) {
  WorkModel& m = model(R"(<Irregular initialVariance="1"/><Level initialVariance="1"/>
      <Season length="4" initialVariance="1"/>
      <DependentLags numFactors="1"><Filter index="0" df="2">
        <FilterTerm index="0" degree="1" coefficient="0.5"/>
        <FilterTerm index="1" degree="2" coefficient="0.25"/></Filter></DependentLags>)");
  EXPECT_EQ(m.obsStateIndex, 5);
  EXPECT_EQ(m.stateDim, 7);
  const std::vector<double> T = dense(m.transition);
  // Row 5: z T over the components (irregular 0, level 1, season 1), then the lags.
  EXPECT_EQ(T[5 * 7 + 0], 0.0);
  EXPECT_EQ(T[5 * 7 + 1], 1.0);
  EXPECT_EQ(T[5 * 7 + 2], -1.0);
  EXPECT_EQ(T[5 * 7 + 5], 0.5);
  EXPECT_EQ(T[5 * 7 + 6], 0.25);
  EXPECT_EQ(T[6 * 7 + 5], 1.0);
  // The dependent value starts at the first observation; its lag starts diffuse.
  EXPECT_EQ(at(m.initialDiffuse, 5, 5), 0.0);
  EXPECT_EQ(m.initialState[5], std::log(112.0));
  EXPECT_TRUE(rtIsMissing(m.observations.y[0]));
  EXPECT_EQ(at(m.initialDiffuse, 6, 6), 1.0);
  EXPECT_EQ(m.diffuseCount, m.layoutDiffuseCount - 1);
}

}  // namespace

namespace {

// Observation loadings: ones on the level and on the cosine states of a trigonometric season
// (0, 2, ..., 10 for length 12; 0, 2, 4 for length 7), the input's values on its coefficient
// state row by row, and the unit vector at the dependent state with dependent lags.
TEST_F(UcmSystemTest, ObservationLoadings) {
  WorkModel& trig = model(R"(<Irregular initialVariance="1"/><Level initialVariance="1"/>
      <Season length="12" type="TRIG" initialVariance="1"/>
      <Season length="7" type="TRIG" initialVariance="1"/>)");
  EXPECT_EQ(trig.loadingVaries, 0);
  std::vector<double> expected(size_t(trig.stateDim), 0.0);
  expected[0] = 1.0;
  for (int32_t s : {0, 2, 4, 6, 8, 10}) expected[1 + s] = 1.0;
  for (int32_t s : {0, 2, 4}) expected[12 + s] = 1.0;
  for (int32_t i = 0; i < trig.stateDim; ++i) EXPECT_EQ(trig.obsLoading[i], expected[i]) << i;

  UcmDescription* d = describe(spec(R"(<UCMSpecTable numIndependent="1">
      <Level initialVariance="1"/></UCMSpecTable>)"));
  UcmStateSpace* s = buildForValues(d, {1.0, 2.0, 4.0}, {5.0, 6.0, 7.0});
  ASSERT_NE(s, nullptr);
  const WorkModel& input = s->model;
  ASSERT_EQ(input.stateDim, 2);
  EXPECT_EQ(input.loadingVaries, 1);
  for (int32_t t = 0; t < 3; ++t) {
    EXPECT_EQ(input.obsLoading[2 * t], 1.0);
    EXPECT_EQ(input.obsLoading[2 * t + 1], 5.0 + t);
  }

  WorkModel& lags = model(R"(<Irregular initialVariance="1"/><Level initialVariance="1"/>
      <DependentLags numFactors="1"><Filter index="0" df="1">
        <FilterTerm index="0" degree="1" coefficient="0.5"/></Filter></DependentLags>)");
  EXPECT_EQ(lags.obsLoading[0], 0.0);
  EXPECT_EQ(lags.obsLoading[1], 0.0);
  EXPECT_EQ(lags.obsLoading[2], 1.0);
  EXPECT_EQ(lags.signalLoading[0], 1.0);
  EXPECT_EQ(lags.signalLoading[1], 1.0);
}

// Output selectors: one per component, with its column count, every one on its own states.
TEST_F(UcmSystemTest, OutputSelectors) {
  UcmDescription* d = describe(spec(R"(<Irregular initialVariance="1"/>
      <Level initialVariance="1"/><Slope initialVariance="1"/>
      <Season length="12" type="TRIG" initialVariance="1"/><Season length="4" initialVariance="1"/>
      <Cycle nCycles="1"><CycleTerm index="0" period="30" dampingFactor="0.8"
                                    initialVariance="1"/></Cycle>)"));
  d->ucm.output.outputCount = 1;
  UcmStateSpace* s = buildForEstimation(d, test_support::exampleSeries("airline.csv", true));
  ASSERT_NE(s, nullptr);
  const WorkModel& m = s->model;
  struct Expected {
    int32_t kind, columns, first;
  };
  const Expected expected[] = {{2, 1, 0}, {3, 1, 1}, {4, 11, 2}, {4, 1, 13}, {5, 2, 16}};
  ASSERT_EQ(m.outputCount, 5);
  for (int32_t e = 0; e < 5; ++e) {
    const UcmOutputSelector& selector = m.outputSelectors[e];
    EXPECT_EQ(selector.kind, expected[e].kind);
    ASSERT_EQ(selector.columns, expected[e].columns);
    EXPECT_EQ(selector.rows, m.stateDim);
    for (int32_t c = 0; c < selector.columns; ++c) {
      double sum = 0.0;
      for (int32_t i = 0; i < m.stateDim; ++i) sum += selector.matrix[i * selector.columns + c];
      EXPECT_EQ(sum, 1.0);
      EXPECT_EQ(selector.matrix[(expected[e].first + c) * selector.columns + c], 1.0);
    }
  }
}

}  // namespace

namespace {

// The ARMA irregular's coefficients are searched as partial autocorrelations within +-0.9999:
// AR(2) (0.5, 0.2) starts at r_1 = 0.5 (1 + 0.2) / (1 - 0.04) = 0.625 and r_2 = 0.2, and an
// AR(1) start of 0.99995 (its own partial autocorrelation) starts at the bound.
TEST_F(UcmSystemTest, ArmaCoefficientsAreSearchedWithinTheirBounds) {
  const struct {
    std::vector<int32_t> lags;
    std::vector<double> coefficients, start;
  } cases[] = {{{1, 2}, {0.5, 0.2}, {0.625, 0.2}}, {{1}, {0.99995}, {0.9999}}};
  for (const auto& c : cases) {
    UcmDescription* d = describe(spec(R"(<Irregular initialVariance="0.05"/>
        <Level initialVariance="0.002"/>)"));
    d->ucm.Irregular.p = int32_t(c.lags.size());
    d->ucm.Irregular.narfact = 1;
    d->ucm.Irregular.arPoly = filters({{c.lags, c.coefficients}});
    UcmStateSpace* s = buildForEstimation(d, test_support::exampleSeries("lynx.csv", true));
    ASSERT_NE(s, nullptr);
    const WorkModel& m = s->model;
    for (size_t j = 0; j < c.start.size(); ++j) {
      const int32_t i = m.irregular.arIndex + int32_t(j);
      EXPECT_NEAR(m.freeParams[i], c.start[j], 1e-15) << j;
      EXPECT_EQ(m.freeLower[i], -0.9999) << j;
      EXPECT_EQ(m.freeUpper[i], 0.9999) << j;
    }
  }
}

// AR coefficients whose partial autocorrelations reach 1 in magnitude cannot be carried as
// partial autocorrelations: the build says so instead of dividing by zero.
TEST_F(UcmSystemTest, NonStationaryArStartIsRefused) {
  for (const std::vector<double>& coefficients :
       {std::vector<double>{1.2}, std::vector<double>{1.0}, std::vector<double>{0.5, 1.0}}) {
    UcmDescription* d = describe(spec(R"(<Irregular initialVariance="0.05"/>
        <Level initialVariance="0.002"/>)"));
    const int32_t p = int32_t(coefficients.size());
    std::vector<int32_t> lags;
    for (int32_t l = 1; l <= p; ++l) lags.push_back(l);
    d->ucm.Irregular.p = p;
    d->ucm.Irregular.narfact = 1;
    d->ucm.Irregular.arPoly = filters({{lags, coefficients}});
    UcmStateSpace* s = newStateSpace();
    EXPECT_EQ(ucmBuildForParams(spanOf(test_support::exampleSeries("lynx.csv", true)), d->ucm,
                                pool_, nullptr, nullptr, *s, 1),
              kUcmNonStationaryAr)
        << coefficients.back();
  }
}

}  // namespace
