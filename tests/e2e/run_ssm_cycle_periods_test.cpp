// The starting periods of cycles without given periods, on the main path and on the stored-model
// path (VXCMP$): spread over the span of the BY group (MAXITER=0 lists the starting values as
// the estimates), and a start from a parameter data set kept. And both paths' fits of a level
// plus a cycle plus noise reaching the maximum found by statsmodels for the same model, on the
// data in two units (run_ssm_cycle_periods_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

// The estimates of one parameter in every Model Parameter Estimates table of the listing (one
// per BY group), in order.
std::vector<double> estimates(const std::string& out, const std::string& name,
                              const std::string& parameter) {
  std::vector<double> found;
  const std::string title = "Model Parameter Estimates";
  for (size_t at = out.find(title); at != std::string::npos; at = out.find(title, at + 1))
    found.push_back(ssmModelEstimate(out.substr(at), name, parameter));
  return found;
}

class RunSsmCyclePeriodsTest : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    // The first 100 years of the lynx trappings; BY groups of the first 100 and the first 50;
    // all 114 years in thousands.
    std::ifstream in(kExamples + "/data/lynx.csv");
    std::string line, first, thousands, groups, second;
    std::getline(in, line);
    first = thousands = line + "\n";
    groups = "g," + line + "\n";
    for (int k = 0; std::getline(in, line); ++k) {
      if (k < 100) first += line + "\n";
      if (k < 100) groups += "1," + line + "\n";
      if (k < 50) second += "2," + line + "\n";
      const size_t comma = line.find(',');
      std::ostringstream value;
      value.precision(17);
      value << std::stod(line.substr(comma + 1)) / 1000;
      thousands += line.substr(0, comma + 1) + value.str() + "\n";
    }
    write("lynx100.csv", first);
    write("lynxby.csv", groups + second);
    write("lynxk.csv", thousands);
    write("start.csv", "Parameter,Type\n0.5,0\n12,0\n1,0\n1,0\n1,0\n");
  }

  RunResult run(const std::string& step) {
    const std::string program =
        "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n" + step;
    return runTidemark("run " + write("cycles.tm", program));
  }
};

std::string cycleStep(const std::string& data, const std::string& options, int cycles) {
  std::string s = "proc ssm data=" + data + options +
                  ";\n id date interval=year;\n"
                  " trend level(rw);\n";
  std::string model = " model trappings = level";
  for (int k = 1; k <= cycles; ++k) {
    const std::string c = "c" + std::to_string(k);
    s += " state " + c + "(1) type=cycle cov(d);\n comp " + c + "1 = " + c + "[1];\n";
    model += " " + c + "1";
  }
  return s + " irregular wn;\n" + model + " wn;\nrun;\n";
}

// Span 100 (100 yearly points, gap 1): one cycle starts at 100 / 3, two at 25 and 43.75.
TEST_F(RunSsmCyclePeriodsTest, FreeCyclesStartSpreadOverTheSpanOnBothPaths) {
  for (const char* path : {"", " vxcmp$"}) {
    SCOPED_TRACE(std::string("path:") + path);
    const std::string options = std::string(path) + " maxiter=0";
    const RunResult one = run(cycleStep("sp.lynx100", options, 1));
    ASSERT_EQ(one.exitCode, 0) << one.output;
    EXPECT_NEAR(ssmModelEstimate(one.output, "c1", "Period"), 100.0 / 3, 1e-6) << one.output;
    EXPECT_NEAR(ssmModelEstimate(one.output, "c1", "Damping"), 0.9, 1e-12);
    const RunResult two = run(cycleStep("sp.lynx100", options, 2));
    ASSERT_EQ(two.exitCode, 0) << two.output;
    EXPECT_NEAR(ssmModelEstimate(two.output, "c1", "Period"), 25, 1e-9) << two.output;
    EXPECT_NEAR(ssmModelEstimate(two.output, "c2", "Period"), 43.75, 1e-9) << two.output;
    // A start from the parameter data set is the start (damping, period, variances in order).
    const RunResult given =
        run(cycleStep("sp.lynx100", options + " inparm$=sp.start inparmstart$", 1));
    ASSERT_EQ(given.exitCode, 0) << given.output;
    EXPECT_NEAR(ssmModelEstimate(given.output, "c1", "Period"), 12, 1e-12) << given.output;
    EXPECT_NEAR(ssmModelEstimate(given.output, "c1", "Damping"), 0.5, 1e-12);
  }
}

// Each BY group's cycles start from its own span: 100 / 3 for 100 years, 50 / 3 for 50.
TEST_F(RunSsmCyclePeriodsTest, EachByGroupStartsFromItsOwnSpan) {
  for (const char* path : {"", " vxcmp$"}) {
    SCOPED_TRACE(std::string("path:") + path);
    std::string step = cycleStep("sp.lynxby", std::string(path) + " maxiter=0", 1);
    step.insert(step.find(" id date"), " by g;\n");
    const RunResult result = run(step);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> periods = estimates(result.output, "c1", "Period");
    ASSERT_EQ(periods.size(), 2u) << result.output;
    EXPECT_NEAR(periods[0], 100.0 / 3, 1e-6);
    EXPECT_NEAR(periods[1], 50.0 / 3, 1e-6);
  }
}

// The maximum of the likelihood, from statsmodels' UnobservedComponents with the cycle's
// stationary start (run_ssm_cycle_periods_reference.py): damping 0.87993496, period 9.9486284,
// cycle variance 546761.6, level variance 634.226, irregular variance 0, log likelihood
// -930.71072942, with log 2 pi for all 114 observations: the listing's diffuse log likelihood
// counts it for the 113 after the diffuse level, -930.71072942 + 0.5 log 2 pi. In thousands the
// variances are 1e-6 times these and the log likelihood 113 log(1000) higher.
TEST_F(RunSsmCyclePeriodsTest, FitsOfACycleReachTheMaximumOnBothPaths) {
  struct Scale {
    const char* data;
    double variance;  // of the variances
    double logLik;
  };
  const Scale scales[] = {{"ex.lynx", 1.0, -930.71072942},
                          {"sp.lynxk", 1e-6, -930.71072942 + 113 * std::log(1000.0)}};
  for (const char* path : {"", " vxcmp$"})
    for (const Scale& s : scales) {
      SCOPED_TRACE(std::string(s.data) + path);
      const RunResult fit = run(cycleStep(s.data, path, 1));
      ASSERT_EQ(fit.exitCode, 0) << fit.output;
      const std::string& out = fit.output;
      EXPECT_EQ(out.find("did not converge"), std::string::npos) << out;
      EXPECT_NEAR(ssmListedValue(out, "Diffuse Log Likelihood"),
                  s.logLik + 0.5 * std::log(2 * M_PI), 2e-6)
          << out;
      EXPECT_NEAR(ssmModelEstimate(out, "c1", "Damping"), 0.87993496, 2e-6);
      EXPECT_NEAR(ssmModelEstimate(out, "c1", "Period"), 9.9486284, 2e-5);
      EXPECT_NEAR(ssmModelEstimate(out, "c1", "Cov[1,1]") / s.variance, 546761.6, 0.5);
      EXPECT_NEAR(ssmModelEstimate(out, "level", "Level") / s.variance, 634.226, 0.05);
      // The irregular variance goes to 0 (to its lower bound).
      EXPECT_LT(ssmModelEstimate(out, "wn", "Variance") / ssmModelEstimate(out, "c1", "Cov[1,1]"),
                1e-6);
    }
}

}  // namespace
