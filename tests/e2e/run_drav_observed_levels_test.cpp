// PROC DRAV through `tidemark run`: a discrete response is fitted over the levels that its used
// observations show. A level carried only by rows of frequency or weight 0, or missing from a
// BY group, has no category in the likelihood; the fit is the one of the other levels alone.
// The expected fits are those of statsmodels over the rows that take part
// (run_drav_observed_levels_reference.py, beside this file).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravObservedLevelsTest : public FitCommandTest {
 protected:
  RunResult runStep(const std::string& step) {
    return runTidemark("run " +
                       write("p.tm", "libname d '" + folder_.string() + "';\n" + step + "\n"));
  }
};

// i = 0 .. 119, x = (i - 60) / 20, z = cos(1.3 i), latent l = x + 0.8 sin(1.7 i) + 0.5 z and
// y = 1 for l < -0.7, 2 for l < 0, 3 for l < 0.8, else 4 (47, 15, 14 and 44 rows). Each row gets
// the frequency f, the weight w and the BY group g that the case's function gives it (g = 0
// leaves the row out); a BY case repeats the rows, g = 1 for all of them first, then its own.
struct Row {
  double x, z;
  int y;
};

std::string dataSet(const std::function<int(const Row&)>& zeroWeight,
                    const std::function<bool(const Row&)>& secondGroup) {
  std::string csv = "y,x,z,f,w,g\n";
  char line[160];
  for (int group = 1; group <= (secondGroup ? 2 : 1); ++group)
    for (int i = 0; i < 120; ++i) {
      Row r{(i - 60) / 20.0, std::cos(1.3 * i), 0};
      const double latent = r.x + 0.8 * std::sin(1.7 * i) + 0.5 * r.z;
      r.y = latent < -0.7 ? 1 : latent < 0 ? 2 : latent < 0.8 ? 3 : 4;
      if (group == 2 && !secondGroup(r)) continue;
      const int zero = zeroWeight ? zeroWeight(r) : 0;
      std::snprintf(line, sizeof line, "%d,%.17g,%.17g,%d,%d,%d\n", r.y, r.x, r.z,
                    zero == 1 ? 0 : 1, zero == 2 ? 0 : 1, group);
      csv += line;
    }
  return csv;
}

// The fit of the listing from `from` on (a BY group's label) against the reference's.
struct Fit {
  double logLikelihood, x, intercept, limit2;  // limit2 NaN: a binary probit, no threshold
};

// Before, each of these fitted a category with no observation: with the empty level inside the
// list its threshold ran onto the one below (_Limit2 at 1e-05, standard error 0), at either end
// the intercept or the last threshold ran off to about 6 with standard errors near 500, and in a
// BY group with fewer levels than the step's the observations of the group's last level were
// fitted as a middle category, below a threshold the group had dropped (log L -6.19 where the
// probit's maximum is -4.48 in the smallest such case); every one reported convergence.
TEST_F(RunDravObservedLevelsTest, AResponseIsFittedOverTheLevelsItsUsedObservationsShow) {
  const Fit withoutTwo{-33.4469410367, 1.5231085433, 0.5471428640, 1.6160034235};
  const Fit withoutFour{-31.5951239841, 1.7790919603, 1.1163146314, 1.5279496716};
  const Fit withoutOne{-43.3389444241, 1.2766690880, 0.0821193227, 1.0561665263};
  const Fit oneAndThree{-6.5421357805, 3.6513741530, 1.7957526181, NAN};
  const auto frequencyZeroAt = [](int level) {
    return [level](const Row& r) { return r.y == level ? 1 : 0; };
  };
  struct Case {
    const char* label;
    std::string data;
    const char* step;
    const char* from;  // where the fit's listing starts
    Fit fit;
    // The levels the step's note counts before any group is read: those of rows of a positive
    // frequency (it once counted 4 in each case). A weight is not read before the groups, and a
    // BY group's levels are its own: 0, not checked.
    int noteLevels;
  } const cases[] = {
      {"level 2 at frequency 0", dataSet(frequencyZeroAt(2), nullptr),
       "proc drav data=d.t; freq f; model y = x z / discrete; run;", "Model Fit Summary",
       withoutTwo, 3},
      {"level 4 at frequency 0", dataSet(frequencyZeroAt(4), nullptr),
       "proc drav data=d.t; freq f; model y = x z / discrete; run;", "Model Fit Summary",
       withoutFour, 3},
      {"level 1 at frequency 0", dataSet(frequencyZeroAt(1), nullptr),
       "proc drav data=d.t; freq f; model y = x z / discrete; run;", "Model Fit Summary",
       withoutOne, 3},
      {"level 2 at weight 0", dataSet([](const Row& r) { return r.y == 2 ? 2 : 0; }, nullptr),
       "proc drav data=d.t; weight w; model y = x z / discrete; run;", "Model Fit Summary",
       withoutTwo, 0},
      {"a BY group without level 2", dataSet(nullptr, [](const Row& r) { return r.y != 2; }),
       "proc drav data=d.t; by g; model y = x z / discrete; run;", "BY group: g=2", withoutTwo,
       0},
      {"a BY group of levels 1 and 3",
       dataSet(nullptr, [](const Row& r) { return r.y == 1 || r.y == 3; }),
       "proc drav data=d.t; by g; model y = x z / discrete; run;", "BY group: g=2", oneAndThree,
       0},
  };
  for (const Case& c : cases) {
    write("t.csv", c.data);
    const RunResult run = runStep(c.step);
    ASSERT_EQ(run.exitCode, 0) << c.label << "\n" << run.output;
    if (c.noteLevels > 0) {
      EXPECT_NE(run.output.find("NOTE: The response y has " + std::to_string(c.noteLevels) +
                                " levels, more than two: an ordered probit model"),
                std::string::npos)
          << c.label << "\n"
          << run.output;
    }
    const size_t at = run.output.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.label << "\n" << run.output;
    const std::string fit = run.output.substr(at);
    EXPECT_NEAR(listedLogLikelihood(fit), c.fit.logLikelihood, 1e-6) << c.label << "\n" << fit;
    EXPECT_EQ(listedConvergenceStatus(fit), 0) << c.label;
    EXPECT_NEAR(listedEstimate(fit, "x").first, c.fit.x, 1e-5) << c.label << "\n" << fit;
    EXPECT_NEAR(listedEstimate(fit, "Intercept").first, c.fit.intercept, 1e-5) << c.label;
    if (std::isnan(c.fit.limit2))
      EXPECT_TRUE(std::isnan(listedEstimate(fit, "_Limit2").first)) << c.label << "\n" << fit;
    else
      EXPECT_NEAR(listedEstimate(fit, "_Limit2").first, c.fit.limit2, 1e-5) << c.label;
    // The threshold of the missing category is not estimated.
    EXPECT_TRUE(std::isnan(listedEstimate(fit, "_Limit3").first)) << c.label << "\n" << fit;
  }
}

// A response whose used observations show one level has no model, printed or not: with NOPRINT
// the fit of an empty level used to run into separation and end with exit status 0.
TEST_F(RunDravObservedLevelsTest, OneObservedLevelEndsTheStepWithAnError) {
  write("t.csv", dataSet([](const Row& r) { return r.y != 1 ? 1 : 0; }, nullptr));
  for (const char* options : {"", " noprint"}) {
    const RunResult run = runStep(std::string("proc drav data=d.t") + options +
                                  "; freq f; model y = x z / discrete; run;");
    EXPECT_EQ(run.exitCode, 1) << options << "\n" << run.output;
    EXPECT_NE(
        run.output.find("ERROR: The discrete dependent variable y has fewer than two levels."),
        std::string::npos)
        << options << "\n"
        << run.output;
    EXPECT_EQ(run.output.find("Parameter Estimates"), std::string::npos) << options;
    // The step's note counts the one level of a positive frequency: no model to name.
    EXPECT_EQ(run.output.find("NOTE: The response y has"), std::string::npos) << options;
  }
}

}  // namespace
