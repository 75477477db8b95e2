// PROC UCM end to end: its estimates and forecasts are those of `tidemark fit` with the
// equivalent UCMSpec (one engine serves both) for the Nile local level and the log airline
// basic structural model (the engine's values are checked against statsmodels in
// tests/ucengine/pelt_instance_test.cpp); the bootstrap's standard errors the same on one and
// on four threads; a missing computation extension and a model the engine refuses end the step
// cleanly with a message; an interrupt (SIGINT) stops a running bootstrap, in the calling thread
// or on threads, and the step ends with its forecasts and a message.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

std::vector<double> column(const host::DataSet& data, const char* name) {
  const host::DataColumn* c = data.find(name);
  return c != nullptr ? c->values : std::vector<double>{};
}

class RunUcmTest : public FitCommandTest {
 protected:
  RunResult runProgram(const std::string& body) {
    const std::string program = write("p.tm", "libname ex '" + kExamples + "/data';\n" + body);
    return runTidemark("run " + program + " --lib out=" + folder_.string());
  }

  // The procedure's OUTEST= and OUTFOR= against the fit's --outest and --out, to the engine's
  // tolerance (its own tests hold statsmodels to 2e-4 in the estimates and 1e-3 in their
  // standard errors).
  void compareWithFit(const std::string& spec, const std::string& data, int32_t lead) {
    constexpr double kEstimate = 1e-6, kStdErr = 1e-3, kForecast = 1e-6, kForecastStd = 1e-4;
    const RunResult fit =
        runTidemark("fit " + kExamples + "/specs/" + spec + " " + kExamples + "/data/" + data +
                    " --lead " + std::to_string(lead) + " --out " + path("fit_out.csv") +
                    " --outest " + path("fit_est.csv"));
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    const host::DataSet fitEst = read(path("fit_est.csv")), procEst = read(path("est.csv"));
    const std::vector<double> expected = column(fitEst, "Estimate");
    const std::vector<double> got = column(procEst, "ESTIMATE");
    const std::vector<double> expectedSe = column(fitEst, "StdErr");
    const std::vector<double> gotSe = column(procEst, "STD");
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], expected[i], kEstimate * std::fabs(expected[i]) + 1e-12) << i;
      if (!rtIsMissing(expectedSe[i])) {
        // The procedure writes a standard error below 2^-53 as 0 (a variance on its boundary).
        EXPECT_NEAR(gotSe[i], expectedSe[i], kStdErr * std::fabs(expectedSe[i]) + 1e-15) << i;
      }
    }
    const host::DataSet fitOut = read(path("fit_out.csv")), procOut = read(path("for.csv"));
    const std::vector<double> predict = column(fitOut, "PREDICT"), std = column(fitOut, "STD");
    const std::vector<double> forecast = column(procOut, "FORECAST"), se = column(procOut, "STD");
    ASSERT_EQ(forecast.size(), predict.size());
    for (size_t t = 0; t < forecast.size(); ++t) {
      if (rtIsMissing(predict[t])) {
        EXPECT_TRUE(rtIsMissing(forecast[t])) << t;
        continue;
      }
      EXPECT_NEAR(forecast[t], predict[t], kForecast * std::fabs(predict[t])) << t;
      EXPECT_NEAR(se[t], std[t], kForecastStd * std::fabs(std[t])) << t;
    }
  }
};

TEST_F(RunUcmTest, NileLocalLevelGivesTheEngineFit) {
  const RunResult result = runProgram(
      "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level;\n"
      "  estimate outest=out.est; forecast lead=10 outfor=out.for; run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Final Estimates of the Free Parameters"), std::string::npos);
  compareWithFit("nile_ucm_level.xml", "nile.csv", 10);
}

// OUTPARM= holds the estimated parameters in estimation order with their count, the OUTEST=
// estimates; for the Nile local level statsmodels' (15098.52345 and 1469.174363,
// tests/ucengine/pelt_reference.py).
TEST_F(RunUcmTest, ParameterDataSetHoldsTheEstimatesOfEachGroup) {
  const RunResult result = runProgram(
      "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level;\n"
      "  estimate outest=out.est outparm=out.parm; run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet parm = read(path("parm.csv"));
  EXPECT_EQ(column(parm, "NPARM"), (std::vector<double>{2, 2}));
  const std::vector<double> values = column(parm, "Parameter");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], 15098.52345, 2e-4 * 15098.52345);
  EXPECT_NEAR(values[1], 1469.174363, 2e-4 * 1469.174363);
  EXPECT_EQ(values, column(read(path("est.csv")), "ESTIMATE"));
}

TEST_F(RunUcmTest, LogAirlineBasicStructuralModelGivesTheEngineFit) {
  const RunResult result = runProgram(
      "proc ucm data=ex.airline_log; id date interval=month; model logair;\n"
      "  irregular; level; slope; season length=12 type=trig;\n"
      "  estimate outest=out.est; forecast lead=24 outfor=out.for; run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  compareWithFit("airline_log_ucm_bsm.xml", "airline_log.csv", 24);
  // The search's start values follow the fixed parameters and precede the fit summary, one row
  // per variance in the estimates' order. numpy (start_values in
  // tests/engines/ucm/ucm_estimation_reference.py): residuals of the least-squares line, V their
  // population variance; 0.8 V, 0.3 V, 0.3 V and half the variance of their lag-12 differences.
  const std::string& listing = result.output;
  const size_t initial = listing.find("Initial Values of the Parameters");
  ASSERT_NE(initial, std::string::npos) << listing;
  EXPECT_LT(initial, listing.find("Likelihood Based Fit Statistics"));
  size_t at = initial;
  for (const char* row :
       {"Irregular  Error Variance     0.01525017", "Level      Error Variance     0.00571881",
        "Slope      Error Variance     0.00571881", "Season     Error Variance     0.00188564"}) {
    const size_t next = listing.find(row, at);
    ASSERT_NE(next, std::string::npos) << row << "\n" << listing;
    at = next;
  }
  // NOPRINT leaves it out with the other tables.
  const RunResult quiet = runProgram(
      "proc ucm data=ex.airline_log noprint; id date interval=month; model logair;\n"
      "  irregular; level; slope; season length=12 type=trig; run;\n");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  EXPECT_EQ(quiet.output.find("Initial Values of the Parameters"), std::string::npos);
}

// The listing carries the likelihood's split and the final-state tests: at the estimates of a
// model whose variances are all free the quadratic-form total is N - d in closed form (144 - 13),
// and the components' chi-squares are those statsmodels' smoothed final state gives
// (tests/ucengine/pelt_instance_test.cpp: slope 43.779 on 1, season 507.75 on 11 degrees).
TEST_F(RunUcmTest, LogAirlineListingShowsTheLikelihoodSplitAndComponentSignificance) {
  const RunResult result = runProgram(
      "proc ucm data=ex.airline_log; id date interval=month; model logair;\n"
      "  irregular; level; slope; season length=12 type=trig; run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  const size_t quadratic = out.find("Normalized Residual Sum of Squares");
  ASSERT_NE(quadratic, std::string::npos) << out;
  EXPECT_NE(out.substr(quadratic, 60).find("131.000"), std::string::npos) << out;
  EXPECT_NE(out.find("Diffuse Part of Log Likelihood"), std::string::npos);
  const size_t table = out.find("Component Significance Analysis");
  ASSERT_NE(table, std::string::npos) << out;
  for (const char* row :
       {"Irregular   1", "Level       1", "Slope       1  43.779", "Season     11  507.75"})
    EXPECT_NE(out.find(row, table), std::string::npos) << row;
}

TEST_F(RunUcmTest, BootstrapStandardErrorsAreTheSameOnOneAndFourThreads) {
  std::vector<std::vector<double>> errors;
  const std::pair<const char*, const char*> runs[] = {{"1", "7"}, {"4", "7"}, {"1", "8"}};
  for (const auto& [threads, seed] : runs) {
    const RunResult result = runProgram(
        std::string("proc ucm data=ex.nile; id date interval=year; model flow; irregular; "
                    "level;\n  forecast lead=5 outfor=out.for bootstrap(nrep=12 seed=") +
        seed + ");\n  performance nthreads=" + threads + ";\nrun;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Replications Completed"), std::string::npos) << result.output;
    errors.push_back(column(read(path("for.csv")), "STD"));
  }
  ASSERT_EQ(errors[0].size(), 105u);
  for (size_t t = 0; t < errors[0].size(); ++t) {
    if (rtIsMissing(errors[0][t])) continue;
    EXPECT_EQ(errors[0][t], errors[1][t]) << t;
  }
  // The SEED= option is the one used: another seed gives other replications.
  EXPECT_NE(errors[0][104], errors[2][104]);
}

TEST_F(RunUcmTest, AMissingComputationExtensionEndsTheStepWithAMessage) {
  // A module folder with every module but vxpelt.
  const std::filesystem::path modules = folder_ / "modules";
  std::filesystem::create_directories(modules);
  const std::filesystem::path bin = std::filesystem::path(TM_TIDEMARK_EXE).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(bin))
    if (entry.path().extension() == ".so" && entry.path().filename() != "libvxpelt.so")
      std::filesystem::create_symlink(entry.path(), modules / entry.path().filename());
  setenv("TIDEMARK_MODULE_PATH", modules.c_str(), 1);
  const RunResult result = runProgram(
      "proc ucm data=ex.nile; model flow; irregular; level; forecast lead=3 outfor=out.for; "
      "run;\n");
  unsetenv("TIDEMARK_MODULE_PATH");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("vxpelt could not be loaded"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(path("for.csv")));
}

TEST_F(RunUcmTest, AModelTheEngineRefusesEndsTheGroupAndTheStepCleanly) {
  std::string csv = "date,y\n";
  for (int year = 1901; year <= 1930; ++year) csv += std::to_string(year) + "-01-01,5\n";
  write("flat.csv", csv);
  const RunResult result = runTidemark(
      "run " +
      write("p.tm", "libname in '" + folder_.string() +
                        "';\nproc ucm data=in.flat; id date interval=year; model y; irregular; "
                        "level; forecast lead=3; run;\n"));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("cannot be modelled"), std::string::npos) << result.output;
}

// A bootstrap far too long to finish (the log airline's basic structural model, 32,767
// replications), interrupted by a real SIGINT two seconds in (the step has
// estimated by then and is replicating). The step ends with its forecasts (analytic standard
// errors) and the bootstrap's interrupted status; the step after it does not run; the process
// exits 1 (under the sanitizers a leak would change that status).
TEST_F(RunUcmTest, AnInterruptStopsARunningBootstrapAndTheStepEndsCleanly) {
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    std::filesystem::remove(path("for.csv"));
    const std::string program =
        write("p.tm", "libname ex '" + kExamples + "/data';\n" +
                          "proc ucm data=ex.airline_log; id date interval=month; model logair;\n"
                          "  irregular; level; slope; season length=12 type=trig;\n"
                          "  forecast lead=12 outfor=out.for bootstrap(nrep=32767 seed=7);\n"
                          "  performance nthreads=" +
                          threads +
                          ";\nrun;\n"
                          "proc ucm data=ex.nile; model flow; irregular; level; forecast lead=1 "
                          "outfor=out.second; run;\n");
    const std::string command = "timeout 300 sh -c '" + std::string(TM_TIDEMARK_EXE) + " run " +
                                program + " --lib out=" + folder_.string() +
                                " 2>&1 & pid=$!; sleep 2; kill -INT $pid; wait $pid'";
    const auto start = std::chrono::steady_clock::now();
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_LT(seconds, 250.0);  // not the time-out's 300
    EXPECT_NE(result.output.find("failed (status -1003)"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("the program was interrupted"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("is not run"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(path("second.csv")));
    const std::vector<double> std = column(read(path("for.csv")), "STD");
    ASSERT_EQ(std.size(), 156u);
    EXPECT_FALSE(rtIsMissing(std[155]));
  }
}

// The summary of cycles shows the cycle's amplitude as a percentage of the absolute final
// level: 100 * 1868.06 / 1546.57 for the lynx trappings, both read from the same listing (the
// amplitude from the cycle's row, the level from the trend information).
TEST_F(RunUcmTest, CycleSummaryGivesTheAmplitudeAsAShareOfTheLevel) {
  const RunResult result =
      runProgram("proc ucm data=ex.lynx; model trappings; irregular; level; cycle; run;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& listing = result.output;
  const size_t trend = listing.find("Trend Information");
  const size_t cycles = listing.find("Summary of Cycles");
  ASSERT_NE(trend, std::string::npos) << listing;
  ASSERT_NE(cycles, std::string::npos) << listing;
  ASSERT_NE(listing.find("Level Ratio", cycles), std::string::npos) << listing;
  double level = 0, period = 0, frequency = 0, rho = 0, amplitude = 0, cycleVar = 0, errorVar = 0,
         ratio = 0;
  ASSERT_EQ(std::sscanf(listing.c_str() + listing.find("\nLevel ", trend), " Level %lf", &level),
            1);
  ASSERT_EQ(std::sscanf(listing.c_str() + listing.find("\nCycle ", cycles),
                        " Cycle Stationary %lf %lf %lf %lf %lf %lf %lf", &period, &frequency, &rho,
                        &amplitude, &cycleVar, &errorVar, &ratio),
            7)
      << listing.substr(cycles, 400);
  EXPECT_NEAR(ratio, 100.0 * amplitude / std::fabs(level), 0.01);
  EXPECT_GT(ratio, 0.0);
  // The estimates' "Period" row shows the period the summary gives (2 pi / frequency), not the
  // frequency the search estimates.
  const size_t estimates = listing.find("Final Estimates of the Free Parameters");
  ASSERT_NE(estimates, std::string::npos) << listing;
  double estimatedPeriod = 0;
  ASSERT_EQ(std::sscanf(listing.c_str() + listing.find("\nCycle      Period", estimates),
                        " Cycle Period %lf", &estimatedPeriod),
            1)
      << listing.substr(estimates, 600);
  EXPECT_NEAR(estimatedPeriod, period, 0.006);
  // The summary shows the frequency with two decimals: 2 pi / f is known to within
  // 2 pi / f^2 times half a unit of the last decimal.
  EXPECT_NEAR(estimatedPeriod, 2.0 * std::numbers::pi / frequency,
              2.0 * std::numbers::pi / (frequency * frequency) * 0.005);
}

}  // namespace
