// The Test column of the TestResults table through the host's program runner: a TEST statement
// with a statement label is named by it (before a quoted label), one with only a quoted label by
// that, and one with neither by "Test" and its place among the tests.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../program_run_fixture.h"

namespace {

class TestResultsRunTest : public procs_test::ProgramRunFixture {
 protected:
  TestResultsRunTest() : ProgramRunFixture("ldv-test-results") {}
};

TEST_F(TestResultsRunTest, TestsAreNamedByTheirStatementLabelThenTheirQuotedLabel) {
  copyExample("swisslabor.csv", "swisslabor.csv");
  run("proc drav data=t.swisslabor;\n"
      "  model participation = income age education / discrete;\n"
      "  kids: test income = 0, age = 0 / wald lr;\n"
      "  test 'quoted' education = 0 / wald;\n"
      "  test age = 0 / lm;\n"
      "  both: test 'labelled' education = age / wald;\n"
      "run;\n",
      folder_ / "report.html");
  const std::string listing = listing_.str();
  const size_t table = listing.find("Test Results");
  ASSERT_NE(table, std::string::npos) << listing << log_.str();
  // The rows after the heading's rule: the first word of each is its Test cell.
  std::istringstream in(listing.substr(listing.find("\n--", table) + 1));
  std::string line;
  std::getline(in, line);  // the rule
  std::vector<std::string> names, types;
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream words(line);
    std::string name, type;
    words >> name >> type;
    names.push_back(name);
    types.push_back(type);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"kids", "kids", "quoted", "Test2", "both"}));
  EXPECT_EQ(types, (std::vector<std::string>{"Wald", "L.R.", "Wald", "L.M.", "Wald"}));
}

}  // namespace
