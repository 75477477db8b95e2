// PROC SSM's residual diagnostics and likelihood grid through `tidemark run`: the Nile local
// level model with the residual and prediction-error plots and DBCHECK's two-dimensional
// likelihood surface writes an HTML report that parses (tests/procs/check_html_report.py: every
// element closed in order, every SVG figure well-formed XML) and holds each graph it asked for;
// the normality tests the residual panels show, for the Nile and the airline example models,
// against scipy's Jarque-Bera test of statsmodels' residuals and prediction errors at the
// printed estimates (tests/e2e/run_ssm_diagnostics_reference.py); a BY group of two rows per
// time point whose filter never leaves its diffuse phase gets the note and no residual output on
// both run paths (statsmodels finds every time point diffuse:
// tests/e2e/run_ssm_diffuse_end_reference.py); with several rows per time point (cars by speed)
// the panels show the residual of each row, the OUT= data set's column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"

namespace {

class RunSsmDiagnosticsTest : public FitCommandTest {
 protected:
  std::string report(const std::string& name, const std::string& body, RunResult& result) {
    const std::string html = path(name + ".html");
    result =
        runTidemark("run " + write(name + ".tm", "libname ex '" + kExamples + "/data';\n" + body) +
                    " --html " + html);
    const std::string check = "/usr/bin/python3 " + kExamples +
                              "/../tests/procs/check_html_report.py " + html + " > " +
                              path(name + "_check.txt");
    EXPECT_EQ(std::system(check.c_str()), 0) << name;
    std::ifstream in(html);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The Jarque-Bera statistics and probabilities the report's panels show, in order.
std::vector<std::pair<double, double>> jarqueBera(const std::string& html) {
  std::vector<std::pair<double, double>> tests;
  const std::string lead = "Jarque-Bera ", middle = ", Pr &gt; ChiSq ";
  for (size_t at = html.find(lead); at != std::string::npos; at = html.find(lead, at + 1)) {
    const size_t p = html.find(middle, at);
    if (p == std::string::npos) break;
    tests.emplace_back(std::stod(html.substr(at + lead.size())),
                       std::stod(html.substr(p + middle.size())));
  }
  return tests;
}

void expectTests(const std::string& html, const std::vector<std::pair<double, double>>& want) {
  const auto got = jarqueBera(html);
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    // The title shows four significant digits and four decimals of the probability.
    EXPECT_NEAR(got[k].first, want[k].first, 5e-4 * want[k].first) << k;
    EXPECT_NEAR(got[k].second, want[k].second, 6e-5) << k;
  }
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(RunSsmDiagnosticsTest, ResidualPanelsAndLikelihoodGridsInTheReport) {
  RunResult result;
  const std::string html = report("nile",
                                  "proc ssm data=ex.nile plots=(residual outlier);\n"
                                  "  id date interval=year; trend level(rw); irregular wn;\n"
                                  "  model flow = level wn; dbcheck twod; run;\n",
                                  result);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // Two normality panels and two standardized series; two likelihood lines and one plane.
  EXPECT_EQ(count(html, "<figure>"), 7u);
  for (const char* title :
       {"Residual Normality Diagnostics for flow", "Standardized Residuals for flow",
        "Prediction Error Normality Diagnostics for flow",
        "Standardized Prediction Errors for flow", "Plot of Likelihood Values Around MLE",
        "Jarque-Bera"})
    EXPECT_NE(html.find(title), std::string::npos) << title;
  // The residuals' panel, then the prediction errors'.
  expectTests(
      html, {{0.041913541501554255, 0.9792612963851024}, {0.4007204701112727, 0.8184358706762738}});

  // UNPACK: each panel becomes a histogram and a normal quantile plot.
  const std::string unpacked = report("unpacked",
                                      "proc ssm data=ex.nile plots(unpack)=(residual(normal));\n"
                                      "  id date interval=year; trend level(rw); irregular wn;\n"
                                      "  model flow = level wn; run;\n",
                                      result);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(unpacked.find("Distribution of the Residuals for flow"), std::string::npos);
  EXPECT_NE(unpacked.find("Normal Quantiles of the Residuals for flow"), std::string::npos);
}

TEST_F(RunSsmDiagnosticsTest, AirlineResidualNormalityAgainstScipy) {
  std::ifstream in(kExamples + "/programs/airline_ssm_bsm.tm");
  std::stringstream source;
  source << in.rdbuf();
  std::string body = source.str();
  body.erase(0, body.find("proc ssm"));
  body.replace(body.find("data=ex.airline_log"), 19,
               "data=ex.airline_log plots=(residual outlier)");
  RunResult result;
  const std::string html = report("airline", body, result);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The residuals' and the prediction errors' panels and standardized series, then the plots of
  // the smoothed components the example asks for.
  EXPECT_EQ(count(html, "<figure>"), 6u);
  EXPECT_NE(html.find("Smoothed Estimate of seasonal"), std::string::npos);
  expectTests(html, {{1.6338078293571048, 0.4417973815994608},
                     {20.824344762601182, 3.0064292644176997e-05}});
}

// Rows of two per time point and a STATE element that no equation observes: the filter is
// diffuse to the end, so no prediction at the last time point is proper. Each path writes the
// note once and no residual output; the time points, not the rows, say which values are last.
TEST_F(RunSsmDiagnosticsTest, DiffuseToTheEndOverRowsOfSeveralPerTimePoint) {
  write("panel.csv", "t,y\n1,3.1\n1,2.9\n2,4.2\n2,3.8\n3,5.1\n3,4.7\n4,6.3\n4,5.9\n");
  for (const char* path : {"", " vxcmp$"}) {
    RunResult result;
    const std::string html =
        report(std::string("panel") + (path[0] != 0 ? "_stored" : ""),
               "libname pd '" + this->path("") + "';\n" +
                   "proc ssm data=pd.panel plots=residual" + path + ";\n" +
                   "  id t; trend level(ll) variance=1 variance2=1;\n"
                   "  state s(2) t(i) cov(i)=(1) a1(2); comp sc = s[1];\n"
                   "  irregular wn variance=1; model y = level sc wn; run;\n",
               result);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(count(result.output, "still in its diffuse phase at the last time point"), 1u) << path << result.output;
    EXPECT_EQ(count(html, "Residuals for y"), 0u) << path;
  }
}

// Cars by speed: 50 rows at 19 time points. The residual panel reads the residuals row by row
// (the report once read them by time point, past the end of the offsets, and crashed): its
// Jarque-Bera test is that of the OUT= data set's residual column, n/6 (S^2 + (K - 3)^2 / 4)
// with S and K the moment skewness and kurtosis of the rows that have a residual.
TEST_F(RunSsmDiagnosticsTest, RowsOfSeveralPerTimePointShowTheirOwnResiduals) {
  RunResult result;
  const std::string html =
      report("cars_rows",
             "libname pd '" + path("") + "';\n"
             "proc ssm data=ex.cars plots=residual;\n"
             "  id speed; state s(1) t(g)=(1) cov(g)=(10) a1(1); comp c = s[1];\n"
             "  irregular wn variance=200; model dist = c wn; output out=pd.o; run;\n",
             result);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(html.find("Residual Normality Diagnostics for dist"), std::string::npos);
  const host::DataSet out = read(path("o.csv"));
  ASSERT_EQ(out.rowCount, 50);
  const host::DataColumn* residual = out.find("R_dist");
  ASSERT_NE(residual, nullptr);
  std::vector<double> r;
  for (double v : residual->values)
    if (!std::isnan(v)) r.push_back(v);
  ASSERT_GT(r.size(), 40u);
  const double n = static_cast<double>(r.size());
  double mean = 0, m2 = 0, m3 = 0, m4 = 0;
  for (double v : r) mean += v / n;
  for (double v : r) {
    const double d = v - mean;
    m2 += d * d / n;
    m3 += d * d * d / n;
    m4 += d * d * d * d / n;
  }
  const double skew = m3 / std::pow(m2, 1.5), kurtosis = m4 / (m2 * m2);
  const double jb = n / 6.0 * (skew * skew + (kurtosis - 3.0) * (kurtosis - 3.0) / 4.0);
  const auto tests = jarqueBera(html);
  ASSERT_GE(tests.size(), 1u);
  EXPECT_NEAR(tests[0].first, jb, 5e-4 * jb);
}

}  // namespace
