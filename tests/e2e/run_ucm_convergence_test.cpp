// The two example programs whose basic structural models have a variance on its zero bound at
// the maximum (the irregular): every BY group's search is reported converged, in the listing's
// convergence table and in OUTEST='s status column, at the maximum that statsmodels finds
// (tests/e2e/ucm_examples_convergence_reference.py); and a block-season model whose search
// approaches the zero bounds of two variances.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"

namespace {

class RunUcmConvergenceTest : public FitCommandTest {
 protected:
  // Runs an example program with its library and its WORK estimates data set redirected.
  std::string runExample(const std::string& name, const std::string& estimates) {
    std::ifstream source(kExamples + "/programs/" + name);
    std::stringstream program;
    program << source.rdbuf();
    std::string body = program.str();
    body.replace(body.find("'examples/data'"), 15, "'" + kExamples + "/data'");
    const std::string work = "work." + estimates;
    body.replace(body.find(work), work.size(), "out." + estimates);
    const std::string listing = path("listing.txt");
    const RunResult result = runTidemark(
        "run " + write("p.tm", body) + " --lib out=" + folder_.string() + " --listing " + listing);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("did not converge"), std::string::npos) << result.output;
    std::ifstream in(listing);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // The four variances (irregular, level, slope, season) of the rows of one BY group.
  static std::vector<double> variances(const host::DataSet& est, const std::string& group) {
    std::vector<double> out;
    const host::DataColumn* by = est.find("series");
    const host::DataColumn* estimate = est.find("ESTIMATE");
    const host::DataColumn* status = est.find("_STATUS_");
    EXPECT_NE(estimate, nullptr);
    EXPECT_NE(status, nullptr);
    if (estimate == nullptr || status == nullptr) return out;
    for (size_t i = 0; i < estimate->values.size(); ++i) {
      if (by != nullptr && by->texts[i] != group) continue;
      EXPECT_EQ(status->texts[i], "0 Converged") << group << " row " << i;
      out.push_back(estimate->values[i]);
    }
    return out;
  }
};

TEST_F(RunUcmConvergenceTest, FiscalQuartersSearchConvergesAtTheZeroIrregularVariance) {
  const std::string listing = runExample("fiscal_quarters_ucm.tm", "fiscal_est");
  EXPECT_EQ(count(listing, "The optimization converged"), 1u) << listing;
  EXPECT_EQ(count(listing, "The optimization failed."), 0u);
  // The search's own iteration count reaches the table (it never did: "converged." alone).
  const size_t after = listing.find("The optimization converged after ");
  ASSERT_NE(after, std::string::npos) << listing;
  EXPECT_GT(std::stoi(listing.substr(after + 33)), 0) << listing;
  const std::vector<double> v = variances(read(path("fiscal_est.csv")), "");
  ASSERT_EQ(v.size(), 4u);
  // statsmodels: irregular 7.5e-10 (its bound), level 303.746 (standard error about 124),
  // slope 5.945 (11), season 52.493 (16): the likelihood is flat to 1e-4 around them.
  EXPECT_LT(v[0], 0.05);
  EXPECT_NEAR(v[1], 303.746, 1.0);
  EXPECT_NEAR(v[2], 5.945, 0.1);
  EXPECT_NEAR(v[3], 52.493, 0.1);
}

TEST_F(RunUcmConvergenceTest, MonthlySeriesEveryGroupConverges) {
  const std::string listing = runExample("monthly_by_series.tm", "bsm_est");
  EXPECT_EQ(count(listing, "The optimization converged"), 3u) << listing;
  EXPECT_EQ(count(listing, "The optimization failed."), 0u);
  const std::vector<double> v = variances(read(path("bsm_est.csv")), "airline");
  ASSERT_EQ(v.size(), 4u);
  // statsmodels: irregular 1.2e-9, level 15.579 (standard error about 5), slope 0.01122,
  // season 1.2213 (0.19).
  EXPECT_LT(v[0], 0.01);
  EXPECT_NEAR(v[1], 15.579, 0.05);
  EXPECT_NEAR(v[2], 0.01122, 5e-4);
  EXPECT_NEAR(v[3], 1.2213, 0.005);
  // statsmodels: irregular 9900.445 (standard error about 1780), level 2618.871 (1056), slope
  // 3e-15, season 1.25941. The season's variance is not at its zero bound: the likelihood
  // still rises from there (by 0.08 up to the maximum), which the theta-scale gradient of a
  // variance carried as exp(2 theta) does not show near 0.
  const std::vector<double> uk = variances(read(path("bsm_est.csv")), "ukdriverdeaths");
  ASSERT_EQ(uk.size(), 4u);
  EXPECT_NEAR(uk[0], 9900.445, 5.0);
  EXPECT_NEAR(uk[1], 2618.871, 2.0);
  EXPECT_LT(uk[2], 1e-6);
  EXPECT_NEAR(uk[3], 1.25941, 0.005);
}

// The passengers (not logged) with irregular, level, slope and a quarterly block season: the
// likelihood's maximum has the irregular and slope variances at 0 (statsmodels, log likelihood
// -655.830693120 with the diffuse elements' constant taken out as the engine does,
// tests/engines/ucm/block_season_reference.py), which the search approaches without reaching.
// It is reported converged, not failed.
TEST_F(RunUcmConvergenceTest, ABlockSeasonModelWithZeroVariancesConverges) {
  const std::string program = "libname ex '" + kExamples + "/data';\n" + R"(
proc ucm data=ex.airline;
   id date interval=month;
   model passengers;
   irregular; level; slope;
   blockseason nblocks=4 blocksize=3 offset=2;
   estimate;
run;
)";
  const std::string listing = path("listing.txt");
  const RunResult result =
      runTidemark("run " + write("block.tm", program) + " --listing " + listing);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("did not converge"), std::string::npos) << result.output;
  std::ifstream in(listing);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(count(text.str(), "The optimization converged"), 1u) << text.str();
  EXPECT_EQ(count(text.str(), "The optimization failed."), 0u);
  EXPECT_NE(text.str().find("Full Log Likelihood                 -655.831"), std::string::npos)
      << text.str();
}

}  // namespace
