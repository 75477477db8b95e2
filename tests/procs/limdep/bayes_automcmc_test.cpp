// The sampler's automatic MCMC tuning on a posterior known in advance (a bivariate normal with
// means 1 and -1, standard deviations 1 and 2 and correlation 0.9), judged by the posterior
// statistics' own diagnostics: the effective sample size target is met by an independent
// batch-means estimate too, the posterior moments agree with the closed form within Monte
// Carlo error, the sample length follows the Raftery-Lewis run length of the pilot (checked
// on the pilot draws, bayes_automcmc_pilot.csv, against coda's raftery.diag and the posterior
// statistics' variant of it computed in R, bayes_automcmc_reference.R) within RLLIMITS, MAXNMC caps
// the runs, and bad settings are refused with a message naming the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/sampler/automatic_mcmc.h"
#include "procs/limdep/bayes/chain_diagnostics.h"
#include "procs/limdep/bayes/random_streams.h"
#include "runtime/missing.h"

namespace {

using host::sampler::AutomaticOutcome;
using host::sampler::AutomaticRules;
using host::sampler::LogTarget;
using host::sampler::SamplerPlan;

double logNormal2(double* v, void*, int32_t) {
  const double rho = 0.9, z1 = v[0] - 1, z2 = (v[1] + 1) / 2;
  v[2] = 0;  // the log likelihood slot
  return -0.5 * (z1 * z1 - 2 * rho * z1 * z2 + z2 * z2) / (1 - rho * rho);
}

BayesSettings noSettings() {
  BayesSettings s{};
  for (double& r : s.diagnosticReals) r = kRtMissing;
  return s;
}

SamplerPlan normalPlan(int32_t chains) {
  SamplerPlan plan;
  plan.dimension = 2;
  plan.blockSizes = {2};
  plan.tuningLength = 250;
  plan.burnIn = 500;
  plan.draws = 2000;
  plan.chainCount = chains;
  plan.workerCount = 1;
  plan.seed = 20261219;
  plan.random = limdep::bayChainRandomSource();
  plan.start = {0, 0};
  plan.covariance = {1, 0, 0, 1};
  return plan;
}

const LogTarget kTarget{logNormal2, nullptr, nullptr, nullptr, 0};

double at(const std::vector<double>& summary, size_t row, int32_t column) {
  return summary[row * kAutoColumnCount + column];
}
size_t rows(const AutomaticOutcome& o) { return o.summary.size() / kAutoColumnCount; }

// Parameter p of chain c of a sample.
std::vector<double> draws(const host::sampler::SamplerOutcome& o, int32_t c, int32_t p,
                          int32_t skip = 0) {
  std::vector<double> x;
  for (int32_t r = skip; r < o.rowsPerChain; ++r)
    x.push_back(o.rows[(static_cast<size_t>(c) * o.rowsPerChain + r) * 5 + 1 + p]);
  return x;
}

// Effective sample size by batch means (50 batches): n var / (batch size var of batch means).
double batchMeansEss(const std::vector<double>& x) {
  const size_t batches = 50, size = x.size() / batches;
  double mean = 0;
  for (double v : x) mean += v / static_cast<double>(x.size());
  double ss = 0, bs = 0;
  for (double v : x) ss += (v - mean) * (v - mean);
  for (size_t b = 0; b < batches; ++b) {
    double m = 0;
    for (size_t i = 0; i < size; ++i) m += x[b * size + i] / static_cast<double>(size);
    bs += (m - mean) * (m - mean);
  }
  const double variance = ss / static_cast<double>(x.size() - 1);
  const double batchVariance = bs / static_cast<double>(batches - 1);
  return static_cast<double>(x.size()) * variance / (static_cast<double>(size) * batchVariance);
}

TEST(AutomaticMcmcTest, EffectiveSampleSizeTargetOnAKnownPosterior) {
  const BayesSettings settings = noSettings();
  const limdep::BayesChainDiagnosticsSource diagnostics(settings);
  AutomaticRules rules;
  rules.targetEss = 1500;
  const AutomaticOutcome out =
      host::sampler::runAutomatic(normalPlan(2), kTarget, rules, *diagnostics.table());
  ASSERT_EQ(out.status, 0) << out.message;
  EXPECT_TRUE(out.reliable);
  ASSERT_GE(rows(out), 4u);
  // The last run's rows: sampling attempts, every target met, the burn-in of the pilot.
  for (size_t r = rows(out) - 2; r < rows(out); ++r) {
    EXPECT_GE(at(out.summary, r, kAutoSampling), 1);
    EXPECT_EQ(at(out.summary, r, kAutoReliable), 1);
    EXPECT_GE(at(out.summary, r, kAutoMinimumEss), 1500);
    EXPECT_EQ(at(out.summary, r, kAutoEssShare), 1);
    EXPECT_EQ(at(out.summary, r, kAutoDraws), out.draws);
    EXPECT_EQ(at(out.summary, r, kAutoBurnIn), out.burnIn);
  }
  EXPECT_EQ(out.burnIn, out.pilotBurnIn);
  EXPECT_EQ(out.sample.rowsPerChain, out.draws);
  // An independent estimate of every chain's effective sample size agrees (batch means are
  // noisy: within 30%), and the moments match the closed form within 4 Monte Carlo errors.
  const double means[2] = {1, -1}, sds[2] = {1, 2};
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t p = 0; p < 2; ++p) {
      const std::vector<double> x = draws(out.sample, c, p);
      const double ess = batchMeansEss(x);
      EXPECT_GE(ess, 0.7 * 1500) << c << " " << p;
      double mean = 0, ss = 0;
      for (double v : x) mean += v / static_cast<double>(x.size());
      for (double v : x) ss += (v - mean) * (v - mean);
      const double sd = std::sqrt(ss / static_cast<double>(x.size() - 1));
      EXPECT_NEAR(mean, means[p], 4 * sds[p] / std::sqrt(ess)) << c << " " << p;
      EXPECT_NEAR(sd, sds[p], 4 * sds[p] / std::sqrt(2 * ess) * 1.5) << c << " " << p;
    }
}

// The pilot draws the algorithm used, as stored for bayes_automcmc_reference.R.
std::vector<double> readPilot(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::vector<double> values;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string a, b;
    std::getline(fields, a, ',');
    std::getline(fields, b, ',');
    values.push_back(std::strtod(a.c_str(), nullptr));
    values.push_back(std::strtod(b.c_str(), nullptr));
  }
  return values;
}

TEST(AutomaticMcmcTest, SampleLengthIsThePilotsRunLength) {
  const BayesSettings settings = noSettings();
  const limdep::BayesChainDiagnosticsSource diagnostics(settings);
  AutomaticRules rules;  // the statistics targets
  const AutomaticOutcome out =
      host::sampler::runAutomatic(normalPlan(1), kTarget, rules, *diagnostics.table());
  ASSERT_EQ(out.status, 0) << out.message;
  // The pilot rows come first; the first sampling run draws the pilot's run length.
  size_t firstSampling = 0;
  while (firstSampling < rows(out) && at(out.summary, firstSampling, kAutoSampling) == 0)
    ++firstSampling;
  ASSERT_GT(firstSampling, 0u);
  ASSERT_LT(firstSampling, rows(out));
  const double runLength = at(out.summary, firstSampling - 1, kAutoRunLengthRl);
  EXPECT_EQ(at(out.summary, firstSampling, kAutoDraws), runLength);
  EXPECT_EQ(at(out.summary, firstSampling - 1, kAutoBurnInHw), out.pilotBurnIn);

  // The pilot's kept draws against the stored ones coda read.
  const std::vector<double> x = draws(out.pilot, 0, 0, out.pilotBurnIn);
  const std::vector<double> y = draws(out.pilot, 0, 1, out.pilotBurnIn);
  const std::string stored =
      std::string(TM_TEST_DATA_DIR) + "/../procs/limdep/bayes_automcmc_pilot.csv";
  if (std::getenv("TM_WRITE_AUTOMCMC_PILOT") != nullptr) {
    std::ofstream file(stored);
    file << "b1,b2\n";
    char line[64];
    for (size_t i = 0; i < x.size(); ++i) {
      std::snprintf(line, sizeof line, "%.17g,%.17g\n", x[i], y[i]);
      file << line;
    }
  }
  const std::vector<double> pilot = readPilot(stored);
  ASSERT_EQ(pilot.size(), 2 * x.size());
  for (size_t i = 0; i < x.size(); i += 97) {
    EXPECT_NEAR(pilot[2 * i], x[i], 1e-12);
    EXPECT_NEAR(pilot[2 * i + 1], y[i], 1e-12);
  }
  // The larger N of the two parameters: the posterior statistics' variant (the quantile at
  // (n + 1) q), and coda::raftery.diag's, a few draws apart.
  EXPECT_EQ(runLength, 19432);
  EXPECT_NEAR(runLength, 19428, 0.001 * 19428);
}

TEST(AutomaticMcmcTest, RunLengthLimitsAndMostDraws) {
  const BayesSettings settings = noSettings();
  const limdep::BayesChainDiagnosticsSource diagnostics(settings);
  struct Case {
    int32_t lower, upper, most;
    double targetEss;
    int32_t firstDraws;  // of the first sampling run
    bool reliable;
  } cases[] = {
      {20000, 30000, 100000, 0, 20000, true},  // LB above the run length
      {100, 1500, 100000, 0, 1500, false},     // UB below it
      {1, 1000000, 3000, 1e6, 3000, false},    // MAXNMC caps an unreachable ESS target
  };
  for (const Case& c : cases) {
    AutomaticRules rules;
    rules.runLengthLower = c.lower;
    rules.runLengthUpper = c.upper;
    rules.maxDraws = c.most;
    rules.targetEss = c.targetEss;
    rules.accuracyAttempts = 3;
    SamplerPlan plan = normalPlan(1);
    plan.draws = 1000;
    const AutomaticOutcome out =
        host::sampler::runAutomatic(plan, kTarget, rules, *diagnostics.table());
    ASSERT_EQ(out.status, 0) << out.message;
    size_t first = 0;
    while (first < rows(out) && at(out.summary, first, kAutoSampling) == 0) ++first;
    ASSERT_LT(first, rows(out));
    EXPECT_EQ(at(out.summary, first, kAutoDraws), c.firstDraws) << c.lower << " " << c.upper;
    EXPECT_EQ(out.reliable, c.reliable) << c.lower << " " << c.upper;
    for (size_t r = 0; r < rows(out); ++r) EXPECT_LE(at(out.summary, r, kAutoDraws), c.most);
    if (c.targetEss > 0) {
      EXPECT_EQ(at(out.summary, rows(out) - 1, kAutoReliable), 0);
    }
  }
}

TEST(AutomaticMcmcTest, BadSettingsAreRefusedWithTheirOption) {
  struct Case {
    const char* option;
    void (*set)(BayesSettings&);
    int32_t draws;
    bool drawsGiven;
  } cases[] = {
      {"TARGETESS=", [](BayesSettings& s) { s.automaticReals[0] = -5; }, 1000, false},
      {"MAXNMC=", [](BayesSettings& s) { s.fifthSamplerCount = 500; }, 1000, true},
      {"ACCURACY TOL=", [](BayesSettings& s) { s.automaticReal1 = 1.5; }, 1000, false},
      {"STATIONARITY ATTEMPTS=", [](BayesSettings& s) { s.automaticCount2 = 0; }, 1000, false},
      {"RLLIMITS=", [](BayesSettings& s) { s.automaticReals[1] = 10, s.automaticReals[2] = 50; },
       1000, false},
      {"PROPORTION=", [](BayesSettings& s) { s.automaticSubFlag = 1, s.subFlagReals[1] = 2; }, 1000,
       false},
  };
  for (const Case& c : cases) {
    BayesSettings s = noSettings();
    s.automaticMcmc = 1;
    s.automaticCount1 = s.automaticCount2 = -1;
    s.automaticReal1 = s.automaticReal2 = kRtMissing;
    s.subFlagReals[0] = s.subFlagReals[1] = kRtMissing;
    for (double& r : s.automaticReals) r = kRtMissing;
    s.fifthSamplerCount = -1;
    AutomaticRules rules;
    std::string message;
    ASSERT_EQ(host::sampler::readAutomaticRules(s, 1000, false, rules, message), 0) << message;
    c.set(s);
    EXPECT_EQ(host::sampler::readAutomaticRules(s, c.draws, c.drawsGiven, rules, message), 1012)
        << c.option;
    EXPECT_NE(message.find(c.option), std::string::npos) << message;
  }
  // MAXNMC below the default first length only lowers it.
  BayesSettings s = noSettings();
  s.automaticCount1 = s.automaticCount2 = -1;
  s.automaticReal1 = s.automaticReal2 = kRtMissing;
  for (double& r : s.automaticReals) r = kRtMissing;
  s.fifthSamplerCount = 500;
  AutomaticRules rules;
  std::string message;
  EXPECT_EQ(host::sampler::readAutomaticRules(s, 10000, false, rules, message), 0);
  EXPECT_EQ(rules.maxDraws, 500);
}

// RANDINIT: a share of the chains starts away from the estimates; a start the log posterior
// cannot evaluate is pulled back toward them.
double boxedNormal(double* v, void*, int32_t) {
  if (std::fabs(v[0]) > 0.5 || std::fabs(v[1]) > 0.5) return -5.643803094122288e+102;
  return logNormal2(v, nullptr, 1);
}

TEST(AutomaticMcmcTest, DispersedStarts) {
  AutomaticRules rules;
  rules.randomStarts = true;
  rules.multiplier = 3;
  rules.proportion = 0.75;
  SamplerPlan plan = normalPlan(4);
  const std::vector<double> starts = host::sampler::dispersedStarts(plan, {1, 2}, rules, kTarget);
  ASSERT_EQ(starts.size(), 8u);
  EXPECT_EQ(starts[0], 0);  // the first chain keeps the estimates
  EXPECT_EQ(starts[1], 0);
  for (int32_t c = 1; c < 4; ++c) EXPECT_NE(starts[2 * c], 0);
  const LogTarget boxed{boxedNormal, nullptr, nullptr, nullptr, 0};
  const std::vector<double> pulled = host::sampler::dispersedStarts(plan, {1, 2}, rules, boxed);
  for (double v : pulled) EXPECT_LE(std::fabs(v), 0.5);
}

}  // namespace
