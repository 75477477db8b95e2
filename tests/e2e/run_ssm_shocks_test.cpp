// The additive-outlier and maximal-shock summaries and the maximal-shock plot of PROC SSM
// through `tidemark run`, on the Nile local level model of the example program: the outlier of 1913 and the level break
// that shows in 1899, against the auxiliary residuals of the model at its maximum likelihood
// computed by numpy (tests/e2e/run_ssm_shocks_reference.py):
//   variances 15098.52 (irregular) and 1469.18 (level)
//   AO 1913: estimate -406.0203, standard error 133.6009, chi-square 9.235852
//   shock of 1898 shown at 1899: chi-square 10.456831 (DF 1)
// The estimates stop within about 1e-5 of the maximum, so the values are checked to 1e-4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"
#include "svg_nesting.h"

namespace {

class RunSsmShocksTest : public FitCommandTest {};

// The numbers of the row of the table titled `title` that holds `key` as a word.
std::vector<double> rowNumbers(const std::string& listing, const std::string& title,
                               const std::string& key) {
  const size_t at = listing.find(title);
  if (at == std::string::npos) return {};
  std::istringstream lines(listing.substr(at));
  std::string line;
  bool rows = false;
  while (std::getline(lines, line)) {
    // The table's rows follow its rule line and end at the first empty line.
    if (line.rfind("---", 0) == 0) rows = true;
    if (rows && line.find_first_not_of(' ') == std::string::npos) break;
    std::istringstream words(line);
    std::vector<std::string> cells;
    for (std::string w; words >> w;) cells.push_back(w);
    bool hasKey = false;
    for (const std::string& c : cells) hasKey = hasKey || c == key;
    if (!hasKey) continue;
    std::vector<double> numbers;
    for (const std::string& c : cells) {
      char* stop = nullptr;
      const double v = std::strtod(c.c_str(), &stop);
      if (stop != c.c_str() && *stop == '\0') numbers.push_back(v);
    }
    return numbers;
  }
  return {};
}

std::string slurp(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(RunSsmShocksTest, NileOutlierAndLevelBreakMatchTheAuxiliaryResiduals) {
  // The example program, its library pointed at the examples' data folder.
  std::ifstream in(kExamples + "/programs/nile_ssm_level.tm");
  std::stringstream example;
  example << in.rdbuf();
  std::string body = example.str();
  const std::string relative = "'examples/data'";
  body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
  const std::string program = write("nile.tm", body);
  const RunResult result = runTidemark("run " + program + " --html " + path("report.html") +
                                       " --listing " + path("listing.txt"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string listing = slurp(path("listing.txt"));

  // The default bounds (1 percent of 100 values, at most 5) keep one row in each summary.
  const std::vector<double> ao = rowNumbers(listing, "Summary of Additive Outliers", "1913");
  ASSERT_GE(ao.size(), 5u) << listing;
  EXPECT_EQ(ao[0], 43);  // Obs
  EXPECT_NEAR(ao[2], -406.0203, 406.0203 * 1e-4);
  EXPECT_NEAR(ao[3], 133.6009, 133.6009 * 1e-4);
  EXPECT_NEAR(ao[4], 9.235852, 9.235852 * 1e-4);
  EXPECT_EQ(rowNumbers(listing, "Summary of Additive Outliers", "1877").size(), 0u);

  const std::vector<double> shock = rowNumbers(listing, "Summary of Maximal State Shocks", "1899");
  ASSERT_GE(shock.size(), 4u) << listing;
  EXPECT_EQ(shock[0], 29);  // Obs
  EXPECT_NEAR(shock[2], 10.456831, 10.456831 * 1e-4);
  EXPECT_EQ(shock[3], 1);  // DF

  // The plot is drawn into the report as SVG, with its chi-square reference line at the
  // 99 percent quantile (10.47 passes chi2.ppf(0.99, 1) = 6.63, not chi2.ppf(0.999, 1) = 10.83).
  const std::string html = slurp(path("report.html"));
  const size_t plot = html.find("<title>Maximal State Shock Statistics</title>");
  ASSERT_NE(plot, std::string::npos);
  const size_t start = html.rfind("<svg", plot), end = html.find("</svg>", plot);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string svg = html.substr(start, end + 6 - start);
  EXPECT_TRUE(svgNests(svg));
  EXPECT_NE(svg.find("99% Chi-Square Quantile"), std::string::npos);
}

// The maximal-shock plot is a plot request: OUTPUT MAXSHOCK alone computes the statistic for the
// summary table and the OUT= data set and draws nothing, and PLOTS=NONE draws nothing either.
TEST_F(RunSsmShocksTest, TheShockPlotAnswersThePlotRequestOnly) {
  const struct {
    const char* plots;
    bool drawn;
  } cases[] = {{"", false}, {" plots=none", false}, {" plots=maxshock", true}};
  for (const auto& k : cases) {
    const std::string program =
        write("shock.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" + k.plots +
                              ";\n  id date interval=year;\n  trend level(rw); irregular wn;\n"
                              "  model flow = level wn;\n  output maxshock;\nrun;\n");
    const RunResult result = runTidemark("run " + program + " --html " + path("shock.html") +
                                         " --listing " + path("shock.txt"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string html = slurp(path("shock.html"));
    EXPECT_EQ(html.find("<title>Maximal State Shock Statistics</title>") != std::string::npos,
              k.drawn)
        << k.plots;
    // The summary table is the statistic's own and stays.
    EXPECT_NE(slurp(path("shock.txt")).find("Summary of Maximal State Shocks"), std::string::npos)
        << k.plots;
  }
}

}  // namespace
