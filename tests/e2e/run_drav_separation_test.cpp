// PROC DRAV through `tidemark run`: a binary or ordered probit or logit whose data are separated
// (completely, or quasi-completely: a combination of the regressors and thresholds orders the
// observations by level with ties at most) has no maximum likelihood estimate, and the step says
// so whatever the link; data whose levels overlap get no such warning. The decisions are those
// of scipy's linear programming in run_drav_separation_reference.py, beside this file, which
// builds the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravSeparationTest : public FitCommandTest {
 protected:
  RunResult runStep(const std::string& step) {
    return runTidemark("run " +
                       write("p.tm", "libname d '" + folder_.string() + "';\n" + step + "\n"));
  }
};

// i = 0 .. 119, x = (i - 60) / 20, z = cos(1.3 i), l = x + 0.8 sin(1.7 i) + 0.5 z.
struct Row {
  int i;
  double x, z, latent;
};

Row rowAt(int i) {
  const double x = (i - 60) / 20.0, z = std::cos(1.3 * i);
  return {i, x, z, x + 0.8 * std::sin(1.7 * i) + 0.5 * z};
}

int binary(const Row& r) { return r.latent > 0 ? 1 : 0; }
int ordered(const Row& r) { return r.latent < -0.7 ? 0 : r.latent < 0.8 ? 1 : 2; }

// The response's level (0, 1, ...) and a dummy d of each row.
std::string dataSet(const std::function<int(const Row&)>& level,
                    const std::function<int(const Row&)>& dummy) {
  std::string csv = "y,x,z,d\n";
  char line[128];
  for (int i = 0; i < 120; ++i) {
    const Row r = rowAt(i);
    std::snprintf(line, sizeof line, "%d,%.17g,%.17g,%d\n", level(r) + 1, r.x, r.z,
                  dummy ? dummy(r) : 0);
    csv += line;
  }
  return csv;
}

// Before, the logit fits of the quasi-separated data "converged" without a word (the dummy's
// coefficient near 17 with a standard error in the thousands), and so did the probits where
// no fitted probability reached 0 or 1 to a double's precision.
TEST_F(RunDravSeparationTest, SeparatedDataWarnWhateverTheLink) {
  const auto none = std::function<int(const Row&)>();
  struct Case {
    const char* label;
    std::string data;
    const char* model;  // the MODEL statement without its DISCRETE option
    bool separated;     // run_drav_separation_reference.py
  } const cases[] = {
      {"binary, overlapping", dataSet(binary, none), "model y = x z", false},
      {"binary, a dummy only where y = 1",
       dataSet(binary, [](const Row& r) { return binary(r) == 1 && r.i % 7 == 0; }),
       "model y = x z d", true},
      {"binary, y = 1 exactly where x >= 0",
       dataSet([](const Row& r) { return r.x + 0.01 > 0 ? 1 : 0; }, none), "model y = x z", true},
      {"binary, y = 1 exactly where x > 1",
       dataSet([](const Row& r) { return r.x > 1 ? 1 : 0; }, none), "model y = x z", true},
      // Without an intercept the threshold stays at 0: no direction orders the levels.
      {"binary, y = 1 exactly where x > 1, no intercept",
       dataSet([](const Row& r) { return r.x > 1 ? 1 : 0; }, none), "model y = x / noint",
       false},
      {"ordered, overlapping", dataSet(ordered, none), "model y = x z", false},
      {"ordered, a dummy only at the top level",
       dataSet(ordered, [](const Row& r) { return ordered(r) == 2 && r.i % 5 == 0; }),
       "model y = x z d", true},
      // One cut separated by x alone does not separate an ordered model: its slope is the other
      // cut's too.
      {"ordered, the lowest level exactly where x < -1",
       dataSet([](const Row& r) { return r.x < -1 ? 0 : r.latent < 0.8 ? 1 : 2; }, none),
       "model y = x z", false},
      {"ordered, every level by x",
       dataSet([](const Row& r) { return r.x < -1 ? 0 : r.x < 1 ? 1 : 2; }, none),
       "model y = x z", true},
  };
  const char* const separatedWarning = "WARNING: The observations of y are separated by its levels";
  const char* const everyObservation =
      "WARNING: The fitted probabilities of y are 0 or 1 for every observation";
  for (const Case& c : cases)
    for (const char* link : {"probit", "logistic"}) {
      write("t.csv", c.data);
      std::string model = c.model;
      const size_t slash = model.find(" / ");
      const std::string option = std::string("discrete(d=") + link + ")";
      model = slash == std::string::npos ? model + " / " + option
                                         : model.substr(0, slash + 3) + option + " " +
                                               model.substr(slash + 3);
      const RunResult run = runStep("proc drav data=d.t; " + model + "; run;");
      const std::string label = std::string(c.label) + ", " + link;
      EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.output;
      const bool warned = run.output.find(separatedWarning) != std::string::npos ||
                          run.output.find(everyObservation) != std::string::npos;
      EXPECT_EQ(warned, c.separated) << label << "\n" << run.output;
      EXPECT_NE(run.output.find("Parameter Estimates"), std::string::npos) << label;
    }
}

// RESTRICT and BOUNDS limit the directions a fit can take, and the test does not know them: the
// quasi-separated logit with its dummy's coefficient held at 1 has a maximum, and no warning.
TEST_F(RunDravSeparationTest, RestrictedFitsAreNotTested) {
  write("t.csv", dataSet(binary, [](const Row& r) { return binary(r) == 1 && r.i % 7 == 0; }));
  const RunResult run =
      runStep("proc drav data=d.t; model y = x z d / discrete(d=logistic); restrict d = 1; run;");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("separated"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Parameter Estimates"), std::string::npos) << run.output;
}

}  // namespace
