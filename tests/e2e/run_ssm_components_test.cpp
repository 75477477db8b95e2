// The component tables of PROC SSM through `tidemark run` at fixed variances, against
// statsmodels' UnobservedComponents with exact diffuse initialisation
// (tests/e2e/run_ssm_components_reference.py): the Nile local level model's smoothed level, its
// one-step-ahead (filtered table) level and its smoothed irregular, and the basic structural
// model of the log airline passengers' smoothed level and its smoothed and one-step-ahead
// trigonometric season.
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

class RunSsmComponentsTest : public FitCommandTest {
 protected:
  std::string listing(const std::string& name, const std::string& body) {
    const std::string program =
        write(name + ".tm", "libname ex '" + kExamples + "/data';\n" + body);
    const RunResult result =
        runTidemark("run " + program + " --listing " + path(name + ".txt") + " --html " +
                    path(name + ".html"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(path(name + ".txt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Estimate, standard error, lower and upper limit of row `obs` of the table titled `title`
// (the last four numbers of the row); empty when the row is absent.
std::vector<double> tableRow(const std::string& listing, const std::string& title, int obs) {
  const size_t at = listing.find(title);
  if (at == std::string::npos) return {};
  std::istringstream lines(listing.substr(at));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.find("Estimate of") != std::string::npos) break;  // the next table
    std::istringstream words(line);
    std::vector<std::string> cells;
    for (std::string w; words >> w;) cells.push_back(w);
    if (cells.size() < 5 || cells[0] != std::to_string(obs)) continue;
    std::vector<double> numbers;
    for (size_t i = cells.size() - 4; i < cells.size(); ++i)
      numbers.push_back(std::strtod(cells[i].c_str(), nullptr));
    return numbers;
  }
  return {};
}

struct Expected {
  const char* title;
  int obs;
  double estimate, stdErr;
};

void check(const std::string& listing, const std::vector<Expected>& rows) {
  for (const Expected& e : rows) {
    const std::vector<double> row = tableRow(listing, e.title, e.obs);
    ASSERT_EQ(row.size(), 4u) << e.title << " row " << e.obs << "\n" << listing;
    EXPECT_NEAR(row[0], e.estimate, 1e-7 * std::fabs(e.estimate) + 1e-9) << e.title << e.obs;
    EXPECT_NEAR(row[1], e.stdErr, 1e-7 * e.stdErr) << e.title << e.obs;
    // 95 percent limits: z = 1.959963984540054.
    EXPECT_NEAR(row[2], e.estimate - 1.959963984540054 * e.stdErr, 1e-6 * e.stdErr);
    EXPECT_NEAR(row[3], e.estimate + 1.959963984540054 * e.stdErr, 1e-6 * e.stdErr);
  }
}

// On the main path, and on the stored-model path writing a scoring store (VXCMP$ OUTSTORE$=):
// the same tables, each followed by its plot.
TEST_F(RunSsmComponentsTest, NileLevelAndIrregularMatchStatsmodels) {
  for (const std::string option : {"", " vxcmp$ outstore$=work.fit"}) {
    SCOPED_TRACE("options:" + option);
    const std::string out = listing(
        "nile", "proc ssm data=ex.nile" + option + ";\n id date interval=year;\n"
                " trend level(rw) variance=1469.1 print=(smooth filter);\n"
                " irregular wn variance=15099 print=smooth;\n model flow = level wn;\nrun;\n");
    check(out, {{"Smoothed Estimate of level", 1, 1111.6683191267957, 63.49927512821289},
                {"Smoothed Estimate of level", 2, 1110.857664621807, 56.94673013637147},
                {"Smoothed Estimate of level", 28, 999.585218705269, 48.23646917118528},
                {"Smoothed Estimate of level", 43, 799.4532692509016, 48.23646825610212},
                {"Smoothed Estimate of level", 100, 798.3702926083578, 63.49927512821531},
                // The filtered table shows the one-step-ahead state, from the first time point
                // after the diffuse initialisation (1872) on.
                {"Filtered Estimate of level", 2, 1120.0, 128.7171317268995},
                {"Filtered Estimate of level", 3, 1140.927839934822, 96.79274962205027},
                {"Filtered Estimate of level", 43, 856.3269718712189, 74.1704654283138},
                {"Filtered Estimate of level", 100, 819.6372663004861, 74.17046542801958},
                {"Smoothed Estimate of wn", 1, 8.331680873204165, 63.4992751282129},
                {"Smoothed Estimate of wn", 2, 49.14233537819286, 56.94673013637144},
                {"Smoothed Estimate of wn", 43, -343.45326925090154, 48.236468256102135},
                {"Smoothed Estimate of wn", 100, -58.370292608357744, 63.4992751282153}});
    EXPECT_TRUE(tableRow(out, "Filtered Estimate of level", 1).empty());

    // Each table is followed by its plot in the report: an SVG document with its title, whose
    // elements nest properly.
    std::ifstream in(path("nile.html"));
    std::stringstream report;
    report << in.rdbuf();
    const std::string html = report.str();
    for (const char* title : {"Filtered Estimate of level", "Smoothed Estimate of level",
                              "Smoothed Estimate of wn"}) {
      const size_t at = html.find(std::string("<title>") + title + "</title>");
      ASSERT_NE(at, std::string::npos) << title;
      const size_t start = html.rfind("<svg", at), end = html.find("</svg>", at);
      ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << title;
      EXPECT_TRUE(svgNests(html.substr(start, end + 6 - start))) << title;
      EXPECT_NE(html.substr(start, end - start).find("95% Confidence Limits"),
                std::string::npos);
    }
  }
}

TEST_F(RunSsmComponentsTest, BasicStructuralModelLevelAndSeasonMatchStatsmodels) {
  const std::string out = listing(
      "bsm", "proc ssm data=ex.airline_log;\n id date interval=month;\n"
             " trend growth(ll) levelvar=3e-4 slopevar=1e-6 print=smooth;\n"
             " state season(1) type=season(length=12) cov(d)=(4e-6);\n"
             " comp seasonal = season[1] / print=(smooth filter);\n"
             " irregular wn variance=2e-4;\n model logair = growth seasonal wn;\nrun;\n");
  check(out, {{"Smoothed Estimate of growth", 1, 4.815928577934409, 0.01848149788074468},
              {"Smoothed Estimate of growth", 12, 4.860484396801482, 0.013779356395455404},
              {"Smoothed Estimate of growth", 72, 5.541655635697677, 0.01278099262241896},
              {"Smoothed Estimate of growth", 144, 6.189931552915462, 0.018481497880744685},
              {"Smoothed Estimate of seasonal", 1, -0.10027823356091511, 0.017806789960043555},
              {"Smoothed Estimate of seasonal", 12, -0.08847370546602976, 0.015312162089759607},
              {"Smoothed Estimate of seasonal", 72, -0.10368910626086061, 0.01274369461385264},
              {"Smoothed Estimate of seasonal", 144, -0.11866979624028824, 0.017806789960043555},
              {"Filtered Estimate of seasonal", 72, -0.09736206623089107, 0.022800815726529495},
              {"Filtered Estimate of seasonal", 144, -0.11096571743868328, 0.022768553965715036}});
}

}  // namespace
