// The MCMC summary context on stored chains: summary statistics, percentiles under each
// definition, equal-tail and HPD intervals, autocorrelations, effective sample size, Monte Carlo
// standard error, the spectral density at zero and the Heidelberger-Welch, Geweke and
// Raftery-Lewis diagnostics. Reference values: bayes_mcmc_reference.R (R's coda on
// bayes_chain_reference.csv; where coda's diagnostics take an AR spectrum, the same formulas on
// coda's spectrum0, which is the gamma fit to the batch-mean periodogram computed here); the
// Gelman-Rubin diagnostic against coda's gelman.diag on bayes_gelman_chains.csv
// (bayes_gelman_reference.R).
#include "procs/limdep/bayes/mcmc_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace limdep {
namespace {

std::vector<std::vector<double>> storedChains() {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../procs/limdep/bayes_chain_reference.csv");
  std::vector<std::vector<double>> chains(2);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string a, b;
    std::getline(s, a, ',');
    std::getline(s, b, ',');
    chains[0].push_back(std::stod(a));
    chains[1].push_back(std::stod(b));
  }
  return chains;
}

struct ChainRun {
  McmcSummaryContext context;
  std::vector<std::string> messages;
  std::vector<std::string> logs;
  int32_t created = 0;
  int32_t status = 0;
};

McmcOptions allOn(int32_t n) {
  McmcOptions o;
  o.n = n;
  o.summary = o.mcse = o.autocorr = o.quantiles = o.hpd = o.ess = true;
  o.geweke = o.heidelberger = o.raftery = true;
  o.maxLag = 300;
  return o;
}

// Creates the context and runs it once on `draws`.
void run(ChainRun& r, const McmcOptions& o, const std::vector<double>& draws,
         const std::string& name = "a") {
  McmcMessageSink sink;
  sink.message = [&r](int32_t number, const std::vector<std::string>& args) {
    std::string text = std::to_string(number);
    for (const std::string& a : args) text += ":" + a;
    r.messages.push_back(text);
  };
  sink.log = [&r](const std::string& line) { r.logs.push_back(line); };
  r.created = bayCreateSummaryContext(r.context, o, nullptr, sink);
  if (r.created != 0) return;
  r.context.sample = draws;
  r.context.name = name;
  r.status = bayRunDiagnostics(r.context);
}

void expectRelative(double actual, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

struct ChainCase {
  int chain;
  double mean, sd;
  double acf[4];  // lags 1, 5, 10, 50
  double hpd95[2], hpd50[2], eqt95[2];
  double ess, codaEss, mcse;
  double gewekeZ;
  int32_t stationarity;
  double cvm, cvmP, halfwidth;
  int32_t halfwidthTest;
  double burnIn, total, minimum, dependence;
  int32_t status;  // the run's: 4 when no autocorrelation cut-off was found
};

TEST(BayesMcmcSummaryTest, StoredChainsAgreeWithCoda) {
  const auto chains = storedChains();
  ASSERT_EQ(chains[0].size(), 5000u);
  const double m = kRtMissing;
  const ChainCase cases[] = {
      {0, 1.01662643286792, 1.62145114785317,
       {0.792199657378443, 0.292957815785354, 0.0658606557989658, -0.0111047832226753},
       {-2.14312491491, 4.1493745049}, {0.0247405305979, 2.11967183871},
       {-2.219579456755, 4.11046953057}, 653.442974082926, 627.124055440954, 0.06343077565357,
       -1.26757848806277, 1, 0.316646559140904, 0.121423092722887, 0.125418212244127, 0, 9, 10295,
       3746, 2.74826481580352, 0},
      // Drifting: no cut-off within 300 lags, Geweke far out, Heidelberger-Welch fails.
      {1, 1.45989200071838, 1.33299118737517,
       {0.581862711066281, 0.396887171972776, 0.40580114573075, 0.381748204949429},
       {-1.27048614609, 3.94680795404}, {0.549173055109, 2.38043777302},
       {-1.18309834139, 4.07811911575}, 23.0893174598107, 30.2395661652081, 0.277409756242294,
       -19.7061468387974, 0, m, m, m, -1, 6, 9121, 3746, 2.43486385477843, 4},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.chain);
    McmcOptions o = allOn(5000);
    const int32_t lags[] = {50, 1, 10, 5};
    o.lags = lags;
    o.lagCount = 4;
    const double hpd[] = {0.5, 0.05};
    o.hpdAlphas = hpd;
    o.hpdCount = 2;
    ChainRun r;
    run(r, o, chains[c.chain]);
    ASSERT_EQ(r.created, 0);
    EXPECT_EQ(r.status, c.status);
    const McmcSummaryContext& x = r.context;
    expectRelative(x.summary.mean, c.mean, 1e-12, "mean");
    expectRelative(x.summary.stdDev, c.sd, 1e-12, "sd");
    ASSERT_EQ(x.autocorr.lags, (std::vector<int32_t>{1, 5, 10, 50}));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(x.autocorr.results[k], c.acf[k], 1e-12);
    // Alphas in ascending order: 0.05, then 0.5.
    EXPECT_DOUBLE_EQ(x.hpd.limits[0], c.hpd95[0]);
    EXPECT_DOUBLE_EQ(x.hpd.limits[1], c.hpd95[1]);
    EXPECT_DOUBLE_EQ(x.hpd.limits[2], c.hpd50[0]);
    EXPECT_DOUBLE_EQ(x.hpd.limits[3], c.hpd50[1]);
    EXPECT_DOUBLE_EQ(x.quantiles.eqtLimits[0], c.eqt95[0]);
    EXPECT_DOUBLE_EQ(x.quantiles.eqtLimits[1], c.eqt95[1]);
    expectRelative(x.ess.ess, c.ess, 1e-9, "ess");
    // coda's effectiveSize takes an AR spectrum: close, not equal.
    expectRelative(x.ess.ess, c.codaEss, 0.3, "coda ess");
    expectRelative(x.ess.correlationTime, 5000 / c.ess, 1e-9, "time");
    expectRelative(x.mcse.standardError, c.mcse, 1e-9, "mcse");
    expectRelative(x.mcse.ratio, c.mcse / c.sd, 1e-9, "ratio");
    expectRelative(x.geweke.z, c.gewekeZ, 2e-3, "geweke");
    EXPECT_EQ(x.heidelberger.stationarity, c.stationarity);
    EXPECT_EQ(x.heidelberger.halfwidthTest, c.halfwidthTest);
    if (c.stationarity == 1) {
      EXPECT_EQ(x.heidelberger.discarded, 0);
      expectRelative(x.heidelberger.cvmStatistic, c.cvm, 2e-3, "cvm");
      expectRelative(x.heidelberger.cvmPValue, c.cvmP, 5e-3, "cvm p");
      expectRelative(x.heidelberger.halfwidth, c.halfwidth, 2e-3, "halfwidth");
    } else {
      EXPECT_TRUE(rtIsMissing(x.heidelberger.cvmStatistic));
    }
    EXPECT_EQ(x.raftery.burnIn, c.burnIn);
    EXPECT_EQ(x.raftery.total, c.total);
    EXPECT_EQ(x.raftery.minimum, c.minimum);
    EXPECT_NEAR(x.raftery.dependenceFactor, c.dependence, 1e-12);
  }
}

// Geweke's p value is P(|Z| > |z|) on either side of 0: the drifting chain (z = -19.7 against
// coda) and its negation (z = +19.7, where 2 (1 - Phi(z)) is 0) both give erfc(|z| / sqrt 2),
// about 2e-86, from glibc's erfc.
TEST(BayesMcmcSummaryTest, GewekePValueInBothTails) {
  const auto chains = storedChains();
  std::vector<double> negated = chains[1];
  for (double& v : negated) v = -v;
  const std::vector<double>* both[] = {&chains[1], &negated};
  for (const std::vector<double>* draws : both) {
    McmcOptions o;
    o.n = 5000;
    o.geweke = true;
    ChainRun r;
    run(r, o, *draws);
    const double z = r.context.geweke.z;
    EXPECT_NEAR(std::fabs(z), 19.7061468387974, 2e-3 * 19.7);
    const double expected = std::erfc(std::fabs(z) / std::sqrt(2.0));
    EXPECT_NEAR(r.context.geweke.pValue, expected, 1e-12 * expected) << z;
  }
}

// Three chains of 400 draws, one after another, of a parameter that mixes and of one whose
// chains sit apart; gelman.diag(autoburnin = FALSE, multivariate = FALSE) at confidence 0.95 and
// 0.9, and on the first two chains of the first parameter.
TEST(BayesMcmcSummaryTest, GelmanRubinMatchesCodaGelmanDiag) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../procs/limdep/bayes_gelman_chains.csv");
  std::vector<double> a, b;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    a.push_back(std::stod(line.substr(0, comma)));
    b.push_back(std::stod(line.substr(comma + 1)));
  }
  ASSERT_EQ(a.size(), 1200u);
  struct Case {
    const std::vector<double>* draws;
    int32_t chains, n;
    double alpha, estimate, upper;
  } cases[] = {
      {&a, 3, 1200, 0.05, 1.00011508748417, 1.00354535804888},
      {&b, 3, 1200, 0.05, 1.27129454680558, 1.73983918856932},
      {&a, 3, 1200, 0.1, 1.00011508748417, 1.0026620964162},
      {&b, 3, 1200, 0.1, 1.27129454680558, 1.63178132161783},
      {&a, 2, 800, 0.05, 1.00123118024433, 1.010539872556},
  };
  for (const Case& c : cases) {
    McmcOptions o;
    o.n = c.n;
    o.summary = true;
    o.multiChain = true;
    o.chains = c.chains;
    o.gelmanAlpha = c.alpha;
    ChainRun r;
    run(r, o, std::vector<double>(c.draws->begin(), c.draws->begin() + c.n));
    ASSERT_EQ(r.created, 0);
    EXPECT_EQ(r.status, 0);
    expectRelative(r.context.multiChain.estimate, c.estimate, 1e-10, "estimate");
    expectRelative(r.context.multiChain.upperLimit, c.upper, 1e-8, "upper limit");
  }
  // One chain, chains that do not split the draws evenly, a dropped draw, constant chains and
  // the diagnostic off: missing results, and the other statistics unharmed.
  struct Missing {
    int32_t chains, n;
    bool on, dropOne, constant;
  } missing[] = {{1, 1200, true, false, false},
                 {7, 1200, true, false, false},
                 {3, 1200, true, true, false},
                 {3, 1200, true, false, true},
                 {3, 1200, false, false, false}};
  for (const Missing& c : missing) {
    McmcOptions o;
    o.n = c.n;
    o.summary = true;
    o.multiChain = c.on;
    o.chains = c.chains;
    std::vector<double> draws = c.constant ? std::vector<double>(1200, 2.5) : a;
    if (c.dropOne) draws[17] = kRtMissing;
    ChainRun r;
    run(r, o, draws);
    ASSERT_EQ(r.created, 0);
    EXPECT_TRUE(rtIsMissing(r.context.multiChain.estimate)) << c.chains;
    EXPECT_TRUE(rtIsMissing(r.context.multiChain.upperLimit)) << c.chains;
    EXPECT_FALSE(rtIsMissing(r.context.summary.mean));
  }
}

TEST(BayesMcmcSummaryTest, SpectrumAtZeroMatchesCodaSpectrum0) {
  const auto chains = storedChains();
  // 5000 draws: batches of 25, 200 batch means, 100 ordinates. For b, coda's spectrum0 stops
  // its glm before convergence (50.41); the reference is the maximum of the same likelihood.
  const double expected[] = {20.4736343867857, 49.5186209693105};
  for (int k = 0; k < 2; ++k) {
    std::vector<double> batch(5000), periodogram(5000);
    double s = 0;
    ASSERT_EQ(baySpectrumAtZero(chains[k].data(), 5000, batch.data(), periodogram.data(), &s), 0);
    expectRelative(s, expected[k], 1e-5, "spectrum0");
  }
  // Failures: a missing value, fewer than 8 values; a constant series has density 0.
  std::vector<double> y(20, 3.0), b(20), p(20);
  double s = 1;
  EXPECT_EQ(baySpectrumAtZero(y.data(), 7, b.data(), p.data(), &s), kSpectrumTooShort);
  EXPECT_EQ(baySpectrumAtZero(y.data(), 20, b.data(), p.data(), &s), 0);
  EXPECT_EQ(s, 0);
  y[4] = kRtMissing;
  EXPECT_EQ(baySpectrumAtZero(y.data(), 20, b.data(), p.data(), &s), kSpectrumNotFinite);
  EXPECT_TRUE(rtIsMissing(s));
}

// Percentile definition d against R's quantile type: 1 ~ 4, 2 ~ 3, 3 ~ 1, 4 ~ 6, 5 ~ 2.
TEST(BayesMcmcSummaryTest, PercentileDefinitionsMatchRQuantileTypes) {
  const auto chains = storedChains();
  struct Case {
    int32_t definition;
    size_t n;
    std::vector<double> p, expected;
  };
  const std::vector<double> small = {0.1, 0.25, 0.5, 0.6, 0.9};
  const std::vector<double> large = {0.01234, 0.3333, 0.5, 0.77777, 0.99};
  const Case cases[] = {
      {1, 11, small, {-3.345964443727, -2.2951628753575, -1.040143505015, -1.00949573315, 0.0304394689478902}},
      {2, 11, small, {-3.46045239034, -2.28835952574, -1.01008831091, -1.00910068131, 0.0915269884271}},
      {3, 11, small, {-2.31557292421, -2.28835952574, -1.01008831091, -1.00910068131, 0.0915269884271}},
      {4, 11, small, {-3.231476497114, -2.28835952574, -1.01008831091, -0.955764044513, 0.849629044013421}},
      {5, 11, small, {-2.31557292421, -2.28835952574, -1.01008831091, -1.00910068131, 0.0915269884271}},
      {1, 5000, large, {-2.72948113292, 0.358252783349, 1.07025078313, 2.245769373248, 4.68814816584}},
      {2, 5000, large, {-2.72739285602, 0.357738886411, 1.07025078313, 2.24593329059, 4.68814816584}},
      {3, 5000, large, {-2.72739285602, 0.358766680287, 1.07025078313, 2.24593329059, 4.68814816584}},
      {4, 5000, large, {-2.72939523513018, 0.358595347047871, 1.07044135945, 2.24824305438727, 4.6892434071861}},
      {5, 5000, large, {-2.72739285602, 0.358766680287, 1.07044135945, 2.24593329059, 4.688701318035}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.definition) + "/" + std::to_string(c.n));
    McmcOptions o;
    o.n = static_cast<int32_t>(c.n);
    o.quantiles = true;
    o.definition = c.definition;
    o.percentiles = c.p.data();
    o.percentileCount = 5;
    ChainRun r;
    run(r, o, std::vector<double>(chains[0].begin(), chains[0].begin() + c.n));
    ASSERT_EQ(r.status, 0);
    for (size_t k = 0; k < 5; ++k)
      EXPECT_NEAR(r.context.quantiles.percentileResults[k], c.expected[k], 1e-10) << k;
  }
}

TEST(BayesMcmcSummaryTest, EdgeCases) {
  // One draw.
  {
    ChainRun r;
    McmcOptions o = allOn(1);
    o.geweke = o.heidelberger = o.raftery = false;
    run(r, o, {2.5});
    EXPECT_EQ(r.context.summary.mean, 2.5);
    EXPECT_EQ(r.context.summary.stdDev, 0);
    for (double v : r.context.autocorr.results) EXPECT_TRUE(rtIsMissing(v));
    EXPECT_EQ(r.context.mcse.standardError, 0);
    EXPECT_TRUE(rtIsMissing(r.context.mcse.ratio));
  }
  // A constant chain: effective sample size 1; the diagnostics give their degenerate messages.
  {
    ChainRun r;
    run(r, allOn(4000), std::vector<double>(4000, 1.5));
    EXPECT_EQ(r.context.ess.ess, 1);
    EXPECT_EQ(r.context.ess.correlationTime, 4000);
    EXPECT_EQ(r.context.ess.efficiency, 1.0 / 4000);
    EXPECT_EQ(r.status, kMcmcWarning);
    EXPECT_EQ(r.messages, (std::vector<std::string>{"5966:a", "5965:a", "5964:a"}));
  }
  // No lag list with n = 26: lags 1, 2 and 10 up to the limit 25.
  {
    ChainRun r;
    McmcOptions o;
    o.n = 26;
    o.autocorr = true;
    std::vector<double> x;
    for (int i = 0; i < 26; ++i) x.push_back(std::sin(i * 0.7) + 0.01 * i);
    run(r, o, x);
    EXPECT_EQ(r.context.autocorr.lags, (std::vector<int32_t>{1, 2, 10}));
  }
  // Missing draws are dropped with one message; with none left every result is missing.
  {
    ChainRun r;
    McmcOptions o;
    o.n = 5;
    o.summary = true;
    run(r, o, {1, kRtMissing, 3, NAN, 5});
    EXPECT_EQ(r.context.used, 3);
    EXPECT_EQ(r.context.summary.mean, 3);
    EXPECT_EQ(r.messages, (std::vector<std::string>{"5110:a:2:3"}));
    ChainRun all;
    run(all, o, std::vector<double>(5, kRtMissing));
    EXPECT_EQ(all.status, kMcmcWarning);
    EXPECT_EQ(all.messages, (std::vector<std::string>{"5111:a"}));
    EXPECT_TRUE(rtIsMissing(all.context.summary.mean));
  }
  // Seven draws with Geweke on: the short-chain message once, z missing.
  {
    ChainRun r;
    McmcOptions o;
    o.n = 7;
    o.geweke = true;
    run(r, o, {1, 2, 3, 2, 1, 2, 3});
    EXPECT_EQ(r.messages, (std::vector<std::string>{"5972:8"}));
    EXPECT_TRUE(rtIsMissing(r.context.geweke.z));
    EXPECT_EQ(r.context.geweke.result, 0);
  }
}

TEST(BayesMcmcSummaryTest, HpdWindowsAndTies) {
  // Sorted 0 1 2 3 4 5 6 20 21 22: alpha 0.5 gives windows of span d = 5; the first two tie
  // at width 5 and the lower one is reported.
  McmcOptions o;
  o.n = 10;
  o.hpd = true;
  const double alphas[] = {0.5, 0.5, 1e-9};
  o.hpdAlphas = alphas;
  o.hpdCount = 3;
  ChainRun r;
  run(r, o, {20, 0, 4, 1, 22, 2, 6, 3, 21, 5});
  ASSERT_EQ(r.context.hpd.alphas.size(), 2u);  // repeated alphas kept once
  // alpha 1e-9: the whole range.
  EXPECT_EQ(r.context.hpd.limits[0], 0);
  EXPECT_EQ(r.context.hpd.limits[1], 22);
  EXPECT_EQ(r.context.hpd.limits[2], 0);
  EXPECT_EQ(r.context.hpd.limits[3], 5);
}

// The search for the narrowest window runs over every window, the last one included (the one
// that ends at the largest draw). Reference: coda's HPDinterval (bayes_hpd_reference.R).
TEST(BayesMcmcSummaryTest, HpdShortestWindowAtEitherEnd) {
  struct Case {
    std::vector<double> draws;
    double alpha;
    double lower, upper;
  };
  const Case cases[] = {
      {{25, 0, 28, 5, 29, 10, 26, 15, 27, 20}, 0.5, 20, 29},   // the last of five windows
      {{60, 3, 80, 0, 5, 1, 40, 4, 2, 20}, 0.5, 0, 5},         // the first
      {{17, 0, 12, 18, 10, 14, 11, 16, 13, 15}, 0.2, 10, 18},  // the second of two
      {{6.5, 1, 5, 2, 6, 3, 4}, 0.3, 2, 6.5},                  // odd n: the second of two
      {{3, 9, 1, 7, 5, 2, 8, 4, 6, 0}, 0.1, 0, 9},             // a single window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    McmcOptions o;
    o.n = static_cast<int32_t>(c.draws.size());
    o.hpd = true;
    o.hpdAlphas = &c.alpha;
    o.hpdCount = 1;
    ChainRun r;
    run(r, o, c.draws);
    ASSERT_EQ(r.created, 0);
    ASSERT_EQ(r.context.hpd.limits.size(), 2u);
    EXPECT_EQ(r.context.hpd.limits[0], c.lower);
    EXPECT_EQ(r.context.hpd.limits[1], c.upper);
  }
}

TEST(BayesMcmcSummaryTest, OptionErrors) {
  struct Case {
    const char* what;
    McmcOptions options;
    int32_t status;
    std::string output;
  };
  const int32_t lag = 1;
  const double value = 0.1;
  std::vector<Case> cases;
  McmcOptions o;
  o.n = 100;
  o.autocorr = true;
  o.lagCount = 2;
  cases.push_back({"null lags", o, kMcmcArgumentError,
                   "ERROR: zmcmssc: cannot have NULL AC_LAGS pointer and AC_LEN > 0. "});
  o = McmcOptions();
  o.n = 100;
  o.quantiles = true;
  o.percentiles = &value;
  cases.push_back({"percentiles without count", o, kMcmcArgumentError,
                   "ERROR: zmcmssc: cannot have Non-NULL PERC pointer and QLEN == 0."});
  o = McmcOptions();
  o.n = 100;
  o.ess = true;
  o.miness = -1;
  cases.push_back({"negative miness", o, kMcmcArgumentError,
                   "ERROR: zmcmssc: cannot have negative MINESS."});
  o = McmcOptions();
  o.n = 100;
  o.raftery = true;
  o.rlQuantile = 1.5;
  cases.push_back({"quantile", o, kMcmcValueError, "5990:1.5"});
  o = McmcOptions();
  o.n = 100;
  o.heidelberger = true;
  o.hwEpsilon = -1;
  cases.push_back({"epsilon", o, kMcmcValueError, "5955:-1"});
  o = McmcOptions();
  o.n = 100;
  o.geweke = true;
  o.gewekeFirst = 0.6;
  o.gewekeLast = 0.6;
  cases.push_back({"overlapping fractions", o, kMcmcValueError, "5952:0.6:0.6"});
  (void)lag;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChainRun r;
    run(r, c.options, std::vector<double>(100, 1.0));
    EXPECT_EQ(r.created, c.status);
    const std::vector<std::string>& out = c.status == kMcmcArgumentError ? r.logs : r.messages;
    EXPECT_EQ(out, (std::vector<std::string>{c.output}));
  }
  // Fractions 0.5 and 0.5 pass creation; the run refuses them.
  McmcOptions g;
  g.n = 100;
  g.geweke = true;
  g.gewekeFirst = g.gewekeLast = 0.5;
  ChainRun r;
  std::vector<double> x;
  for (int i = 0; i < 100; ++i) x.push_back(std::cos(i * 1.3));
  run(r, g, x);
  EXPECT_EQ(r.created, 0);
  EXPECT_EQ(r.status, kMcmcValueError);
  EXPECT_EQ(r.messages, (std::vector<std::string>{"5952:0.5:0.5:0.1:0.5"}));
}

}  // namespace
}  // namespace limdep
