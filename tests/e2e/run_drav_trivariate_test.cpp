// PROC DRAV through `tidemark run` on models of three correlated equations: the trivariate
// probit of examples/programs/psid1976_trivariate.tm against a scipy maximisation of the exact
// likelihood (tests/e2e/run_drav_trivariate_reference.py) and, at fixed estimates, against
// scipy's evaluation of it; and the three truncated equations of
// examples/programs/truncated_trivariate.tm against a scipy maximisation of theirs
// (tests/e2e/run_drav_truncated_trivariate_reference.py). Starting correlations that do not
// form a positive definite matrix are repaired (the repaired values by
// tests/procs/limdep/opt_start_correlation_reference.py) and the fit reaches the maximum of
// tests/e2e/run_drav_start_correlation_reference.py; held ones that do not form a valid matrix
// stop the fit with an error.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunDravTrivariateTest : public FitCommandTest {};

// The estimate and standard error of a ParameterEstimates row (a CLASS level between the name
// and the estimate is skipped); NaN when the row is absent.
std::pair<double, double> estimateRow(const std::string& output, const std::string& name) {
  const size_t table = output.find("Parameter Estimates");
  if (table == std::string::npos) return {NAN, NAN};
  std::istringstream lines(output.substr(table));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    if (words.size() < 4 || words[0] != name) continue;
    size_t at = 1;
    if (!std::isdigit(static_cast<unsigned char>(words[1].back()))) ++at;
    return {std::stod(words[at]), std::stod(words[at + 2])};
  }
  return {NAN, NAN};
}

// The value of a fit summary line, without its surrounding blanks; empty when there is none.
std::string summaryValue(const std::string& output, const std::string& label) {
  const size_t line = output.find(label);
  if (line == std::string::npos) return {};
  std::string text =
      output.substr(line + label.size(), output.find('\n', line) - line - label.size());
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST_F(RunDravTrivariateTest, TrivariateProbitMatchesTheExactMaximumWithinSimulationError) {
  std::ifstream in(kExamples + "/programs/psid1976_trivariate.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string relative = "'examples/data'";
  ASSERT_NE(body.find(relative), std::string::npos);
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const RunResult result = runTidemark("run " + write("trivariate.tm", body));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("The convergence criterion is satisfied."), std::string::npos)
      << result.output;
  // The exact maximum (reference script; its largest gradient 2e-9): estimate and standard
  // error.
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  const Parameter exact[] = {
      {"participation.Intercept", 0.834552, 0.526468},
      {"participation.age", -0.038723, 0.007472},
      {"participation.education", 0.104478, 0.028157},
      {"participation.youngkids", -0.884089, 0.111824},
      {"participation.oldkids", -0.055118, 0.039969},
      {"college.Intercept", -2.725144, 0.366211},
      {"college.age", 0.005069, 0.006446},
      {"college.meducation", 0.105445, 0.019366},
      {"college.feducation", 0.098765, 0.017464},
      {"hcollege.Intercept", -0.561186, 0.349877},
      {"hcollege.hage", -0.018338, 0.006107},
      {"hcollege.meducation", 0.041480, 0.018139},
      {"hcollege.feducation", 0.093804, 0.016830},
      {"hcollege.cityno", -0.363922, 0.095121},
      {"_Rho.participation.college", 0.095909, 0.087179},
      {"_Rho.participation.hcollege", -0.027296, 0.071655},
      {"_Rho.college.hcollege", 0.706457, 0.040965},
  };
  // With 100 antithetic pairs of pseudo-random draws per observation the simulated maximum
  // lies within 0.1 standard errors of the exact one for every parameter (the largest gap is
  // 0.09, for _Rho.participation.hcollege), and its standard errors within 1%; the simulated
  // log likelihood is -1215.63 against the exact -1215.424.
  for (const Parameter& p : exact) {
    const auto [estimate, stdErr] = estimateRow(result.output, p.name);
    EXPECT_NEAR(estimate, p.estimate, 0.15 * p.stdErr) << p.name;
    EXPECT_NEAR(stdErr, p.stdErr, 0.02 * p.stdErr) << p.name;
  }
  const size_t at = result.output.find("Log Likelihood ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(result.output.substr(at + 15)), -1215.424122, 0.5);
  // The simulated likelihood names the seed and the number of draws it was computed with (the
  // program's SEED= and NDRAW=), so that the fit can be repeated.
  EXPECT_EQ(summaryValue(result.output, "Random Number Seed"), "20261218") << result.output;
  EXPECT_EQ(summaryValue(result.output, "Number of Draws"), "100") << result.output;
}

TEST_F(RunDravTrivariateTest, TrivariateProbitLikelihoodAtFixedEstimatesMatchesScipy) {
  // The program of the test above evaluated at the rounded exact maximum (INIT, METHOD=NONE)
  // instead of fitted: its simulated log likelihood against scipy's evaluation of the exact one
  // at the same values (run_drav_trivariate_reference.py --fixed: multivariate_normal.cdf per
  // observation, absolute error 1e-7: -1215.424092; the quadrature gives -1215.424122).
  // Simulated on 100 antithetic pairs of draws per observation, the sum of the 753 log
  // probabilities has, by the script's estimate of the sampler's variance, the bias -0.0327
  // (the log of a mean is below the mean of the log) and the standard deviation 0.2557: ours
  // must lie within three standard deviations of scipy's plus the bias. (It is -1215.6387,
  // 0.7 standard deviations below.)
  std::ifstream in(kExamples + "/programs/psid1976_trivariate.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string relative = "'examples/data'";
  ASSERT_NE(body.find(relative), std::string::npos);
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const std::string options = "seed=20261218";
  ASSERT_NE(body.find(options), std::string::npos);
  body.insert(body.find(options) + options.size(), " method=none covest=op");
  body.insert(body.rfind("run;"),
              "   init participation.Intercept=0.834552, participation.age=-0.038723,\n"
              "        participation.education=0.104478, participation.youngkids=-0.884089,\n"
              "        participation.oldkids=-0.055118, college.Intercept=-2.725144,\n"
              "        college.age=0.005069, college.meducation=0.105445,\n"
              "        college.feducation=0.098765, hcollege.Intercept=-0.561186,\n"
              "        hcollege.hage=-0.018338, hcollege.meducation=0.041480,\n"
              "        hcollege.feducation=0.093804, hcollege.cityno=-0.363922,\n"
              "        _Rho.participation.college=0.095909,\n"
              "        _Rho.participation.hcollege=-0.027296, _Rho.college.hcollege=0.706457;\n");
  const RunResult result = runTidemark("run " + write("fixed.tm", body));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  // Nothing was estimated: the table holds the INIT values.
  EXPECT_DOUBLE_EQ(estimateRow(result.output, "_Rho.college.hcollege").first, 0.706457);
  const size_t at = result.output.find("Log Likelihood ");
  ASSERT_NE(at, std::string::npos);
  const double scipy = -1215.424092, bias = -0.0327, sd = 0.2557;
  EXPECT_NEAR(std::stod(result.output.substr(at + 15)), scipy + bias, 3 * sd) << result.output;
}

TEST_F(RunDravTrivariateTest, TruncatedTrivariateModelMatchesTheExactMaximum) {
  std::ifstream in(kExamples + "/programs/truncated_trivariate.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string relative = "'examples/data'";
  ASSERT_NE(body.find(relative), std::string::npos);
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const RunResult result = runTidemark("run " + write("truncated.tm", body));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("The convergence criterion is satisfied."), std::string::npos)
      << result.output;
  // The exact maximum of tests/e2e/run_drav_truncated_trivariate_reference.py (its largest
  // gradient 3e-9): estimate and standard error.
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  const Parameter exact[] = {
      {"y1.Intercept", 1.087424, 0.138419}, {"y1.x1", 0.454672, 0.079450},
      {"y2.Intercept", 0.617989, 0.202535}, {"y2.x2", -0.843962, 0.094131},
      {"y3.Intercept", 0.516009, 0.099649}, {"y3.x1", 0.639145, 0.075636},
      {"y3.x3", 0.430155, 0.051370},        {"_Sigma.y1", 1.155454, 0.110949},
      {"_Sigma.y2", 1.708948, 0.153577},    {"_Sigma.y3", 0.770647, 0.051614},
      {"_Rho.y1.y2", 0.623215, 0.070724},   {"_Rho.y1.y3", -0.299370, 0.095823},
      {"_Rho.y2.y3", 0.102107, 0.105413},
  };
  // Only the truncation probabilities are simulated (the joint term of three observed values
  // is a density). With 100 antithetic pairs of draws per observation the simulated maximum
  // lies within 0.06 standard errors of the exact one for every parameter (the largest gap is
  // _Rho.y1.y2's) and its standard errors within 1.5%. The simulated log likelihood is -932.03,
  // where the exact one is -931.69 at the same estimates: the sum of 300 simulated log
  // probabilities, each with a standard deviation of about 0.009 over the draws (the sum's
  // about 0.17), is off by two of the sum's standard deviations.
  for (const Parameter& p : exact) {
    const auto [estimate, stdErr] = estimateRow(result.output, p.name);
    EXPECT_NEAR(estimate, p.estimate, 0.1 * p.stdErr) << p.name;
    EXPECT_NEAR(stdErr, p.stdErr, 0.03 * p.stdErr) << p.name;
  }
  const size_t at = result.output.find("Log Likelihood ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(result.output.substr(at + 15)), -931.686321, 0.5);
  EXPECT_EQ(summaryValue(result.output, "Random Number Seed"), "20261219") << result.output;
  EXPECT_EQ(summaryValue(result.output, "Number of Draws"), "100") << result.output;
  // Without truncation the three observed values have a joint density: nothing is simulated,
  // and the summary names no seed or draws.
  std::string untruncated = body;
  for (const char* limits : {" / truncated(lb=0)", " / truncated(ub=2)", " / truncated(lb=0)"})
    untruncated.erase(untruncated.find(limits), std::string(limits).size());
  const RunResult exact3 = runTidemark("run " + write("untruncated.tm", untruncated));
  ASSERT_EQ(exact3.exitCode, 0) << exact3.output;
  EXPECT_NE(exact3.output.find("Log Likelihood "), std::string::npos) << exact3.output;
  EXPECT_EQ(exact3.output.find("Random Number Seed"), std::string::npos) << exact3.output;
}

// The truncated model evaluated (METHOD=NONE) at the point where a fit from the start
// correlations 0.495, 0.495, -0.495 used to end, reporting log L +2950.5: _Rho.y1.y2 = 0.997, and
// the truncation probabilities, near 1e-4, simulated e^-80 times too small on average (the
// sampler conditioned y1, which its limit hardly restricts, before y2, which the correlation
// confines to a narrow band). scipy's multivariate_normal.cdf per observation gives the exact
// log L -1041.506318 there (tests/e2e/run_drav_truncated_trivariate_false_point.py, which also
// gives the spread of a simulated sum with y2 conditioned first: 100 antithetic pairs of draws,
// eight seeds, mean -1041.38, standard deviation 0.33, heavy-tailed).
TEST_F(RunDravTrivariateTest, TruncationProbabilitiesNearASingularCorrelationMatchScipy) {
  const RunResult result = runTidemark(
      "run " +
      write("false_point.tm",
            "libname ex '" + kExamples +
                "/data';\n"
                "proc drav data=ex.truncated_trivariate ndraw=100 seed=20261219 method=none "
                "covest=op;\n"
                "   model y1 = x1 / truncated(lb=0);\n   model y2 = x2 / truncated(ub=2);\n"
                "   model y3 = x1 x3 / truncated(lb=0);\n"
                "   init y1.Intercept=29.464311829, y1.x1=0.4882005212, _Sigma.y1=7.5785002995,\n"
                "        y2.Intercept=48.780827976, y2.x2=-0.638975943, _Sigma.y2=12.91041714,\n"
                "        y3.Intercept=-0.955317412, y3.x1=0.4744018016, y3.x3=0.2848140133,\n"
                "        _Sigma.y3=0.802956474, _Rho.y1.y2=0.9972213464,\n"
                "        _Rho.y1.y3=-0.606936769, _Rho.y2.y3=-0.590056739;\n"
                "run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NEAR(std::stod(summaryValue(result.output, "Log Likelihood")), -1041.506318, 2.0)
      << result.output;
}

// The truncated model from the start correlations 0.495, 0.495, -0.495, whose quasi-Newton fit
// used to climb to _Rho.y1.y2 = 0.997 where the simulated truncation probabilities were far too
// small (log L +2950.5 against the exact -1041.5). With the probabilities simulated most
// restrictive component first the simulated likelihood has its maximum where the exact one has:
// the trust-region fit from that start reaches the maximum of
// run_drav_truncated_trivariate_reference.py (which scipy's BFGS also reaches from this start),
// its gradient vanishing there.
TEST_F(RunDravTrivariateTest, TruncatedTrivariateModelFromANearSingularPathReachesTheMaximum) {
  // Minutes of simulated likelihoods on the optimized build; the sanitizers' build would take
  // most of an hour over the same numbers, which the optimized build has checked.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "too slow under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "too slow under AddressSanitizer";
#endif
#endif
  std::ifstream in(kExamples + "/programs/truncated_trivariate.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string relative = "'examples/data'";
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const std::string options = "seed=20261219";
  ASSERT_NE(body.find(options), std::string::npos);
  body.insert(body.find(options) + options.size(), " method=trureg");
  body.insert(body.rfind("run;"),
              "   init _Rho.y1.y2 = 0.495, _Rho.y1.y3 = 0.495, _Rho.y2.y3 = -0.495;\n");
  const RunResult result = runTidemark("run " + write("near_singular.tm", body));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("The convergence criterion is satisfied."), std::string::npos)
      << result.output;
  EXPECT_LT(std::fabs(std::stod(summaryValue(result.output, "Maximum Absolute Gradient"))), 0.01);
  EXPECT_NEAR(std::stod(summaryValue(result.output, "Log Likelihood")), -931.686321, 0.5);
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  const Parameter exact[] = {
      {"y1.Intercept", 1.087424, 0.138419}, {"y2.Intercept", 0.617989, 0.202535},
      {"_Sigma.y1", 1.155454, 0.110949},    {"_Sigma.y2", 1.708948, 0.153577},
      {"_Rho.y1.y2", 0.623215, 0.070724},   {"_Rho.y1.y3", -0.299370, 0.095823},
      {"_Rho.y2.y3", 0.102107, 0.105413},
  };
  for (const Parameter& p : exact)
    EXPECT_NEAR(estimateRow(result.output, p.name).first, p.estimate, 0.1 * p.stdErr) << p.name;
}

// The three equations of examples/data/truncated_trivariate.csv without truncation (an exact
// joint density, nothing simulated) started from correlations 0.9, 0.9, -0.9, which do not
// form a positive definite matrix (eigenvalues -0.8, 1.9, 1.9): the start is repaired with a
// warning and a note per changed value (0.495, 0.495, -0.495 by
// tests/procs/limdep/opt_start_correlation_reference.py) and the fit goes on to the maximum,
// the same as from a positive definite start, and the one of
// run_drav_start_correlation_reference.py (iterated GLS of the seemingly unrelated
// regressions; its largest gradient 2e-7).
TEST_F(RunDravTrivariateTest, StartCorrelationsThatAreNotPositiveDefiniteAreRepaired) {
  const auto program = [&](const std::string& init) {
    return "libname ex '" + kExamples +
           "/data';\n"
           "proc drav data=ex.truncated_trivariate;\n"
           "   model y1 = x1;\n   model y2 = x2;\n   model y3 = x1 x3;\n" +
           init + "run;\n";
  };
  const RunResult repaired = runTidemark(
      "run " + write("repaired.tm",
                     program("   init _Rho.y1.y2 = 0.9, _Rho.y1.y3 = 0.9, _Rho.y2.y3 = -0.9;\n")));
  const RunResult definite = runTidemark(
      "run " + write("definite.tm",
                     program("   init _Rho.y1.y2 = 0.3, _Rho.y1.y3 = 0.3, _Rho.y2.y3 = 0.3;\n")));
  ASSERT_EQ(repaired.exitCode, 0) << repaired.output;
  ASSERT_EQ(definite.exitCode, 0) << definite.output;
  const std::string warning =
      "WARNING: The starting correlations do not form a positive definite matrix";
  const size_t at = repaired.output.find(warning);
  ASSERT_NE(at, std::string::npos) << repaired.output;
  size_t next = at;
  for (const char* note : {"NOTE: The starting value of _Rho.y1.y2 is changed to 0.495.",
                           "NOTE: The starting value of _Rho.y1.y3 is changed to 0.495.",
                           "NOTE: The starting value of _Rho.y2.y3 is changed to -0.495."}) {
    next = repaired.output.find(note, next);
    EXPECT_NE(next, std::string::npos) << note << repaired.output;
  }
  EXPECT_EQ(definite.output.find(warning), std::string::npos) << definite.output;
  for (const RunResult* run : {&repaired, &definite}) {
    EXPECT_EQ(run->output.find("ERROR"), std::string::npos) << run->output;
    EXPECT_NE(run->output.find("The convergence criterion is satisfied."), std::string::npos)
        << run->output;
    // A maximum inside the parameter space: no warning of estimated correlations that are
    // not positive definite.
    EXPECT_EQ(run->output.find("The estimated correlations"), std::string::npos) << run->output;
    EXPECT_NEAR(std::stod(summaryValue(run->output, "Log Likelihood")), -1056.626237, 1e-5);
    EXPECT_LT(std::fabs(std::stod(summaryValue(run->output, "Maximum Absolute Gradient"))), 1e-3);
    struct Parameter {
      const char* name;
      double estimate;
    };
    const Parameter exact[] = {
        {"y1.Intercept", 1.12492080}, {"y1.x1", 0.39460587},        {"y2.Intercept", 0.29829184},
        {"y2.x2", -0.59615441},       {"y3.Intercept", 0.79836066}, {"y3.x1", 0.45758077},
        {"y3.x3", 0.30732089},        {"_Sigma.y1", 0.79683343},    {"_Sigma.y2", 1.19304580},
        {"_Sigma.y3", 0.60476187},    {"_Rho.y1.y2", 0.42802126},   {"_Rho.y1.y3", -0.24384799},
        {"_Rho.y2.y3", 0.16439564},
    };
    for (const Parameter& p : exact)
      EXPECT_NEAR(estimateRow(run->output, p.name).first, p.estimate, 2e-6) << p.name;
  }
}

// Correlations that the fit cannot move, held by RESTRICT (directly or through another
// restriction) or by equal BOUNDS, at values that do not form a positive definite matrix: 0.9,
// 0.9, 0.3 (eigenvalues -0.13, 0.7, 2.43) and 0.9, 0.9, -0.9 (eigenvalues -0.8, 1.9, 1.9,
// numpy.linalg.eigvalsh). No point of the fit has a likelihood: one error names them, no
// estimate is listed, and the run fails. Held at 0.3, 0.3, 0.3 (positive definite) the fit goes
// on to the maximum over the other parameters.
TEST_F(RunDravTrivariateTest, HeldCorrelationsThatAreNotPositiveDefiniteStopTheFit) {
  const auto program = [&](const std::string& hold) {
    return "libname ex '" + kExamples +
           "/data';\n"
           "proc drav data=ex.truncated_trivariate;\n"
           "   model y1 = x1;\n   model y2 = x2;\n   model y3 = x1 x3;\n   " +
           hold + "\nrun;\n";
  };
  struct Case {
    const char* hold;
    const char* named;
  };
  const Case cases[] = {
      {"restrict _Rho.y1.y2 = 0.9, _Rho.y1.y3 = 0.9, _Rho.y2.y3 = 0.3;",
       "(_Rho.y1.y2 = 0.9, _Rho.y1.y3 = 0.9, _Rho.y2.y3 = 0.3)"},
      {"restrict _Rho.y1.y2 = 0.9, _Rho.y1.y3 = 0.9, _Rho.y2.y3 = -0.9;",
       "(_Rho.y1.y2 = 0.9, _Rho.y1.y3 = 0.9, _Rho.y2.y3 = -0.9)"},
      {"restrict _Rho.y1.y2 = 0.9, _Rho.y1.y3 - _Rho.y1.y2 = 0, _Rho.y2.y3 = -0.9;",
       "(_Rho.y1.y2 = 0.9, _Rho.y1.y3 = 0.9, _Rho.y2.y3 = -0.9)"},
      {"bounds 0.9 <= _Rho.y1.y2 <= 0.9, 0.9 <= _Rho.y1.y3 <= 0.9, 0.3 <= _Rho.y2.y3 <= 0.3;",
       "(_Rho.y1.y2 = 0.9, _Rho.y1.y3 = 0.9, _Rho.y2.y3 = 0.3)"},
  };
  for (const Case& c : cases) {
    const RunResult result = runTidemark("run " + write("held.tm", program(c.hold)));
    EXPECT_EQ(result.exitCode, 1) << c.hold << result.output;
    const std::string error = std::string("ERROR: The correlations held by RESTRICT or BOUNDS ") +
                              c.named + " do not form a positive definite matrix";
    EXPECT_NE(result.output.find(error), std::string::npos) << c.hold << result.output;
    EXPECT_EQ(result.output.find("Parameter Estimates"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Log Likelihood"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("The convergence criterion is satisfied."), std::string::npos)
        << result.output;
  }
  // Four equations whose held correlations 0.9, 0.9, 0.9 around a cycle and -0.9 across it
  // leave no set of three equations all held, yet no choice of the two free ones makes the
  // matrix positive definite (the angles arccos 0.9 = 0.451 of the path sum to 1.35, less than
  // arccos -0.9 = 2.69): the fit can only end on the penalty of a repaired matrix, whose log
  // likelihood of order -1e40 is told as an error, not as a convergence.
  const RunResult cycle = runTidemark(
      "run " +
      write("cycle.tm", "libname ex '" + kExamples +
                            "/data';\n"
                            "proc drav data=ex.truncated_trivariate;\n"
                            "   model y1 = x1;\n   model y2 = x2;\n   model y3 = x3;\n"
                            "   model x1 = x3;\n"
                            "   restrict _Rho.y1.y2 = 0.9, _Rho.y2.y3 = 0.9, _Rho.y3.x1 = 0.9,\n"
                            "            _Rho.y1.x1 = -0.9;\n"
                            "run;\n"));
  EXPECT_EQ(cycle.exitCode, 1) << cycle.output;
  EXPECT_NE(cycle.output.find("ERROR: The log likelihood at the end of the optimization"),
            std::string::npos)
      << cycle.output;
  EXPECT_EQ(cycle.output.find("Parameter Estimates"), std::string::npos) << cycle.output;
  EXPECT_EQ(cycle.output.find("The convergence criterion is satisfied."), std::string::npos)
      << cycle.output;
  const RunResult valid = runTidemark(
      "run " +
      write("valid.tm", program("restrict _Rho.y1.y2 = 0.3, _Rho.y1.y3 = 0.3, _Rho.y2.y3 = 0.3;")));
  ASSERT_EQ(valid.exitCode, 0) << valid.output;
  EXPECT_EQ(valid.output.find("ERROR"), std::string::npos) << valid.output;
  EXPECT_NE(valid.output.find("The convergence criterion is satisfied."), std::string::npos)
      << valid.output;
  EXPECT_LT(std::fabs(std::stod(summaryValue(valid.output, "Maximum Absolute Gradient"))), 1e-3);
  EXPECT_DOUBLE_EQ(estimateRow(valid.output, "_Rho.y1.y2").first, 0.3) << valid.output;
  EXPECT_DOUBLE_EQ(estimateRow(valid.output, "_Rho.y2.y3").first, 0.3) << valid.output;
}

// The trivariate probit of the first test started from correlations 0.9, 0.9, -0.9: repaired
// as above, its simulated maximum lies as close to the exact one (the first test's reference)
// as the fit from the default start does.
TEST_F(RunDravTrivariateTest, TrivariateProbitFromARepairedStartReachesTheMaximum) {
  std::ifstream in(kExamples + "/programs/psid1976_trivariate.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string relative = "'examples/data'";
  ASSERT_NE(body.find(relative), std::string::npos);
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  body.insert(body.rfind("run;"),
              "   init _Rho.participation.college = 0.9, _Rho.participation.hcollege = 0.9,\n"
              "        _Rho.college.hcollege = -0.9;\n");
  const RunResult result = runTidemark("run " + write("repaired.tm", body));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("WARNING: The starting correlations do not form a positive "
                               "definite matrix"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("NOTE: The starting value of _Rho.college.hcollege is changed to "
                               "-0.495."),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("The convergence criterion is satisfied."), std::string::npos)
      << result.output;
  EXPECT_LT(std::fabs(std::stod(summaryValue(result.output, "Maximum Absolute Gradient"))), 1e-3);
  EXPECT_NEAR(std::stod(summaryValue(result.output, "Log Likelihood")), -1215.424122, 0.5);
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  const Parameter exact[] = {
      {"participation.youngkids", -0.884089, 0.111824},
      {"college.Intercept", -2.725144, 0.366211},
      {"hcollege.cityno", -0.363922, 0.095121},
      {"_Rho.participation.college", 0.095909, 0.087179},
      {"_Rho.participation.hcollege", -0.027296, 0.071655},
      {"_Rho.college.hcollege", 0.706457, 0.040965},
  };
  for (const Parameter& p : exact)
    EXPECT_NEAR(estimateRow(result.output, p.name).first, p.estimate, 0.15 * p.stdErr) << p.name;
}

}  // namespace
