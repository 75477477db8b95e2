// Fit tables of the state space procedure: FitSummary and InformationCriteria from filter
// totals against the closed forms of the diffuse log likelihood and the five criteria, the
// refusal of a negative quadratic form, and PRESS and GCV against a regression whose
// leave-one-out residuals are known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/output/fit_tables.h"
#include "procs/statespace/output/press_table.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "ssm_out_fixture.h"
#include "statespace/filter_records.h"

namespace {

using ssm_test::OutFixture;
using ssm_test::text;

FilterTotals totals(int32_t n, int32_t diffuse, double logDetAfter, double logDetBefore,
                    double logDetS, double ssAfter, double ssBefore, double adjustment) {
  FilterTotals t{};
  t.observations = n;
  t.b = diffuse;
  t.logDetAfter = logDetAfter;
  t.logDetBefore = logDetBefore;
  t.logDetS = logDetS;
  t.sumSquaresAfter = ssAfter;
  t.sumSquaresBefore = ssBefore;
  t.diffuseAdjustment = adjustment;
  return t;
}

// The diffuse log likelihood L1 = -0.5 (sum of log determinants + residual quadratic form +
// (N - d) log 2 pi) and its criteria with g = N - d observations and k parameters, from
// python3 (math): A = log(g) if g > 1 else 0; AIC -2L + 2k; SBC -2L + kA; AICC -2L +
// 2gk/(g-1-k) if g > k + 1 else -2L + 2gk; HQIC -2L + 2k log(A) if A > 0 else -2L; CAIC
// -2L + k(1 + A).
TEST(SsmOutFitTest, DiffuseLikelihoodAndCriteriaMatchTheClosedForms) {
  struct Case {
    FilterTotals totals;
    int32_t parms;
    double logLik;
    double criteria[5];
  };
  const Case cases[] = {
      // N 10, d 2, log dets 3 + 1 + 0.5, quadratic form 6 + 2 - 1 = 7, k 3 (g = 8).
      {totals(10, 2, 3, 1, 0.5, 6, 2, 1),
       3,
       -13.101508265637381,
       {32.20301653127476, 32.441341156314266, 38.20301653127476, 30.595612739793435,
        35.441341156314266}},
      // N 3, no diffuse elements, k 3: g = 3 <= k + 1, so AICC = -2L + 2gk.
      {totals(3, 0, 2, 0, 0, 3, 0, 0),
       3,
       -5.2568155996140185,
       {16.513631199228037, 13.809468065232366, 28.513631199228037, 11.077918164928231,
        16.809468065232366}},
      // N 1, k 2: A = 0, so SBC = HQIC = -2L and CAIC = -2L + k.
      {totals(1, 0, 0.5, 0, 0, 1.5, 0, 0),
       2,
       -1.9189385332046727,
       {7.837877066409345, 3.8378770664093453, 7.837877066409345, 3.8378770664093453,
        5.837877066409345}},
  };
  for (const Case& c : cases) {
    OutFixture f;
    f.context.estimation.filterTotals = &c.totals;
    f.context.estimation.parmCount = c.parms;
    ASSERT_EQ(ssm::sspTabFitStatistics(f.context, ssm::sspFitViewOf(f.context)), 0);
    const host::ReportTable& fit = f.table("FitSummary");
    EXPECT_EQ(fit.title, text(7139));
    EXPECT_EQ(fit.templateName, "nuv.ssm.FitStatistics");
    EXPECT_EQ(fit.columnNames, (std::vector<std::string>{"Statistic", "Value"}));
    EXPECT_EQ(f.column("FitSummary", "Statistic"),
              (std::vector<std::string>{text(7133), text(7134), text(7135), text(7107), text(7103),
                                        text(7148)}));
    const double quadratic =
        c.totals.sumSquaresAfter + c.totals.sumSquaresBefore - c.totals.diffuseAdjustment;
    EXPECT_DOUBLE_EQ(f.number("FitSummary", 0, "Value"), c.totals.observations);
    EXPECT_DOUBLE_EQ(f.number("FitSummary", 1, "Value"), c.parms);
    EXPECT_DOUBLE_EQ(f.number("FitSummary", 2, "Value"), c.totals.b);
    EXPECT_NEAR(f.number("FitSummary", 3, "Value"), quadratic, 1e-9);
    EXPECT_NEAR(f.number("FitSummary", 4, "Value"), c.logLik, 1e-8);

    const host::ReportTable& ic = f.table("InformationCriteria");
    EXPECT_EQ(ic.title, text(7140));
    EXPECT_EQ(ic.templateName, "nuv.ssm.Information");
    EXPECT_EQ(ic.columnNames, (std::vector<std::string>{"Statistic", "DLik", "PLik"}));
    EXPECT_EQ(
        f.column("InformationCriteria", "Statistic"),
        (std::vector<std::string>{text(7105), text(7106), text(7120), text(7121), text(7122)}));
    for (size_t k = 0; k < 5; ++k)
      EXPECT_NEAR(f.number("InformationCriteria", k, "DLik"), c.criteria[k], 5.1e-4) << k;
    // PLik: the criteria of the profile likelihood shown in FitSummary, with all N observations
    // and the diffuse elements counted as parameters.
    const double l2 = f.number("FitSummary", 5, "Value");
    const double g = c.totals.observations, kk = c.parms + c.totals.b;
    const double a = g > 1 ? std::log(g) : 0;
    const double expected[] = {
        -2 * l2 + 2 * kk, -2 * l2 + kk * a,
        g > kk + 1 ? -2 * l2 + 2 * g * kk / (g - 1 - kk) : -2 * l2 + 2 * g * kk,
        a > 0 ? -2 * l2 + 2 * kk * std::log(a) : -2 * l2, -2 * l2 + kk * (1 + a)};
    for (size_t k = 0; k < 5; ++k)
      EXPECT_NEAR(f.number("InformationCriteria", k, "PLik"), expected[k], 2e-3) << k;
  }
}

TEST(SsmOutFitTest, MarginalAndOptimizerRowsAndTheRefusal) {
  const FilterTotals t = totals(10, 2, 3, 1, 0.5, 6, 2, 1);
  OutFixture f;
  f.context.estimation.filterTotals = &t;
  f.context.estimation.parmCount = 3;
  f.context.options.marginalLik = 1;
  f.context.estimation.optExtra = 1;
  f.context.options.technique = 2;
  f.context.estimation.iterationCount = 14;
  f.context.estimation.lastObjective = 13.5;
  f.context.estimation.optimizerSeconds = 0.25;
  f.context.estimation.convergenceCode = 0;
  ASSERT_EQ(ssm::sspTabFitStatistics(f.context, ssm::sspFitViewOf(f.context)), 0);
  EXPECT_EQ(f.column("FitSummary", "Statistic"),
            (std::vector<std::string>{text(7133), text(7134), text(7135), text(7107), text(7103),
                                      text(7148), text(7154), text(7143), text(7110), text(7144),
                                      text(7145), text(7146)}));
  const std::vector<std::string> values = f.column("FitSummary", "Value");
  const std::vector<std::string> optimizer(values.begin() + 7, values.end());
  EXPECT_EQ(optimizer, (std::vector<std::string>{"2", "14", "13.5", "0.25", "0"}));
  EXPECT_EQ(f.table("InformationCriteria").columnNames,
            (std::vector<std::string>{"Statistic", "DLik", "MLik", "PLik"}));

  // A clearly negative quadratic form (1 + 0 - 2): nothing is written and the result is 1.
  const FilterTotals negative = totals(10, 2, 3, 1, 0.5, 1, 0, 2);
  OutFixture refused;
  refused.context.estimation.filterTotals = &negative;
  refused.context.estimation.parmCount = 3;
  EXPECT_EQ(ssm::sspTabFitStatistics(refused.context, ssm::sspFitViewOf(refused.context)), 1);
  EXPECT_TRUE(refused.out.tables.empty());
  // Under the no-print option nothing is written either, and the result is 0.
  OutFixture quiet;
  quiet.context.estimation.filterTotals = &t;
  quiet.context.options.noPrint = 1;
  EXPECT_EQ(ssm::sspTabFitStatistics(quiet.context, ssm::sspFitViewOf(quiet.context)), 0);
  EXPECT_TRUE(quiet.out.tables.empty());
}

// A straight-line regression y = b0 + b1 t on t = 1..8 with noise variance 2: the leave-one-out
// residual is e_i / (1 - h_ii) and its variance 2 / (1 - h_ii). From numpy (H = X (X'X)^-1 X',
// y = [1.2, 2.9, 3.1, 4.8, 5.2, 7.1, 6.9, 8.4]): PRESS = sum (e_i / (1 - h_ii))^2 =
// 2.197822995343216; GCV = sum r^2/w^2 / (sum 1/w)^2 = RSS / (n - 2)^2 = 0.03587301587301589;
// DOF = sum 2 (1 - h_ii) / 2 = n - 2 = 6.
TEST(SsmOutPressTest, PressGcvAndDofOfARegressionMatchTheClosedForms) {
  std::vector<double> r{-0.5142857142857107, 0.5704918032786933,   -0.4521739130434745,
                        0.3945205479452092,  -0.2794520547945185,  0.8173913043478285,
                        -0.7081967213114716, 6.090366306515144e-15};
  std::vector<double> w{3.4285714285714297, 2.754098360655738,  2.4347826086956523,
                        2.3013698630136985, 2.3013698630136985, 2.434782608695652,
                        2.754098360655737,  3.4285714285714284};
  std::vector<double> c(8, 2.0);
  // Cells that do not count: a missing residual, a zero and a missing variance.
  r.insert(r.end(), {kRtMissing, 1.0, 1.0});
  w.insert(w.end(), {1.0, 0.0, kRtMissing});
  c.insert(c.end(), {2.0, 2.0, 2.0});
  const ssm::SspPressResult p = ssm::sspPressSums(r.data(), w.data(), c.data(), 11, 1);
  ASSERT_EQ(p.responses.size(), 1u);
  EXPECT_EQ(p.responses[0].count, 8);
  EXPECT_NEAR(p.responses[0].press, 2.197822995343216, 1e-13);
  EXPECT_NEAR(p.responses[0].gcv(), 0.03587301587301589, 1e-15);
  EXPECT_NEAR(p.dof, 6.0, 1e-12);
  // No counted cell: PRESS 0 and a missing GCV.
  const ssm::SspPressResult none = ssm::sspPressSums(r.data() + 8, w.data() + 8, nullptr, 1, 1);
  EXPECT_EQ(none.responses[0].count, 0);
  EXPECT_EQ(none.responses[0].press, 0.0);
  EXPECT_TRUE(rtIsMissing(none.responses[0].gcv()));
}

TEST(SsmOutPressTest, TableRowsPerResponseAndTheTotalRow) {
  // Two time points of responses y and z (row-major, two values per row):
  // y: r 1, 2 and w 1, 2: S 5, sum r^2/w^2 = 2, sum 1/w = 1.5, GCV 2/2.25;
  // z: r missing, 3 and w 1, 0.5: one cell, S 9, sum r^2/w^2 = 36, sum 1/w = 2, GCV 9;
  // total: 3 cells, S 14, GCV 38/3.5^2. DOF with c = 2 everywhere: 2/1 + 2/2 + 2/0.5 = 7.
  std::vector<double> r{1, kRtMissing, 2, 3};
  std::vector<double> w{1, 1, 2, 0.5};
  std::vector<double> c{2, 2, 2, 2};
  OutFixture f;
  f.context.decls.modelCount = 2;
  f.context.decls.modelDecls = f.arena.make<ssm::SspModelDecl>(2);
  f.context.decls.modelDecls[0].response = f.symbol("y");
  f.context.decls.modelDecls[1].response = f.symbol("z");
  f.context.smoothing.aoEstimate = r.data();
  f.context.smoothing.aoVariance = w.data();
  f.context.smoothing.obsNoiseVariance = c.data();
  f.context.smoothing.obsRowCount = 2;
  f.context.decls.pressOut = 1;
  f.context.decls.dofOut = 1;
  EXPECT_EQ(ssm::sspTabPress(f.context, ssm::sspPressViewOf(f.context)), 0);
  const host::ReportTable& t = f.table("PRESS");
  EXPECT_EQ(t.title, text(1410));
  EXPECT_EQ(t.templateName, "nuv.ssm.PRESS");
  EXPECT_EQ(t.columnNames,
            (std::vector<std::string>{"Variable", "NonMiss", "PRESS", "GCV", "DOF"}));
  EXPECT_EQ(f.column("PRESS", "Variable"), (std::vector<std::string>{"y", "z", text(1413)}));
  EXPECT_EQ(f.column("PRESS", "NonMiss"), (std::vector<std::string>{"2", "1", "3"}));
  const double press[] = {5, 9, 14}, gcv[] = {2 / 2.25, 9, 38 / 12.25};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(f.number("PRESS", i, "PRESS"), press[i], 1e-6);
    EXPECT_NEAR(f.number("PRESS", i, "GCV"), gcv[i], 1e-6);
    EXPECT_NEAR(f.number("PRESS", i, "DOF"), 7.0, 1e-9);
  }
  // One response: no total row; without the DOF option no DOF column.
  OutFixture one;
  one.context = f.context;
  one.context.output.outputRecord = &one.output;
  one.context.decls.modelCount = 1;
  one.context.decls.dofOut = 0;
  std::vector<double> r1{1, 2}, w1{1, 2};
  one.context.smoothing.aoEstimate = r1.data();
  one.context.smoothing.aoVariance = w1.data();
  ssm::sspTabPress(one.context, ssm::sspPressViewOf(one.context));
  EXPECT_EQ(one.table("PRESS").columnNames,
            (std::vector<std::string>{"Variable", "NonMiss", "PRESS", "GCV"}));
  EXPECT_EQ(one.column("PRESS", "Variable"), (std::vector<std::string>{"y"}));
  // Without the PRESS option nothing is written.
  OutFixture off;
  off.context = one.context;
  off.context.output.outputRecord = &off.output;
  off.context.decls.pressOut = 0;
  ssm::sspTabPress(off.context, ssm::sspPressViewOf(off.context));
  EXPECT_TRUE(off.out.tables.empty());
}

}  // namespace
