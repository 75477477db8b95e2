// TREND models whose initial state is not diffuse (NODIFFUSE): the initial covariance each kind
// starts from, the initial variances given by NODIFFUSE(COV1=), on both run paths and in the
// data's units times 1e-3, 1 and 1e3. References: a Kalman filter of the models' matrices and
// statsmodels' state space model with the same known initialization
// (tests/e2e/run_ssm_nodiffuse_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "support/listing_text.h"
#include "support/run_command.h"

namespace {

class RunSsmNoDiffuseTest : public FitCommandTest {
 protected:
  // The Nile flow times `unit` as t.nile.
  void writeNile(double unit) {
    std::ifstream in(kExamples + "/data/nile.csv");
    std::string line, csv;
    std::getline(in, line);
    csv = line + "\n";
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      csv += line.substr(0, comma + 1) + number(std::stod(line.substr(comma + 1)) * unit) + "\n";
    }
    write("nile.csv", csv);
  }
  RunResult run(const std::string& statements) {
    return runTidemark("run " + write("s.tm", "libname t '" + path("") + "';\n" + statements));
  }
  static std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
  }
  // The one "Diffuse Log Likelihood" of a step (NaN when there is not exactly one).
  static double logLikelihood(const std::string& out) {
    const std::vector<double> values =
        test_support::listingRowValues(out, "Diffuse Log Likelihood");
    return values.size() == 1 ? values[0] : NAN;
  }
};

// A TREND's options as a function of the square u2 of the unit: variances times u2.
struct NoDiffuseCase {
  const char* kind;
  double variances[3];   // VARIANCE=, VARIANCE2= (0: not given), IRREGULAR VARIANCE=
  const char* rate;      // PHI=, without unit ("" none)
  double initial[2];     // NODIFFUSE(COV1=): one or two values (0: not given)
  double logLikelihood;  // in the flow's own units
};

// Every value given, so that the step evaluates the likelihood at them: the first state starts
// from its COV1= variance; the slope of LL and the second state of PS(3) from the second; the
// damped slope of DLL and the decaying state of DECAY from their stationary variances; the third
// state of PS(3) known, at 0. Before, COV1= was not read (the initial variances were estimated
// instead), the main path gave the second state of DLL and DECAY a variance of 0 when its inputs
// were all numbers, and the stored-model path the third state of PS(3) a variance of 1 in the
// data's units (its likelihood then changed with them).
TEST_F(RunSsmNoDiffuseTest, TheInitialCovarianceOfEachKindInEveryUnit) {
  const NoDiffuseCase cases[] = {
      {"rw", {1469.0, 0.0, 15099.0}, "", {20000.0, 0.0}, -664.2197625159581},
      {"ll", {1000.0, 50.0, 15000.0}, "", {1e6, 100.0}, -645.8504060550661},
      {"dll", {1000.0, 50.0, 15000.0}, "0.7", {1e6, 0.0}, -641.3051456153603},
      {"ps(3)", {0.0005, 0.0, 19700.0}, "", {1.3e6, 50.0}, -644.820092446608},
      {"decay", {100.0, 0.0, 15000.0}, "-0.3", {1e6, 0.0}, -642.4852228421103},
      // A growing rate has no stationary start: the second state starts known, at 0.
      {"growth", {100.0, 0.0, 15000.0}, "0.05", {1e6, 0.0}, -650.4871966791736},
  };
  for (const double unit : {1e-3, 1.0, 1e3}) {
    SCOPED_TRACE(unit);
    writeNile(unit);
    const double u2 = unit * unit;
    for (const NoDiffuseCase& c : cases) {
      SCOPED_TRACE(c.kind);
      std::string trend = std::string("trend lv(") + c.kind + ") nodiffuse(cov1=(" +
                          number(c.initial[0] * u2) +
                          (c.initial[1] > 0 ? " " + number(c.initial[1] * u2) : "") +
                          ")) variance=" + number(c.variances[0] * u2);
      if (c.variances[1] > 0) trend += " variance2=" + number(c.variances[1] * u2);
      if (*c.rate != '\0') trend += std::string(" phi=") + c.rate;
      for (const char* option : {"", " vxcmp$"}) {
        SCOPED_TRACE(option);
        const RunResult result =
            run(std::string("proc ssm data=t.nile") + option + "; id date interval=year; " + trend +
                "; irregular wn variance=" + number(c.variances[2] * u2) +
                "; model flow = lv wn; run;\n");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        // No diffuse element: all 100 observations carry the likelihood.
        EXPECT_NEAR(logLikelihood(result.output) + 100 * std::log(unit), c.logLikelihood, 1e-6)
            << result.output;
      }
    }
  }
}

// The initial covariance of STATE blocks and of an ARMA-type trend, which both paths write from
// the block's own options: COV1= where given, 0 (a start known at 0) for a block without COV1=
// or A1, the stationary variance of an ARMA trend without DIFFUSE.
TEST_F(RunSsmNoDiffuseTest, StateBlocksAndArmaTrendsStartFromTheirStatedCovariance) {
  struct Case {
    const char* what;
    const char* statements;  // %v: a variance 1469.1 u2, %a: 2000 u2, %c: 1e5 u2, %w: 15000 u2
    int diffuse;
    double logLikelihood;
  };
  const Case cases[] = {
      {"STATE with COV1",
       "state lvl(1) t(i) cov(d)=(%v) cov1(d)=(%c); comp level = lvl[1];"
       " irregular wn variance=%w; model flow = level wn;",
       0, -645.1822207401665},
      {"STATE without COV1 or A1",
       "state a(1) t(g)=(0.8) cov(d)=(%a); comp c = a[1];"
       " trend lv(rw) variance=%v; irregular wn variance=%w; model flow = lv c wn;",
       1, -632.1492245668753},
      {"ARMA trend",
       "trend ar(arma(p=1)) ar=(0.8) variance=%a; trend lv(rw) variance=%v;"
       " irregular wn variance=%w; model flow = lv ar wn;",
       1, -632.2167248689746},
  };
  for (const double unit : {1e-3, 1.0, 1e3}) {
    SCOPED_TRACE(unit);
    writeNile(unit);
    const double u2 = unit * unit;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string statements = c.statements;
      for (const auto& [key, value] : {std::pair{"%v", 1469.1}, std::pair{"%a", 2000.0},
                                       std::pair{"%c", 1e5}, std::pair{"%w", 15000.0}})
        for (size_t at; (at = statements.find(key)) != std::string::npos;)
          statements.replace(at, 2, number(value * u2));
      for (const char* option : {"", " vxcmp$"}) {
        SCOPED_TRACE(option);
        const RunResult result = run(std::string("proc ssm data=t.nile") + option +
                                     "; id date interval=year; " + statements + " run;\n");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NEAR(logLikelihood(result.output) + (100 - c.diffuse) * std::log(unit),
                    c.logLikelihood, 1e-6)
            << result.output;
      }
    }
  }
}

// The initial level variance estimated alone, every other value fixed: the fit is the maximum
// over it (the reference's bounded search, the slope of the likelihood there below 1e-12) in
// every unit, on both paths. Before, the search measured it on the scale of the responses'
// disturbances (1 for the Nile flow), where the maximum, near 1.2e6 (the flows' mean square: the
// state's mean starts at 0), lay so far that the search stopped at 6.2e5 and reported
// convergence (the likelihood 0.15 below the maximum).
TEST_F(RunSsmNoDiffuseTest, TheInitialVarianceIsFoundAtItsMaximumInEveryUnit) {
  struct Case {
    const char* trend;                          // the kind and its rate or damping
    double variance, slopeVariance, irregular;  // slope variance 0: not given
    double initialVariance, logLikelihood;
  };
  const Case cases[] = {
      {"decay) phi=-0.3", 100.0, 0.0, 15000.0, 1226527.2097401982, -642.4741068308614},
      {"dll) phi=0.7", 1000.0, 50.0, 15000.0, 1233100.6404908483, -641.2934450176181},
      {"growth) phi=0.05", 100.0, 0.0, 15000.0, 1245730.1735778993, -650.4742584790267},
  };
  for (const double unit : {1e-3, 1.0, 1e3}) {
    SCOPED_TRACE(unit);
    writeNile(unit);
    const double u2 = unit * unit;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.trend);
      std::string trend =
          std::string("trend lv(") + c.trend + " nodiffuse variance=" + number(c.variance * u2);
      if (c.slopeVariance > 0) trend += " variance2=" + number(c.slopeVariance * u2);
      for (const char* option : {"", " vxcmp$"}) {
        SCOPED_TRACE(option);
        const RunResult result = run(
            std::string("proc ssm data=t.nile") + option + "; id date interval=year; " + trend +
            "; irregular wn variance=" + number(c.irregular * u2) + "; model flow = lv wn; run;\n");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("The optimization converged"), std::string::npos)
            << result.output;
        EXPECT_NEAR(logLikelihood(result.output) + 100 * std::log(unit), c.logLikelihood, 1e-6)
            << result.output;
        // "Initial Level Variance", then its estimate.
        const std::string label = "Initial Level Variance";
        const size_t at = result.output.find(label);
        ASSERT_NE(at, std::string::npos) << result.output;
        const double estimate = std::stod(result.output.substr(at + label.size()));
        EXPECT_NEAR(estimate / u2, c.initialVariance, 1e-5 * c.initialVariance) << result.output;
      }
    }
  }
}

// Every value estimated: the fit reaches the reference's maximum (two optimizers from three
// starts each) on both paths, in the flow's units times 1e-3, 1 and 1e3, and says it converged.
// Before, the search took the statements' starts and floors in the data's units inside the band
// of ordinary scale, beside initial variances of the level's size: PS(3) ended at its iteration
// limit 26 below its maximum, in thousands it "converged" 0.67 below it; DECAY stopped 12 below
// (on the stored-model path at -244360, status 2, without a warning), in thousands without
// converging. LL's maximum lies on the floors of its slope's two variances (those of the
// search, kRtSqrtHalfEpsilonRounded times their units: the reference's bounded fit); before, they
// were the statements' own inside the band, and the fit in thousands stopped 0.01 below the
// maximum of the flow's own units. GROWTH at a fixed rate, its other values estimated: before,
// at the rate 0.05 the second state's initial variance was rebuilt from the decaying form
// -v / (2 r^3), negative, and both paths stopped at the start ("The likelihood cannot be
// evaluated"); at -0.05 the main path never moved the level's initial variance from its start
// (the initial covariance was not marked as depending on the trend's values) and "converged"
// 0.047 below the maximum, with no standard error for it.
TEST_F(RunSsmNoDiffuseTest, EveryValueEstimatedReachesTheMaximumInEveryUnit) {
  struct Case {
    const char* kind;
    const char* options;   // the TREND statement's options before NODIFFUSE
    double logLikelihood;  // in the flow's own units
  };
  const Case cases[] = {{"ps(3)", "", -644.8191867991446},
                        {"decay", "", -640.9781009491769},
                        {"ll", "", -640.978538688617},
                        {"growth", " phi=0.05", -646.8997709840233},
                        {"growth", " phi=-0.05", -642.7172471492182}};
  for (const double unit : {1e-3, 1.0, 1e3}) {
    SCOPED_TRACE(unit);
    writeNile(unit);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.kind) + c.options);
      for (const char* option : {"", " vxcmp$"}) {
        SCOPED_TRACE(option);
        const RunResult result = run(std::string("proc ssm data=t.nile") + option +
                                     "; id date interval=year; trend lv(" + c.kind + ")" +
                                     c.options +
                                     " nodiffuse; irregular wn; model flow = lv wn; run;\n");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("The optimization converged"), std::string::npos)
            << result.output;
        EXPECT_NEAR(logLikelihood(result.output) + 100 * std::log(unit), c.logLikelihood, 1e-6)
            << result.output;
      }
    }
  }
}

// NODIFFUSE(COV1=) takes as many values as the kind has initial variances (one, two for LL and
// PS(k >= 2)), all numbers of at least 0 or all names of program constants; anything else is
// refused with its sentence and a failed run, on both paths.
TEST_F(RunSsmNoDiffuseTest, GivenInitialVariancesOfTheWrongFormAreRefused) {
  writeNile(1.0);
  struct Refusal {
    const char* statements;
    const char* message;
  };
  const Refusal cases[] = {
      {"trend lv(ll) nodiffuse(cov1=(1e6));", "gives 1 value(s) in NODIFFUSE(COV1=)"},
      {"trend lv(rw) nodiffuse(cov1=(1e6 5));", "gives 2 value(s) in NODIFFUSE(COV1=)"},
      {"c = 1e6; trend lv(ll) nodiffuse(cov1=(c 5));", "gives 2 value(s) in NODIFFUSE(COV1=)"},
      {"trend lv(rw) nodiffuse(cov1=(-4));", "fixes a variance at -4"},
      {"parms a 10; c = exp(a); trend lv(rw) nodiffuse(cov1=(c));",
       "The option NODIFFUSE(COV1=) of lv cannot depend on the parameters"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.statements);
    for (const char* option : {"", " vxcmp$"}) {
      SCOPED_TRACE(option);
      const RunResult result =
          run(std::string("proc ssm data=t.nile") + option + "; id date interval=year; " +
              c.statements + " irregular wn; model flow = lv wn; run;\n");
      EXPECT_NE(result.exitCode, 0) << result.output;
      EXPECT_NE(result.output.find(std::string("ERROR: ")), std::string::npos) << result.output;
      EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
  }
}

}  // namespace
