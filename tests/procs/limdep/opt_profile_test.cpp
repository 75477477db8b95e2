// The profile likelihood's grid (scales kept above 0, correlations within [-1, 1]), the panel
// layout of its plots, a parameter without a standard error, and the data object with its
// graphs as the output system receives them. The likelihoods themselves are checked against R in
// out_profile_run_test.cpp.
#include "procs/limdep/estimation/profile_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "../output_capture.h"
#include "ldv_test_support.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/output/profile_likelihood_plots.h"
#include "runtime/missing.h"

namespace {

using limdep::kParamCorrelation;
using limdep::kParamRegression;
using limdep::kParamScale;

TEST(ProfileGrid, SpansTwoStandardErrorsWithinEachKindsRange) {
  // lower + m (upper - lower) / 100 for m = 1, 50, 99, by hand.
  const struct {
    int32_t kind;
    double estimate, stdErr, first, middle, last;
  } cases[] = {
      // Regression: [0.3, 0.7].
      {kParamRegression, 0.5, 0.1, 0.304, 0.5, 0.696},
      // A scale of 0.1 with standard error 0.2: the lower end -0.3 becomes 2.8e-102, so the
      // grid runs over (0, 0.5].
      {kParamScale, 0.1, 0.2, 0.005, 0.25, 0.495},
      // A scale whose lower end stays positive keeps it: [1, 3].
      {kParamScale, 2.0, 0.5, 1.02, 2.0, 2.98},
      // A correlation of 0.9 with standard error 0.2: [0.5, 1], never beyond 1.
      {kParamCorrelation, 0.9, 0.2, 0.505, 0.75, 0.995},
      // And of -0.8 with 0.3: [-1, -0.2].
      {kParamCorrelation, -0.8, 0.3, -0.992, -0.6, -0.208},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.estimate));
    const std::vector<double> grid = limdep::ldvProfileGrid(c.kind, c.estimate, c.stdErr);
    ASSERT_EQ(grid.size(), 99u);
    EXPECT_NEAR(grid[0], c.first, 1e-14);
    EXPECT_NEAR(grid[49], c.middle, 1e-14);
    EXPECT_NEAR(grid[98], c.last, 1e-14);
    for (size_t m = 1; m < grid.size(); ++m) EXPECT_GT(grid[m], grid[m - 1]);
  }
  EXPECT_GT(limdep::ldvProfileGrid(kParamScale, 0.1, 0.2)[0], 0.0);
  EXPECT_TRUE(limdep::ldvProfileGrid(kParamRegression, kRtMissing, 0.1).empty());
  EXPECT_TRUE(limdep::ldvProfileGrid(kParamRegression, 0.5, NAN).empty());
}

TEST(ProfileGrid, PanelLayoutByTheNumberOfPlots) {
  const struct {
    int32_t plots;
    bool unpack;
    int32_t rows, columns, panels;
  } cases[] = {
      {1, false, 1, 2, 1}, {2, false, 1, 2, 1}, {3, false, 2, 2, 1}, {4, false, 2, 2, 1},
      {5, false, 2, 3, 1}, {6, false, 2, 3, 1}, {7, false, 2, 3, 2}, {13, false, 2, 3, 3},
      {3, true, 1, 1, 3},  {7, true, 1, 1, 7},  {0, false, 1, 1, 0}, {0, true, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.plots) + (c.unpack ? " unpacked" : ""));
    const limdep::ProfilePanelLayout layout = limdep::ldvProfilePanelLayout(c.plots, c.unpack);
    if (c.panels > 0) {
      EXPECT_EQ(layout.rows, c.rows);
      EXPECT_EQ(layout.columns, c.columns);
    }
    EXPECT_EQ(layout.panels, c.panels);
  }
}

// A quadratic negative log likelihood 0.5 (b - mu)' A (b - mu), read from the profile's vector as
// the procedure's likelihood entries read their parameters. Its log likelihood at b0 = g with the
// other coefficients at their estimates mu is closed form: -0.5 A00 (g - mu0)^2. Beyond b0 = 1.2
// it cannot be computed and answers kLdvHuge, as the entries do outside a likelihood's domain.
constexpr double kA[3][3] = {{2.0, 1.2, 0.4}, {1.2, 1.5, -0.3}, {0.4, -0.3, 1.0}};
constexpr double kMu[3] = {0.5, -1.0, 2.0};

struct QuadraticModel {
  std::vector<double> values = {kMu[0], kMu[1], kMu[2]};
  int32_t evaluations = 0;
  limdep::ProfileModel model() {
    return {&values, [this] {
              ++evaluations;
              if (values[0] > 1.2) return kLdvHuge;
              double f = 0;
              for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                  f += 0.5 * (values[i] - kMu[i]) * kA[i][j] * (values[j] - kMu[j]);
              return f;
            }};
  }
};

TEST(ProfileLikelihood, AParameterWithoutStandardErrorEndsWithItsMessage) {
  testing_output::KeptCatalogue catalogue;
  ldvtest::Step step;
  QuadraticModel quadratic;
  const std::vector<limdep::ProfileParameter> parameters = {
      {"b0", kParamRegression, 0, kMu[0], kRtMissing}, {"b1", kParamRegression, 1, kMu[1], 0.2}};
  std::vector<limdep::ProfilePoint> points;
  EXPECT_EQ(limdep::ldvProfileLikelihood(step.context, quadratic.model(), parameters, points), 1);
  EXPECT_TRUE(step.log.logged(887, 2185));
  EXPECT_NE(step.log.lines.back().find("b0"), std::string::npos);
  EXPECT_TRUE(points.empty());
  EXPECT_EQ(quadratic.evaluations, 0);
  EXPECT_EQ(quadratic.values, (std::vector<double>{kMu[0], kMu[1], kMu[2]}));
}

TEST(ProfileLikelihood, OtherParametersStayAtTheirEstimatesAtEachGridValue) {
  testing_output::KeptCatalogue catalogue;
  ldvtest::Step step;
  QuadraticModel quadratic;
  // Two parameters: the second's section must not carry the first's last grid value.
  const std::vector<limdep::ProfileParameter> parameters = {
      {"b0", kParamRegression, 0, kMu[0], 0.3}, {"b2", kParamRegression, 2, kMu[2], 0.5}};
  std::vector<limdep::ProfilePoint> points;
  ASSERT_EQ(limdep::ldvProfileLikelihood(step.context, quadratic.model(), parameters, points), 0);
  ASSERT_EQ(points.size(), 198u);
  EXPECT_EQ(quadratic.evaluations, 198);
  for (const limdep::ProfilePoint& p : points) {
    const int i = p.parameter == 0 ? 0 : 2;
    const double d = p.grid - kMu[i];
    EXPECT_NEAR(p.logLikelihood, -0.5 * kA[i][i] * d * d, 1e-12) << p.grid;
  }
  EXPECT_EQ(quadratic.values, (std::vector<double>{kMu[0], kMu[1], kMu[2]}));
  EXPECT_FALSE(step.log.logged(688, 3440));
}

TEST(ProfileLikelihood, PointsOutsideTheDomainKeepTheEntrysFloorAndAreToldOnce) {
  testing_output::KeptCatalogue catalogue;
  ldvtest::Step step;
  QuadraticModel quadratic;
  // b0 from 0.5 - 0.8 to 0.5 + 0.8: the points above 1.2 (grid points 94..99) cannot be
  // evaluated; one warning counts them.
  const std::vector<limdep::ProfileParameter> parameters = {
      {"b0", kParamRegression, 0, kMu[0], 0.4}, {"b2", kParamRegression, 2, kMu[2], 0.1}};
  std::vector<limdep::ProfilePoint> points;
  ASSERT_EQ(limdep::ldvProfileLikelihood(step.context, quadratic.model(), parameters, points), 0);
  EXPECT_EQ(points.size(), 198u);
  int floor = 0;
  for (const limdep::ProfilePoint& p : points) floor += p.logLikelihood == -kLdvHuge;
  EXPECT_EQ(floor, 6);
  EXPECT_NEAR(points[92].logLikelihood, -0.5 * kA[0][0] * std::pow(points[92].grid - kMu[0], 2),
              1e-12);
  EXPECT_EQ(points[93].logLikelihood, -kLdvHuge);
  EXPECT_TRUE(step.log.logged(688, 3440));
  EXPECT_NE(step.log.lines.back().find("6 of the 198"), std::string::npos) << step.log.lines.back();
}

TEST(ProfileOutput, DataObjectAndPanelsOfPlots) {
  testing_output::OutputCapture out;
  // Five parameters of a quadratic profile each: one panel of 2 by 3; unpacked, five graphs.
  std::vector<limdep::ProfileParameter> parameters;
  std::vector<limdep::ProfilePoint> points;
  for (int32_t p = 0; p < 5; ++p) {
    parameters.push_back({"b" + std::to_string(p), kParamRegression, p, 0.1 * p, 0.05});
    for (double g : limdep::ldvProfileGrid(kParamRegression, 0.1 * p, 0.05))
      points.push_back({p, g, -100 - 0.5 * std::pow((g - 0.1 * p) / 0.05, 2)});
  }
  limdep::LdvOutputSink sink;
  sink.manager = out.manager;
  limdep::ldvWriteProfileLikelihood(sink, {&parameters, &points, false});
  limdep::ldvWriteProfileLikelihood(sink, {&parameters, &points, true});

  ASSERT_EQ(out.plotDataList.size(), 2u);
  const host::PlotData& data = out.plotDataList[0];
  EXPECT_EQ(data.name, "ProfLlike");
  ASSERT_EQ(data.columns.size(), 4u);
  const char* const names[] = {"Index", "Grid", "Loglikelihood", "Parameter"};
  for (size_t c = 0; c < 4; ++c) EXPECT_EQ(data.columns[c].name, names[c]);
  ASSERT_EQ(data.columns[1].values.size(), 5u * 99u);
  EXPECT_EQ(data.columns[0].values[0], 1);
  EXPECT_EQ(data.columns[0].values[4 * 99 + 98], 5);
  EXPECT_DOUBLE_EQ(data.columns[1].values[3 * 99 + 49], 0.3);
  EXPECT_DOUBLE_EQ(data.columns[2].values[3 * 99 + 49], -100);

  ASSERT_EQ(out.figureTitles.size(), 6u);
  // A panel's caption says what it plots; a one-parameter graph's label names its parameter.
  EXPECT_EQ(out.figureTitles[0], "Profile Likelihood, Panel 1: b0, b1, b2, b3, b4");
  EXPECT_EQ(out.figureTitles[1], "Profile Likelihood of b0");
  EXPECT_EQ(out.figureTitles[5], "Profile Likelihood of b4");
  bool grouped = false;
  for (const auto& heading : out.headings) grouped |= heading.text == "Profile Likelihood Plots";
  EXPECT_TRUE(grouped);
  out.expectHtmlReportParses("ldv_profile_output.html");
}

TEST(ProfileOutput, NoParameterNoPanel) {
  testing_output::OutputCapture out;
  const std::vector<limdep::ProfileParameter> parameters;
  const std::vector<limdep::ProfilePoint> points;
  limdep::LdvOutputSink sink;
  sink.manager = out.manager;
  limdep::ldvWriteProfileLikelihood(sink, {&parameters, &points, false});
  EXPECT_TRUE(out.figureTitles.empty());
}

// A random-parameter fit refuses every maximum-likelihood plot request with its message, before
// anything is evaluated (the input carries no fit); PLOTS=NONE and the default request (no PLOTS
// option) refuse silently, and a fit without random parameters is not refused.
TEST(MlePlots, RandomParameterFitsRefuseThePlotRequests) {
  testing_output::KeptCatalogue catalogue;
  const struct {
    const char* plots;
    bool random, refused;
  } cases[] = {
      {" plots=all", true, true},
      {" plots", true, true},
      {" plots(only)=proflik", true, true},
      {" plots=(xbeta mills)", true, true},
      {" plots=none", true, false},
      {" plots=all", false, false},
      {"", true, false},  // the default plots are left out without a word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plots) + (c.random ? " random" : ""));
    ldvtest::Parsed parsed;
    ldvtest::parseProgram(std::string("proc drav data=a") + c.plots + "; model y = x / discrete;" +
                              (c.random ? " random int / subject=(g);" : "") + " run;",
                          parsed);
    ldvtest::Step step;
    ASSERT_EQ(step.process(parsed), 0);
    ASSERT_EQ(step.context.randomParameters != 0, c.random);
    EXPECT_EQ(
        limdep::ldvWriteMlePlots(step.context, limdep::MlePlotInput{}, limdep::LdvOutputSink{}), 0);
    EXPECT_EQ(step.log.logged(688, 2289), c.refused);
  }
}

}  // namespace
