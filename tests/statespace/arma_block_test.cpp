// Tests of the derivative tables of an ARMA state block (ssnArmaBlockMoments). The reference is
// the block itself: ssnArmaAutocovariances (checked against closed forms, truncated psi sums and
// a Lyapunov iteration in arma_moments_test.cpp) evaluated at perturbed sigma2, factor
// coefficients and partial autocorrelations, differenced centrally. Every buffer the routine
// writes carries guard cells that must stay untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "interval/serial_correlation.h"
#include "statespace/arma_moments.h"
#include "statespace/dense_algebra.h"
#include "support/owned_factor.h"

namespace {

using Factor = test_support::OwnedFactor;
using test_support::views;

struct Moments {
  int32_t status;
  std::vector<double> Q, P0, transition;
};

// Q, P0 and the transition coefficients of the block at (0, 0).
Moments reference(std::vector<Factor> ar, std::vector<Factor> ma, int32_t r, double sigma2,
                  bool wantP0 = true) {
  std::vector<FactorPolynomial> arViews = views(ar);
  std::vector<FactorPolynomial> maViews = views(ma);
  const int32_t arCount = static_cast<int32_t>(arViews.size());
  const int32_t maCount = static_cast<int32_t>(maViews.size());
  const ArmaWorkSize size =
      ssnArmaAutocovariancesWork(arCount, arViews.data(), maCount, maViews.data(), r);
  std::vector<double> doubles(size.doubles);
  std::vector<int32_t> ints(size.ints + 1);
  const int32_t packed = r * (r + 1) / 2;
  Moments out{0, std::vector<double>(packed), std::vector<double>(packed), std::vector<double>(r)};
  out.status = ssnArmaAutocovariances(sigma2, arViews.data(), arCount, maViews.data(), maCount, r,
                                      0, out.Q.data(), wantP0 ? out.P0.data() : nullptr,
                                      out.transition.data(), ints.data(), doubles.data());
  return out;
}

// Slots in output order: nonseasonal AR, seasonal AR, nonseasonal MA, seasonal MA.
constexpr int kSlots = 4;

struct BlockSetup {
  std::vector<Factor> ar;  // the listed factors, then the extra lag factor when it is included
  std::vector<Factor> ma;
  int32_t arFactorCount = 0;
  int32_t dimension = 0;
  bool variance = false;
  bool free[kSlots] = {};
  int32_t pacfIndex[kSlots] = {};
  int32_t lagOrderA = 0, lagOrderB = 0, lagSpan = 0, excludeLagBlock = 0;
  std::vector<double> parameters;
  double sigma2 = 1.0;

  Factor& factor(int slot) { return slot < 2 ? ar[slot] : ma[slot - 2]; }
  // Free factors take their coefficients from their partial autocorrelations.
  void coefficientsFromPacf() {
    for (int slot = 0; slot < kSlots; ++slot) {
      if (!free[slot]) continue;
      Factor& f = factor(slot);
      std::vector<double> work(f.coefficients.size());
      ivlPacfToAr(parameters.data() + pacfIndex[slot], static_cast<int32_t>(work.size()),
                  f.coefficients.data(), work.data());
    }
  }
};

constexpr int kGuard = 4;
constexpr double kSentinel = -12345.0;

// The record of one block with every table and workspace it needs, each with guard cells.
class BlockRun {
 public:
  explicit BlockRun(const BlockSetup& setup) : setup_(setup) {
    arViews_ = views(setup_.ar);
    maViews_ = views(setup_.ma);
    ArmaBlock& b = block_;
    b.blockStart = 3;  // where the caller would place the blocks; they are written at (0, 0)
    b.varianceDerivatives = setup_.variance ? 1 : 0;
    b.lagSpan = setup_.lagSpan;
    b.lagOrderA = setup_.lagOrderA;
    b.lagOrderB = setup_.lagOrderB;
    b.arFactorCount = setup_.arFactorCount;
    b.arFactors = arViews_.data();
    b.maFactorCount = static_cast<int32_t>(maViews_.size());
    b.maFactors = maViews_.data();
    b.arFree = setup_.free[0];
    b.seasonalArFree = setup_.free[1];
    b.maFree = setup_.free[2];
    b.seasonalMaFree = setup_.free[3];
    b.dimension = setup_.dimension;
    b.arPacfIndex = setup_.pacfIndex[0];
    b.seasonalArPacfIndex = setup_.pacfIndex[1];
    b.maPacfIndex = setup_.pacfIndex[2];
    b.seasonalMaPacfIndex = setup_.pacfIndex[3];
    b.excludeLagBlock = setup_.excludeLagBlock;
    sizesStatus_ = ssnArmaBlockSizes(&b, &sizes_);
    if (sizesStatus_ != 0) return;

    cov_ = table(sizes_.entryCount, sizes_.packedSize);
    init_ = table(sizes_.entryCount, sizes_.packedSize);
    transition_ = table(sizes_.entryCount, sizes_.dimension);
    lagCov_ = table(sizes_.lagEntryCount, sizes_.packedSize);
    lagInit_ = table(sizes_.lagEntryCount, sizes_.packedSize);
    b.covDerivs = cov_.data();
    b.initDerivs = init_.data();
    b.transitionDerivs = transition_.data();
    b.arLagCovDerivs = lagCov_.data();
    b.arLagInitDerivs = lagInit_.data();
    for (int slot = 0; slot < kSlots; ++slot) {
      if (!setup_.free[slot]) continue;
      const int64_t terms = setup_.factor(slot).lags.size();
      coef_[slot] = table(terms, terms);
    }
    b.arCoefDerivs = coef_[0].data();
    b.seasonalArCoefDerivs = coef_[1].data();
    b.maCoefDerivs = coef_[2].data();
    b.seasonalMaCoefDerivs = coef_[3].data();
    lagWork_ = {0, ints(sizes_.lagWorkTerms), buffer(sizes_.lagWorkTerms)};
    lagFactorWork_ = {0, ints(sizes_.lagFactorWorkTerms), buffer(sizes_.lagFactorWorkTerms)};
    b.lagWork = &lagWork_;
    b.lagFactorWork = &lagFactorWork_;
    work_ = buffer(sizes_.workDoubles);
  }
  BlockRun(const BlockRun&) = delete;
  BlockRun& operator=(const BlockRun&) = delete;

  int32_t run(bool wantInitial) {
    return ssnArmaBlockMoments(&block_, setup_.sigma2, setup_.parameters.data(),
                               wantInitial ? 1 : 0, work_);
  }
  int32_t runWith(const double* parameters, double* work) {
    return ssnArmaBlockMoments(&block_, setup_.sigma2, parameters, 1, work);
  }

  bool guardsIntact() const {
    for (const Guarded<double>& g : doubles_) {
      for (int i = 0; i < kGuard; ++i) {
        if (g.data[g.size + i] != kSentinel) return false;
      }
    }
    for (const Guarded<int32_t>& g : ints_) {
      for (int i = 0; i < kGuard; ++i) {
        if (g.data[g.size + i] != -7) return false;
      }
    }
    return true;
  }

  int32_t sizesStatus() const { return sizesStatus_; }
  const ArmaBlockSizes& sizes() const { return sizes_; }
  ArmaBlock& block() { return block_; }
  const double* cov(int e) const { return cov_[e]; }
  const double* init(int e) const { return init_[e]; }
  const double* transition(int e) const { return transition_[e]; }
  const double* coefDeriv(int slot, int k) const { return coef_[slot][k]; }
  const FactorPolynomial& lagFactorWork() const { return lagFactorWork_; }

 private:
  template <typename T>
  struct Guarded {
    std::vector<T> data;
    int64_t size;
  };
  // Moving the vectors into the pools keeps their storage, so the pointers stay valid.
  double* buffer(int64_t n) {
    doubles_.push_back({std::vector<double>(n + kGuard, kSentinel), n});
    return doubles_.back().data.data();
  }
  int32_t* ints(int64_t n) {
    ints_.push_back({std::vector<int32_t>(n + kGuard, -7), n});
    return ints_.back().data.data();
  }
  std::vector<double*> table(int64_t count, int64_t each) {
    std::vector<double*> out;
    for (int64_t i = 0; i < count; ++i) out.push_back(buffer(each));
    return out;
  }

  BlockSetup setup_;
  std::vector<FactorPolynomial> arViews_, maViews_;
  ArmaBlock block_{};
  ArmaBlockSizes sizes_{};
  int32_t sizesStatus_ = 0;
  std::vector<Guarded<double>> doubles_;
  std::vector<Guarded<int32_t>> ints_;
  std::vector<double*> cov_, init_, transition_, lagCov_, lagInit_, coef_[kSlots];
  FactorPolynomial lagWork_{}, lagFactorWork_{};
  double* work_ = nullptr;
};

void expectNear(const std::vector<double>& expected, const double* got, const std::string& what) {
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(got[i], expected[i], 1e-7 * (1.0 + std::fabs(expected[i])))
        << what << ", element " << i;
  }
}

// (up - down) / (2h) of one member of the moments.
std::vector<double> centralDifference(const Moments& up, const Moments& down,
                                      std::vector<double> Moments::*member, double h) {
  std::vector<double> out((up.*member).size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = ((up.*member)[i] - (down.*member)[i]) / (2 * h);
  return out;
}

constexpr double kStep = 1e-6;

// Checks one output entry against the central differences of Q, P0 and the transition between
// the two perturbed set-ups.
void expectEntry(BlockRun& run, int e, const BlockSetup& up, const BlockSetup& down,
                 bool wantInitial, const std::string& what) {
  const int32_t r = run.sizes().dimension;
  const Moments mUp = reference(up.ar, up.ma, r, up.sigma2, wantInitial);
  const Moments mDown = reference(down.ar, down.ma, r, down.sigma2, wantInitial);
  expectNear(centralDifference(mUp, mDown, &Moments::Q, kStep), run.cov(e), what + " Q");
  expectNear(centralDifference(mUp, mDown, &Moments::transition, kStep), run.transition(e),
             what + " transition");
  if (wantInitial) {
    expectNear(centralDifference(mUp, mDown, &Moments::P0, kStep), run.init(e), what + " P0");
  }
}

// Runs the block and checks every entry (output order: sigma2, then each free factor's
// coefficients) and every partial-autocorrelation derivative by central differences.
void checkBlock(BlockSetup setup, bool wantInitial = true) {
  setup.coefficientsFromPacf();
  BlockRun run(setup);
  ASSERT_EQ(run.sizesStatus(), 0);
  ASSERT_EQ(run.run(wantInitial), 0);
  EXPECT_TRUE(run.guardsIntact());

  int e = 0;
  if (setup.variance) {
    BlockSetup up = setup;
    BlockSetup down = setup;
    up.sigma2 += kStep;
    down.sigma2 -= kStep;
    expectEntry(run, e++, up, down, wantInitial, "sigma2");
  }
  std::vector<int> firstEntry(kSlots, -1);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!setup.free[slot]) continue;
    firstEntry[slot] = e;
    const size_t terms = setup.factor(slot).lags.size();
    for (size_t t = 0; t < terms; ++t) {
      BlockSetup up = setup;
      BlockSetup down = setup;
      up.factor(slot).coefficients[t] += kStep;
      down.factor(slot).coefficients[t] -= kStep;
      expectEntry(run, e++, up, down, wantInitial,
                  "slot " + std::to_string(slot) + " coefficient " + std::to_string(t));
    }
  }
  EXPECT_EQ(e, run.sizes().entryCount);

  // d block / d r_k = sum_j (d c_j / d r_k) (d block / d c_j), against differences through
  // ivlPacfToAr.
  const int32_t r = run.sizes().dimension;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!setup.free[slot]) continue;
    const int terms = static_cast<int>(setup.factor(slot).lags.size());
    for (int k = 0; k < terms; ++k) {
      std::vector<double> dQ(run.sizes().packedSize, 0.0);
      std::vector<double> dP0(run.sizes().packedSize, 0.0);
      for (int j = 0; j < terms; ++j) {
        const double weight = run.coefDeriv(slot, k)[j];
        for (size_t i = 0; i < dQ.size(); ++i) {
          dQ[i] += weight * run.cov(firstEntry[slot] + j)[i];
          dP0[i] += weight * run.init(firstEntry[slot] + j)[i];
        }
      }
      BlockSetup up = setup;
      BlockSetup down = setup;
      up.parameters[setup.pacfIndex[slot] + k] += kStep;
      down.parameters[setup.pacfIndex[slot] + k] -= kStep;
      up.coefficientsFromPacf();
      down.coefficientsFromPacf();
      const Moments mUp = reference(up.ar, up.ma, r, setup.sigma2, wantInitial);
      const Moments mDown = reference(down.ar, down.ma, r, setup.sigma2, wantInitial);
      const std::string what = "slot " + std::to_string(slot) + " pacf " + std::to_string(k);
      expectNear(centralDifference(mUp, mDown, &Moments::Q, kStep), dQ.data(), what + " Q");
      if (wantInitial) {
        expectNear(centralDifference(mUp, mDown, &Moments::P0, kStep), dP0.data(), what + " P0");
      }
    }
  }
}

// (1 - phi_1 B - phi_2 B^2)(1 - Phi B^4) x_t = (1 - theta B) e_t, everything free, with the
// sigma2 entry; r = 7 > p = 6 so that the autocovariance recursion is used too. The parameter
// vector holds an unrelated value first, then the partial autocorrelations (0.5, -0.3), 0.4
// and -0.35.
BlockSetup seasonalArma() {
  BlockSetup s;
  s.ar = {{{1, 2}, {0, 0}}, {{4}, {0}}};
  s.ma = {{{1}, {0}}};
  s.arFactorCount = 2;
  s.dimension = 7;
  s.variance = true;
  s.free[0] = s.free[1] = s.free[2] = true;
  s.parameters = {2.5, 0.5, -0.3, 0.4, -0.35};
  s.pacfIndex[0] = 1;
  s.pacfIndex[1] = 3;
  s.pacfIndex[2] = 4;
  s.sigma2 = 1.7;
  return s;
}

TEST(ArmaBlockMoments, SeasonalArmaBlockAgainstCentralDifferences) {
  const BlockSetup setup = seasonalArma();
  {
    BlockRun run(setup);
    ASSERT_EQ(run.sizesStatus(), 0);
    EXPECT_EQ(run.sizes().arOrder, 6);
    EXPECT_EQ(run.sizes().maOrder, 1);
    EXPECT_EQ(run.sizes().dimension, 7);
    EXPECT_EQ(run.sizes().entryCount, 5);  // sigma2, phi_1, phi_2, Phi, theta
    EXPECT_EQ(run.sizes().packedSize, 28);
  }
  checkBlock(setup);
  // Without the initial covariance the initial-covariance tables are not needed.
  BlockSetup noInitial = setup;
  noInitial.coefficientsFromPacf();
  BlockRun run(noInitial);
  run.block().initDerivs = nullptr;
  run.block().arLagInitDerivs = nullptr;
  EXPECT_EQ(run.run(false), 0);
  checkBlock(setup, false);
}

TEST(ArmaBlockMoments, SigmaEntryAndTransitionVectorsByHand) {
  // AR(1) with phi = 0.5, r = 2: psi = (1, 0.5). The sigma2 entry is psi psi' = (1, 0.5, 0.25)
  // and P0 / sigma2: gamma_0 = 4/3, gamma_1 = 2/3, P0(1, 1) = gamma_0 - psi_0^2 = 1/3. The
  // coefficient's transition derivative is 1 at position r - 1 = 1 (phi_1), 0 elsewhere.
  BlockSetup s;
  s.ar = {{{1}, {0}}};
  s.arFactorCount = 1;
  s.dimension = 2;
  s.variance = true;
  s.free[0] = true;
  s.parameters = {0.5};
  s.sigma2 = 2.0;
  s.coefficientsFromPacf();
  BlockRun run(s);
  ASSERT_EQ(run.run(true), 0);
  EXPECT_DOUBLE_EQ(run.cov(0)[0], 1.0);
  EXPECT_DOUBLE_EQ(run.cov(0)[1], 0.5);
  EXPECT_DOUBLE_EQ(run.cov(0)[2], 0.25);
  EXPECT_NEAR(run.init(0)[0], 4.0 / 3.0, 1e-15);
  EXPECT_NEAR(run.init(0)[1], 2.0 / 3.0, 1e-15);
  EXPECT_NEAR(run.init(0)[2], 1.0 / 3.0, 1e-15);
  EXPECT_EQ(run.transition(0)[0], 0.0);
  EXPECT_EQ(run.transition(0)[1], 0.0);
  EXPECT_EQ(run.transition(1)[0], 0.0);
  EXPECT_EQ(run.transition(1)[1], 1.0);
  // d Q / d phi = sigma2 d(psi psi') with dpsi = (0, 1): (0, 2, 2 * 2 * 0.5) = (0, 2, 2).
  EXPECT_DOUBLE_EQ(run.cov(1)[0], 0.0);
  EXPECT_DOUBLE_EQ(run.cov(1)[1], 2.0);
  EXPECT_DOUBLE_EQ(run.cov(1)[2], 2.0);
  EXPECT_DOUBLE_EQ(run.coefDeriv(0, 0)[0], 1.0);
}

TEST(ArmaBlockMoments, PureMovingAverageBlock) {
  // (1 - theta_1 B - theta_2 B^2)(1 - Theta B^3), both free, no sigma2 entry: q = 5, r = 6.
  BlockSetup s;
  s.ma = {{{1, 2}, {0, 0}}, {{3}, {0}}};
  s.dimension = 6;
  s.free[2] = s.free[3] = true;
  s.parameters = {0.4, -0.2, -0.5};
  s.pacfIndex[2] = 0;
  s.pacfIndex[3] = 2;
  s.sigma2 = 0.8;
  checkBlock(s);
  s.coefficientsFromPacf();
  BlockRun run(s);
  ASSERT_EQ(run.run(true), 0);
  EXPECT_EQ(run.sizes().entryCount, 3);
  for (int e = 0; e < 3; ++e) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run.transition(e)[i], 0.0) << e << " " << i;
  }
}

TEST(ArmaBlockMoments, ExtraLagFactorEntersTheExpansionsAndTheChainRule) {
  // AR(1) 0.5 and seasonal AR(1)_4 0.4 listed, then the extra lag factor 1 - 0.3 B^2: p = 7.
  BlockSetup s;
  s.ar = {{{1}, {0}}, {{4}, {0}}, {{2}, {0.3}}};
  s.arFactorCount = 2;
  s.lagOrderA = 2;
  s.dimension = 7;
  s.free[0] = true;
  s.parameters = {0.5, 0.4};
  s.pacfIndex[0] = 0;
  s.pacfIndex[1] = 1;
  s.ar[1].coefficients[0] = 0.4;
  checkBlock(s);

  // For the nonseasonal factor the other factors' product is (1 - 0.4 B^4)(1 - 0.3 B^2):
  // lags 2, 4, 6 with 0.3, 0.4, -0.12.
  s.coefficientsFromPacf();
  BlockRun run(s);
  ASSERT_EQ(run.run(true), 0);
  EXPECT_EQ(run.sizes().arOrder, 7);
  const FactorPolynomial& others = run.lagFactorWork();
  ASSERT_EQ(others.termCount, 3);
  EXPECT_EQ(others.lags[0], 2);
  EXPECT_EQ(others.lags[1], 4);
  EXPECT_EQ(others.lags[2], 6);
  EXPECT_DOUBLE_EQ(others.coefficients[0], 0.3);
  EXPECT_DOUBLE_EQ(others.coefficients[1], 0.4);
  EXPECT_DOUBLE_EQ(others.coefficients[2], -0.12);

  // Both AR factors free and an MA factor.
  s.free[1] = true;
  s.ma = {{{1}, {0}}};
  s.free[2] = true;
  s.parameters.push_back(0.25);
  s.pacfIndex[2] = 2;
  checkBlock(s);
}

TEST(ArmaBlockMoments, ExcludedLagBlockShortensTheBlock) {
  // dimension 7 less lagOrderA + lagOrderB lagSpan = 1 + 1 * 2: r = 4, no extra factor in the
  // list.
  BlockSetup s;
  s.ar = {{{1}, {0}}};
  s.ma = {{{1}, {0}}};
  s.arFactorCount = 1;
  s.lagOrderA = 1;
  s.lagOrderB = 1;
  s.lagSpan = 2;
  s.excludeLagBlock = 1;
  s.dimension = 7;
  s.variance = true;
  s.free[0] = s.free[2] = true;
  s.parameters = {-0.6, 0.3};
  s.pacfIndex[2] = 1;
  {
    BlockRun run(s);
    ASSERT_EQ(run.sizesStatus(), 0);
    EXPECT_EQ(run.sizes().dimension, 4);
    EXPECT_EQ(run.sizes().packedSize, 10);
  }
  checkBlock(s);
}

TEST(ArmaBlockMoments, SingularSystemReportsTheSolverStatus) {
  // A unit root 1 - B with an MA(1): the autocovariance system is singular. Q and transition
  // derivatives are still right; the initial-covariance blocks are zero.
  BlockSetup s;
  s.ar = {{{1}, {0}}};
  s.ma = {{{1}, {0}}};
  s.arFactorCount = 1;
  s.dimension = 2;
  s.variance = true;
  s.free[0] = s.free[2] = true;
  s.parameters = {1.0, 0.3};
  s.pacfIndex[2] = 1;
  s.sigma2 = 1.3;
  s.coefficientsFromPacf();
  BlockRun run(s);
  const int32_t status = run.run(true);
  EXPECT_TRUE(status == kSolveSingularPivot || status == kSolveSingularLast) << status;
  EXPECT_TRUE(run.guardsIntact());
  for (int e = 0; e < run.sizes().entryCount; ++e) {
    for (int i = 0; i < run.sizes().packedSize; ++i) EXPECT_EQ(run.init(e)[i], 0.0);
  }
  int e = 0;
  for (const double* coefficient :
       {static_cast<double*>(nullptr), &s.ar[0].coefficients[0], &s.ma[0].coefficients[0]}) {
    BlockSetup up = s;
    BlockSetup down = s;
    if (coefficient == nullptr) {
      up.sigma2 += kStep;
      down.sigma2 -= kStep;
    } else {
      const bool isAr = coefficient == &s.ar[0].coefficients[0];
      (isAr ? up.ar : up.ma)[0].coefficients[0] += kStep;
      (isAr ? down.ar : down.ma)[0].coefficients[0] -= kStep;
    }
    expectEntry(run, e, up, down, false, "entry " + std::to_string(e));
    ++e;
  }
  // Without the initial covariance there is nothing to solve.
  EXPECT_EQ(run.run(false), 0);
}

TEST(ArmaBlockMoments, BadRecordsGiveAStatus) {
  const BlockSetup good = [] {
    BlockSetup s = seasonalArma();
    s.coefficientsFromPacf();
    return s;
  }();
  struct Case {
    const char* name;
    void (*change)(BlockSetup&);
  };
  const Case sizeCases[] = {
      {"free seasonal MA without one", [](BlockSetup& s) { s.free[3] = true; }},
      {"order below p", [](BlockSetup& s) { s.dimension = 5; }},
      {"negative span", [](BlockSetup& s) { s.lagSpan = -1; }},
      {"lag below 1", [](BlockSetup& s) { s.ma[0].lags[0] = 0; }},
      {"lags whose sum passes int32",
       [](BlockSetup& s) { s.ar[0].lags[1] = s.ar[1].lags[0] = 2000000000; }},
      {"exclusion leaves too little",
       [](BlockSetup& s) {
         s.excludeLagBlock = 1;
         s.lagOrderA = 2;
       }},
  };
  for (const Case& c : sizeCases) {
    BlockSetup s = good;
    c.change(s);
    BlockRun run(s);
    EXPECT_EQ(run.sizesStatus(), kSsnArmaBadArguments) << c.name;
    EXPECT_EQ(run.run(true), kSsnArmaBadArguments) << c.name;
  }

  BlockRun run(good);
  ASSERT_EQ(run.sizesStatus(), 0);
  EXPECT_EQ(ssnArmaBlockMoments(nullptr, 1.0, good.parameters.data(), 1, nullptr),
            kSsnArmaBadArguments);
  EXPECT_EQ(run.runWith(nullptr, nullptr), kSsnArmaBadArguments);
  std::vector<double> work(run.sizes().workDoubles);
  EXPECT_EQ(run.runWith(nullptr, work.data()), kSsnArmaBadArguments);  // free factors, no values
  double** coef = run.block().maCoefDerivs;
  run.block().maCoefDerivs = nullptr;
  EXPECT_EQ(run.runWith(good.parameters.data(), work.data()), kSsnArmaBadArguments);
  run.block().maCoefDerivs = coef;
  FactorPolynomial* others = run.block().lagFactorWork;
  run.block().lagFactorWork = nullptr;
  EXPECT_EQ(run.runWith(good.parameters.data(), work.data()), kSsnArmaBadArguments);
  run.block().lagFactorWork = others;
  EXPECT_EQ(run.runWith(good.parameters.data(), work.data()), 0);
}

// The packed positions of a block come from ivlPackedIndex in 32 bits: 46341 is the largest
// order whose last position, 46340 + 46340 * 46341 / 2, it forms without overflow.
TEST(ArmaBlockMoments, OrdersBeyondThePackedIndexesAreRefused) {
  ArmaBlock block{};
  ArmaBlockSizes sizes{};
  block.dimension = 46342;
  EXPECT_EQ(ssnArmaBlockSizes(&block, &sizes), kSsnArmaBadArguments);
  block.dimension = 46341;
  ASSERT_EQ(ssnArmaBlockSizes(&block, &sizes), 0);
  EXPECT_EQ(sizes.packedSize, 1073767311);  // 46341 * 46342 / 2
}

TEST(ArmaBlockMoments, WorkspaceSizeFollowsTheDocumentedLayout) {
  // p = 6, q = 1, r = 7, factors of at most 2 terms: a 7, m 2, psi 7, c 7, gamma 7, A 49,
  // dA 49, da 7, dm 2, dpsi 7, dc 7, dgamma 7, pacf 6, and the solve of order 7.
  EXPECT_EQ(ssnArmaBlockWorkDoubles(6, 1, 7, 2), 164 + ssnArmaSolveWorkDoubles(6));
  BlockRun run(seasonalArma());
  EXPECT_EQ(run.sizes().workDoubles, ssnArmaBlockWorkDoubles(6, 1, 7, 2));
  // AR expansion: (2 + 1)(1 + 1) - 1 = 5 terms at most; the other factors' products at most 2.
  EXPECT_EQ(run.sizes().lagWorkTerms, 5);
  EXPECT_EQ(run.sizes().lagFactorWorkTerms, 2);
  EXPECT_EQ(run.sizes().lagEntryCount, 5);
}

}  // namespace
