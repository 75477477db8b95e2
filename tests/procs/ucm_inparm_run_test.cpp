// ESTIMATE INPARM= in a step with BY groups: an OUTPARM= data set written by a run with two BY
// groups reads back group by group, a group the data set has no rows for starts from the
// default values after a note, and a BY variable of another kind is refused. Group 1 is the
// Nile series, group 2 the same series doubled, whose variances are four times those of the
// Nile: statsmodels' UnobservedComponents(nile, "llevel") maximum is 15098.52345 and
// 1469.174363 (tests/ucengine/pelt_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/procs/program_run_fixture.h"

namespace {

namespace fs = std::filesystem;

using procs_test::readCsv;

class UcmInparmRunTest : public procs_test::ProgramRunFixture {
 protected:
  UcmInparmRunTest() : ProgramRunFixture("tm-inparm-run") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("nile.csv", "nile.csv");
    auto nile = readCsv(folder_ / "nile.csv");
    std::ofstream two(folder_ / "two.csv");
    two << "g,date,flow\n";
    for (int g = 1; g <= 2; ++g)
      for (size_t i = 0; i < nile["date"].size(); ++i)
        if (!nile["flow"][i].empty())
          two << g << ',' << nile["date"][i] << ',' << std::stod(nile["flow"][i]) * g << '\n';
  }

  // One step over both groups with the given ESTIMATE options; its status.
  int32_t runTwo(const std::string& estimateOptions) {
    listing_.str("");
    log_.str("");
    const host::RunOutcome outcome =
        run("proc ucm data=t.two; by g; id date interval=year; model flow; irregular; level;"
            " estimate " +
            estimateOptions + "; run;");
    EXPECT_EQ(outcome.steps.size(), 1u);
    return outcome.steps.empty() ? -1 : outcome.steps[0].status;
  }

  std::vector<double> estimates(const std::string& member) {
    std::vector<double> values;
    auto columns = readCsv(folder_ / member);
    for (const std::string& cell : columns["ESTIMATE"]) values.push_back(std::stod(cell));
    return values;
  }

  // The value on the first row of each "Initial Values of the Parameters" table that names
  // `component`, in listing order.
  std::vector<double> initialValues(const std::string& component) {
    std::vector<double> values;
    const std::string listing = listing_.str();
    for (size_t at = listing.find("Initial Values of the Parameters"); at != std::string::npos;
         at = listing.find("Initial Values of the Parameters", at + 1)) {
      const size_t row = listing.find(component + " ", at);
      if (row == std::string::npos) break;
      std::istringstream cells(listing.substr(row, listing.find('\n', row) - row));
      for (std::string cell; cells >> cell;) {
        char* end = nullptr;
        const double value = std::strtod(cell.c_str(), &end);
        if (end != cell.c_str() && *end == '\0') {
          values.push_back(value);
          break;
        }
      }
    }
    return values;
  }
};

TEST_F(UcmInparmRunTest, AnOutparmDataSetOfTwoByGroupsReadsBackGroupByGroup) {
  ASSERT_EQ(runTwo("outparm=t.parm outest=t.first"), 0) << log_.str();
  const std::vector<double> first = estimates("first.csv");
  ASSERT_EQ(first.size(), 4u);
  const double nile[2] = {15098.52345, 1469.174363};
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(first[2 * g + k], nile[k] * (g == 0 ? 1 : 4), 2e-4 * nile[k] * 4) << g << k;
  auto parm = readCsv(folder_ / "parm.csv");
  EXPECT_EQ(parm["g"], (std::vector<std::string>{"1", "1", "2", "2"}));

  ASSERT_EQ(runTwo("inparm=t.parm outest=t.second"), 0) << log_.str();
  // Each group starts from its own estimates of the first run and stays there.
  const std::vector<double> starts = initialValues("Irregular");
  ASSERT_EQ(starts.size(), 2u) << listing_.str();
  EXPECT_NEAR(starts[0], first[0], 1e-3 * first[0]);
  EXPECT_NEAR(starts[1], first[2], 1e-3 * first[2]);
  const std::vector<double> second = estimates("second.csv");
  ASSERT_EQ(second.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(second[i], first[i], 1e-5 * first[i]) << i;
}

TEST_F(UcmInparmRunTest, AGroupWithoutRowsStartsFromTheDefaultsAndAnotherKindIsRefused) {
  std::ofstream(folder_ / "one.csv") << "g,Parameter,NPARM\n1,12000,2\n1,2500,2\n";
  ASSERT_EQ(runTwo("inparm=t.one outest=t.est"), 0) << log_.str();
  EXPECT_NE(log_.str().find("no observations for the BY group g=2"), std::string::npos)
      << log_.str();
  EXPECT_EQ(log_.str().find("NPARM= gives"), std::string::npos) << log_.str();
  const std::vector<double> starts = initialValues("Irregular");
  ASSERT_EQ(starts.size(), 2u) << listing_.str();
  EXPECT_DOUBLE_EQ(starts[0], 12000);
  EXPECT_NE(starts[1], 12000);
  EXPECT_EQ(estimates("est.csv").size(), 4u);

  std::ofstream(folder_ / "text.csv") << "g,Parameter,NPARM\na,12000,2\na,2500,2\n";
  EXPECT_NE(runTwo("inparm=t.text outest=t.est2"), 0);
  EXPECT_NE(log_.str().find("BY variable g of the INPARM= data set"), std::string::npos)
      << log_.str();
  EXPECT_FALSE(fs::exists(folder_ / "est2.csv"));
}

}  // namespace
