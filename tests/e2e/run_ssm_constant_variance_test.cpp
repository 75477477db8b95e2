// PROC SSM through `tidemark run` with model values that the programming statements set to
// constants (v = 1469.1, v = 2 * 700): both run paths use the value the program computes, as
// they use a number written in the statement; a negative fixed variance is refused with a
// message that names it, before any data are read; a BY group without any response value is
// refused whether or not the tables are printed.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

// 0.5 log(2 pi): the listing's diffuse log likelihood leaves out this constant for each diffuse
// element, which statsmodels' exact diffuse likelihood keeps.
const double kHalfLog2Pi = 0.5 * std::log(2 * M_PI);

class RunSsmConstantVarianceTest : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    std::ifstream in(kExamples + "/data/nile.csv");
    std::string header;
    std::getline(in, header);
    std::string all = header + "\n", none = header + "\n";
    for (std::string line; std::getline(in, line);) {
      all += line + "\n";
      none += line.substr(0, line.find(',')) + ",\n";
    }
    write("nile.csv", all);
    write("nomiss.csv", none);
  }
  // The step on the main path, or on the stored-model path when `stored` is set.
  RunResult runStep(const std::string& options, const std::string& statements, bool stored) {
    const std::string program = "libname ex '" + folder_.string() + "';\nproc ssm " + options +
                                (stored ? " vxcmp$" : "") + ";\n   id date interval=year;\n" +
                                statements + "\nrun;\n";
    return runTidemark("run " + write("p.tm", program));
  }
  double logLikelihood(const std::string& statements, bool stored,
                       const std::string& options = "data=ex.nile") {
    const RunResult result = runStep(options, statements, stored);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    return ssmListedValue(result.output, "Diffuse Log Likelihood");
  }
};

const char* pathName(bool stored) { return stored ? "stored-model path" : "main path"; }

// A constant variance from the program gives the likelihood of that variance on both paths: the
// stored-model path used to leave a trend's variance at 0 (the level variance 1469.1 gave the
// likelihood of a constant level, -663.47 against -632.5456). References:
// run_ssm_constant_variance_reference.py (statsmodels UnobservedComponents, exact diffuse).
TEST_F(RunSsmConstantVarianceTest, AConstantTrendVarianceIsTheVarianceOfTheFilterOnBothPaths) {
  struct Case {
    const char* statements;
    double statsmodelsLlf;
    int diffuse;
  };
  const Case cases[] = {
      {"v = 1469.1; trend level(rw) variance=v; irregular wn variance=15099;"
       " model flow = level wn;",
       -633.4645636489, 1},
      {"v = 2 * 700; trend level(rw) variance=v; irregular wn variance=15099;"
       " model flow = level wn;",
       -633.4669682606, 1},
      {"v = 25; trend level(rw) variance=v; irregular wn variance=15099; model flow = level wn;",
       -648.5670989306, 1},
      {"a = 1400; b = 2 * 5; trend lt(ll) levelvar=a slopevar=b; irregular wn variance=15000;"
       " model flow = lt wn;",
       -633.1674106173, 2},
  };
  for (const Case& c : cases)
    for (bool stored : {false, true})
      EXPECT_NEAR(logLikelihood(c.statements, stored), c.statsmodelsLlf + c.diffuse * kHalfLog2Pi,
                  1e-6)
          << c.statements << ", " << pathName(stored);
}

// The kinds without a closed form at hand: the model with program constants against the same
// model with the numbers written in the statements, on both paths (the main path's literal model
// is the reference; each symbol stands where the stored-model path reads a program value).
TEST_F(RunSsmConstantVarianceTest, EveryProgramConstantEqualsTheNumberItStandsFor) {
  struct Case {
    const char* what;
    std::string withSymbols, withNumbers;
  };
  const std::string irregular = " irregular wn variance=15000;";
  const std::vector<Case> cases = {
      {"damped trend",
       "a = 1400; b = 10; p = 0.8; trend lt(dll) levelvar=a slopevar=b phi=p;" + irregular +
           " model flow = lt wn;",
       "trend lt(dll) levelvar=1400 slopevar=10 phi=0.8;" + irregular + " model flow = lt wn;"},
      {"decay trend",
       "a = 1400; p = -0.5; trend lt(decay) variance=a phi=p;" + irregular + " model flow = lt wn;",
       "trend lt(decay) variance=1400 phi=-0.5;" + irregular + " model flow = lt wn;"},
      {"growth trend",
       "a = 1400; p = -0.5; trend lt(growth) variance=a phi=p;" + irregular +
           " model flow = lt wn;",
       "trend lt(growth) variance=1400 phi=-0.5;" + irregular + " model flow = lt wn;"},
      {"trend with an initial variance",
       "a = 1400; c = 1e5; trend lt(rw) variance=a nodiffuse(cov1=(c));" + irregular +
           " model flow = lt wn;",
       "trend lt(rw) variance=1400 nodiffuse(cov1=(1e5));" + irregular + " model flow = lt wn;"},
      {"STATE COV(D)",
       "v = 2 * 734.55; state lvl(1) t(i) cov(d)=(v) a1(1); comp level = lvl[1];" + irregular +
           " model flow = level wn;",
       "state lvl(1) t(i) cov(d)=(1469.1) a1(1); comp level = lvl[1];" + irregular +
           " model flow = level wn;"},
      {"STATE COV(G) and T(G)",
       "p = 1; v = 1469.1; state lvl(1) t(g)=(p) cov(g)=(v) a1(1); comp level = lvl[1];" +
           irregular + " model flow = level wn;",
       "state lvl(1) t(g)=(1) cov(g)=(1469.1) a1(1); comp level = lvl[1];" + irregular +
           " model flow = level wn;"},
      {"STATE COV1",
       "v = 1e5; state lvl(1) t(i) cov(d)=(1469.1) cov1(d)=(v);"
       " comp level = lvl[1];" +
           irregular + " model flow = level wn;",
       "state lvl(1) t(i) cov(d)=(1469.1) cov1(d)=(1e5); comp level = lvl[1];" + irregular +
           " model flow = level wn;"},
      {"STATE A1 loading",
       "l1 = 0.5; l2 = 2 - 1; state s(2) t(g)=(1 1 0 1) cov(d)=(1469.1 10) cov1(d)=(1e4)"
       " a1(1)=(l1 l2); comp c = s[1];" +
           irregular + " model flow = c wn;",
       "state s(2) t(g)=(1 1 0 1) cov(d)=(1469.1 10) cov1(d)=(1e4) a1(1)=(0.5 1); comp c = s[1];" +
           irregular + " model flow = c wn;"},
      {"cycle damping and period",
       "r = 0.9; p = 2 * 5; v = 500; state c(1) type=cycle(rho=r period=p) cov(d)=(v);"
       " comp cc = c[1]; trend lv(rw) variance=1469.1;" +
           irregular + " model flow = lv cc wn;",
       "state c(1) type=cycle(rho=0.9 period=10) cov(d)=(500); comp cc = c[1];"
       " trend lv(rw) variance=1469.1;" +
           irregular + " model flow = lv cc wn;"},
      {"COMP coefficient and irregular variance",
       "k = 1; w = 15000; state lvl(1) t(i) cov(d)=(1469.1) a1(1); comp level = (k) * lvl[1];"
       " irregular wn variance=w; model flow = level wn;",
       "state lvl(1) t(i) cov(d)=(1469.1) a1(1); comp level = lvl[1];" + irregular +
           " model flow = level wn;"},
  };
  for (const Case& c : cases) {
    const double reference = logLikelihood(c.withNumbers, false);
    ASSERT_TRUE(std::isfinite(reference)) << c.what;
    for (bool stored : {false, true}) {
      EXPECT_NEAR(logLikelihood(c.withSymbols, stored), reference, 1e-7 * std::fabs(reference))
          << c.what << ", " << pathName(stored);
      EXPECT_NEAR(logLikelihood(c.withNumbers, stored), reference, 1e-7 * std::fabs(reference))
          << c.what << ", " << pathName(stored);
    }
  }
}

// The initial state mean given by a program constant (A0=) is the block's start on both paths:
// it used to be taken as 0 (-682.27). Reference: the filter of the reference script with the
// known start 900 and variance 1e4, no diffuse element.
TEST_F(RunSsmConstantVarianceTest, AConstantInitialStateMeanIsTheStartOnBothPaths) {
  for (const char* a0 : {"m", "900"})
    for (bool stored : {false, true})
      EXPECT_NEAR(logLikelihood(std::string("m = 3 * 300; state lvl(1) t(i) cov(d)=(1469.1)"
                                            " cov1(d)=(1e4) a0=(") +
                                    a0 +
                                    "); comp level = lvl[1]; irregular wn variance=15099;"
                                    " model flow = level wn;",
                                stored),
                  -639.8355742687, 1e-6)
          << a0 << ", " << pathName(stored);
}

// With the irregular variance left to estimate, or read from a parameter data set, the constant
// level variance still takes part: the main path's estimate, and at the parameter data set's
// 15099 the likelihood of the reference.
TEST_F(RunSsmConstantVarianceTest, AConstantVarianceBesideEstimatedOrGivenParameters) {
  const std::string model =
      "v = 1469.1; trend level(rw) variance=v; irregular wn; model flow = level wn;";
  write("parms.csv", "Parameter,Type\n15099,0\n");
  for (bool stored : {false, true}) {
    EXPECT_NEAR(logLikelihood(model, stored, "data=ex.nile inparm$=ex.parms"),
                -633.4645636489 + kHalfLog2Pi, 1e-6)
        << pathName(stored);
  }
  const RunResult main = runStep("data=ex.nile", model, false);
  const RunResult stored = runStep("data=ex.nile", model, true);
  const std::vector<std::string> m = ssmSteps(main.output), s = ssmSteps(stored.output);
  ASSERT_EQ(m.size(), 1u) << main.output;
  ASSERT_EQ(s.size(), 1u) << stored.output;
  const double irregular = ssmModelEstimate(m[0], "wn", "Variance");
  ASSERT_TRUE(std::isfinite(irregular)) << main.output;
  EXPECT_NEAR(ssmModelEstimate(s[0], "wn", "Variance"), irregular, 1e-4 * irregular)
      << stored.output;
  const double mainLl = ssmListedValue(m[0], "Diffuse Log Likelihood");
  EXPECT_NEAR(ssmListedValue(s[0], "Diffuse Log Likelihood"), mainLl, 1e-6) << stored.output;
  // The maximum over the irregular variance alone lies beside the reference point.
  EXPECT_GE(mainLl, -633.4645636489 + kHalfLog2Pi - 1e-9);
  EXPECT_LT(mainLl, -633.4645636489 + kHalfLog2Pi + 1e-3);
}

// A negative variance that the statements fix, as a number or through a program constant, is
// the statements' error: both paths refuse the step before reading the data, naming the
// statement and the value. A variance that parameters drive negative is the likelihood's.
TEST_F(RunSsmConstantVarianceTest, ANegativeVarianceIsRefusedWithItsNameOnBothPaths) {
  struct Case {
    const char* what;
    const char* statements;
    const char* message;
  };
  const Case cases[] = {
      {"program constant in TREND",
       "v = -5; trend level(rw) variance=v; irregular wn;"
       " model flow = level wn;",
       "The TREND statement level fixes a variance at -5"},
      {"number in TREND", "trend level(rw) variance=-5; irregular wn; model flow = level wn;",
       "The TREND statement level fixes a variance at -5"},
      {"slope variance of a constant",
       "b = 1 - 3; trend lt(ll) levelvar=1400 slopevar=b;"
       " irregular wn; model flow = lt wn;",
       "The TREND statement lt fixes a variance at -2"},
      {"program constant in COV(D)",
       "v = -5; state lvl(1) t(i) cov(d)=(v) a1(1); comp level = lvl[1]; irregular wn;"
       " model flow = level wn;",
       "The STATE statement lvl fixes a variance at -5"},
      {"number in COV(G)",
       "state lvl(2) t(i) cov(g)=(1 0 0 -3) a1(2); comp level = lvl[1]; irregular wn;"
       " model flow = level wn;",
       "The STATE statement lvl fixes a variance at -3"},
      {"parameter-driven variance",
       "parms a; v = a - 10; trend level(rw) variance=v; irregular wn variance=15099;"
       " model flow = level wn;",
       "The likelihood cannot be evaluated at the values of the parameters"},
  };
  write("parms.csv", "Parameter,Type\n1,0\n");
  for (const Case& c : cases)
    for (bool stored : {false, true}) {
      const std::string parameterDriven = std::string(c.statements).rfind("parms", 0) == 0
                                              ? "data=ex.nile inparm$=ex.parms"
                                              : "data=ex.nile";
      const RunResult result = runStep(parameterDriven, c.statements, stored);
      EXPECT_EQ(result.exitCode, 1) << c.what << ", " << pathName(stored) << "\n" << result.output;
      EXPECT_NE(result.output.find(std::string("ERROR: ") + c.message), std::string::npos)
          << c.what << ", " << pathName(stored) << "\n"
          << result.output;
      EXPECT_EQ(result.output.find("Log Likelihood"), std::string::npos) << result.output;
    }
}

// A BY group whose responses are all missing is refused with or without NOPRINT: with NOPRINT
// the check used to be skipped with the table, and a fixed-parameter run went on with no data.
TEST_F(RunSsmConstantVarianceTest, AGroupWithoutResponseValuesIsRefusedUnderNoprintToo) {
  const std::string model =
      "trend level(rw) variance=1469.1; irregular wn variance=15099; model flow = level wn;";
  for (bool stored : {false, true})
    for (const char* options : {"data=ex.nomiss", "data=ex.nomiss noprint"}) {
      const RunResult result = runStep(options, model, stored);
      EXPECT_EQ(result.exitCode, 1) << options << ", " << pathName(stored) << "\n" << result.output;
      EXPECT_NE(result.output.find("ERROR: No response variable has a non-missing value in this "
                                   "BY group; the BY group is skipped."),
                std::string::npos)
          << options << ", " << pathName(stored) << "\n"
          << result.output;
      EXPECT_EQ(result.output.find("Log Likelihood"), std::string::npos) << result.output;
    }
  // The same data with one value run under NOPRINT without an error.
  write("onevalue.csv", "date,flow\n1871-01-01,1120\n1872-01-01,\n1873-01-01,963\n");
  for (bool stored : {false, true}) {
    const RunResult result = runStep("data=ex.onevalue noprint", model, stored);
    EXPECT_EQ(result.exitCode, 0) << pathName(stored) << "\n" << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  }
}

}  // namespace
