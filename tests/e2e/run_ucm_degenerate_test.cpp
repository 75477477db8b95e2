// PROC UCM on series whose model has no maximum likelihood estimates, and on a regressor that
// adds nothing to the model (tests/data/ucm/degenerate_reference.py computes the values with
// statsmodels): a series that its level and slope fit exactly (the likelihood grows without
// bound as the variances go to 0), a level and a fixed season, and five observations for six
// parameters and two diffuse elements, each end the step with one message and exit status 1, never
// with "converged" estimates; a regressor equal to 1 beside a level is named collinear, and the
// likelihood and the criteria are those of the level alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "fit_fixture.h"
#include "host/data/data_set.h"
#include "runtime/missing.h"

namespace {

// The "Full Log Likelihood" row of a listing (0 when there is none).
double fullLogLikelihood(const std::string& listing) {
  std::ifstream in(listing);
  std::string row;
  double value = 0.0;
  while (std::getline(in, row))
    if (row.rfind("Full Log Likelihood", 0) == 0) value = std::stod(row.substr(20));
  return value;
}

class RunUcmDegenerateTest : public FitCommandTest {
 protected:
  RunResult runProgram(const std::string& body) {
    const std::string program =
        write("p.tm", "libname ex '" + kExamples + "/data';\nlibname td '" +
                          std::string(TM_TEST_DATA_DIR) + "/ucm';\n" + body);
    return runTidemark("run " + program + " --lib out=" + folder_.string());
  }
};

TEST_F(RunUcmDegenerateTest, AModelWithoutAMaximumEndsWithOneMessage) {
  struct Case {
    const char* program;
    const char* message;
  };
  const Case cases[] = {
      // y = 10 + 2 t: statsmodels' log L 19.5 at variances 1e-2, 431.9 at 1e-14.
      {"proc ucm data=td.line; id date interval=year; model y; irregular; level; slope; "
       "estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      // The same line with a regressor: the trend and the regressor together fit it exactly.
      {"proc ucm data=out.line2; id date interval=year; model y = x; irregular; level; slope; "
       "estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      // A level and a fixed quarterly pattern, y = 5 + (0, 3, -1, 2) by quarter: the level and
      // the season's diffuse elements fit it exactly, for either form of the season.
      {"proc ucm data=out.quarters; id date interval=qtr; model y; irregular; level; "
       "season length=4; estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      {"proc ucm data=out.quarters; id date interval=qtr; model y; irregular; level; slope; "
       "season length=4 type=trig; estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      // 10 + (0, 4, -4) by blocks of two years: a level and a block season fit it exactly
      // (statsmodels, tests/data/ucm/exact_fit_reference.py: log L 25.1 at variances 1e-2,
      // 550.1 at 1e-10).
      {"proc ucm data=out.blocks; id date interval=year; model y; irregular; level; "
       "blockseason nblocks=3 blocksize=2; estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      // y_t = 19 - 0.9 y_(t-1): a level and the lag 1 fit it exactly (statsmodels: log L 52.3
      // at variances 1e-2, 586.5 at 1e-10), with the lag's coefficient estimated, as a factor
      // of a product, or kept at -0.9.
      {"proc ucm data=out.lagged; id date interval=year; model y; irregular; level; "
       "deplag lags=1; estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      {"proc ucm data=out.lagged; id date interval=year; model y; irregular; level; "
       "deplag lags=(1)(2); estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      {"proc ucm data=out.lagged; id date interval=year; model y; irregular; level; "
       "deplag lags=1 phi=-0.9 noest; estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      // 10 + 3 cos(2 pi t / 8.5) + 2 sin(2 pi t / 8.5): a level and a cycle of damping 1 and
      // period 8.5 kept fit it exactly (statsmodels: log L 47.0 at variances 1e-2, 557.8 at
      // 1e-10), with the cycle's variance kept at 0 or estimated.
      {"proc ucm data=out.wave; id date interval=year; model y; irregular; level; "
       "cycle rho=1 period=8.5 variance=0 noest=(rho period variance); estimate outest=out.est; "
       "run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      {"proc ucm data=out.wave; id date interval=year; model y; irregular; level; "
       "cycle rho=1 period=8.5 noest=(rho period); estimate outest=out.est; run;\n",
       "lying exactly on the model's trend, seasons and regression effects"},
      // Five observations: two diffuse elements (level, slope), six parameters.
      {"proc ucm data=td.five; id date interval=year; model y; irregular; level; slope; cycle; "
       "estimate outest=out.est; run;\n",
       "5 usable observations, too few for the model: each of the 2 diffuse elements"},
  };
  std::string line2 = "date,y,x\n";
  for (int t = 1; t <= 40; ++t)
    line2 += std::to_string(1900 + t) + "-01-01," + std::to_string(10 + 2 * t + 5 * (t % 3)) + "," +
             std::to_string(t % 3) + "\n";
  write("line2.csv", line2);
  std::string quarters = "date,y\n";
  const int pattern[] = {0, 3, -1, 2};
  for (int q = 0; q < 32; ++q)
    quarters += std::to_string(1990 + q / 4) + "-" + (q % 4 < 3 ? "0" : "") +
                std::to_string(1 + 3 * (q % 4)) + "-01," + std::to_string(5 + pattern[q % 4]) +
                "\n";
  write("quarters.csv", quarters);
  std::string blocks = "date,y\n", lagged = "date,y\n", wave = "date,y\n";
  const int blockEffect[] = {0, 4, -4};
  double y = 3.0;
  for (int t = 0; t < 60; ++t) {
    const std::string date = std::to_string(1900 + t) + "-01-01,";
    blocks += date + std::to_string(10 + blockEffect[(t / 2) % 3]) + "\n";
    std::ostringstream value;
    value.precision(17);
    value << y;
    lagged += date + value.str() + "\n";
    y = 19.0 - 0.9 * y;
    const double angle = 2.0 * std::numbers::pi * t / 8.5;
    value.str("");
    value << 10.0 + 3.0 * std::cos(angle) + 2.0 * std::sin(angle);
    wave += date + value.str() + "\n";
  }
  write("blocks.csv", blocks);
  write("lagged.csv", lagged);
  write("wave.csv", wave);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::filesystem::remove(path("est.csv"));
    const RunResult result = runProgram(c.program);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("converged"), std::string::npos) << result.output;
    // OUTEST= holds its header and no row.
    EXPECT_EQ(read(path("est.csv")).rowCount, 0);
  }
}

TEST_F(RunUcmDegenerateTest, ARegressorCollinearWithTheLevelIsNamedAndNotCounted) {
  // The Nile's rows with a column of ones.
  std::string csv;
  {
    std::ifstream nile(kExamples + "/data/nile.csv");
    std::string line;
    std::getline(nile, line);
    csv = line + ",one\n";
    while (std::getline(nile, line)) csv += line + ",1\n";
  }
  write("nile_one.csv", csv);
  const std::string listing = path("listing.txt");
  const RunResult result = runTidemark(
      "run " +
      write("p.tm", "libname in '" + folder_.string() +
                        "';\nproc ucm data=in.nile_one; id date interval=year; model flow = one; "
                        "irregular; level; estimate outest=in.est; run;\n") +
      " --listing " + listing);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("the regressors are collinear with the model's level"),
            std::string::npos)
      << result.output;
  std::ifstream in(listing);
  std::stringstream stream;
  stream << in.rdbuf();
  const std::string text = stream.str();
  // The local level alone: log L -632.546 (statsmodels) with one diffuse element; AIC
  // -2 log L + 2 * 2 = 1269.091. The diffuse part is the first observation's, which takes the
  // level: statsmodels' contribution of that observation less its constant, 0 (it was the
  // whole series', -541.571, when the collinear column kept the filter diffuse to the end).
  EXPECT_NE(text.find("Full Log Likelihood                 -632.546"), std::string::npos) << text;
  EXPECT_NE(text.find("Diffuse Part of Log Likelihood         0.000"), std::string::npos) << text;
  EXPECT_NE(text.find("Initialized Diffuse State Elements     1.000"), std::string::npos) << text;
  EXPECT_NE(text.find("Akaike Information Criterion (AIC)  1269.091"), std::string::npos) << text;
  // The data do not identify the coefficient: no estimate (it was printed as 0).
  EXPECT_NE(text.find("one        Coefficient              .               .        ."),
            std::string::npos)
      << text;
  const host::DataSet est = read(path("est.csv"));
  const host::DataColumn* component = est.find("COMPONENT");
  const host::DataColumn* estimate = est.find("ESTIMATE");
  const host::DataColumn* std = est.find("STD");
  ASSERT_NE(component, nullptr);
  ASSERT_NE(estimate, nullptr);
  ASSERT_NE(std, nullptr);
  ASSERT_FALSE(component->texts.empty());
  EXPECT_EQ(component->texts[0], "one");
  EXPECT_TRUE(rtIsMissing(estimate->values[0])) << estimate->values[0];
  EXPECT_TRUE(rtIsMissing(std->values[0])) << std->values[0];
}

// The same straight line with the irregular's variance kept at 1 has a maximum: the residual
// covariance stays away from 0, and the likelihood is largest with the level's and slope's
// variances on their bound 0, log L -41.0547 (statsmodels, degenerate_reference.py); in units
// 1e3 times larger, with the variance kept at 1e6, log L less 38 log 1000.
TEST_F(RunUcmDegenerateTest, AnExactFitBesideAKeptVarianceHasAMaximum) {
  for (const double scale : {1.0, 1e3}) {
    SCOPED_TRACE(scale);
    std::ostringstream csv, program;
    csv << "date,y\n";
    for (int t = 1; t <= 40; ++t) csv << 1900 + t << "-01-01," << scale * (10 + 2 * t) << "\n";
    write("line.csv", csv.str());
    program << "libname in '" << folder_.string()
            << "';\nproc ucm data=in.line; id date interval=year; model y; irregular variance="
            << scale * scale << " noest; level; slope; estimate outest=in.est; run;\n";
    const RunResult result =
        runTidemark("run " + write("p.tm", program.str()) + " --listing " + path("listing.txt"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const double logLikelihood = fullLogLikelihood(path("listing.txt"));
    EXPECT_NEAR(logLikelihood, -41.0547 - 38 * std::log(scale), 2e-3);
    const host::DataSet est = read(path("est.csv"));
    const host::DataColumn* estimate = est.find("ESTIMATE");
    ASSERT_NE(estimate, nullptr);
    ASSERT_EQ(estimate->values.size(), 3u);  // irregular (kept), level, slope
    EXPECT_LT(estimate->values[1], 1e-6 * scale * scale);
    EXPECT_LT(estimate->values[2], 1e-6 * scale * scale);
  }
}

// A regressor equal to twice another adds nothing: the step with both gives the likelihood,
// the diffuse part and the criteria of the step with the first alone, and no estimate for the
// second.
TEST_F(RunUcmDegenerateTest, ARegressorCollinearWithAnotherLeavesTheFitAsWithout) {
  std::string csv = "date,flow,x,twice\n";
  {
    std::ifstream nile(kExamples + "/data/nile.csv");
    std::string line;
    std::getline(nile, line);
    for (int t = 0; std::getline(nile, line); ++t) {
      const double x = t % 7 + 0.3 * (t % 3);
      csv += line + "," + std::to_string(x) + "," + std::to_string(2 * x) + "\n";
    }
  }
  write("nile_x.csv", csv);
  auto fitStatistics = [&](const std::string& regressors) {
    const std::string listing = path("listing.txt");
    const RunResult result = runTidemark(
        "run " +
        write("p.tm", "libname in '" + folder_.string() +
                          "';\nproc ucm data=in.nile_x; id date interval=year; model flow = " +
                          regressors + "; irregular; level; estimate; run;\n") +
        " --listing " + listing);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(listing);
    std::string row, lines, twice;
    while (std::getline(in, row)) {
      for (const char* label : {"Full Log Likelihood", "Diffuse Part of Log Likelihood",
                                "Initialized Diffuse State Elements", "Akaike", "Schwarz"})
        if (row.rfind(label, 0) == 0) lines += row + "\n";
      if (row.rfind("twice      Coefficient", 0) == 0) twice = row;
    }
    return std::make_pair(lines, twice);
  };
  const auto [alone, none] = fitStatistics("x");
  const auto [both, twice] = fitStatistics("x twice");
  EXPECT_FALSE(alone.empty());
  EXPECT_EQ(alone, both);
  EXPECT_NE(twice.find("Coefficient              .               ."), std::string::npos) << twice;
}

}  // namespace

namespace {

// The lynx trappings times `scale`, as CSV text.
std::string scaledLynx(double scale) {
  std::ifstream lynx(kExamples + "/data/lynx.csv");
  std::string line;
  std::getline(lynx, line);
  std::ostringstream csv;
  csv.precision(17);
  csv << line << '\n';
  while (std::getline(lynx, line)) {
    const size_t comma = line.find(',');
    csv << line.substr(0, comma) << ',' << scale * std::stod(line.substr(comma + 1)) << '\n';
  }
  return csv.str();
}

// The lynx trappings with an irregular, level and cycle, in their units and times 1e-3 and 1e3.
// The maximum of the diffuse likelihood, by a direct GLS evaluation maximized by Nelder-Mead
// (tests/data/ucm/lynx_cycle_reference.py): log L -929.7918 at level 634.226, cycle 546761.6,
// damping 0.879935, period 9.94863 and an irregular variance of 0 (its bound); the search had
// stopped at -1054.083 with every variance 23.5 times too large (the profiled scale raised to a
// floor multiplied them all) and reported it converged. The irregular's standard error follows
// one rule at every scale, none (it was 1368, 0.00066 and 8.7e9, where a unit-free value would
// scale as the square of the unit).
TEST_F(RunUcmDegenerateTest, TheLynxCycleModelReachesItsMaximumInAnyUnit) {
  for (const double scale : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE(scale);
    write("lynx.csv", scaledLynx(scale));
    const RunResult result = runTidemark(
        "run " +
        write("p.tm", "libname in '" + folder_.string() +
                          "';\nproc ucm data=in.lynx; id date interval=year; model trappings; "
                          "irregular; level; cycle; estimate outest=in.est; run;\n") +
        " --listing " + path("listing.txt"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const double logLikelihood = fullLogLikelihood(path("listing.txt"));
    // log L of c y is log L of y less (n - d) log c, n - d = 113.
    EXPECT_NEAR(logLikelihood, -929.7918 - 113 * std::log(scale), 2e-3);
    const host::DataSet est = read(path("est.csv"));
    const host::DataColumn* estimate = est.find("ESTIMATE");
    const host::DataColumn* std = est.find("STD");
    ASSERT_NE(estimate, nullptr);
    ASSERT_NE(std, nullptr);
    ASSERT_EQ(estimate->values.size(),
              6u);  // irregular, level, cycle: rho, period, frequency, variance
    const double square = scale * scale;
    EXPECT_LT(estimate->values[0], 1e-6 * estimate->values[5]);
    EXPECT_TRUE(rtIsMissing(std->values[0])) << std->values[0];
    EXPECT_NEAR(estimate->values[1] / square, 634.226, 0.1);
    EXPECT_NEAR(estimate->values[2], 0.879935, 1e-5);
    EXPECT_NEAR(estimate->values[3], 9.94863, 1e-4);
    EXPECT_NEAR(estimate->values[5] / square, 546761.6, 50.0);
  }
}

// A cycle whose damping is kept at 1 is a nonstationary one with a diffuse start (the step had
// ended with status 381, as for a damping outside [0, 1]). The lynx trappings with an irregular,
// a level and such a cycle of period 9.6, in their units and times 1e3: statsmodels' maximum
// (tests/data/ucm/undamped_cycle_reference.py) has the irregular on its bound 0, the level
// variance 20397.7 and the cycle's 495301.4, in units squared.
TEST_F(RunUcmDegenerateTest, ACycleWithDampingKeptAtOneIsFitted) {
  for (const double scale : {1.0, 1e3}) {
    SCOPED_TRACE(scale);
    write("lynx.csv", scaledLynx(scale));
    const RunResult result = runTidemark(
        "run " + write("p.tm", "libname in '" + folder_.string() +
                                   "';\nproc ucm data=in.lynx; id date interval=year; "
                                   "model trappings; irregular; level; cycle rho=1 period=9.6 "
                                   "noest=(rho period); estimate outest=in.est; run;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const host::DataSet est = read(path("est.csv"));
    const host::DataColumn* estimate = est.find("ESTIMATE");
    ASSERT_NE(estimate, nullptr);
    // irregular, level, cycle: damping, period, frequency, variance
    ASSERT_EQ(estimate->values.size(), 6u);
    const double square = scale * scale;
    EXPECT_LT(estimate->values[0], 1e-4 * estimate->values[5]);
    EXPECT_NEAR(estimate->values[1] / square, 20397.7, 5.0);
    EXPECT_DOUBLE_EQ(estimate->values[2], 1.0);
    EXPECT_NEAR(estimate->values[5] / square, 495301.4, 50.0);
  }
}

}  // namespace
