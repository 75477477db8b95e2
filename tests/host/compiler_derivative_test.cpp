// Derivatives of listed symbols by a parameter (forward-mode differentiation over the
// compiled program), against closed forms and against central differences of the program's
// own values on a table of programs with IF, DO loops, arrays and every differentiable function.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler_fixture.h"

namespace {

using compiler_test::CompiledStep;

// A derivative program of `of` (symbol names) by `by`; the identifiers of the kept symbols.
std::vector<uint32_t> prepare(CompiledStep& step, int32_t number, const char* by,
                              const std::vector<const char*>& of) {
  HostSymbolList list{};
  step.ops->listAddVar(&list, step.symbol(by), &step.compiler);
  for (const char* name : of) step.ops->listAddVar(&list, step.symbol(name), &step.compiler);
  std::vector<uint32_t> identifiers(of.size());
  int32_t count = 0;
  EXPECT_EQ(step.ops->evalVector(&list, number, identifiers.data(), &count, &step.compiler), 0);
  step.ops->freeList(&list);
  identifiers.resize(static_cast<size_t>(count));
  return identifiers;
}

std::vector<double> derivatives(CompiledStep& step, int32_t number, size_t count) {
  std::vector<double> out(count, -99);
  EXPECT_EQ(
      step.ops->derivativeValues(&step.compiler, number, out.data(), static_cast<int32_t>(count)),
      0);
  return out;
}

TEST(CompilerDerivativeTest, LogisticTransformAndLogVariance) {
  CompiledStep step(
      "parms a lv;\n"
      "rho = 1/(1+exp(-a)); z = x*rho; v = exp(lv);");
  ASSERT_TRUE(step.compiled()) << step.log();
  // By a: z and rho depend on it, v does not (and is left out); z twice counts once.
  const std::vector<uint32_t> byA = prepare(step, 1, "a", {"z", "v", "rho", "z"});
  EXPECT_EQ(byA,
            (std::vector<uint32_t>{step.symbol("z")->identifier, step.symbol("rho")->identifier}));
  const std::vector<uint32_t> byLv = prepare(step, 2, "lv", {"z", "v"});
  EXPECT_EQ(byLv, (std::vector<uint32_t>{step.symbol("v")->identifier}));

  for (const double a : {-1.5, 0.0, 2.0}) {
    step.value("a") = a;
    step.value("lv") = 0.3;
    step.value("x") = 4;
    ASSERT_EQ(step.run().status, 0);
    // Closed forms: rho = 1/(1+e^-a), drho/da = rho(1-rho), dz/da = x rho(1-rho),
    // dv/dlv = e^lv.
    const double rho = 1 / (1 + std::exp(-a));
    const std::vector<double> d1 = derivatives(step, 1, 2);
    EXPECT_NEAR(d1[0], 4 * rho * (1 - rho), 1e-15);
    EXPECT_NEAR(d1[1], rho * (1 - rho), 1e-15);
    EXPECT_NEAR(derivatives(step, 2, 1)[0], std::exp(0.3), 1e-15);
  }

  // The derivative follows the observation's data.
  step.value("x") = -2;
  step.run();
  const double rho = 1 / (1 + std::exp(-2.0));
  EXPECT_NEAR(derivatives(step, 1, 2)[0], -2 * rho * (1 - rho), 1e-15);

  // Unknown derivative program, empty list.
  double out = 0;
  EXPECT_NE(step.ops->derivativeValues(&step.compiler, 7, &out, 1), 0);
  HostSymbolList empty{};
  int32_t count = 0;
  EXPECT_NE(step.ops->evalVector(&empty, 3, nullptr, &count, &step.compiler), 0);
}

// The value of y at p (q fixed) by running the program.
double valueAt(CompiledStep& step, double p, double q) {
  step.value("p") = p;
  step.value("q") = q;
  step.run();
  return step.value("y");
}

TEST(CompilerDerivativeTest, ProgramsAgainstCentralDifferences) {
  const std::vector<std::string> programs = {
      "y = p**3 + sin(p)*q;",
      "if p > 0 then y = p*p; else y = -p;",
      "y = 0; do i = 1 to 4; y = y + p**i / i; end;",
      "array c[3] (1 2 3); y = 0; do i = 1 to 3; y = y + c[i]*p**i; end;",
      "array w[3]; do i = 1 to 3; w[i] = p*i; end; y = w[2]*w[3];",
      "y = logistic(p) + probnorm(p*q) + cdf('normal', p, q, 2) + pdf('normal', q, p, 1.5);",
      "y = log(p) + sqrt(p) + log10(p) + atan(p) + arsin(p/4) + arcos(p/3) + tanh(p) + abs(p - "
      "10);",
      "y = max(p, 0.5) * min(p, q) + sum(p, q, .) + mean(p, 2*p) + (p >< 3) + (p <> -1);",
      "y = p ** q + q ** p + (p / q) - mod(p*5, q) + int(p) + round(p);",
      "y = cos(p)*sin(q) - tan(p) + sinh(p) + cosh(p*q) + exp(-p*p/2);",
      "t = p*q; u = t + 1; y = u*u;",
      "y = -p; do while (y < 10); y = y + p*p + 1; end;",
  };
  for (const std::string& program : programs) {
    CompiledStep step("parms p q;\n" + program);
    ASSERT_TRUE(step.compiled()) << program << "\n" << step.log();
    ASSERT_EQ(prepare(step, 1, "p", {"y"}).size(), 1u) << program;
    // A program whose y does not use q gives it no derivative by q.
    const bool usesQ = prepare(step, 2, "q", {"y"}).size() == 1;
    const bool written =
        program.find("*q") != std::string::npos || program.find(", q") != std::string::npos ||
        program.find("(q") != std::string::npos || program.find("** q") != std::string::npos;
    EXPECT_EQ(usesQ, written) << program;
    for (const double p : {0.7, 1.9}) {
      const double q = 1.3, h = 1e-5;
      const double dp = (valueAt(step, p + h, q) - valueAt(step, p - h, q)) / (2 * h);
      const double dq = (valueAt(step, p, q + h) - valueAt(step, p, q - h)) / (2 * h);
      valueAt(step, p, q);
      const double adp = derivatives(step, 1, 1)[0];
      const double adq = usesQ ? derivatives(step, 2, 1)[0] : 0.0;
      EXPECT_NEAR(adp, dp, 1e-6 * std::max(1.0, std::fabs(dp))) << program << " p=" << p;
      EXPECT_NEAR(adq, dq, 1e-6 * std::max(1.0, std::fabs(dq))) << program << " p=" << p;
    }
  }
}

// CDF('NORMAL', x, mean, sd), PDF and the log of the PDF differentiated by the standard
// deviation and by the mean when both are parameters; reference values: mpmath at 40 digits
// (compiler_normal_reference.py). The cases run from the centre (z = 0, where dCDF/dsd vanishes)
// to the tail (z = 6).
TEST(CompilerDerivativeTest, NormalFunctionsByTheirMeanAndScale) {
  CompiledStep step(
      "parms m s;\n"
      "c = cdf('normal', x, m, s); p = pdf('NORMAL', x, m, s); lp = log(pdf('normal', x, m, s));");
  ASSERT_TRUE(step.compiled()) << step.log();
  ASSERT_EQ(prepare(step, 1, "s", {"c", "p", "lp"}).size(), 3u);
  ASSERT_EQ(prepare(step, 2, "m", {"c", "p"}).size(), 2u);
  struct Case {
    double x, mean, sd;
    double cBySd, pBySd, lpBySd, cByMean, pByMean;
  };
  const Case cases[] = {
      {1.3, 0.4, 0.7, -0.3206260548025717, 0.23265382661411108, 0.9329446064139947,
       -0.24937582040200018, 0.45803722114653106},
      {-2.0, 0.5, 1.6, 0.11493848752375004, 0.06626922171291212, 0.9008789062499998,
       -0.07356063201520004, -0.07183655470234378},
      {0.4, 0.4, 2.0, 0.0, -0.09973557010035818, -0.5, -0.19947114020071635, 0.0},
      {3.0, 0.0, 0.5, -7.291059419787942e-08, 8.5062359897526e-07, 70.0, -1.215176569964657e-08,
       1.4582118839575885e-07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    step.value("x") = c.x;
    step.value("m") = c.mean;
    step.value("s") = c.sd;
    ASSERT_EQ(step.run().status, 0);
    const std::vector<double> bySd = derivatives(step, 1, 3);
    const std::vector<double> byMean = derivatives(step, 2, 2);
    auto near = [](double actual, double expected, const char* what) {
      EXPECT_NEAR(actual, expected, 1e-13 * std::max(1.0, std::fabs(expected)) + 1e-22) << what;
      if (expected != 0) {
        EXPECT_NEAR(actual / expected, 1.0, 1e-12) << what;
      }
    };
    near(bySd[0], c.cBySd, "dCDF/dsd");
    near(bySd[1], c.pBySd, "dPDF/dsd");
    near(bySd[2], c.lpBySd, "dlog PDF/dsd");
    near(byMean[0], c.cByMean, "dCDF/dmean");
    near(byMean[1], c.pByMean, "dPDF/dmean");
  }
}

TEST(CompilerDerivativeTest, ParameterItselfAndRunsWithoutDerivatives) {
  CompiledStep step("parms s2; var = s2; other = 3;");
  ASSERT_TRUE(step.compiled());
  // The parameter listed after itself has derivative 1; a constant has none.
  EXPECT_EQ(prepare(step, 5, "s2", {"s2", "var", "other"}).size(), 2u);
  step.value("s2") = 2;
  step.run();
  const std::vector<double> d = derivatives(step, 5, 2);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[1], 1);
  // With derivatives switched off the values are still computed.
  step.ops->setDerivatives(&step.compiler, 0);
  step.value("s2") = 5;
  step.run();
  EXPECT_EQ(step.value("var"), 5);
}

}  // namespace
