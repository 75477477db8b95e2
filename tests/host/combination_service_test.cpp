// Tests of the combination engine `vxkestrel` through its table: every weight method against an
// independent computation, the encompassing pre-test dropping a redundant source, the combined
// standard errors in both modes and the limits, and its bad-argument statuses.
// References: python3 with numpy 1.24 and scipy 1.10 (script below, /usr/bin/python3):
//   y = [10, 12, 11.5, 13, 14.2, 13.8, 15.1, 16]; a, b, c the columns below; F = [a b c]
//   OLS   np.linalg.lstsq(F, y)                       ERLS  Lagrange system solved by
//   np.linalg.solve NRLS  scipy.optimize.nnls(F, y)                   NERLS the ERLS solution on
//   the support {a, b}
//         (scipy.optimize.minimize SLSQP agrees to 1e-7)
//   LAD   scipy.optimize.linprog (highs) of min sum |y - F w|: objective 0.4294638403990026
//   AICC  w = exp(-(aicc - min) / 2) / sum            RMSEWGT 1 / rmse normalised
//   RANKWGT 1 / scipy.stats.rankdata(rmse) normalised
//   HLN   d = e_i (e_i - e_j); scipy.stats.t.sf(mean / (sd / sqrt(n)), n - 1)
//   ESTCORR sqrt(w' (C * outer(se, se)) w) with C = np.corrcoef(errors)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host_fixture.h"
#include "runtime/missing.h"
#include "tidemark/host/combination_abi.h"

namespace {

const std::vector<double> kActual = {10.0, 12.0, 11.5, 13.0, 14.2, 13.8, 15.1, 16.0};
const std::vector<double> kA = {9.6, 11.8, 11.9, 12.5, 13.9, 14.2, 14.8, 16.3};
const std::vector<double> kB = {10.5, 12.6, 11.0, 13.4, 14.9, 13.1, 15.9, 15.2};
const std::vector<double> kC = {11.0, 11.2, 12.1, 12.2, 13.1, 14.5, 14.0, 16.9};
// A source the unrestricted fits weigh negatively.
const std::vector<double> kFlat = {13.0, 12.0, 14.0, 11.0, 13.0, 12.0, 12.5, 11.5};

class CombinationServiceTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    service_ = static_cast<CombinationService*>(
        services_->loadExtension(services_, u"vxkestrel", 9, nullptr));
    ASSERT_NE(service_, nullptr);
  }
  void TearDown() override {
    service_->release(service_);
    HostTest::TearDown();
  }
  // Combines the sources over the whole span; the weights (or the status) come back.
  int32_t combine(int32_t method, const std::vector<std::vector<double>>& sources,
                  std::vector<double>& w, const double* given = nullptr, int32_t test = 0) {
    std::vector<const double*> predicted;
    for (const auto& s : sources) predicted.push_back(s.data());
    CombineRequest r{};
    r.method = method;
    r.encompassTest = test;
    r.sourceCount = static_cast<int32_t>(sources.size());
    r.length = 8;
    r.fitEnd = 8;
    r.actual = kActual.data();
    r.predicted = predicted.data();
    r.userWeights = r.aicc = given;
    w.assign(sources.size(), -1.0);
    kept_.assign(sources.size(), 9);
    combined_.assign(8, 0.0);
    CombineResult out{};
    out.weights = w.data();
    out.kept = kept_.data();
    out.predicted = combined_.data();
    return service_->combine(service_, &r, &out);
  }
  void expectWeights(const std::vector<double>& got, const std::vector<double>& want,
                     double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
  }
  CombinationService* service_ = nullptr;
  std::vector<uint8_t> kept_;
  std::vector<double> combined_;
};

TEST_F(CombinationServiceTest, WeightsOfEveryMethod) {
  const std::vector<std::vector<double>> abc = {kA, kB, kC}, abFlat = {kA, kB, kFlat};
  const double aicc[] = {100.0, 101.5, 104.0};
  const double user[] = {2.0, 1.0, 1.0};
  struct Case {
    int32_t method;
    const std::vector<std::vector<double>>* sources;
    const double* given;
    std::vector<double> want;
    double tolerance;
  } cases[] = {
      {kCombineAverage, &abc, nullptr, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 1e-15},
      {kCombineUserDefined, &abc, user, {0.5, 0.25, 0.25}, 1e-15},
      {kCombineAicc,
       &abc,
       aicc,
       {0.6220058829452726, 0.29381477471148953, 0.08417934234323782},
       1e-14},
      {kCombineOls,
       &abc,
       nullptr,
       {0.5484982291691685, 0.37689056007042526, 0.07480740910564879},
       1e-10},
      {kCombineErls,
       &abc,
       nullptr,
       {0.5478615071283228, 0.37729124236253925, 0.07484725050913796},
       1e-10},
      {kCombineRmseWeight,
       &abc,
       nullptr,
       {0.5082666889606774, 0.2862011637919973, 0.20553214724732524},
       1e-14},
      {kCombineRankWeight,
       &abc,
       nullptr,
       {0.5454545454545455, 0.27272727272727276, 0.18181818181818182},
       1e-15},
      // The restricted fits where the restriction binds (OLS gives the flat source -0.0079).
      {kCombineNrls, &abFlat, nullptr, {0.6461532425375318, 0.3540811787059973, 0.0}, 1e-10},
      {kCombineNerls, &abFlat, nullptr, {0.6454545454545834, 0.35454545454541664, 0.0}, 1e-10},
  };
  for (const Case& c : cases) {
    std::vector<double> w;
    ASSERT_EQ(combine(c.method, *c.sources, w, c.given), 0) << c.method;
    expectWeights(w, c.want, c.tolerance);
    // The combined forecast is the weighted sum (AVERAGE: the mean).
    for (size_t t = 0; t < 8; ++t) {
      double f = 0;
      for (size_t i = 0; i < 3; ++i) f += w[i] * (*c.sources)[i][t];
      EXPECT_NEAR(combined_[t], f, 1e-12);
    }
  }
  // LAD: the least absolute deviations reach the linear program's optimum.
  std::vector<double> w;
  ASSERT_EQ(combine(kCombineLad, abc, w), 0);
  double deviations = 0;
  for (size_t t = 0; t < 8; ++t)
    deviations += std::abs(kActual[t] - (w[0] * kA[t] + w[1] * kB[t] + w[2] * kC[t]));
  EXPECT_NEAR(deviations, 0.4294638403990026, 1e-8);
}

TEST_F(CombinationServiceTest, EncompassingDropsARedundantSource) {
  // A noisy copy of a: HLN's p-value of "a encompasses the copy" is 0.3195, above 0.05.
  const std::vector<double> copy = {9.9, 11.6, 12.15, 12.2, 14.1, 13.95, 15.1, 16.1};
  std::vector<double> w;
  ASSERT_EQ(combine(kCombineAverage, {kA, copy}, w, nullptr, kEncompassHln), 0);
  EXPECT_EQ(kept_, (std::vector<uint8_t>{1, 0}));
  expectWeights(w, {1.0, 0.0}, 0);
  // a and b encompass neither the other (p-values 6.9e-6 and 3.4e-5): both stay.
  for (int32_t test : {kEncompassHln, kEncompassOls, kEncompassDsep}) {
    ASSERT_EQ(combine(kCombineAverage, {kA, kB}, w, nullptr, test), 0);
    EXPECT_EQ(kept_, (std::vector<uint8_t>{1, 1})) << test;
  }
}

TEST_F(CombinationServiceTest, StandardErrorsAndLimitsByMode) {
  const std::vector<std::vector<double>> sources = {kA, kB, kC};
  std::vector<const double*> predicted = {kA.data(), kB.data(), kC.data()};
  const std::vector<double> se0(8, 1.0), se1(8, 2.0), se2(8, 1.5);
  const double* errors[] = {se0.data(), se1.data(), se2.data()};
  CombineRequest r{};
  r.sourceCount = 3;
  r.length = 8;
  r.fitEnd = 8;
  r.actual = kActual.data();
  r.predicted = predicted.data();
  r.standardErrors = errors;
  std::vector<double> se(8), lower(8), upper(8), mean(8), correlation(9);
  CombineResult out{};
  out.predicted = mean.data();
  out.standardErrors = se.data();
  out.lower = lower.data();
  out.upper = upper.data();
  out.correlation = correlation.data();
  struct Case {
    int32_t mode;
    double se;
  } cases[] = {{kCombineStderrDiagonal, 0.8975274678557507},
               {kCombineStderrEstimatedCorrelation, 0.32090703400405374}};
  for (const Case& c : cases) {
    r.stderrMode = c.mode;
    ASSERT_EQ(service_->combine(service_, &r, &out), 0);
    EXPECT_NEAR(se[3], c.se, 1e-14);
    EXPECT_NEAR(upper[3] - mean[3], 1.959963984540054 * c.se, 1e-12);  // scipy norm.ppf(0.975)
    EXPECT_NEAR(mean[3] - lower[3], 1.959963984540054 * c.se, 1e-12);
  }
  EXPECT_NEAR(correlation[1], -0.9115097207009453, 1e-13);
  EXPECT_NEAR(correlation[5], -0.7583545796524357, 1e-13);
  // Bad requests: no sources, USERDEF without weights, an unknown method; no fit span to
  // estimate OLS weights on.
  r.sourceCount = 0;
  EXPECT_EQ(service_->combine(service_, &r, &out), kCombineBadArgument);
  r.sourceCount = 3;
  r.method = kCombineUserDefined;
  EXPECT_EQ(service_->combine(service_, &r, &out), kCombineBadArgument);
  r.method = 12;
  EXPECT_EQ(service_->combine(service_, &r, &out), kCombineBadArgument);
  r.method = kCombineOls;
  r.fitEnd = 0;
  EXPECT_EQ(service_->combine(service_, &r, &out), kCombineNoUsableSource);
}

}  // namespace
