// The chains of the sampler extension `vxquarry` on posteriors known in advance: a normal mean
// with known variance (posterior mean and variance in closed form), a normal linear model with a
// flat and a conjugate prior (closed forms in vxquarry_sampler_reference.py), a correlated bivariate
// normal, and a probit posterior checked against a long run of a plain reference sampler
// written here. Monte Carlo error is estimated by batch means (the effective sample size is the
// variance over the squared standard error of the mean); agreement is asked within 4 errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/sampler/mcmc_chains.h"
#include "host_fixture.h"
#include "sampler_random_source.h"
#include "tidemark/host/vxquarry_abi.h"

namespace {

// What the test's callbacks read: the model, the instance whose log prior they add, and the
// highest thread number they were called with.
struct TestModel {
  SamplerInstance* instance = nullptr;
  std::vector<double> y, x;
  double variance = 4;  // normal mean model
  int kind = 0;         // 0 normal mean, 1 bivariate normal, 2 probit, 3 linear (4 columns)
  std::atomic<int32_t> highestThread{0};
};

double logLikelihood(const TestModel& m, const double* v, double* gradientOfNegative) {
  if (m.kind == 0) {
    double ll = 0, g = 0;
    for (double y : m.y) {
      ll -= 0.5 * (y - v[0]) * (y - v[0]) / m.variance;
      g -= (y - v[0]) / m.variance;
    }
    if (gradientOfNegative != nullptr) gradientOfNegative[0] = g;
    return ll;
  }
  if (m.kind == 1) {
    // Means (1, -1), standard deviations (1, 2), correlation 0.9.
    const double rho = 0.9, s1 = 1, s2 = 2;
    const double z1 = (v[0] - 1) / s1, z2 = (v[1] + 1) / s2;
    const double q = (z1 * z1 - 2 * rho * z1 * z2 + z2 * z2) / (1 - rho * rho);
    if (gradientOfNegative != nullptr) {
      gradientOfNegative[0] = (z1 - rho * z2) / (1 - rho * rho) / s1;
      gradientOfNegative[1] = (z2 - rho * z1) / (1 - rho * rho) / s2;
    }
    return -0.5 * q;
  }
  if (m.kind == 3) {
    // y = X b + e with unit error variance; X row-major with 4 columns.
    double ll = 0;
    std::vector<double> g(4, 0.0);
    for (size_t i = 0; i < m.y.size(); ++i) {
      double r = m.y[i];
      for (int j = 0; j < 4; ++j) r -= m.x[i * 4 + j] * v[j];
      ll -= 0.5 * r * r;
      for (int j = 0; j < 4; ++j) g[j] -= r * m.x[i * 4 + j];
    }
    if (gradientOfNegative != nullptr) std::copy(g.begin(), g.end(), gradientOfNegative);
    return ll;
  }
  double ll = 0, g0 = 0, g1 = 0;
  for (size_t i = 0; i < m.y.size(); ++i) {
    const double z = v[0] + v[1] * m.x[i];
    const double cdf = 0.5 * std::erfc(-z / std::sqrt(2.0));
    const double sf = 0.5 * std::erfc(z / std::sqrt(2.0));
    const double pdf = std::exp(-0.5 * z * z) / std::sqrt(2 * M_PI);
    ll += m.y[i] > 0 ? std::log(cdf) : std::log(sf);
    const double score = m.y[i] > 0 ? pdf / cdf : -pdf / sf;
    g0 -= score;
    g1 -= score * m.x[i];
  }
  if (gradientOfNegative != nullptr) {
    gradientOfNegative[0] = g0;
    gradientOfNegative[1] = g1;
  }
  return ll;
}

// The callbacks as a procedure writes them: likelihood into the last slot, plus the sampler's
// log prior; the gradient through the sampler's prior-gradient word.
double logPosterior(double* vector, void* argument, int32_t thread) {
  auto* block = static_cast<BayesModelBlock*>(argument);
  auto* m = static_cast<TestModel*>(block->reserved0);
  int32_t seen = m->highestThread.load();
  while (thread > seen && !m->highestThread.compare_exchange_weak(seen, thread)) {
  }
  const double ll = logLikelihood(*m, vector, nullptr);
  vector[block->activeCount] = ll;
  const double lp = m->instance->ops->logPrior(m->instance, vector, block->priors, block);
  return std::isfinite(lp) ? lp + ll : -5.643803094122288e+102;
}

double logPosteriorGradient(double* vector, double* gradient, void* argument, int32_t thread) {
  auto* block = static_cast<BayesModelBlock*>(argument);
  auto* m = static_cast<TestModel*>(block->reserved0);
  (void)thread;
  const double ll = logLikelihood(*m, vector, gradient);
  const double lp = m->instance->ops->logPrior(m->instance, vector, block->priors, block);
  m->instance->ops->priorGradient(m->instance, vector, gradient, block->priors, block);
  return std::isfinite(lp) ? lp + ll : -5.643803094122288e+102;
}

// Bitwise equality: the log likelihood column holds missing values (NaN patterns) under
// Hamiltonian sampling, which compare unequal as doubles.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

PriorRecord prior(const char* name, int32_t code, double h1, double h2, double start) {
  PriorRecord p{};
  p.nameLength = static_cast<int32_t>(std::strlen(name));
  std::memcpy(p.name, name, static_cast<size_t>(p.nameLength));
  p.code = code;
  p.hyper1 = h1;
  p.hyper2 = h2;
  p.lower = -1e15;
  p.upper = 1e15;
  p.estimate = start;
  p.standardError = 0.5;
  p.initialValue = start;
  return p;
}

BayesSettings defaultSettings() {
  BayesSettings s{};
  s.burnIn = 500;
  s.drawsPerThread = 5000;
  s.thinning = 1;
  s.tuningLength = 250;
  s.maxTuningPhases = -1;
  s.minTuningPhases = -1;
  s.threadCount = 2;
  s.seed = 20261218;
  return s;
}

// Batch-means standard error of the mean of `values` (chains of equal length, 25 batches each).
double batchMeansError(const std::vector<double>& values, int32_t chains) {
  const size_t perChain = values.size() / chains;
  const size_t batches = 25, length = perChain / batches;
  std::vector<double> means;
  double grand = 0;
  for (int32_t c = 0; c < chains; ++c)
    for (size_t b = 0; b < batches; ++b) {
      double sum = 0;
      for (size_t k = 0; k < length; ++k) sum += values[c * perChain + b * length + k];
      means.push_back(sum / static_cast<double>(length));
      grand += means.back();
    }
  const auto count = static_cast<double>(means.size());
  grand /= count;
  double ss = 0;
  for (double m : means) ss += (m - grand) * (m - grand);
  return std::sqrt(ss / (count - 1) / count);
}

// Mean and variance of one column over all chains with their Monte Carlo errors: the mean's by
// batch means, the variance's by batch means of the squared deviations (Hamiltonian chains mix
// the mean far better than the spread, so one effective sample size does not serve both).
struct ColumnSummary {
  double mean = 0, variance = 0, standardError = 0, varianceError = 0, effectiveSize = 0;
};
ColumnSummary summarise(const std::vector<double>& values, int32_t chains) {
  ColumnSummary s;
  const auto n = static_cast<double>(values.size());
  for (double v : values) s.mean += v / n;
  std::vector<double> squares;
  for (double v : values) squares.push_back((v - s.mean) * (v - s.mean) * n / (n - 1));
  for (double q : squares) s.variance += q / n;
  s.standardError = batchMeansError(values, chains);
  s.varianceError = batchMeansError(squares, chains);
  s.effectiveSize = s.variance / (s.standardError * s.standardError);
  return s;
}

class SamplerChainsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    extension_ = static_cast<SamplerExtension*>(
        services_->loadExtension(services_, u"vxquarry", 8, host_->consoleSink()));
    ASSERT_NE(extension_, nullptr);
    instance_ = extension_->createInstance(extension_);
    ASSERT_NE(instance_, nullptr);
    model_.instance = instance_;
  }
  void TearDown() override {
    if (instance_ != nullptr) instance_->ops->destroy(instance_);
    if (extension_ != nullptr) extension_->release(extension_);
    HostTest::TearDown();
  }
  // Runs the sampler over `priors` with `settings`; returns the status.
  int32_t run(std::vector<PriorRecord>& priors, BayesSettings& settings, int32_t blockSize = 0,
              const double* estimateCovariance = nullptr) {
    block_ = BayesModelBlock{};
    block_.estimateCovariance = estimateCovariance;
    block_.reserved0 = &model_;
    block_.priors = priors.data();
    block_.settings = &settings;
    block_.activeCount = static_cast<int32_t>(priors.size());
    block_.sampledCount = block_.activeCount;
    block_.blockSize = blockSize == 0 ? block_.activeCount : blockSize;
    block_.blockCount = blockSize == 1 ? block_.activeCount : 1;
    block_.logPosterior = logPosterior;
    block_.logPosteriorGradient = logPosteriorGradient;
    block_.random = samplerRandomSource();
    return instance_->ops->run(instance_, &block_);
  }
  std::vector<double> column(int32_t c) const {
    const BayesSampleTable& t = *block_.posteriorSample;
    std::vector<double> out;
    for (int64_t r = 0; r < t.rowCount; ++r) out.push_back(t.values[r * t.columnCount + c]);
    return out;
  }

  SamplerExtension* extension_ = nullptr;
  SamplerInstance* instance_ = nullptr;
  TestModel model_;
  BayesModelBlock block_{};
};

TEST_F(SamplerChainsTest, NormalMeanWithKnownVarianceMatchesTheConjugatePosterior) {
  model_.kind = 0;
  for (int i = 0; i < 20; ++i) model_.y.push_back(2 + 1.5 * std::sin(i + 1.0));
  // Prior N(1, 0.5), data variance 4: posterior variance v = 1 / (1/0.5 + n/4), mean
  // v (1/0.5 + sum(y)/4) (the conjugate normal closed form). The prior is strong enough that
  // leaving it out moves the mean by many standard errors.
  double sum = 0;
  for (double y : model_.y) sum += y;
  const double v = 1 / (1.0 / 0.5 + 20.0 / 4);
  const double m = v * (1.0 / 0.5 + sum / 4);
  struct Variant {
    const char* name;
    int32_t hamiltonian, variant;
  };
  for (const Variant& method :
       {Variant{"metropolis", 0, 0}, Variant{"hamiltonian", 1, 0}, Variant{"no-u-turn", 1, 1}}) {
    SCOPED_TRACE(method.name);
    std::vector<PriorRecord> priors = {prior("mu", kPriorNormal, 1, 0.5, 0.0)};
    BayesSettings settings = defaultSettings();
    settings.hamiltonian = method.hamiltonian;
    settings.hamiltonianVariant = method.variant;
    ASSERT_EQ(run(priors, settings), 0);
    ASSERT_EQ(block_.posteriorDrawCount, 10000);
    const BayesSampleTable& t = *block_.posteriorSample;
    ASSERT_EQ(t.columnCount, 4);
    EXPECT_STREQ(t.columnNames[0], "Iteration");
    EXPECT_STREQ(t.columnNames[1], "mu");
    EXPECT_STREQ(t.columnNames[3], "LogPost");
    // The log likelihood column: the callback's slot, or under Hamiltonian sampling the log
    // posterior less the log prior; either way the likelihood at the row's parameter.
    for (int64_t r : {int64_t{0}, int64_t{777}, t.rowCount - 1}) {
      const double* row = t.values + r * t.columnCount;
      EXPECT_NEAR(row[2], logLikelihood(model_, &row[1], nullptr), 1e-9);
    }
    const ColumnSummary s = summarise(column(1), 2);
    EXPECT_GT(s.effectiveSize, 500);
    EXPECT_NEAR(s.mean, m, 4 * s.standardError);
    EXPECT_NEAR(s.variance, v, 4 * s.varianceError);
    // Kolmogorov-Smirnov against N(m, v) on every 20th draw (500 nearly independent draws):
    // the statistic stays below the asymptotic 0.1% critical value 1.949 / sqrt(n).
    std::vector<double> thinned;
    const std::vector<double> draws = column(1);
    for (size_t i = 0; i < draws.size(); i += 20) thinned.push_back(draws[i]);
    std::sort(thinned.begin(), thinned.end());
    double statistic = 0;
    const auto n = static_cast<double>(thinned.size());
    for (size_t i = 0; i < thinned.size(); ++i) {
      const double cdf = 0.5 * std::erfc(-(thinned[i] - m) / std::sqrt(2 * v));
      statistic = std::max({statistic, (i + 1) / n - cdf, cdf - i / n});
    }
    EXPECT_LT(statistic, 1.949 / std::sqrt(n));
  }
}

TEST_F(SamplerChainsTest, CorrelatedBivariateNormalIsRecoveredByEveryLayout) {
  model_.kind = 1;
  struct Layout {
    const char* name;
    int32_t blockSize, hamiltonian;
  };
  for (const Layout& layout :
       {Layout{"one block", 0, 0}, Layout{"one at a time", 1, 0}, Layout{"no-u-turn", 0, 1}}) {
    SCOPED_TRACE(layout.name);
    // No prior (code 0): the target is the bivariate normal itself.
    std::vector<PriorRecord> priors = {prior("a", kPriorNone, 0, 0, 0.0),
                                       prior("b", kPriorNone, 0, 0, 0.0)};
    BayesSettings settings = defaultSettings();
    settings.drawsPerThread = 10000;
    settings.hamiltonian = layout.hamiltonian;
    settings.hamiltonianVariant = 1;
    ASSERT_EQ(run(priors, settings, layout.blockSize), 0);
    const std::vector<double> a = column(1), b = column(2);
    const ColumnSummary sa = summarise(a, 2), sb = summarise(b, 2);
    EXPECT_NEAR(sa.mean, 1, 4 * sa.standardError);
    EXPECT_NEAR(sb.mean, -1, 4 * sb.standardError);
    EXPECT_NEAR(sa.variance, 1, 4 * sa.varianceError);
    EXPECT_NEAR(sb.variance, 4, 4 * sb.varianceError);
    double cov = 0;
    for (size_t i = 0; i < a.size(); ++i)
      cov += (a[i] - sa.mean) * (b[i] - sb.mean) / static_cast<double>(a.size() - 1);
    const double rho = cov / std::sqrt(sa.variance * sb.variance);
    // Standard error of a correlation estimate: (1 - rho^2) / sqrt(ESS).
    const double ess = std::min(sa.effectiveSize, sb.effectiveSize);
    EXPECT_NEAR(rho, 0.9, 4 * (1 - 0.81) / std::sqrt(ess));
  }
}

// MARGINLIKE: the importance-sampling estimate of the log marginal likelihood against closed
// forms. Without a prior the target is exp(-q/2) of the bivariate normal (sd 1 and 2,
// correlation 0.9), whose integral is 2 pi s1 s2 sqrt(1 - rho^2); with independent N(0, 10)
// priors the integral is that times the N(0, Sigma + 10 I) density at the means (1, -1).
// The default sampling of one block of all parameters (mostly independence moves from the normal
// of the estimates and their covariance, see mcmc_chains.cpp) on a normal linear model with known
// error variance, whose posterior is normal in closed form (vxquarry_sampler_reference.py). With
// a flat prior the estimates' normal is the posterior; with N(0, 0.05) priors the posterior is
// shrunk away from it (by up to 2.2 of its standard deviations, and narrower), so the chains move
// their proposal to the posterior during tuning.
TEST_F(SamplerChainsTest, DefaultSamplingRecoversLinearModelPosteriors) {
  model_.kind = 3;
  for (int i = 0; i < 40; ++i) {
    const double row[4] = {1, std::sin(i + 1.0), std::cos(2.0 * i + 1), (i * 7 % 11) / 10.0 - 0.5};
    model_.x.insert(model_.x.end(), row, row + 4);
    model_.y.push_back(0.5 + row[1] - 0.7 * row[2] + 0.3 * row[3] + 0.8 * std::sin(3.7 * i + 0.2));
  }
  const double estimates[4] = {0.5011467775294071, 1.0009237748716624, -0.7271566218440266,
                               0.36388238320162436};
  const double covariance[10] = {0.02512768430864641,  -0.00232460311235696, 0.04917685053239119,
                                 0.0007174858088222,   0.00104414832671754,  0.05002804968748321,
                                 -0.00135530663936136, 0.00126352269970483,  -0.0056828556004684,
                                 0.2422886495043726};
  struct Case {
    const char* name;
    int32_t code;
    double mean[4], sd[4];
  } cases[] = {
      {"flat",
       kPriorNone,
       {0.5011467775294071, 1.0009237748716624, -0.7271566218440266, 0.36388238320162436},
       {0.15851714200251787, 0.22175854105849271, 0.22366950996388224, 0.4922282493969364}},
      {"normal(0, 0.05)",
       kPriorNormal,
       {0.35399963132194256, 0.5160963085400982, -0.36830674194808155, 0.05449668950713333},
       {0.12920612385672867, 0.1573845042322258, 0.15803410221496725, 0.20355881660608532}},
  };
  const char* names[4] = {"b0", "b1", "b2", "b3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PriorRecord> priors;
    for (int j = 0; j < 4; ++j) {
      priors.push_back(prior(names[j], c.code, 0, 0.05, estimates[j]));
      priors.back().standardError = std::sqrt(covariance[j * (j + 1) / 2 + j]);
    }
    BayesSettings settings = defaultSettings();
    settings.drawsPerThread = 10000;
    ASSERT_EQ(run(priors, settings, 0, covariance), 0);
    for (int j = 0; j < 4; ++j) {
      const ColumnSummary s = summarise(column(1 + j), 2);
      const double sd = std::sqrt(s.variance);
      EXPECT_NEAR(s.mean, c.mean[j], 4 * s.standardError) << names[j];
      // The standard deviation's error from the variance's: d sd = d var / (2 sd).
      EXPECT_NEAR(sd, c.sd[j], 4 * s.varianceError / (2 * sd)) << names[j];
    }
  }
}

TEST_F(SamplerChainsTest, MarginalLikelihoodMatchesClosedForms) {
  model_.kind = 1;
  const double unnormalised = std::log(2 * M_PI * 2 * std::sqrt(1 - 0.81));
  const double det = 11 * 14 - 1.8 * 1.8, quad = (14 + 2 * 1.8 + 11) / det;
  const double withPriors = unnormalised - quad / 2 - std::log(2 * M_PI * std::sqrt(det));
  struct Case {
    int32_t code;
    double expected;
  } cases[] = {{kPriorNone, unnormalised}, {kPriorNormal, withPriors}};
  for (const Case& c : cases) {
    std::vector<PriorRecord> priors = {prior("a", c.code, 0, 10, 0.0),
                                       prior("b", c.code, 0, 10, 0.0)};
    BayesSettings settings = defaultSettings();
    settings.seventhSamplerFlag = 1;
    settings.seventhFlagCount = 20000;
    ASSERT_EQ(run(priors, settings), 0);
    const auto* t = static_cast<const BayesSampleTable*>(block_.samplerState[0]);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rowCount, 1);
    ASSERT_EQ(t->columnCount, 2);
    EXPECT_STREQ(t->columnNames[0], "LogMarginLike");
    const double estimate = t->values[0], error = t->values[1];
    EXPECT_GT(error, 0);
    EXPECT_LT(error, 0.02);
    EXPECT_NEAR(estimate, c.expected, 4 * error + 1e-3) << c.code;
  }
  // Not asked for: no table.
  std::vector<PriorRecord> priors = {prior("a", kPriorNone, 0, 0, 0.0),
                                     prior("b", kPriorNone, 0, 0, 0.0)};
  BayesSettings settings = defaultSettings();
  ASSERT_EQ(run(priors, settings), 0);
  EXPECT_EQ(block_.samplerState[0], nullptr);
}

TEST_F(SamplerChainsTest, ProbitPosteriorAgreesWithALongPlainMetropolisRun) {
  model_.kind = 2;
  model_.x = {-2.0, -1.5, -1.0, -0.5, 0.0, 0.3, 0.6, 1.0, 1.4, 1.9, 2.4, -0.8};
  model_.y = {0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0};
  // Reference: random-walk Metropolis with a fixed N(0, 0.6^2 I) proposal on std::mt19937_64,
  // priors N(0, 10) on both coefficients, 400000 iterations after 5000 discarded.
  auto logTarget = [&](const double* v) {
    return logLikelihood(model_, v, nullptr) - (v[0] * v[0] + v[1] * v[1]) / 20;
  };
  std::mt19937_64 engine(7);
  std::normal_distribution<double> normal(0, 0.6);
  std::uniform_real_distribution<double> uniform(0, 1);
  double current[2] = {0, 0}, currentLog = logTarget(current);
  std::vector<double> refA, refB;
  for (int it = 0; it < 405000; ++it) {
    double proposal[2] = {current[0] + normal(engine), current[1] + normal(engine)};
    const double l = logTarget(proposal);
    if (std::log(uniform(engine)) < l - currentLog) {
      current[0] = proposal[0], current[1] = proposal[1], currentLog = l;
    }
    if (it >= 5000) refA.push_back(current[0]), refB.push_back(current[1]);
  }
  const ColumnSummary ra = summarise(refA, 1), rb = summarise(refB, 1);

  std::vector<PriorRecord> priors = {prior("Intercept", kPriorNormal, 0, 10, 0.0),
                                     prior("x", kPriorNormal, 0, 10, 0.0)};
  for (int32_t hamiltonian : {0, 1}) {
    SCOPED_TRACE(hamiltonian);
    BayesSettings settings = defaultSettings();
    settings.drawsPerThread = 10000;
    settings.threadCount = 3;
    settings.hamiltonian = hamiltonian;
    settings.hamiltonianVariant = 1;
    ASSERT_EQ(run(priors, settings), 0);
    const ColumnSummary sa = summarise(column(1), 3), sb = summarise(column(2), 3);
    EXPECT_NEAR(sa.mean, ra.mean, 4 * std::hypot(sa.standardError, ra.standardError));
    EXPECT_NEAR(sb.mean, rb.mean, 4 * std::hypot(sb.standardError, rb.standardError));
    EXPECT_NEAR(sa.variance, ra.variance, 4 * std::hypot(sa.varianceError, ra.varianceError));
    EXPECT_NEAR(sb.variance, rb.variance, 4 * std::hypot(sb.varianceError, rb.varianceError));
    EXPECT_LE(model_.highestThread.load(), 3);
  }
}

TEST_F(SamplerChainsTest, DrawsDoNotDependOnTheThreadCount) {
  model_.kind = 1;
  std::vector<PriorRecord> priors = {prior("a", kPriorNone, 0, 0, 0.0),
                                     prior("b", kPriorNone, 0, 0, 0.0)};
  for (int32_t hamiltonian : {0, 1}) {
    SCOPED_TRACE(hamiltonian);
    // The engine itself: four chains on one worker and on four workers.
    host::sampler::SamplerPlan plan;
    plan.dimension = 2;
    plan.blockSizes = {2};
    plan.independenceMoves = hamiltonian == 0;
    plan.method =
        hamiltonian ? host::sampler::Method::kNoUTurn : host::sampler::Method::kMetropolis;
    plan.tuningLength = 100;
    plan.burnIn = 100;
    plan.draws = 300;
    plan.chainCount = 4;
    plan.seed = 99;
    plan.random = samplerRandomSource();
    plan.start = {0, 0};
    plan.covariance = {1, 0, 0, 1};
    BayesModelBlock block{};
    block.reserved0 = &model_;
    block.priors = priors.data();
    block.activeCount = 2;
    const host::sampler::LogTarget target{logPosterior, logPosteriorGradient, &block};
    plan.workerCount = 1;
    const host::sampler::SamplerOutcome one = host::sampler::runChains(plan, target);
    plan.workerCount = 4;
    const host::sampler::SamplerOutcome four = host::sampler::runChains(plan, target);
    ASSERT_EQ(one.status, 0);
    EXPECT_TRUE(sameBits(one.rows, four.rows));

    // Through the extension: the single chain of a one-thread run is the first of four.
    BayesSettings settings = defaultSettings();
    settings.drawsPerThread = 400;
    settings.hamiltonian = hamiltonian;
    settings.hamiltonianVariant = 1;
    settings.threadCount = 1;
    ASSERT_EQ(run(priors, settings), 0);
    const std::vector<double> single(block_.posteriorSample->values,
                                     block_.posteriorSample->values + 400 * 5);
    settings.threadCount = 4;
    ASSERT_EQ(run(priors, settings), 0);
    ASSERT_EQ(block_.posteriorDrawCount, 1600);
    EXPECT_EQ(block_.posteriorSample->chainCount, 4);
    const std::vector<double> first(block_.posteriorSample->values,
                                    block_.posteriorSample->values + 400 * 5);
    EXPECT_TRUE(sameBits(single, first));
  }
}

TEST_F(SamplerChainsTest, ThinningSettingsAndUnusableInput) {
  model_.kind = 0;
  model_.y = {1.0, 2.0, 3.0};
  // Thinning 5 over 1000 iterations per thread keeps 200 draws per chain, at iterations 5, 10,
  // ...; the settings keep what the sampler used.
  std::vector<PriorRecord> priors = {prior("mu", kPriorNormal, 0, 100, 0.0)};
  BayesSettings settings = defaultSettings();
  settings.drawsPerThread = 1000;
  settings.thinning = 5;
  ASSERT_EQ(run(priors, settings), 0);
  EXPECT_EQ(block_.posteriorDrawCount, 400);
  EXPECT_EQ(settings.drawsPerThread, 1000);
  EXPECT_EQ(settings.thinning, 5);
  EXPECT_EQ(block_.posteriorSample->values[0], 5.0);
  EXPECT_EQ(block_.posteriorSample->values[4 * 199], 1000.0);
  // The log likelihood column holds what the callback left in the last slot.
  const double mu = block_.posteriorSample->values[1];
  EXPECT_NEAR(block_.posteriorSample->values[2], logLikelihood(model_, &mu, nullptr), 1e-12);

  // A start outside the prior's support cannot be evaluated: a status and a message.
  std::vector<PriorRecord> bounded = {prior("s", kPriorGamma, 2, 1, -1.0)};
  bounded[0].lower = 0;
  settings = defaultSettings();
  EXPECT_EQ(run(bounded, settings), 3000);
  EXPECT_EQ(block_.posteriorDrawCount, 0);
  EXPECT_EQ(block_.posteriorSample, nullptr);
  EXPECT_NE(instance_->messages->hasMessages(instance_->messages), 0);

  // No estimated parameters: nothing to sample, no table, success.
  std::vector<PriorRecord> none;
  settings = defaultSettings();
  EXPECT_EQ(run(none, settings), 0);
  EXPECT_EQ(block_.posteriorDrawCount, 0);
  EXPECT_EQ(block_.posteriorSample, nullptr);

  // Hamiltonian sampling without a gradient callback is refused.
  settings = defaultSettings();
  settings.hamiltonian = 1;
  block_.logPosteriorGradient = nullptr;
  std::vector<PriorRecord> one = {prior("mu", kPriorNormal, 0, 100, 0.0)};
  block_.priors = one.data();
  block_.activeCount = 1;
  block_.settings = &settings;
  EXPECT_EQ(instance_->ops->run(instance_, &block_), 1012);

  // So is a run without the chains' random streams.
  settings.hamiltonian = 0;
  block_.random = nullptr;
  EXPECT_EQ(instance_->ops->run(instance_, &block_), 1012);
}

}  // namespace
