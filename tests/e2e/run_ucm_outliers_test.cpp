// PROC UCM's outlier and break tables from the command line: the example program checks the
// Nile's level for breaks and lists, in the listing and the HTML report, the outlier summary
// (the level shift of 1899 and the dry year 1913, whose statistics the computation extension's
// tests hold against statsmodels: chi-squares 10.457 and 9.236) and the per-year tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fit_fixture.h"

namespace {

class RunUcmOutliersTest : public FitCommandTest {
 protected:
  std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(RunUcmOutliersTest, ExampleProgramListsLevelShiftsAndOutliers) {
  const std::string html = path("report.html"), listing = path("listing.txt");
  std::string body = slurp(kExamples + "/programs/nile_ucm_outliers.tm");
  body.replace(body.find("'examples/data'"), 15, "'" + kExamples + "/data'");
  const RunResult result =
      runTidemark("run " + write("p.tm", body) + " --html " + html + " --listing " + listing);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string listed = slurp(listing);
  const size_t summary = listed.find("Outlier Summary");
  ASSERT_NE(summary, std::string::npos) << listed;
  const size_t first = listed.find(" 29  1899  Level ", summary);
  const size_t second = listed.find(" 43  1913  Additive Outlier ", summary);
  ASSERT_NE(first, std::string::npos) << listed.substr(summary, 800);
  ASSERT_NE(second, std::string::npos) << listed.substr(summary, 800);
  EXPECT_LT(first, second);
  EXPECT_NE(listed.substr(first, 100).find("10.46"), std::string::npos);
  EXPECT_NE(listed.substr(second, 100).find("9.24"), std::string::npos);
  // PRINT=DETAIL: every year's statistic, the first year without a level shift statistic.
  const size_t shifts = listed.find("Level Shifts");
  ASSERT_NE(shifts, std::string::npos);
  EXPECT_NE(listed.find("  1  1871            .", shifts), std::string::npos);
  EXPECT_NE(listed.find("100  1970", shifts), std::string::npos);
  EXPECT_NE(listed.find("Additive Outliers"), std::string::npos);
  const std::string report = slurp(html);
  for (const char* title : {"Outlier Summary", "Level Shifts", "Additive Outliers"})
    EXPECT_NE(report.find(title), std::string::npos) << title;
}

}  // namespace
