// The stored-model path's STATE element writers against the main path's writers of the same
// element (the main path is the oracle: same Q, P* and T entry for entry), and against values
// worked out independently for the damped cycle, the season harmonics and a factor form.
#include "procs/statespace/stored/run_block_fillers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/system_at_time.h"
#include "runtime/missing.h"
#include "ssm_run_fixture.h"
#include "statespace/sparse_rows.h"

namespace {

using namespace ssm;

double packed(const std::vector<double>& m, int32_t i, int32_t j) {
  return i >= j ? m[static_cast<size_t>(i * (i + 1) / 2 + j)]
                : m[static_cast<size_t>(j * (j + 1) / 2 + i)];
}

// One element of order a on both paths, with stored numbers.
struct BothBlocks {
  int32_t a;
  SspContext main{};
  SspStateDecl decl{};
  std::vector<double> mainQ, mainP, work;
  SspModelPart model{};
  SspElement element{};
  SspRunSystem system{};
  std::vector<double> runQ, runP, scratch;
  double rho = kRtMissing;

  explicit BothBlocks(int32_t order) : a(order) {
    const size_t packedSize = static_cast<size_t>(a * (a + 1) / 2);
    mainQ.assign(packedSize, -7.0), mainP.assign(packedSize, -7.0);
    runQ.assign(packedSize, -7.0), runP.assign(packedSize, -7.0);
    work.assign(static_cast<size_t>(4 * (a * a + a)), 0.0);
    main.model.stateDim = a;
    main.model.disturbanceCov = mainQ.data();
    main.model.initialCov = mainP.data();
    main.model.systemWork = work.data();
    decl.used = 1;
    element.used = 1;
    element.rhoValue = element.periodValue = kRtMissing;
    element.rhoParm = element.periodParm = -1;
    model.stateCount = 1;
    model.stateRecords = &element;
    system.stateDim = a;
    system.disturbanceCov = runQ.data();
    system.initialCov = runP.data();
  }
  // Kind, series count, width and the covariance option, the same on both paths.
  void element_(int32_t kind, int32_t series, int32_t width, int32_t form, uint8_t factor,
                std::vector<double>& values) {
    decl.kind = element.kind = kind;
    decl.seriesCount = element.seriesCount = series;
    decl.width = element.width = width;
    decl.firstStateIndex = element.firstStateIndex = 0;
    decl.cov.form = element.cov.form = form;
    decl.cov.asFactor = element.cov.asFactor = factor;
    decl.cov.elementCount = element.cov.elementCount = static_cast<int32_t>(values.size());
    decl.cov.values = element.cov.values = values.data();
  }
  void cycle(double damping) {
    rho = damping;
    decl.rhoValue = &rho;
    element.rhoValue = damping;
  }
  void predefined(double gap, int32_t initial) {
    sspItemCovAtGap(decl, gap, initial, main);
    scratch.assign(static_cast<size_t>(sspBlockFillerScratch(model)), 0.0);
    EXPECT_EQ(sspPredefinedCovB(0, gap, initial, model, system, scratch.data(), nullptr), 0);
  }
  void general(int32_t initial) {
    sspItemCovBlock(decl, initial, main, work.data());
    scratch.assign(static_cast<size_t>(sspBlockFillerScratch(model)), 0.0);
    EXPECT_EQ(sspBlockCovB(0, initial, model, system, scratch.data(), nullptr), 0);
  }
  void expectSame() const {
    EXPECT_EQ(runQ, mainQ);
    EXPECT_EQ(runP, mainP);
  }
};

// Independent values (python): rho = 0.8, variance 1: P* = 1 / (1 - rho^2) = 2.7777777777777786;
// in continuous time over a gap of 2: Q = (rho^4 - 1) / (2 ln rho) = 1.3229152187522872 and
// P* = -1 / (2 ln rho) = 2.2407100588622755.
TEST(SsmRunBlockFillersTest, DampedCycleInDiscreteAndContinuousTime) {
  std::vector<double> variance = {1.0};
  BothBlocks d(2);
  d.element_(kSspStateCycle, 1, 2, kSspFormIdentity, 0, variance);
  d.cycle(0.8);
  d.predefined(1.0, 1);
  d.expectSame();
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(packed(d.runQ, i, i), 1.0);
    EXPECT_NEAR(packed(d.runP, i, i), 2.7777777777777786, 1e-14);
  }
  BothBlocks c(2);
  c.element_(kSspStateCycle, 1, 2, kSspFormIdentity, 0, variance);
  c.cycle(0.8);
  c.decl.continuousTime = c.element.continuousTime = 1;
  c.predefined(2.0, 1);
  c.expectSame();
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(packed(c.runQ, i, i), 1.3229152187522872, 1e-14);
    EXPECT_NEAR(packed(c.runP, i, i), 2.2407100588622755, 1e-14);
  }
  // A damping of 1 or more: Q grows with the gap and P* is not written.
  BothBlocks u(2);
  u.element_(kSspStateCycle, 1, 2, kSspFormIdentity, 0, variance);
  u.cycle(1.0);
  u.decl.continuousTime = u.element.continuousTime = 1;
  u.predefined(3.0, 1);
  u.expectSame();
  EXPECT_EQ(packed(u.runQ, 1, 1), 3.0);
  EXPECT_EQ(packed(u.runP, 1, 1), -7.0);
}

// A season of length 12 has harmonics 1 to 6, the sixth without a sine state; length 7 has
// three harmonics, each with both states.
TEST(SsmRunBlockFillersTest, SeasonHarmonics) {
  std::vector<double> variance = {0.5};
  for (int32_t length : {12, 7}) {
    const int32_t harmonics = length / 2;
    std::vector<int32_t> numbers;
    for (int32_t h = 1; h <= harmonics; ++h) numbers.push_back(h);
    const int32_t width = length - 1;
    BothBlocks s(width + 1);
    s.element_(kSspStateSeason, 1, width, kSspFormIdentity, 0, variance);
    s.decl.seasonLength = s.element.seasonLength = length;
    s.decl.harmonicCount = s.element.harmonicCount = harmonics;
    s.decl.harmonics = s.element.harmonics = numbers.data();
    s.predefined(1.0, 1);
    s.expectSame();
    int32_t written = 0;
    for (int32_t i = 0; i <= width; ++i) written += packed(s.runQ, i, i) == 0.5 ? 1 : 0;
    EXPECT_EQ(written, width) << length;  // every state of the season but none beyond it
    EXPECT_EQ(packed(s.runQ, width, width), -7.0) << length;
  }
}

TEST(SsmRunBlockFillersTest, WhiteNoiseRandomWalkAndFactorForms) {
  std::vector<double> cov = {2.0, 0.5, 3.0};  // full 2 x 2 lower rows: (2), (0.5, 3)
  BothBlocks w(2);
  w.element_(kSspStateWhiteNoise, 2, 2, kSspFormFull, 0, cov);
  std::vector<double> dense = {2.0, 0.5, 0.5, 3.0};
  w.decl.cov.values = w.element.cov.values = dense.data();
  w.predefined(1.0, 1);
  w.expectSame();
  EXPECT_EQ(w.runQ, w.runP);  // white noise starts from its own distribution
  EXPECT_EQ(packed(w.runQ, 1, 0), 0.5);
  BothBlocks r(1);
  std::vector<double> one = {4.0};
  r.element_(kSspStateRandomWalk, 1, 1, kSspFormIdentity, 0, one);
  r.predefined(1.0, 1);
  r.expectSame();
  EXPECT_EQ(r.runQ[0], 4.0);
  EXPECT_EQ(r.runP[0], -7.0);  // a random walk gets no P* here
  // A general element, scalar form 0.5 as a factor: 0.25 on each diagonal entry.
  BothBlocks g(3);
  std::vector<double> half = {0.5};
  g.element_(kSspStateGeneral, 1, 3, kSspFormIdentity, 1, half);
  g.general(0);
  g.expectSame();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(packed(g.runQ, i, i), 0.25);
  EXPECT_EQ(packed(g.runQ, 1, 0), 0.0);
  // A full factor F (3 x 2, row-packed trapezoid 1; 2, 3; 4, 5): F F' by hand.
  BothBlocks f(3);
  std::vector<double> factor = {1, 2, 3, 4, 5};
  f.element_(kSspStateGeneral, 1, 3, kSspFormFull, 1, factor);
  f.decl.cov.rank = f.element.cov.rank = 2;
  f.general(0);
  f.expectSame();
  const double F[3][2] = {{1, 0}, {2, 3}, {4, 5}};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j <= i; ++j)
      EXPECT_EQ(packed(f.runQ, i, j), F[i][0] * F[j][0] + F[i][1] * F[j][1]) << i << j;
}

// The initial covariance of a general element (COV1) goes into P* and leaves Q alone, and the
// disturbance covariance (COV) into Q leaving P* alone; each from its own description. Values
// by hand: a full COV1 [[2, 0.5], [0.5, 3]] beside a diagonal COV (4, 9); a COV1 factor of
// order 1, the column (1, 2, 3), gives F F' = [[1, 2, 3], [2, 4, 6], [3, 6, 9]]; with one A1
// column the COV1 block covers the order-2 non-diffuse part only, the third row stays as it was.
TEST(SsmRunBlockFillersTest, InitialCovarianceFromItsOwnDescription) {
  const double untouched = -7.0;
  struct Case {
    const char* what;
    int32_t width;
    int32_t a1Count;
    int32_t cov1Form;
    uint8_t cov1Factor;
    int32_t cov1Order;
    std::vector<double> cov1;
    std::vector<std::vector<double>> expectedP;  // lower rows; `untouched` where not written
  };
  const Case cases[] = {
      {"full", 2, 0, kSspFormFull, 0, 0, {2, 0.5, 0.5, 3}, {{2}, {0.5, 3}}},
      {"factor of order 1", 3, 0, kSspFormFull, 1, 1, {1, 2, 3}, {{1}, {2, 4}, {3, 6, 9}}},
      {"order 2 beside an A1 column",
       3,
       1,
       kSspFormFull,
       0,
       2,
       {5, 1, 1, 6},
       {{5}, {1, 6}, {untouched, untouched, untouched}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> cov = {4, 9, 16};
    cov.resize(static_cast<size_t>(c.width));
    std::vector<double> cov1 = c.cov1;
    BothBlocks b(c.width);
    b.element_(kSspStateGeneral, 1, c.width, kSspFormDiagonal, 0, cov);
    SspCovarianceSpec& d = b.decl.cov1;
    d.form = c.cov1Form;
    d.asFactor = c.cov1Factor;
    d.order = d.rank = c.cov1Order;
    d.elementCount = static_cast<int32_t>(cov1.size());
    d.values = cov1.data();
    SspMatrixSpec& e = b.element.cov1;
    e.form = c.cov1Form;
    e.asFactor = c.cov1Factor;
    e.order = e.rank = c.cov1Order;
    e.elementCount = static_cast<int32_t>(cov1.size());
    e.values = cov1.data();
    b.decl.a1Count = b.element.a1Count = c.a1Count;
    b.general(1);
    b.expectSame();
    for (int32_t i = 0; i < c.width; ++i) {
      for (int32_t j = 0; j <= i; ++j) {
        EXPECT_EQ(packed(b.runP, i, j), c.expectedP[size_t(i)][size_t(j)]) << i << j;
        EXPECT_EQ(packed(b.runQ, i, j), untouched) << i << j;
      }
    }
    b.general(0);
    b.expectSame();
    for (int32_t i = 0; i < c.width; ++i)
      for (int32_t j = 0; j <= i; ++j) {
        EXPECT_EQ(packed(b.runQ, i, j), i == j ? cov[size_t(i)] : 0.0) << i << j;
        EXPECT_EQ(packed(b.runP, i, j), c.expectedP[size_t(i)][size_t(j)]) << i << j;
      }
  }
}

// The transition of a general element from program symbols: T's stored entries take the values
// row-major, its transposed copy the transposed ones; an ARMA innovation covariance without a
// description is all zero.
TEST(SsmRunBlockFillersTest, GeneralTransitionFromTheProgram) {
  ssm_run_test::LoadedProgram p("parms a; t11 = a; t12 = 2 * a; t21 = 0.5; t22 = a * a;");
  std::vector<SparseEntry> entries = {{0, 1}, {1, 1}, {0, 1}, {1, 1}};
  std::vector<SparseEntry> entriesT = entries;
  std::vector<SparseRowSlot> rows = {{&entries[0], 2}, {&entries[2], 2}};
  std::vector<SparseRowSlot> rowsT = {{&entriesT[0], 2}, {&entriesT[2], 2}};
  SparseRows T{2, 2, 4, rows.data(), entries.data()};
  SparseRows Tt{2, 2, 4, rowsT.data(), entriesT.data()};
  SspElement element{};
  element.width = 2;
  element.used = 1;
  element.transition.form = kSspFormFull;
  element.transition.elementCount = 4;
  element.transition.symbols = p.list({"t11", "t12", "t21", "t22"});
  SspModelPart model{};
  model.stateCount = 1;
  model.stateRecords = &element;
  SspRunLayout layout{};
  layout.system.transition = &T;
  layout.transitionT = &Tt;
  p.value("a") = 3.0;
  ASSERT_EQ(p.run(), 0);
  ASSERT_EQ(sspGeneralTransB(0, 1, model, layout, p.program()), 0);
  EXPECT_EQ(entries[0].value, 3.0);
  EXPECT_EQ(entries[1].value, 6.0);
  EXPECT_EQ(entries[2].value, 0.5);
  EXPECT_EQ(entries[3].value, 9.0);
  EXPECT_EQ(entriesT[1].value, 0.5);  // T'(0, 1) = T(1, 0)
  EXPECT_EQ(entriesT[2].value, 6.0);
  // An ARMA element without a disturbance covariance: its covariances write nothing.
  SspArmaSpec arma{};
  arma.spec.p = 1;
  element.kind = kSspStateVarma;
  element.arma = &arma;
  element.seriesCount = 2;
  std::vector<double> Q(3, -1.0), P(3, -1.0), sigma(3, -1.0), work(16, 0.0), fillers(16, 0.0);
  SspRunSystem system{};
  system.stateDim = 2;
  system.disturbanceCov = Q.data();
  system.initialCov = P.data();
  SspVarmaCovScratch scratch;
  scratch.sigma = sigma.data();
  scratch.varmaWork = work.data();
  EXPECT_EQ(sspVarmaCovB(0, 1, model, system, scratch, fillers.data(), p.program()), 0);
  EXPECT_EQ(Q, (std::vector<double>{-1, -1, -1}));
  EXPECT_EQ(P, (std::vector<double>{-1, -1, -1}));
  EXPECT_EQ(sigma, (std::vector<double>{-1, -1, -1}));
}

}  // namespace
