// The two example programs whose basic structural models have a variance on its zero bound at
// the maximum (the irregular): every BY group's search is reported converged, in the listing's
// convergence table and in OUTEST='s status column, at the maximum that statsmodels finds
// (tests/e2e/ucm_examples_convergence_reference.py); a block-season model whose search
// approaches the zero bounds of two variances; the driver deaths' model with a cycle, whose
// season's variance has its maximum just above its bound; and the CO2 series' local linear trend
// against its closed-form maximum in three units.
#include <gtest/gtest.h>

#include <algorithm>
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

// The example driver_deaths_ucm_decomp.tm (the law as a regressor, an irregular, level,
// trigonometric season and a damped cycle) on the deaths multiplied by c. Its likelihood's
// maximum nearest the search has the cycle's period at infinity and the season's variance
// 0.40122676 c^2, 6e-5 of the cycle's (tests/e2e/ucm_driver_deaths_cycle_reference.py, log L
// -1144.648274 - 179 log c). In the data's own units the search once ended at a season variance
// of 0.00033 with log L -1144.6532, reported as converged: the restart from inside came back
// near 0 in one step, where the season's slope in the search's coordinate, 2 v dlogL/dv, is
// below the gradient criterion. The other maximum, with a cycle of 13.2 months, is 0.65 higher.
// The search once reached it at c = 1000 (and 1024, 1e4) alone: its first, profiled, search
// parted from the one at c = 1 at its fifth point, where the likelihood itself was 0.0126 off
// the law -179 log c. The pass's variances are ratios to the profiled scale there, so an
// error's v^2 / F is in the scale's units, and its tests against fixed ratios (the rotations of
// the diffuse sums from v^2 / F = 2^26 on, the substitution of a swamping error from 2^33) held
// at c = 1000 and not at c = 1. The reference gives 91.839921 at c = 1e-3 and -2381.136469 at
// c = 1000; the other rows follow the law.
TEST_F(RunUcmConvergenceTest, DriverDeathsWithACycleEndsAtTheMaximumInEveryUnit) {
  struct Case {
    double c, logLikelihood;
  };
  std::vector<Case> cases;
  for (const double c : {1.0, 1e-3, 1e3, 1e-6, 1e6})
    cases.push_back({c, -1144.648274 - 179.0 * std::log(c)});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c);
    std::ifstream data(kExamples + "/data/ukdriverdeaths.csv");
    std::ostringstream scaled;
    scaled.precision(17);
    std::string line;
    std::getline(data, line);
    scaled << line << "\n";
    while (std::getline(data, line)) {
      const size_t first = line.find(','), second = line.find(',', first + 1);
      const std::string deaths = line.substr(first + 1, second - first - 1);
      scaled << line.substr(0, first) << ',';
      if (!deaths.empty()) scaled << std::stod(deaths) * k.c;
      scaled << line.substr(second) << "\n";
    }
    write("ukdriverdeaths.csv", scaled.str());
    std::ifstream source(kExamples + "/programs/driver_deaths_ucm_decomp.tm");
    std::stringstream program;
    program << source.rdbuf();
    std::string body = program.str();
    body.replace(body.find("'examples/data'"), 15, "'" + folder_.string() + "'");
    const std::string listing = path("listing.txt");
    const RunResult result = runTidemark("run " + write("p.tm", body) + " --listing " + listing);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(listing);
    std::stringstream text;
    text << in.rdbuf();
    const std::string out = text.str();
    EXPECT_EQ(count(out, "The optimization converged"), 1u) << out;
    const size_t at = out.find("Full Log Likelihood");
    ASSERT_NE(at, std::string::npos) << out;
    // The listing shows three decimals.
    EXPECT_NEAR(std::stod(out.substr(at + 19)), k.logLikelihood,
                std::max(1e-3, 1e-6 * std::fabs(k.logLikelihood)));
    const size_t table = out.find("Final Estimates of the Free Parameters");
    ASSERT_NE(table, std::string::npos);
    const size_t season = out.find("Season     Error Variance", table);
    ASSERT_NE(season, std::string::npos) << out.substr(table);
    EXPECT_NEAR(std::stod(out.substr(season + 25)) / (k.c * k.c), 0.40122676, 1e-3 * 0.40122676);
  }
}

// The CO2 series' local linear trend (examples/data/co2.csv, 468 months) multiplied by c: the
// maximum has the irregular and level variances on their bound 0, where the series' second
// differences are the slope's disturbances, so the slope's variance is their mean square,
// 0.85284506 c^2, and log L = -233 (log 2 pi + log v + 1) = -624.137026 - 466 log c (the 466
// second differences). At c = 0.001 the profiled search converged on the ridge where the
// irregular goes to 0 (6e-20) with the slope's variance at 5.69e-7 and log L 2572.850, 22.0 below
// the maximum 2594.877 that the search without profiling from that point reaches.
TEST_F(RunUcmConvergenceTest, CarbonDioxideTrendEndsAtTheMaximumInEveryUnit) {
  for (const double c : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE(c);
    writeInUnits("co2", c);
    const std::string program = "libname t '" + folder_.string() + "';\n" + R"(
proc ucm data=t.co2_units;
   id date interval=month;
   model co2;
   irregular; level; slope;
   estimate;
run;
)";
    const std::string listing = path("listing.txt");
    const RunResult result =
        runTidemark("run " + write("co2.tm", program) + " --listing " + listing);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(listing);
    std::stringstream text;
    text << in.rdbuf();
    const std::string out = text.str();
    EXPECT_EQ(count(out, "The optimization converged"), 1u) << out;
    const size_t at = out.find("Full Log Likelihood");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(at + 19)), -624.137026 - 466.0 * std::log(c), 2e-3);
    const size_t table = out.find("Final Estimates of the Free Parameters");
    ASSERT_NE(table, std::string::npos) << out;
    const size_t slope = out.find("Slope      Error Variance", table);
    ASSERT_NE(slope, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(slope + 25)) / (c * c), 0.85284506, 2e-4 * 0.85284506);
  }
}

}  // namespace
