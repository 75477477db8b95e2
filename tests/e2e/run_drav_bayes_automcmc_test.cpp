// PROC DRAV's automatic MCMC tuning through `tidemark run`: the probit of
// drav_bayes_automcmc.tm on swisslabor reaches its effective sample size target (by an
// independent batch-means estimate here; coda::effectiveSize and heidel.diag on the same
// sample in run_drav_bayes_automcmc_reference.R), its posterior means agree with MCMCpack's
// MCMCprobit (run_drav_bayes_reference.R) within Monte Carlo error, the AutoMcmcSummary table
// is in the listing and the HTML report, and the AUTOMCMC group's refusals end the step with
// their message.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravAutoMcmcTest : public FitCommandTest {
 protected:
  std::string program(const std::string& body) {
    return write("p.tm", "libname ex '" + kExamples + "/data';\nlibname out '" + folder_.string() +
                             "';\n" + body);
  }
};

const std::vector<double>& column(const host::DataSet& data, const std::string& name) {
  static const std::vector<double> none;
  const host::DataColumn* c = data.find(name);
  EXPECT_NE(c, nullptr) << name;
  return c != nullptr ? c->values : none;
}

// Mean, and effective sample size by batch means (50 batches): n var / (size var of the means).
struct BatchMoments {
  double mean = 0, sd = 0, ess = 0;
};
BatchMoments batchMoments(const std::vector<double>& x) {
  BatchMoments m;
  const size_t n = x.size(), batches = 50, size = n / batches;
  for (double v : x) m.mean += v / static_cast<double>(n);
  double ss = 0, bs = 0;
  for (double v : x) ss += (v - m.mean) * (v - m.mean);
  for (size_t b = 0; b < batches; ++b) {
    double s = 0;
    for (size_t i = 0; i < size; ++i) s += x[b * size + i] / static_cast<double>(size);
    bs += (s - m.mean) * (s - m.mean);
  }
  const double variance = ss / static_cast<double>(n - 1);
  m.sd = std::sqrt(variance);
  m.ess = static_cast<double>(n) * variance /
          (static_cast<double>(size) * bs / static_cast<double>(batches - 1));
  return m;
}

TEST_F(RunDravAutoMcmcTest, ProbitReachesItsTargetsAndMatchesMcmcpack) {
  const std::string p = program(
      "proc drav data=ex.swisslabor;\n"
      "  model participation = income age education youngkids oldkids / discrete;\n"
      "  bayes nbi=1000 nmc=5000 seed=20261219 outpost=out.post\n"
      "        automcmc=(accuracy=(targetess=10000 attempts=4) stationarity=(attempts=4)\n"
      "                  maxnmc=100000)\n"
      "        diagnostics=(ess heidelberger automcmcsum);\n"
      "  prior _regressors ~ normal(mean=0, var=1e6);\n"
      "run;\n");
  const RunResult result = runTidemark("run " + p + " --html " + path("report.html"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("did not meet every target"), std::string::npos);
  // The summary in the listing, with its thirteen columns, and in the report.
  EXPECT_NE(result.output.find("AutoMcmcSummary"), std::string::npos);
  for (const char* name :
       {"Chain", "Tuning", "Sampling", "NTU", "NBI", "NMC", "NBI_HW", "NMC_RL", "MINESS_TEST",
        "STAT_TEST_RATIO", "MEAN_TEST_RATIO", "ESS_TEST_RATIO", "RELIABLE"})
    EXPECT_NE(result.output.find(name), std::string::npos) << name;
  std::ifstream in(path("report.html"));
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("AutoMcmcSummary"), std::string::npos);
  EXPECT_NE(html.find("ESS_TEST_RATIO"), std::string::npos);

  // The final sample is longer than the first one asked for and has the target's effective
  // sample size (batch means are noisy: within 30%).
  const host::DataSet post = read(path("post.csv"));
  ASSERT_GT(post.rowCount, 5000);
  // MCMCpack: MCMCprobit with b0 = 0, B0 = 1e-6 (run_drav_bayes_reference.R): mean and its
  // time-series standard error.
  const struct {
    const char* name;
    double mean, error;
  } references[] = {{"Intercept", 7.707262774981, 0.0035308116247},
                    {"income", -0.559602762515, 0.0003324809970},
                    {"age", -0.342091669491, 0.0001378326558},
                    {"education", -0.026652033761, 0.0000394031080},
                    {"youngkids", -0.712086343618, 0.0002666264524},
                    {"oldkids", -0.007309272858, 0.0001089907814}};
  for (const auto& r : references) {
    const BatchMoments m = batchMoments(column(post, r.name));
    EXPECT_GE(m.ess, 0.7 * 10000) << r.name;
    EXPECT_NEAR(m.mean, r.mean, 4 * std::hypot(m.sd / std::sqrt(m.ess), r.error)) << r.name;
  }
}

TEST_F(RunDravAutoMcmcTest, RefusalsEndTheStepWithTheirMessage) {
  struct Case {
    const char* options;
    const char* text;
  } cases[] = {
      {"automcmc=(accuracy=(targetess=500 targetstats))",
       "The settings TARGETESS= and TARGETSTATS of AUTOMCMC ACCURACY= exclude each other."},
      {"automcmc=(accuracy=(targetess=-5))", "TARGETESS="},
      {"nmc=5000 automcmc=(maxnmc=1000)", "ERROR: AUTOMCMC: MAXNMC=1000 is below NMC=5000"},
      {"automcmc=(stationarity=(tol=1.5))", "ERROR: AUTOMCMC: STATIONARITY TOL="},
  };
  for (const Case& c : cases) {
    const std::string p = program(std::string("proc drav data=ex.swisslabor;\n"
                                              "  model participation = income age / discrete;\n"
                                              "  bayes seed=1 outpost=out.post ") +
                                  c.options + ";\nrun;\n");
    const RunResult result = runTidemark("run " + p);
    EXPECT_NE(result.exitCode, 0) << c.options;
    EXPECT_NE(result.output.find(c.text), std::string::npos) << c.options << "\n" << result.output;
    EXPECT_FALSE(std::ifstream(path("post.csv")).good()) << c.options;
  }
}

}  // namespace
