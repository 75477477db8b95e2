// PROC UCM's parameter input data set (ESTIMATE INPARM=): the values are the estimation's start
// values (listed among the initial values, and the search still reaches the maximum), a data
// set written by OUTPARM= reads back in the next run, and data sets that do not fit give a
// clear message and no estimates for the group: a count that differs from the model's
// parameters or from NPARM=, a missing or negative value, a text column, a missing data set.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "host/data/data_set.h"

namespace {

std::vector<double> column(const host::DataSet& data, const char* name) {
  const host::DataColumn* c = data.find(name);
  return c != nullptr ? c->values : std::vector<double>{};
}

class RunUcmInparmTest : public FitCommandTest {
 protected:
  RunResult runNile(const std::string& estimateOptions) {
    const std::string program = write(
        "p.tm", "libname ex '" + kExamples +
                    "/data';\n"
                    "proc ucm data=ex.nile; id date interval=year; model flow; irregular; level;\n"
                    "  estimate " +
                    estimateOptions + "; run;\n");
    return runTidemark("run " + program + " --lib out=" + folder_.string());
  }
};

// statsmodels' UnobservedComponents(nile, "llevel") maximum: 15098.52345 and 1469.174363
// (tests/ucengine/pelt_reference.py), reached from the given start.
TEST_F(RunUcmInparmTest, GivenValuesAreTheStartValues) {
  write("start.csv", "Parameter,NPARM\n12000,2\n2500,2\n");
  const RunResult result = runNile("inparm=out.start outest=out.est");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& listing = result.output;
  const size_t initial = listing.find("Initial Values of the Parameters");
  ASSERT_NE(initial, std::string::npos) << listing;
  const size_t irregular = listing.find("Irregular  Error Variance", initial);
  const size_t level = listing.find("Level      Error Variance", initial);
  ASSERT_NE(irregular, std::string::npos) << listing.substr(initial, 600);
  ASSERT_NE(level, std::string::npos) << listing.substr(initial, 600);
  EXPECT_NE(listing.substr(irregular, 60).find("12000"), std::string::npos)
      << listing.substr(initial, 600);
  EXPECT_NE(listing.substr(level, 60).find("2500"), std::string::npos)
      << listing.substr(initial, 600);
  const std::vector<double> estimates = column(read(path("est.csv")), "ESTIMATE");
  ASSERT_EQ(estimates.size(), 2u);
  EXPECT_NEAR(estimates[0], 15098.52345, 2e-4 * 15098.52345);
  EXPECT_NEAR(estimates[1], 1469.174363, 2e-4 * 1469.174363);
}

// OUTPARM= of one run is INPARM= of the next (the rows of its one BY group, in estimation order);
// the second search starts at the first one's estimates and stays there.
TEST_F(RunUcmInparmTest, OutparmOfOneRunReadsBackAsInparm) {
  const RunResult first = runNile("outparm=out.parm outest=out.first");
  ASSERT_EQ(first.exitCode, 0) << first.output;
  const RunResult second = runNile("inparm=out.parm outest=out.second");
  ASSERT_EQ(second.exitCode, 0) << second.output;
  const std::vector<double> a = column(read(path("first.csv")), "ESTIMATE");
  const std::vector<double> b = column(read(path("second.csv")), "ESTIMATE");
  const std::vector<double> given = column(read(path("parm.csv")), "Parameter");
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(given, a);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 1e-5 * a[i]) << i;
}

// The example program: the second step starts from the first one's estimates, and its fit
// summary shows the marginal log likelihood, the diffuse one plus half the log determinant of
// X'X, which for the local level of 100 years is 100 (closed form: every design row is 1).
TEST_F(RunUcmInparmTest, ExampleProgramShowsTheMarginalLikelihood) {
  std::ifstream in(kExamples + "/programs/nile_ucm_inparm.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  body.replace(body.find("'examples/data'"), 15, "'" + kExamples + "/data'");
  const RunResult result = runTidemark("run " + write("p.tm", body));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& listing = result.output;
  auto value = [&](const std::string& row) {
    const size_t at = listing.find(row);
    return at == std::string::npos ? std::nan("") : std::stod(listing.substr(at + row.size()));
  };
  const double full = value("Full Log Likelihood"), marginal = value("Marginal Log Likelihood");
  ASSERT_FALSE(std::isnan(full)) << listing;
  ASSERT_FALSE(std::isnan(marginal)) << listing;
  EXPECT_NEAR(marginal - full, 0.5 * std::log(100.0), 2e-3);  // three decimals each
  EXPECT_NEAR(value("Marginal AIC"), -2 * marginal + 4, 3e-3);
  EXPECT_NE(listing.find("Initial Values of the Parameters"), std::string::npos);
}

TEST_F(RunUcmInparmTest, DataSetsThatDoNotFitAreRefusedWithAMessage) {
  const struct {
    const char* name;
    const char* csv;  // null: no data set at all
    const char* message;
    int exitCode;
  } cases[] = {
      {"three values for two parameters", "Parameter,NPARM\n15000,3\n1500,3\n1,3\n",
       "differs from the number of estimated parameters", 1},
      // These skip the data's only BY group: the step produces nothing and the run fails.
      {"NPARM= disagrees with the observations", "Parameter,NPARM\n15000,3\n1500,3\n",
       "has 2 observations, but NPARM= gives 3", 1},
      {"no observations", "Parameter,NPARM\n", "has 0 observations", 1},
      {"a missing value", "Parameter,NPARM\n15000,2\n.,2\n",
       "no usable Parameter value at observation 2", 1},
      {"a negative variance", "Parameter,NPARM\n15000,2\n-5,2\n",
       "lies outside the range of its parameter", 1},
      {"values as text", "Parameter,NPARM\nlarge,2\nsmall,2\n", "has no numeric variable Parameter",
       1},
      {"no NPARM variable", "Parameter\n15000\n1500\n", "has no numeric variable NPARM", 1},
      {"no data set", nullptr, "cannot be opened", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("start.csv"));
    std::filesystem::remove(path("est.csv"));
    if (c.csv != nullptr) write("start.csv", c.csv);
    const RunResult result = runNile("inparm=out.start outest=out.est");
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(path("est.csv")) &&
                 !column(read(path("est.csv")), "ESTIMATE").empty())
        << result.output;
  }
}

}  // namespace
