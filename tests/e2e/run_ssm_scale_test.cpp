// Estimation invariant to the units of the data: the same model fitted to a series in units from
// 1e-6 to 1e6 times its own gives variances times the unit squared, log likelihoods that differ
// by the log of the unit per informative observation, and a maximum (zero gradient), on both run
// paths. References: statsmodels (tests/e2e/run_ssm_scale_reference.py) and R's StructTS
// (tests/e2e/run_ssm_scale_structts.R).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/listing_text.h"
#include "support/run_command.h"

namespace {

class RunSsmScaleTest : public FitCommandTest {
 protected:
  // Column 1 of the example data set `file` (or of the file at `path`) times `unit`, as
  // t.<name> in the test's folder.
  void writeScaled(const std::string& file, const std::string& name, double unit,
                   const std::string& path = "") {
    std::ifstream in(path.empty() ? kExamples + "/data/" + file : path);
    std::string line, csv;
    std::getline(in, line);
    csv = line + "\n";
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      char value[64];
      std::snprintf(value, sizeof value, "%.17g", std::stod(line.substr(comma + 1)) * unit);
      csv += line.substr(0, comma + 1) + value + "\n";
    }
    write(name + ".csv", csv);
  }

  RunResult run(const std::string& statements) {
    return runTidemark("run " + write("s.tm", "libname t '" + path("") + "';\n" + statements));
  }

  static double estimate(const std::string& out, const std::string& component) {
    const std::string cell = listedCell(out, "Model Parameter Estimates", component, "Estimate");
    return cell.empty() ? NAN : std::stod(cell);
  }
  // The first number after `label` on its line of the listing (NaN when absent).
  static double numberAfter(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return NAN;
    std::istringstream row(out.substr(at + label.size(), out.find('\n', at) - at - label.size()));
    for (std::string word; row >> word;) {
      char* stop = nullptr;
      const double v = std::strtod(word.c_str(), &stop);
      if (stop != word.c_str() && *stop == '\0') return v;
    }
    return NAN;
  }
  // The words after `label` on its line of the listing (none when absent).
  static std::vector<std::string> wordsAfter(const std::string& out, const std::string& label) {
    std::vector<std::string> words;
    const size_t at = out.find(label);
    if (at == std::string::npos) return words;
    const size_t from = at + label.size();
    std::istringstream row(out.substr(from, out.find('\n', from) - from));
    for (std::string word; row >> word;) words.push_back(word);
    return words;
  }
  // The dates and flows of the Nile data set.
  static std::vector<std::pair<std::string, double>> nileRows() {
    std::ifstream in(kExamples + "/data/nile.csv");
    std::vector<std::pair<std::string, double>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      if (comma != std::string::npos)
        rows.emplace_back(line.substr(0, comma), std::stod(line.substr(comma + 1)));
    }
    return rows;
  }
  static double standardError(const std::string& out, const std::string& component) {
    const std::string cell =
        listedCell(out, "Model Parameter Estimates", component, "Standard Error");
    return cell.empty() || cell == "." ? NAN : std::stod(cell);
  }
};

// The Nile local level model. Before, the flow in millions had both variances at their lower
// bound 1.05e-8 ("converged", log likelihood 730.53 against the maximum 735.19), and the flow in
// thousands stopped at the iteration limit far from the maximum.
TEST_F(RunSsmScaleTest, TheNileLevelModelGivesTheSameFitInEveryUnit) {
  // statsmodels' maximum: irregular 15098.51727601, level 1469.17627021, diffuse log likelihood
  // -632.5456251030; the standard errors 3145.55 and 1280.40.
  constexpr double kIrregular = 15098.51727601, kLevel = 1469.17627021;
  constexpr double kLogLikelihood = -632.5456251030;
  for (const double unit : {1e-6, 1e-3, 1.0, 1e3, 1e6}) {
    SCOPED_TRACE(unit);
    writeScaled("nile.csv", "nile", unit);
    for (const char* option : {"", " vxcmp$ gradcheck$"}) {
      SCOPED_TRACE(option);
      const RunResult result = run(std::string("proc ssm data=t.nile") + option +
                                   "; id date interval=year; trend level(rw); irregular wn;"
                                   " model flow = level wn; run;\n");
      const std::string& out = result.output;
      ASSERT_EQ(result.exitCode, 0) << out;
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      const double u2 = unit * unit;
      // The likelihood is flat about its maximum (standard errors of the order of the
      // estimates): two optimizers agree to some parts in 1e5. StructTS is 2e-5 away.
      EXPECT_NEAR(estimate(out, "wn") / u2, kIrregular, 1e-4 * kIrregular) << out;
      EXPECT_NEAR(estimate(out, "level") / u2, kLevel, 1e-4 * kLevel) << out;
      EXPECT_NEAR(standardError(out, "wn") / u2, 3145.55, 1e-3 * 3145.55) << out;
      EXPECT_NEAR(standardError(out, "level") / u2, 1280.40, 1e-3 * 1280.40) << out;
      // 99 observations carry the likelihood once the diffuse level is fixed.
      const std::vector<double> diffuse =
          test_support::listingRowValues(out, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << out;
      EXPECT_NEAR(diffuse[0] + 99 * std::log(unit), kLogLikelihood, 1e-6) << out;
      if (option[0] == '\0') continue;
      // The stored-model path's check at the solution: the analytic gradient, times the
      // standard error (a number without unit), vanishes, and the central differences agree.
      const std::string check = "Gradient Check: Solution";
      const size_t at = out.find(check);
      ASSERT_NE(at, std::string::npos) << out;
      const double errors[] = {standardError(out, "level"), standardError(out, "wn")};
      for (int index = 0; index < 2; ++index) {
        const std::vector<std::string> row =
            listedRow(out.substr(at), check, std::to_string(index));
        ASSERT_GE(row.size(), 5u) << out.substr(at);
        const double analytic = std::stod(row[1]), central = std::stod(row[4]);
        EXPECT_LT(std::fabs(analytic * errors[index]), 1e-3) << index << "\n" << out.substr(at);
        EXPECT_NEAR(central * errors[index], analytic * errors[index], 1e-3) << index;
      }
    }
  }
}

// A local level series of 3000 values, in its own units (variance about 1e3: the bounds as they
// stand) and times 1e3 (variance about 1e9: the search in scaled coordinates): the maximum of
// statsmodels (tests/e2e/run_ssm_long_level_reference.py, gradient below 1e-8 there), the
// variances times the unit squared and the log likelihood less 2999 log u.
TEST_F(RunSsmScaleTest, ALongLocalLevelSeriesHasTheMaximumInTwoUnits) {
  constexpr double kIrregular = 3.93633171195, kLevel = 0.266409302386;
  constexpr double kLogLikelihood = -6699.545252766;
  for (const double unit : {1.0, 1e3}) {
    SCOPED_TRACE(unit);
    writeScaled("", "long", unit, std::string(TM_TEST_DATA_DIR) + "/ssm_long_level.csv");
    const RunResult result =
        run("proc ssm data=t.long; trend level(rw); irregular wn; model y = level wn; run;\n");
    const std::string& out = result.output;
    ASSERT_EQ(result.exitCode, 0) << out;
    EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
    const double u2 = unit * unit;
    EXPECT_NEAR(estimate(out, "wn") / u2, kIrregular, 1e-6 * kIrregular) << out;
    EXPECT_NEAR(estimate(out, "level") / u2, kLevel, 1e-6 * kLevel) << out;
    const std::vector<double> diffuse =
        test_support::listingRowValues(out, "Diffuse Log Likelihood");
    ASSERT_EQ(diffuse.size(), 1u) << out;
    EXPECT_NEAR(diffuse[0] + 2999 * std::log(unit), kLogLikelihood, 1e-5) << out;
  }
}

// A series with a trend (a local linear trend of 300 values, tests/e2e/run_ssm_trend_reference.py):
// its variance, 3.0e4 in its own units, comes from the trend, the variances of its disturbances lie
// near 1 and 5e-5. In every unit from 1e-3 to 1e6 times its own, on both paths, the fit is
// statsmodels' maximum (gradient by the log variances below 1e-7 there), the variances times the
// unit squared, and the slope variance has a standard error. Before, the scale of the search came
// from the series' variance: times 10 (3.0e6) the slope variance stopped at its lower bound 0.0317,
// 6.6 times its maximum, with the likelihood 1.33 below, and times 1e-3 (0.030, the bounds as they
// stand) at the absolute 1.05e-8, 218 times its maximum; both reported convergence.
TEST_F(RunSsmScaleTest, ATrendingSeriesHasTheMaximumInEveryUnit) {
  constexpr double kIrregular = 0.97503412637614, kLevel = 0.17648590061664896;
  constexpr double kSlope = 4.822187775503957e-05;
  // statsmodels' -489.2844721751094 keeps the terms of the two diffuse elements, -log(2 pi) / 2
  // each, that the diffuse likelihood leaves out.
  const double logLikelihood = -489.2844721751094 + std::log(2 * M_PI);
  for (const double unit : {1e-3, 1.0, 10.0, 1e3, 1e6}) {
    SCOPED_TRACE(unit);
    writeScaled("", "trend", unit, std::string(TM_TEST_DATA_DIR) + "/ssm_local_trend.csv");
    for (const char* option : {"", " vxcmp$"}) {
      SCOPED_TRACE(option);
      const RunResult result = run(std::string("proc ssm data=t.trend") + option +
                                   "; id t; trend tr(ll); irregular wn; model y = tr wn; run;\n");
      const std::string& out = result.output;
      ASSERT_EQ(result.exitCode, 0) << out;
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      const double u2 = unit * unit;
      EXPECT_NEAR(estimate(out, "wn") / u2, kIrregular, 1e-5 * kIrregular) << out;
      EXPECT_NEAR(numberAfter(out, "Level Variance") / u2, kLevel, 1e-5 * kLevel) << out;
      EXPECT_NEAR(numberAfter(out, "Slope Variance") / u2, kSlope, 1e-5 * kSlope) << out;
      // Two values start the diffuse trend: 298 carry the likelihood.
      const std::vector<double> diffuse =
          test_support::listingRowValues(out, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << out;
      EXPECT_NEAR(diffuse[0] + 298 * std::log(unit), logLikelihood, 1e-6) << out;
      // "Slope Variance", the estimate, its standard error ("." at a bound) and t value.
      const std::vector<std::string> words = wordsAfter(out, "Slope Variance");
      ASSERT_EQ(words.size(), 3u) << out;
      EXPECT_NE(words[1], ".") << out;
    }
  }
}

// The parameter data set of a fit to the flow in millions, read back (both paths): its variances
// lie below 1.05e-8, within the bounds of data in these units; they used to be refused as out of
// bounds.
TEST_F(RunSsmScaleTest, AParameterDataSetInSmallUnitsIsReadBack) {
  writeScaled("nile.csv", "nile", 1e-6);
  const std::string model =
      "id date interval=year; trend level(rw); irregular wn; model flow = level wn; run;\n";
  const RunResult result = run("proc ssm data=t.nile outparm=t.parms; " + model +
                               "proc ssm data=t.nile inparm=t.parms; " + model +
                               "proc ssm data=t.nile inparm=t.parms vxcmp$; " + model);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const std::vector<double> diffuse =
      test_support::listingRowValues(result.output, "Diffuse Log Likelihood");
  ASSERT_EQ(diffuse.size(), 3u) << result.output;
  // -632.5456251030 + 99 log 1e6, at the estimates on every step.
  for (const double value : diffuse) EXPECT_NEAR(value, 735.1899201, 1e-6);
}

// The basic structural model of the log airline passengers (local linear trend, monthly season,
// noise) on both paths.
constexpr const char* kAirlineModel =
    "; id date interval=month; trend growth(ll);"
    " state season(1) type=season(length=12) cov(d); comp seasonal = season[1];"
    " irregular wn; model logair = growth seasonal wn; run;\n";

// Its likelihood at fixed variances, times u^2 for the series times u: the filter's tolerances
// are in the data's units. Before, the series times 1e-5 and 1e-6 lost observations (their
// prediction error variances fell below the absolute 1.05e-12) and the diffuse trend's start of
// P* = 1 swamped variances of 1e-16; times 1e5 and 1e6 the diffuse factorization refused S,
// whose diagonals fell below its absolute 1.05e-8. statsmodels' exact diffuse likelihood at these
// variances: 228.11595815626 (tests/e2e/run_ssm_scale_reference.py).
TEST_F(RunSsmScaleTest, TheAirlineLikelihoodIsTheSameInEveryUnit) {
  const double variances[] = {3.558724e-06, 0.0002979258, 2e-8, 0.0002345031};
  for (const double unit : {1e-6, 1e-5, 1e-3, 1.0, 1e3, 1e5, 1e6}) {
    SCOPED_TRACE(unit);
    writeScaled("airline_log.csv", "air", unit);
    std::vector<double> scaled;
    for (const double v : variances) scaled.push_back(v * unit * unit);
    writeParameterSet("parms", scaled);
    for (const char* option : {"", " vxcmp$"}) {
      SCOPED_TRACE(option);
      const RunResult result =
          run(std::string("proc ssm data=t.air inparm=t.parms maxiter=0") + option + kAirlineModel);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      const std::vector<double> diffuse =
          test_support::listingRowValues(result.output, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << result.output;
      EXPECT_NEAR(diffuse[0] + 131 * std::log(unit), 228.11595815626, 1e-6) << result.output;
    }
  }
}

// Fitted on the series times 1e-6, 1e-3, 1e4 and 1e6 (outside the scale at which the statements'
// starting values and lower bounds apply: the variance of the series' changes, 0.0113 in its own
// units, times the unit squared lies outside 1e-3 to 1e5), the model gives the same fit, variance
// by variance (the slope variance at its lower bound, times the unit squared), with log
// likelihoods 131 log u apart, on both paths; the series in its own units, with the statements'
// absolute lower bound, gives the same fit but for the slope variance at that bound. Before, times 1e-5 the fit
// reported convergence at a log likelihood 1651.36 of dropped observations, times 1e5 and 1e6 it
// stopped without converging.
TEST_F(RunSsmScaleTest, TheAirlineModelGivesTheSameFitInEveryUnit) {
  const char* labels[] = {"Cov[1,1]", "Level Variance", "Slope Variance", "wn         Irregular"};
  for (const char* option : {"", " vxcmp$"}) {
    SCOPED_TRACE(option);
    std::vector<std::vector<double>> fits;
    std::vector<double> likelihoods;
    for (const double unit : {1e-6, 1e-3, 1e4, 1e6, 1.0}) {
      SCOPED_TRACE(unit);
      writeScaled("airline_log.csv", "air", unit);
      const RunResult result = run(std::string("proc ssm data=t.air") + option + kAirlineModel);
      const std::string& out = result.output;
      ASSERT_EQ(result.exitCode, 0) << out;
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      std::vector<double> fit;
      for (const char* label : labels) fit.push_back(numberAfter(out, label) / (unit * unit));
      fits.push_back(fit);
      const std::vector<double> diffuse =
          test_support::listingRowValues(out, "Diffuse Log Likelihood");
      ASSERT_EQ(diffuse.size(), 1u) << out;
      likelihoods.push_back(diffuse[0] + 131 * std::log(unit));
    }
    for (size_t f = 1; f < 4; ++f) {
      for (size_t k = 0; k < fits[0].size(); ++k)
        EXPECT_NEAR(fits[f][k], fits[0][k], 1e-6 * std::fabs(fits[0][k])) << f << labels[k];
      EXPECT_NEAR(likelihoods[f], likelihoods[0], 1e-6) << f;
    }
    // The maximum of statsmodels' likelihood with the slope variance at zero is within the
    // slope's lower bound of these (216.190721 + 6.5 log 2 pi at scale 1 is below them).
    EXPECT_GT(likelihoods[0], 228.136922) << likelihoods[0];
    // In the series' own units the slope variance stops at 1.05e-8 instead of 1.05e-8 times the
    // variance of the series' changes: the other variances move by parts in 1e3, the likelihood
    // by 0.03.
    for (size_t k : {0u, 1u, 3u}) EXPECT_NEAR(fits[4][k], fits[0][k], 5e-3 * fits[0][k]) << k;
    EXPECT_NEAR(fits[4][2], 1.053671212772351e-08, 1e-14);
    EXPECT_NEAR(likelihoods[4], likelihoods[0], 0.03);
    EXPECT_GT(likelihoods[4], 228.136922 - 1e-6) << likelihoods[4];
  }
}

// The Nile flow plus a jump of 1e5 from 1899 on, explained by a step regressor (0 before 1899,
// c from 1899 on), a local level and white noise, the flow in units u and the step in units c,
// on both paths. The regression absorbs the jump: the maximum is that of the flow with the dam's
// step, where the level variance is 0 and the irregular variance the regression's RSS / 98
// (tests/e2e/run_ssm_step_regressor_reference.py, statsmodels and the closed form). Before, the
// scale of the search came from the jump (the changes' variance 1.0e8 u^2 instead of 3.1e4 u^2):
// the level variance stopped on a lower bound of 1.05 u^2, the irregular variance 4.6e-4 below
// its maximum and the likelihood 4.3e-3 below, reported as converged.
TEST_F(RunSsmScaleTest, AStepRegressorDoesNotSetTheScaleOfTheVariances) {
  constexpr double kIrregular = 16300.583616780;
  // statsmodels' -619.9471419874 counts log(2 pi) / 2 for the two diffuse elements too.
  const double logLikelihood = -619.9471419874 + std::log(2 * M_PI);
  const std::vector<std::pair<std::string, double>> rows = nileRows();
  ASSERT_EQ(rows.size(), 100u);
  // In units of 1e-3 the variances' floor is the statements' absolute one (the band of
  // ordinary scale), not negligible beside the flow's variance there; those units are left out.
  for (const double unit : {1.0, 10.0, 1e3, 1e6}) {
    for (const double coding : {1e-3, 1.0, 1e6}) {
      SCOPED_TRACE(testing::Message() << "flow unit " << unit << ", step coded " << coding);
      std::string csv = "date,flow,step\n";
      for (const auto& [date, flow] : rows) {
        const bool after = date >= "1899";
        char values[96];
        std::snprintf(values, sizeof values, ",%.17g,%.17g\n", (flow + (after ? 1e5 : 0.0)) * unit,
                      after ? coding : 0.0);
        csv += date + values;
      }
      write("jump.csv", csv);
      for (const char* option : {"", " vxcmp$"}) {
        SCOPED_TRACE(option);
        const RunResult result = run(std::string("proc ssm data=t.jump") + option +
                                     "; id date interval=year; trend level(rw); irregular wn;"
                                     " model flow = level step wn; run;\n");
        const std::string& out = result.output;
        ASSERT_EQ(result.exitCode, 0) << out;
        EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
        const double u2 = unit * unit;
        EXPECT_NEAR(estimate(out, "wn") / u2, kIrregular, 1e-5 * kIrregular) << out;
        // The level variance on its lower bound, negligible beside the irregular's.
        EXPECT_LT(numberAfter(out, "Level Variance") / u2, 1e-6 * kIrregular) << out;
        // 98 values carry the likelihood; the step's diffuse term moves it by log c. The listing
        // shows it to 1e-6 from the flow in thousands on (half of that its rounding).
        const std::vector<double> diffuse =
            test_support::listingRowValues(out, "Diffuse Log Likelihood");
        ASSERT_EQ(diffuse.size(), 1u) << out;
        EXPECT_NEAR(diffuse[0] + 98 * std::log(unit) + std::log(coding), logLikelihood, 1.5e-6)
            << out;
      }
    }
  }
}

// The Nile flow plus a jump J from 1899 on in units u, a local level that the STATE block
// carries (identity transition) and white noise, on both paths: the jump explained either by a
// pulse in 1899 in the block's W= columns, whose diffuse coefficient the level then carries from
// 1899 on, or by a known state input of J u in 1899. With the pulse the maximum is that of the
// flow with the dam's step as a regressor (level variance 0, the irregular the regression's
// RSS / 98); with the input it is the flow's own local level (tests/e2e/
// run_ssm_carried_step_reference.py, statsmodels). Before, the scale of the search came from
// the jump, which reaches the responses through the state and not through their regression
// columns: with J = 1e6 and the pulse the level variance stopped on a lower bound of 105 u^2,
// the irregular at 16052.9 u^2, "converged" 0.71 below the maximum.
TEST_F(RunSsmScaleTest, AStepThatTheStateCarriesDoesNotSetTheScaleOfTheVariances) {
  const std::vector<std::pair<std::string, double>> rows = nileRows();
  ASSERT_EQ(rows.size(), 100u);
  struct Form {
    const char* option;
    double irregular, level;  // the level's 0: on its lower bound
    double logLikelihood;     // in the flow's own units, over `informative` values
    int informative;
    double estimateTolerance;  // relative
  };
  // The known input leaves the flow's own local level, whose likelihood is flat enough near its
  // maximum that the search from the statements' starts stops within 3e-5 of it in the
  // estimates (it does so on the flow itself).
  const Form forms[] = {
      {"w(g)=(pulse)", 16300.583616780, 0.0, -618.1092649210, 98, 1e-5},
      {"sinput=(shift)", 15098.51842312, 1469.17665163, -632.5456251030, 99, 5e-5}};
  for (const Form& form : forms) {
    for (const double unit : {1.0, 1e3, 1e6}) {
      for (const double jump : {1e3, 1e6}) {
        SCOPED_TRACE(testing::Message()
                     << form.option << ", flow unit " << unit << ", jump " << jump);
        std::string csv = "date,flow,pulse,shift\n";
        for (const auto& [date, flow] : rows) {
          const bool after = date >= "1899";
          const bool at = date.rfind("1899", 0) == 0;
          char values[128];
          std::snprintf(values, sizeof values, ",%.17g,%d,%.17g\n",
                        (flow + (after ? jump : 0.0)) * unit, at ? 1 : 0, at ? jump * unit : 0.0);
          csv += date + values;
        }
        write("carried.csv", csv);
        for (const char* path : {"", " vxcmp$"}) {
          SCOPED_TRACE(path);
          const RunResult result = run(std::string("proc ssm data=t.carried") + path +
                                       "; id date interval=year; state lvl(1) t(i) cov(d) a1(1) " +
                                       form.option +
                                       "; comp level = lvl[1]; irregular wn;"
                                       " model flow = level wn; run;\n");
          const std::string& out = result.output;
          ASSERT_EQ(result.exitCode, 0) << out;
          EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
          // A jump of 1e6 flow units leaves 3e-6 of rounding in the filter's likelihood (at the
          // reference maximum itself, given as fixed variances, it lists -618.1092621): against
          // the likelihood's curvature in the irregular, 49 in its log, that blurs the maximum
          // by 3.5e-4 of the estimate, of which the search takes up to 1e-4.
          const double tolerance = jump > 1e3 ? 1e-4 : form.estimateTolerance;
          const double u2 = unit * unit;
          EXPECT_NEAR(estimate(out, "wn") / u2, form.irregular, tolerance * form.irregular)
              << out;
          const double level = numberAfter(out, "Cov[1,1]") / u2;
          if (form.level > 0.0)
            EXPECT_NEAR(level, form.level, tolerance * form.level) << out;
          else
            EXPECT_LT(level, 1e-6 * form.irregular) << out;
          const std::vector<double> diffuse =
              test_support::listingRowValues(out, "Diffuse Log Likelihood");
          ASSERT_EQ(diffuse.size(), 1u) << out;
          EXPECT_NEAR(diffuse[0] + form.informative * std::log(unit), form.logLikelihood,
                      jump > 1e3 ? 5e-6 : 1e-6)
              << out;
        }
      }
    }
  }
}

// The same through a STATE block whose fixed transition is not the identity: an AR(1) state of
// transition 0.5 carries a pulse in 1899 (W= column, its coefficient diffuse), so that the flow
// gets J 0.5^(t - 1899) from 1899 on; a random-walk level and an irregular beside it. The pulse's
// coefficient absorbs any J, so the maximum is statsmodels' whatever J
// (tests/e2e/run_ssm_damped_carried_reference.py). Before, only an identity transition's inputs
// joined the scale's regression: with J = 1e7 all three variances stopped on a floor of 13,627,
// "converged after 2 iterations" at -635.4596 against -616.7891380.
TEST_F(RunSsmScaleTest, AStepThatADampedStateCarriesDoesNotSetTheScaleOfTheVariances) {
  const std::vector<std::pair<std::string, double>> rows = nileRows();
  ASSERT_EQ(rows.size(), 100u);
  const double level = 536.1015457274808, ar = 7681.525601691605, irregular = 8272.893070758371;
  const double logLikelihood = -616.7891380490854;  // over the 97 values after the diffuse ones
  for (const double unit : {1.0, 1e3}) {
    for (const double jump : {1e3, 1e7}) {
      SCOPED_TRACE(testing::Message() << "flow unit " << unit << ", jump " << jump);
      std::string csv = "date,flow,pulse\n";
      for (const auto& [date, flow] : rows) {
        const int year = std::stoi(date.substr(0, 4));
        const double effect = year >= 1899 ? jump * std::pow(0.5, year - 1899) : 0.0;
        char values[128];
        std::snprintf(values, sizeof values, ",%.17g,%d\n", (flow + effect) * unit,
                      year == 1899 ? 1 : 0);
        csv += date + values;
      }
      write("damped.csv", csv);
      for (const char* path : {"", " vxcmp$"}) {
        SCOPED_TRACE(path);
        const RunResult result = run(std::string("proc ssm data=t.damped") + path +
                                     "; id date interval=year;"
                                     " state lvl(1) t(g)=(0.5) cov(d) a1(1) w(g)=(pulse);"
                                     " comp carried = lvl[1]; trend mu(rw); irregular wn;"
                                     " model flow = mu carried wn; run;\n");
        const std::string& out = result.output;
        ASSERT_EQ(result.exitCode, 0) << out;
        EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
        // The likelihood is flat near its maximum: the search stops within 1e-6 of it in the
        // estimates; a jump of 1e7 leaves up to 1.1e-6 of rounding in the filter's likelihood
        // (its cancellation with values 1e4 times the flow's).
        const double u2 = unit * unit;
        EXPECT_NEAR(estimate(out, "wn") / u2, irregular, 1e-4 * irregular) << out;
        EXPECT_NEAR(estimate(out, "mu") / u2, level, 1e-4 * level) << out;
        EXPECT_NEAR(numberAfter(out, "Cov[1,1]") / u2, ar, 1e-4 * ar) << out;
        const std::vector<double> diffuse =
            test_support::listingRowValues(out, "Diffuse Log Likelihood");
        ASSERT_EQ(diffuse.size(), 1u) << out;
        EXPECT_NEAR(diffuse[0] + 97 * std::log(unit), logLikelihood, jump > 1e3 ? 5e-6 : 1e-6)
            << out;
      }
    }
  }
}

// A variance that the search leaves on its lower bound has no standard error ("."), in every
// unit, and the others' standard errors are those of the variances left free with it held
// there: statsmodels' (tests/e2e/run_ssm_bound_errors_reference.py). Before, whether it got
// one hung on the sign of the likelihood's curvature at the bound: the Nile flow with the dam
// regressor had "." in its own units but 43179766 (t 0.00) in thousands and 4.3e-5 in
// thousandths, with the irregular's error 1% larger there; the airline model printed one in
// its own units (t 0.01), with the season's error 0.15% above the held one.
TEST_F(RunSsmScaleTest, AVarianceOnItsBoundHasNoStandardErrorInAnyUnit) {
  for (const double unit : {1e-3, 1.0, 1e3}) {
    SCOPED_TRACE(unit);
    writeScaled("nile.csv", "nile", unit);
    const RunResult result = run(
        "proc ssm data=t.nile; id date interval=year; dam = (date >= '01jan1899'd);"
        " trend level(rw); irregular wn; model flow = level dam wn; run;\n");
    const std::string& out = result.output;
    ASSERT_EQ(result.exitCode, 0) << out;
    EXPECT_EQ(listedCell(out, "Model Parameter Estimates", "level", "Standard Error"), ".")
        << out;
    EXPECT_NEAR(standardError(out, "wn") / (unit * unit), 2328.655, 1e-5 * 2328.655) << out;
  }
  const char* labels[] = {"wn         Irregular", "Level Variance", "Cov[1,1]"};
  const double errors[] = {0.000107972156, 0.000106052436, 1.32368337e-06};
  writeScaled("airline_log.csv", "air", 1.0);
  // Both paths, each with both optimizers (the second forms the covariance itself).
  for (const char* option : {"", " vxcmp$", " optimizer(tech=activeset)",
                             " vxcmp$ optimizer(tech=activeset)"}) {
    SCOPED_TRACE(option);
    const RunResult result = run(std::string("proc ssm data=t.air") + option + kAirlineModel);
    const std::string& out = result.output;
    ASSERT_EQ(result.exitCode, 0) << out;
    const std::vector<std::string> words = wordsAfter(out, "Slope Variance");
    ASSERT_EQ(words.size(), 3u) << out;
    EXPECT_EQ(words[0], "1.053671e-08") << out;
    EXPECT_EQ(words[1], ".") << out;
    for (int k = 0; k < 3; ++k) {
      // ... Estimate, Standard Error, t Value at the line's end.
      const std::vector<std::string> numbers = wordsAfter(out, labels[k]);
      ASSERT_GE(numbers.size(), 3u) << labels[k];
      EXPECT_NEAR(std::stod(numbers[numbers.size() - 2]), errors[k], 2e-4 * errors[k])
          << labels[k] << "\n" << out;
    }
  }
  // A PARMS parameter beside a level variance on its bound (the quarterly gas model): its
  // error is that with the level held, 0.3238179 (0.3414797 before).
  {
    std::ifstream in(kExamples + "/data/ukgas_log.csv");
    std::stringstream text;
    text << in.rdbuf();
    write("gas.csv", text.str());
  }
  for (const char* option : {"", " vxcmp$"}) {
    SCOPED_TRACE(option);
    const RunResult result = run(
        std::string("proc ssm data=t.gas") + option +
        "; id date interval=qtr; parms lvseason -3; vseason = exp(lvseason); trend growth(ll);"
        " state season(1) type=season(length=4) cov(i)=(vseason); comp seasonal = season[1];"
        " irregular wn; model loggas = growth seasonal wn; run;\n");
    const std::string& out = result.output;
    ASSERT_EQ(result.exitCode, 0) << out;
    const std::string cell =
        listedCell(out, "Named Parameter Estimates", "lvseason", "Standard Error");
    ASSERT_FALSE(cell.empty()) << out;
    EXPECT_NEAR(std::stod(cell), 0.3238179, 1e-5) << out;
  }
}

// The variances' lower bound, 1.053671e-08 for data of ordinary scale, is the statements' own:
// where the likelihood's maximum lies at a variance of 0 the fit is the maximum with that
// variance held on the bound, which in small units is measurably below the value at 0 (the
// airline model: 228.136922 against 228.160107; the Nile trend in thousands: 47.0843407
// against 47.0872053). Each fit, on both paths and by both optimizers, is statsmodels' maximum
// with the variance held (tests/e2e/run_ssm_bound_errors_reference.py), in two units of the
// Nile flow: the search ends there, not short of it.
TEST_F(RunSsmScaleTest, AVarianceOnItsBoundIsTheMaximumUnderTheBound) {
  struct Case {
    const char* data;
    double unit;
    std::string statements;
    double logLikelihood, irregularError, levelError;  // errors: 0 where not checked here
  };
  const std::string trend =
      "; id date interval=year; trend tr(ll); irregular wn; model flow = tr wn; run;\n";
  const std::vector<Case> cases = {
      {"airline_log.csv", 1.0, kAirlineModel, 228.136921673966, 0.0, 0.0},
      {"nile.csv", 1.0, trend, -629.8728120589, 3172.48862, 1528.98968},
      {"nile.csv", 1e-3, trend, 47.0843406824553, 0.00317293832, 0.00153064503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.data) + " times " + std::to_string(c.unit));
    writeScaled(c.data, "d", c.unit);
    for (const char* option : {"", " vxcmp$", " optimizer(tech=activeset)",
                               " vxcmp$ optimizer(tech=activeset)"}) {
      SCOPED_TRACE(option);
      const RunResult result = run(std::string("proc ssm data=t.d") + option + c.statements);
      const std::string& out = result.output;
      ASSERT_EQ(result.exitCode, 0) << out;
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      EXPECT_NEAR(numberAfter(out, "Slope Variance"), 1.053671e-08, 1e-14) << out;
      EXPECT_NEAR(numberAfter(out, "Diffuse Log Likelihood"), c.logLikelihood, 2e-7) << out;
      if (c.irregularError == 0.0) continue;
      // The second optimizer's own covariance needs a positive curvature along every
      // coordinate, which it lacks along the slope variance on its bound: it used to end the
      // step with "The covariance matrix of the estimates could not be had". The maximum is
      // flat: the optimizers agree to parts in 1e4.
      EXPECT_NEAR(standardError(out, "wn"), c.irregularError, 3e-4 * c.irregularError) << out;
      const std::vector<std::string> words = wordsAfter(out, "Level Variance");
      ASSERT_EQ(words.size(), 3u) << out;
      EXPECT_NEAR(std::stod(words[1]), c.levelError, 3e-4 * c.levelError) << out;
    }
  }
}

// A series fitted exactly by its diffuse level and a step regressor (c before 1899, 1.3 c
// after), with the level's variance fixed at 1 and the noise's estimated: its residual sum of
// squares is 0 whatever c, the difference of totals of the order of c^2 that cancel to a
// rounding error of either sign. The likelihood rises as the noise variance falls, to the
// maximum under the bound (tests/e2e/run_ssm_exact_fit_reference.py). Before, that rounding
// error, compared with an absolute -1e-12, was refused as a negative sum of squares: for
// c = 3000 and 1e4 the step ended with "The likelihood cannot be evaluated at the starting
// values", and for c = 100 the search stayed at its start (log likelihood -137.37). For c = 1e5
// the scale of the search came from the step that the regression explains (the changes'
// variance 9.1e6): the noise variance stopped on a bound of 0.0948, "converged" at -98.26 (for
// c = 1e6 on 9.48 at -216.86; it now stops at the statements' bound too, where the filter's
// sums of squares of the order of c^2 / 1e-8 keep the likelihood to 6e-5).
TEST_F(RunSsmScaleTest, AnExactFitOfLargeValuesReachesItsMaximum) {
  for (const double c : {100.0, 3000.0, 1e4, 1e5}) {
    SCOPED_TRACE(c);
    std::ifstream in(kExamples + "/data/nile.csv");
    std::string line, csv = "date,flow,dam\n";
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::string date = line.substr(0, line.find(','));
      const bool after = date >= "1899";
      char row[96];
      std::snprintf(row, sizeof row, "%s,%.17g,%d\n", date.c_str(), after ? 1.3 * c : c,
                    after ? 1 : 0);
      csv += row;
    }
    write("step.csv", csv);
    for (const char* option : {"", " vxcmp$"}) {
      SCOPED_TRACE(option);
      const RunResult result =
          run(std::string("proc ssm data=t.step") + option +
              "; id date interval=year; trend level(rw) variance=1; irregular wn;"
              " model flow = level dam wn; run;\n");
      const std::string& out = result.output;
      ASSERT_EQ(result.exitCode, 0) << out;
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      EXPECT_NEAR(estimate(out, "wn"), 1.053671e-08, 1e-14) << out;
      EXPECT_NEAR(numberAfter(out, "Diffuse Log Likelihood"), -90.05597728665552, 1e-6) << out;
    }
  }
}

}  // namespace
