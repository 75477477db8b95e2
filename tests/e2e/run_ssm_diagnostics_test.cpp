// PROC SSM's residual diagnostics and likelihood grid through `tidemark run`: the Nile local
// level model with the residual and prediction-error plots and DBCHECK's two-dimensional
// likelihood surface writes an HTML report that parses (tests/procs/check_html_report.py: every
// element closed in order, every SVG figure well-formed XML) and holds each graph it asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"

namespace {

class RunSsmDiagnosticsTest : public FitCommandTest {
 protected:
  std::string report(const std::string& name, const std::string& body, RunResult& result) {
    const std::string html = path(name + ".html");
    result = runTidemark("run " +
                         write(name + ".tm", "libname ex '" + kExamples + "/data';\n" + body) +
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

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(RunSsmDiagnosticsTest, ResidualPanelsAndLikelihoodGridsInTheReport) {
  RunResult result;
  const std::string html =
      report("nile", "proc ssm data=ex.nile plots=(residual outlier);\n"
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

  // UNPACK: each panel becomes a histogram and a normal quantile plot.
  const std::string unpacked =
      report("unpacked", "proc ssm data=ex.nile plots(unpack)=(residual(normal));\n"
                         "  id date interval=year; trend level(rw); irregular wn;\n"
                         "  model flow = level wn; run;\n",
             result);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(unpacked.find("Distribution of the Residuals for flow"), std::string::npos);
  EXPECT_NE(unpacked.find("Normal Quantiles of the Residuals for flow"), std::string::npos);
}

}  // namespace
