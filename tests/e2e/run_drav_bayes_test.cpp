// PROC DRAV's Bayesian runs through `tidemark run`: the posterior sample of a probit and a Tobit
// against MCMCpack's Gibbs samplers under the same priors (run_drav_bayes_reference.R), and of a
// bivariate probit against an independent Metropolis sampler, within the Monte Carlo error of
// both; the sample's independence of the thread count; and the BAYES and
// PRIOR statements' refusals; the prior density grids of OUTDENSITY=.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravBayesTest : public FitCommandTest {
 protected:
  RunResult run(const std::string& body) {
    const std::string program =
        write("p.tm", "libname ex '" + kExamples + "/data';\nlibname out '" + folder_.string() +
                          "';\n" + body);
    return runTidemark("run " + program);
  }
};

const std::vector<double>& column(const host::DataSet& data, const std::string& name) {
  static const std::vector<double> none;
  const host::DataColumn* c = data.find(name);
  EXPECT_NE(c, nullptr) << name;
  return c != nullptr ? c->values : none;
}

// The sample's mean and standard deviation over all chains, each with its standard error by
// batch means (20 batches per chain).
struct Moments {
  double mean = 0, sd = 0, meanError = 0, sdError = 0;
};
Moments moments(const std::vector<double>& x, int chains) {
  Moments m;
  const size_t n = x.size();
  for (double v : x) m.mean += v / static_cast<double>(n);
  double ss = 0;
  for (double v : x) ss += (v - m.mean) * (v - m.mean);
  m.sd = std::sqrt(ss / static_cast<double>(n - 1));
  const int batches = 20 * chains;
  const size_t size = n / static_cast<size_t>(batches);
  std::vector<double> means, sds;
  for (int b = 0; b < batches; ++b) {
    double s = 0, q = 0;
    for (size_t i = 0; i < size; ++i) s += x[b * size + i];
    s /= static_cast<double>(size);
    for (size_t i = 0; i < size; ++i) q += (x[b * size + i] - s) * (x[b * size + i] - s);
    means.push_back(s);
    sds.push_back(std::sqrt(q / static_cast<double>(size - 1)));
  }
  auto spread = [batches](const std::vector<double>& v) {
    double a = 0, q = 0;
    for (double e : v) a += e / batches;
    for (double e : v) q += (e - a) * (e - a);
    return std::sqrt(q / (batches - 1) / batches);
  };
  m.meanError = spread(means);
  m.sdError = spread(sds);
  return m;
}

struct Reference {
  const char* column;
  double mean, sd, error;  // MCMCpack's posterior mean, standard deviation, time-series SE
};

// Each posterior mean and standard deviation within four standard errors of the two samples'
// Monte Carlo errors combined.
void expectPosterior(const host::DataSet& post, std::initializer_list<Reference> references,
                     int chains) {
  for (const Reference& r : references) {
    const Moments m = moments(column(post, r.column), chains);
    const double meanTolerance = 4 * std::hypot(m.meanError, r.error);
    EXPECT_NEAR(m.mean, r.mean, meanTolerance) << r.column;
    EXPECT_NEAR(m.sd, r.sd, 4 * std::hypot(m.sdError, r.error)) << r.column;
  }
}

TEST_F(RunDravBayesTest, ProbitPosteriorMatchesMcmcpack) {
  const RunResult result =
      run("proc drav data=ex.swisslabor;\n"
          "  model participation = income age education youngkids oldkids / discrete;\n"
          "  bayes nbi=1000 nmc=20000 seed=7 ntrds=4 outpost=out.post outprior=out.prior\n"
          "        nmcprior=4000;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet post = read(path("post.csv"));
  // A chain per thread: four, or as many as the machine has processors.
  const int chains = static_cast<int>(post.rowCount / 20000);
  ASSERT_EQ(post.rowCount, chains * 20000);
  ASSERT_GE(chains, 1);
  ASSERT_LE(chains, 4);
  // The prior sample: the default normal priors of variance 1e6, independent draws, so the
  // standard error of a mean is 1000 / sqrt(4000) and of a standard deviation 1000 / sqrt(8000).
  const host::DataSet prior = read(path("prior.csv"));
  ASSERT_EQ(prior.rowCount, 4000);
  EXPECT_EQ(prior.find("LogPost"), nullptr);
  EXPECT_EQ(column(prior, "Iteration").back(), 4000);
  for (const char* name : {"Intercept", "income", "oldkids"}) {
    const Moments m = moments(column(prior, name), 1);
    EXPECT_NEAR(m.mean, 0, 4 * 1000 / std::sqrt(4000.0)) << name;
    EXPECT_NEAR(m.sd, 1000, 4 * 1000 / std::sqrt(8000.0)) << name;
  }
  for (const char* name : {"Iteration", "Intercept", "income", "age", "education", "youngkids",
                           "oldkids", "LogLike", "LogPost"})
    EXPECT_NE(post.find(name), nullptr) << name;
  // MCMCpack: MCMCprobit with b0 = 0, B0 = 1e-6 (run_drav_bayes_reference.R).
  expectPosterior(post,
                  {{"Intercept", 7.707262774981, 1.28959915199, 0.0035308116247},
                   {"income", -0.559602762515, 0.12344773210, 0.0003324809970},
                   {"age", -0.342091669491, 0.05335041385, 0.0001378326558},
                   {"education", -0.026652033761, 0.01583062145, 0.0000394031080},
                   {"youngkids", -0.712086343618, 0.09729834448, 0.0002666264524},
                   {"oldkids", -0.007309272858, 0.04450766971, 0.0001089907814}},
                  chains);
}

TEST_F(RunDravBayesTest, TobitPosteriorMatchesMcmcpack) {
  // _Sigma the root of an inverse gamma variate of shape 1 and scale 1: sigma^2 ~ IG(1, 1), as
  // MCMCtobit's c0 = d0 = 2.
  const RunResult result =
      run("proc drav data=ex.affairs;\n"
          "  model affairs = age yearsmarried religiousness rating / censored(lb=0);\n"
          "  bayes nbi=1000 nmc=20000 seed=11 ntrds=4 outpost=out.post;\n"
          "  prior _Sigma ~ sqigamma(shape=1, scale=1);\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet post = read(path("post.csv"));
  // A chain per thread: four, or as many as the machine has processors.
  const int chains = static_cast<int>(post.rowCount / 20000);
  ASSERT_EQ(post.rowCount, chains * 20000);
  ASSERT_GE(chains, 1);
  ASSERT_LE(chains, 4);
  expectPosterior(post,
                  {{"Intercept", 9.1840431824, 2.7315162881, 0.0067219746083},
                   {"age", -0.1646985586, 0.0796930134, 0.0002100720425},
                   {"yearsmarried", 0.5492925465, 0.1375207854, 0.0004076554039},
                   {"religiousness", -1.7541623973, 0.4142408655, 0.0012337681003},
                   {"rating", -2.3040872669, 0.4191957776, 0.0013257673394},
                   {"_Sigma", 8.4455694183, 0.5789747800, 0.0037015352917}},
                  chains);
}

TEST_F(RunDravBayesTest, FirstChainDoesNotDependOnTheThreadCount) {
  const std::string step =
      "proc drav data=ex.swisslabor;\n"
      "  model participation = income age education / discrete;\n"
      "  bayes nbi=200 nmc=1500 seed=99 ntrds=%d outpost=out.%s;\n"
      "run;\n";
  auto withThreads = [&step](int threads, const char* name) {
    std::string text = step;
    text.replace(text.find("%d"), 2, std::to_string(threads));
    text.replace(text.find("%s"), 2, name);
    return text;
  };
  const RunResult result = run(withThreads(1, "one") + withThreads(3, "three"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet one = read(path("one.csv"));
  const host::DataSet three = read(path("three.csv"));
  ASSERT_EQ(one.rowCount, 1500);
  // Chain k draws from its own stream; with more threads its evaluations run beside the
  // others', each on its own copy of the run state, and give the same chain.
  ASSERT_GE(three.rowCount, 2 * 1500);
  for (const char* name :
       {"Iteration", "Intercept", "income", "age", "education", "LogLike", "LogPost"}) {
    const std::vector<double>& a = column(one, name);
    const std::vector<double>& b = column(three, name);
    ASSERT_EQ(a.size(), 1500u);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << name << " row " << i;
  }
}

TEST_F(RunDravBayesTest, ZeroMeanHeteroColumnKeepsTheDefaultPrior) {
  // z has mean exactly zero: its data-scaled prior would divide by zero.
  std::string data = "y,x,z\n";
  for (int i = 0; i < 200; ++i) {
    const double x = std::sin(0.37 * i) * 2;
    const double z = (i % 2 == 0 ? 1 : -1) * (1 + (i / 2) % 3);
    data += std::to_string(x + 0.5 * std::cos(1.3 * i) > 0 ? 1 : 0) + "," + std::to_string(x) +
            "," + std::to_string(z * 0.25) + "\n";
  }
  write("d.csv", data);
  const RunResult result =
      run("proc drav data=out.d;\n"
          "  model y = x / discrete;\n"
          "  hetero y ~ z;\n"
          "  bayes nbi=100 nmc=500 seed=3 outpost=out.post;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("The data column of the heteroscedasticity parameter _H.z has mean "
                               "zero; it keeps the default normal prior."),
            std::string::npos)
      << result.output;
  EXPECT_EQ(read(path("post.csv")).rowCount, 500);
}

TEST_F(RunDravBayesTest, AggregatedSampleDropsTheChainDiagnostics) {
  const RunResult result =
      run("proc drav data=ex.swisslabor;\n"
          "  model participation = income age / discrete;\n"
          "  bayes nbi=100 nmc=300 seed=3 aggregation=weighted diagnostics=all;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("The option AGGREGATION is not fully supported"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("The convergence diagnostics are not computed for an aggregated"),
            std::string::npos)
      << result.output;
}

TEST_F(RunDravBayesTest, DiagnosticSummaryAndPredictivePlotsReachTheReport) {
  const std::string program =
      write("plots.tm",
            "libname ex '" + kExamples +
                "/data';\n"
                "proc drav data=ex.swisslabor plots=(trace density autocorr bayessum bayespred);\n"
                "  model participation = income age / discrete;\n"
                "  bayes nbi=200 nmc=1000 seed=3 ntrds=2;\n"
                "run;\n");
  const RunResult result = runTidemark("run " + program + " --html " + path("report.html"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("The Bayesian plots are drawn."), std::string::npos)
      << result.output;
  std::ifstream in(path("report.html"));
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t graphs = 0;
  for (size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1))
    ++graphs;
  // The diagnostic panels, a prior-posterior plot for each of the three parameters and the
  // predictive plots of the simulated observations.
  EXPECT_GE(graphs, 6u);
  EXPECT_NE(html.find("Predictive Levels"), std::string::npos);
  // The posterior summaries' percentile columns name their template in the report.
  EXPECT_NE(html.find("<th data-template=\"Quantile\">25%</th>"), std::string::npos);
}

// The maximum-likelihood prediction plots belong to a maximum-likelihood run: with a BAYES
// statement the default plots are the Bayesian ones only, while the same model without it draws
// its predicted values in the "Maximum Likelihood Plots" group.
TEST_F(RunDravBayesTest, BayesianRunsDrawNoMaximumLikelihoodPredictionPlots) {
  const auto report = [&](const char* bayes) {
    const std::string program =
        write("pred.tm", "libname ex '" + kExamples +
                             "/data';\nproc drav data=ex.swisslabor;\n"
                             "  model participation = income age / discrete;\n" +
                             bayes + "run;\n");
    const RunResult result = runTidemark("run " + program + " --html " + path("pred.html"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(path("pred.html"));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string bayesian = report("  bayes nbi=100 nmc=300 seed=3;\n");
  EXPECT_NE(bayesian.find("<h4>Predictive Plots</h4>"), std::string::npos) << bayesian;
  EXPECT_EQ(bayesian.find("Predicted Value Plots"), std::string::npos);
  EXPECT_EQ(bayesian.find("Maximum Likelihood Plots"), std::string::npos);
  const std::string likelihood = report("");
  EXPECT_NE(likelihood.find("<h4>Maximum Likelihood Plots</h4>"), std::string::npos);
  EXPECT_NE(likelihood.find("<h4>Predicted Value Plots</h4>"), std::string::npos);
  EXPECT_NE(likelihood.find("<svg"), std::string::npos);
}

TEST_F(RunDravBayesTest, RefusedStatementsWriteNoSample) {
  struct Case {
    const char* statements;
    const char* message;
  } cases[] = {
      {"bayes outpost=out.post; prior income ~ normal(var=0);",
       "The variance of the normal prior of income must be positive."},
      {"bayes outpost=out.post; restrict income = 0;",
       "Bayesian estimation cannot be combined with a RESTRICT statement."},
      {"bayes outpost=out.post; bayes;", "Only one BAYES statement is allowed."},
      {"bayes outpost=out.post seed=3000000000;", "The value of SEED= is too large"},
      // A thinning longer than the chain: the run printed nothing of the posterior and ended
      // with status 0.
      {"bayes outpost=out.post nbi=10 nmc=100 thin=500;",
       "NMC=100 with THIN=500 keeps no draw of the chain"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path("post.csv"));
    const RunResult result = run(std::string("proc drav data=ex.swisslabor;\n"
                                             "  model participation = income age / discrete;\n  ") +
                                 c.statements + "\nrun;\n");
    EXPECT_NE(result.exitCode, 0) << c.statements;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(path("post.csv"))) << c.statements;
  }
}

// Two correlated probit equations: the posterior against an independent random-walk Metropolis
// sampler over the same likelihood and priors (run_drav_bayes_bivariate_reference.py, 100000
// draws; mean, standard deviation, batch-means error of the mean), on every chain of the
// per-equation blocks too.
TEST_F(RunDravBayesTest, BivariateProbitPosteriorMatchesAnIndependentSampler) {
  const RunResult result =
      run("proc drav data=ex.psid1976;\n"
          "  model participation = age education youngkids / discrete;\n"
          "  model college = age meducation / discrete;\n"
          "  bayes nbi=200 nmc=1000 seed=7 ntrds=4 outpost=out.post;\n"
          "  prior _regressors ~ normal(mean=0, var=1e6);\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet post = read(path("post.csv"));
  const int chains = static_cast<int>(post.rowCount / 1000);
  ASSERT_EQ(post.rowCount, chains * 1000);
  expectPosterior(post,
                  {{"participation_Intercept", 0.494867, 0.485725, 0.0082},
                   {"participation_age", -0.0347117, 0.00674703, 0.000117},
                   {"participation_education", 0.111797, 0.0285145, 0.000459},
                   {"participation_youngkids", -0.874316, 0.110293, 0.00183},
                   {"college_Intercept", -2.28472, 0.359727, 0.00632},
                   {"college_age", 0.00360027, 0.00652261, 0.000107},
                   {"college_meducation", 0.160009, 0.0170584, 0.000298},
                   {"_Rho", 0.0586637, 0.0869613, 0.00135}},
                  chains);
  // The default listing has no diagnostics, and so no empty Diagnostics heading.
  EXPECT_EQ(result.output.find("Posterior Diagnostics"), std::string::npos);
}

// GELMAN(NCHAIN=3) runs three chains whatever the thread count, each from its own stream, and
// tabulates the potential scale reduction factors (their values against coda's gelman.diag are
// checked on stored chains in bayes_mcmc_summary_test.cpp; on this run's OUTPOST= chains coda
// gives Intercept 0.999786595, upper limit 1.000453741 at 0.95 and 1.000281794 at 0.9:
//   m <- mcmc.list(lapply(0:2, function(k) mcmc(d$Intercept[k * 1000 + 1:1000])))
//   gelman.diag(m, confidence = 0.95 or 0.9, autoburnin = FALSE)$psrf
// with d the OUTPOST= data set read by read.csv).
TEST_F(RunDravBayesTest, GelmanRunsTheChainsItNamesOnAnyThreadCount) {
  auto step = [](int threads, const char* gelman, const char* name) {
    return std::string("proc drav data=ex.swisslabor;\n"
                       "  model participation = income age / discrete;\n"
                       "  bayes nbi=200 nmc=1000 seed=5 ntrds=") +
           std::to_string(threads) + " diagnostics=" + gelman + " outpost=out." + name +
           ";\nrun;\n";
  };
  const RunResult result =
      run(step(1, "gelman(nchain=3)", "one") + step(2, "(gelman(nchain=3 alpha=0.1))", "two"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet one = read(path("one.csv"));
  const host::DataSet two = read(path("two.csv"));
  ASSERT_EQ(one.rowCount, 3000);
  for (const char* name : {"Intercept", "income", "age"})
    EXPECT_EQ(column(one, name), column(two, name)) << name;
  // Two tables: the same estimates, the upper limits narrower at the lower confidence.
  std::vector<std::vector<double>> rows;
  for (size_t at = result.output.find("Gelman-Rubin Diagnostics"); at != std::string::npos;
       at = result.output.find("Gelman-Rubin Diagnostics", at + 1)) {
    const size_t row = result.output.find("\nIntercept ", at);
    ASSERT_NE(row, std::string::npos);
    std::istringstream line(result.output.substr(row + 11, 60));
    double estimate = 0, upper = 0;
    line >> estimate >> upper;
    rows.push_back({estimate, upper});
  }
  ASSERT_EQ(rows.size(), 2u) << result.output;
  const std::vector<double>& a = rows[0];
  const std::vector<double>& b = rows[1];
  EXPECT_NEAR(a[0], 0.999786595, 1e-8);
  EXPECT_NEAR(a[1], 1.000453741, 1e-8);
  EXPECT_NEAR(b[0], 0.999786595, 1e-8);
  EXPECT_NEAR(b[1], 1.000281794, 1e-8);
}

// The default sampling's effective draws per draw (the Efficiency column of the ESS table, by
// the chain diagnostics that bayes_mcmc_summary_test.cpp checks against coda) on the
// 10-coefficient probit of the benchmark bayesProbitRun: every coefficient above 0.3. Random-walk
// Metropolis over all ten coefficients, even with the optimal scale, stays near 0.3 / 10 (it gave
// 0.021 to 0.036 on this run); the independence moves from the estimates' normal give 0.63 to
// 0.72.
TEST_F(RunDravBayesTest, DefaultSamplingOfATenCoefficientProbitIsEfficient) {
  const RunResult result =
      run("proc drav data=ex.swisslabor;\n"
          "  class foreign;\n"
          "  model participation = income age age*age education youngkids oldkids foreign\n"
          "                        income*age youngkids*oldkids / discrete;\n"
          "  bayes nbi=1000 nmc=5000 seed=5 ntrds=2 diagnostics=ess statistics=none;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const size_t table = result.output.find("Effective Sample Sizes");
  ASSERT_NE(table, std::string::npos) << result.output;
  std::istringstream lines(result.output.substr(table));
  std::string line;
  int rows = 0;
  while (std::getline(lines, line) && rows < 10) {
    std::istringstream fields(line);
    std::string name;
    double ess = 0, time = 0, efficiency = 0;
    if (!(fields >> name >> ess >> time >> efficiency)) continue;
    ++rows;
    EXPECT_GT(efficiency, 0.3) << line;
    EXPECT_NEAR(efficiency, ess / 10000, 1e-9) << line;
  }
  EXPECT_EQ(rows, 10) << result.output.substr(table);
}

// MARGINLIKE: the log marginal likelihood of a probit with N(0, 100) priors against a dense grid
// integral of likelihood x prior (run_drav_bayes_marginal_reference.py: -598.0440160838764),
// within four of its standard errors.
TEST_F(RunDravBayesTest, MarginalLikelihoodMatchesAGridIntegral) {
  const RunResult result =
      run("proc drav data=ex.swisslabor;\n"
          "  model participation = income / discrete;\n"
          "  bayes nbi=500 nmc=5000 seed=5 ntrds=2 marginlike(nsim=20000);\n"
          "  prior _regressors ~ normal(mean=0, var=100);\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const size_t at = result.output.find("Log Marginal Likelihood");
  ASSERT_NE(at, std::string::npos) << result.output;
  const size_t estimateAt = result.output.find("Estimate", at);
  const size_t errorAt = result.output.find("Standard Error", at);
  ASSERT_NE(estimateAt, std::string::npos);
  ASSERT_NE(errorAt, std::string::npos);
  const double estimate = std::stod(result.output.substr(estimateAt + 8, 30));
  const double error = std::stod(result.output.substr(errorAt + 14, 30));
  EXPECT_GT(error, 0);
  EXPECT_NEAR(estimate, -598.0440160838764, 4 * error);
}

// The two-step estimator has no likelihood of the whole model: the group keeps its fit and is
// not sampled.
// BAYES with HECKIT is refused when the statements are read, before either step of the
// two-step fit: no estimate table, no sample, a non-zero exit.
TEST_F(RunDravBayesTest, TwoStepFitIsRefusedBeforeAnyEstimation) {
  const RunResult result =
      run("proc drav data=ex.psid1976_lwage heckit;\n"
          "  model participation = nwifeinc education age youngkids / discrete;\n"
          "  model lwage = education experience / select(participation='yes');\n"
          "  bayes outpost=out.post;\n"
          "run;\n");
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.output.find("Bayesian estimation needs a joint likelihood and cannot follow "
                               "the two-step HECKIT estimation"),
            std::string::npos)
      << result.output;
  for (const char* table : {"Parameter Estimates", "Model Fit Summary", "Discrete Response"})
    EXPECT_EQ(result.output.find(table), std::string::npos) << table << "\n" << result.output;
  EXPECT_FALSE(std::filesystem::exists(path("post.csv")));
}

// The OUTDENSITY= data set: per sampled parameter its name and the 100-point grid of the
// summary plot (Observation, prior_x, prior_density, mle_x), written without any plot. The
// densities against the closed forms of the normal and t densities, whose values at fixed
// points come from scipy (run_drav_bayes_density_reference.py).
double normalDensity(double x, double mean, double variance) {
  return std::exp(-(x - mean) * (x - mean) / (2 * variance)) / std::sqrt(2 * M_PI * variance);
}
double tDensity(double x, double location, double df) {
  const double z = x - location;
  return std::exp(std::lgamma((df + 1) / 2) - std::lgamma(df / 2)) / std::sqrt(df * M_PI) *
         std::pow(1 + z * z / df, -(df + 1) / 2);
}

TEST_F(RunDravBayesTest, DensityPriorDataSetHoldsThePriorDensities) {
  // The closed forms themselves, against scipy.stats.norm.pdf and scipy.stats.t.pdf.
  EXPECT_NEAR(normalDensity(0.4, 0, 1e6), 0.0003989422484860515, 1e-18);
  EXPECT_NEAR(normalDensity(-1.3, 0.5, 4), 0.1330426249493774, 1e-15);
  EXPECT_NEAR(tDensity(-0.3, 0.1, 3), 0.3312743723492582, 1e-15);
  EXPECT_NEAR(tDensity(2.5, 0.1, 3), 0.043107594875663985, 1e-15);

  const RunResult result =
      run("proc drav data=ex.swisslabor;\n"
          "  model participation = income age / discrete;\n"
          "  bayes nbi=200 nmc=1000 seed=7 outdensity=out.dens;\n"
          "  prior income ~ normal(mean=0.5, var=4);\n"
          "  prior age ~ t(location=0.1, df=3);\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet dens = read(path("dens.csv"));
  std::vector<std::string> names;
  for (const host::DataColumn& c : dens.columns) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Parameter", "Observation", "prior_x", "prior_density",
                                             "mle_x"}));
  ASSERT_EQ(dens.rowCount, 300);
  const std::vector<std::string>& parameter = dens.find("Parameter")->texts;
  const std::vector<double>& observation = column(dens, "Observation");
  const std::vector<double>& x = column(dens, "prior_x");
  const std::vector<double>& density = column(dens, "prior_density");
  const std::vector<double>& mle = column(dens, "mle_x");
  const char* const order[] = {"Intercept", "income", "age"};
  for (int p = 0; p < 3; ++p) {
    const size_t first = static_cast<size_t>(p) * 100;
    const double step = x[first + 1] - x[first];
    EXPECT_GT(step, 0) << order[p];
    for (size_t j = 0; j < 100; ++j) {
      const size_t i = first + j;
      ASSERT_EQ(parameter[i], order[p]) << i;
      EXPECT_EQ(observation[i], static_cast<double>(j + 1));
      // Evenly spaced grids; the unbounded priors' grid is the likelihood's.
      EXPECT_NEAR(x[i], x[first] + step * static_cast<double>(j), 1e-12 * (1 + std::fabs(x[i])));
      EXPECT_DOUBLE_EQ(mle[i], x[i]);
      const double expected = p == 0   ? normalDensity(x[i], 0, 1e6)
                              : p == 1 ? normalDensity(x[i], 0.5, 4)
                                       : tDensity(x[i], 0.1, 3);
      EXPECT_NEAR(density[i], expected, 1e-13 * expected) << order[p] << " row " << j;
    }
  }
}

// BY groups: one sampled chain set per group, every row of the sample led by its group's BY
// value.
TEST_F(RunDravBayesTest, SampleDataSetCarriesTheByVariables) {
  // swisslabor sorted by foreign (stable), in the test's folder.
  std::ifstream in(kExamples + "/data/swisslabor.csv");
  std::string header, line;
  std::getline(in, header);
  std::string no, yes;
  while (std::getline(in, line)) (line.substr(line.rfind(',') + 1) == "yes" ? yes : no) += line + "\n";
  write("sorted.csv", header + "\n" + no + yes);
  const RunResult result =
      run("proc drav data=out.sorted;\n"
          "  by foreign;\n"
          "  model participation = income age / discrete;\n"
          "  bayes nbi=100 nmc=200 seed=5 ntrds=1 outpost=out.post;\n"
          "run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::ifstream post(path("post.csv"));
  std::getline(post, header);
  EXPECT_EQ(header.substr(0, header.find(',')), "foreign");
  int groups[2] = {0, 0};
  while (std::getline(post, line)) ++groups[line.substr(0, line.find(',')) == "yes" ? 1 : 0];
  EXPECT_EQ(groups[0], 200);
  EXPECT_EQ(groups[1], 200);
}

// Three truncated equations (a simulated truncation probability), a joint sample-selection
// model and Box-Cox groups (a transformed response): each thread evaluates on its own copy,
// with its own integration instance and stream, so the first chain is the same on one thread
// as on two, for every likelihood.
TEST_F(RunDravBayesTest, CopiedModelsGiveTheSameFirstChainOnMoreThreads) {
  struct Case {
    const char* model;
    std::vector<const char*> columns;
  } cases[] = {
      {"proc drav data=ex.truncated_trivariate ndraw=10 seed=5;\n"
       "  model y1 = x1 / truncated(lb=0);\n  model y2 = x2 / truncated(ub=2);\n"
       "  model y3 = x1 x3 / truncated(lb=0);\n",
       {"y1_x1", "_Rho_y1_y2", "_Rho_y2_y3", "LogLike"}},
      {"proc drav data=ex.psid1976_lwage;\n"
       "  model participation = nwifeinc education age youngkids / discrete;\n"
       "  model lwage = education experience / select(participation='yes');\n",
       {"lwage_education", "participation_age", "_Rho", "LogLike"}},
      {"libname t '" TM_TEST_DATA_DIR "/limdep';\nproc drav data=t.ldv_models;\n"
       "  model yt = x1 x2 / boxcox(yt x1 = power, x2);\n",
       {"x1", "power", "_Lambda2", "LogLike"}},
  };
  for (const Case& c : cases) {
    auto step = [&c](int threads, const char* name) {
      return std::string(c.model) + "  bayes nbi=50 nmc=150 seed=21 ntrds=" +
             std::to_string(threads) + " sampling=modelmetropolis outpost=out." + name +
             ";\nrun;\n";
    };
    const RunResult result = run(step(1, "one") + step(2, "two"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const host::DataSet one = read(path("one.csv"));
    const host::DataSet two = read(path("two.csv"));
    ASSERT_EQ(one.rowCount, 150);
    ASSERT_GE(two.rowCount, 150);
    for (const char* name : c.columns) {
      const std::vector<double>& a = column(one, name);
      const std::vector<double>& b = column(two, name);
      ASSERT_EQ(a.size(), 150u) << name;
      for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(std::isfinite(a[i])) << name << " row " << i;
        ASSERT_EQ(a[i], b[i]) << name << " row " << i;
      }
      // The chain moves.
      EXPECT_NE(a.front(), a.back()) << name;
    }
  }
}

}  // namespace
