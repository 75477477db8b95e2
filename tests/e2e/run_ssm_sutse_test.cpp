// A seemingly unrelated local level model through `tidemark run`: one two-series random walk
// STATE block with a full disturbance covariance COV(G), the block's factor L estimated, and
// white noise per series, the only STATE block of the model. On both run paths (the main path
// and VXCMP$) against a statsmodels MLEModel of the same model
// (tests/e2e/run_ssm_sutse_reference.py): the diffuse likelihood at given parameters, the
// covariance L L' the block prints, and the maximum with its estimates, on the UK seat-belt
// series in logs and in counts (a thousand times larger).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

// The two response pairs of examples/data/seatbelts.csv.
struct Series {
  const char* name;
  const char* front;
  const char* rear;
};
const Series kLogs{"logs", "logfront", "logrear"};
const Series kCounts{"counts", "front", "rear"};

// The parameters in the model's order: the factor's lower triangle by rows (l11, l21, l22),
// then the two white noise variances.
using Parameters = std::vector<double>;

// The estimates of the model parameter estimates table, in its order.
std::vector<double> estimates(const std::string& output) {
  std::vector<double> values;
  for (const SsmEstimate& row : ssmEstimateRows(output, "Model Parameter Estimates"))
    values.push_back(row.value);
  return values;
}

// The rows of the printed disturbance covariance of the block.
std::vector<std::vector<double>> printedCovariance(const std::string& output) {
  std::vector<std::vector<double>> rows;
  const size_t table = output.find("Disturbance Covariance of level");
  if (table == std::string::npos) return rows;
  std::istringstream lines(output.substr(table));
  std::string line;
  while (std::getline(lines, line) && line.rfind("---", 0) != 0) {
  }
  while (std::getline(lines, line) && line.rfind("Row", 0) == 0) {
    std::istringstream cells(line);
    std::string label;
    cells >> label;
    std::vector<double> row;
    for (double v; cells >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

struct CheckRow {
  int index;
  double analytic, central;
};

// The rows of the gradient check table titled `title`.
std::vector<CheckRow> checkTable(const std::string& output, const std::string& title) {
  std::vector<CheckRow> rows;
  const size_t table = output.find("Gradient Check: " + title);
  if (table == std::string::npos) return rows;
  std::istringstream lines(output.substr(table));
  std::string line;
  while (std::getline(lines, line) && line.rfind("---", 0) != 0) {
  }
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream cells(line);
    std::vector<std::string> c;
    for (std::string cell; cells >> cell;) c.push_back(cell);
    if (c.size() < 6) break;
    rows.push_back({std::stoi(c[0]), std::stod(c[1]), std::stod(c[4])});
  }
  return rows;
}

class RunSsmSutseTest : public FitCommandTest {
 protected:
  // The model on `series`, with `options` on the PROC statement and `parameters` (when given)
  // in the parameter data set that INPARM$ reads.
  RunResult run(const Series& series, const std::string& options, const Parameters& parameters) {
    std::string input;
    if (!parameters.empty()) {
      writeParameterSet("parms", parameters);
      input = " inparm$=sp.parms";
    }
    const std::string program = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") +
                                "';\n"
                                "proc ssm data=ex.seatbelts" +
                                input + options +
                                ";\n"
                                "  id date interval=month;\n"
                                "  state level(2) type=rw cov(g) print=(cov);\n"
                                "  comp front_level = level[1];\n"
                                "  comp rear_level = level[2];\n"
                                "  irregular front_wn;\n"
                                "  irregular rear_wn;\n"
                                "  model " +
                                series.front + " = front_level front_wn;\n  model " + series.rear +
                                " = rear_level rear_wn;\nrun;\n";
    return runTidemark("run " + write("sutse.tm", program));
  }
};

const char* const kPaths[] = {"", " vxcmp$"};

// The diffuse likelihood at given parameters on both paths; at the factor (1, 2, 3) the block
// prints L L' = [1 2; 2 13] (by hand).
TEST_F(RunSsmSutseTest, GivenParametersGiveTheIndependentLikelihood) {
  struct Case {
    const Series& series;
    Parameters parameters;
    double logLikelihood;  // statsmodels' llf + ln 2 pi (see the reference script)
  };
  const Case cases[] = {
      {kLogs, {1, 2, 3, 0.01, 0.02}, -566.2893885169},
      {kLogs, {0.5, -0.3, 0.8, 0.004, 0.003}, -198.1446077875},
      {kCounts, {1, 2, 3, 0.01, 0.02}, -1710924.6323869457},
      {kCounts, {60, 40, 30, 500, 200}, -2288.1395257255},
  };
  for (const Case& c : cases) {
    for (const char* pathOption : kPaths) {
      SCOPED_TRACE(::testing::Message()
                   << c.series.name << pathOption << " at l11 " << c.parameters[0]);
      const RunResult result = run(c.series, pathOption, c.parameters);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
      EXPECT_NEAR(ssmListedValue(result.output, "Diffuse Log Likelihood"), c.logLikelihood,
                  1e-9 * std::fabs(c.logLikelihood))
          << result.output;
      if (c.parameters[0] == 1.0) {
        const std::vector<std::vector<double>> expected = {{1, 2}, {2, 13}};
        EXPECT_EQ(printedCovariance(result.output), expected) << result.output;
      }
    }
  }
}

// The maximum on both paths equals the independent one (whose gradient the reference script
// finds zero), on data of two scales. On the counts the optimizer starts from a point of the
// data's scale (INPARMSTART$). On the stored path the gradient check tables show the analytic
// gradient equal to central differences at the start and about zero at the estimates: a 1%
// change of any parameter moves the log likelihood by less than 1e-6 to first order.
TEST_F(RunSsmSutseTest, TheFitReachesTheIndependentMaximum) {
  struct Case {
    const Series& series;
    Parameters start;  // empty: the procedure's own start
    Parameters maximum;
    double logLikelihood;
  };
  const Case cases[] = {
      {kLogs,
       {},
       {0.1291490045, 0.1609487022, 0.0865280438, 0.001899546696, 0.001547222984},
       237.1399365040},
      {kCounts,
       {100, 50, 50, 1000, 1000},
       {103.7391731, 64.04778337, 34.1645927, 1677.127894, 147.3051428},
       -2188.5437592640},
  };
  for (const Case& c : cases) {
    for (const char* pathOption : kPaths) {
      SCOPED_TRACE(::testing::Message() << c.series.name << pathOption);
      const bool stored = std::string(pathOption).find("vxcmp") != std::string::npos;
      std::string options = pathOption;
      if (!c.start.empty()) options += " inparmstart$";
      if (stored) options += " gradcheck$";
      const RunResult result = run(c.series, options, c.start);
      const std::string& out = result.output;
      ASSERT_EQ(result.exitCode, 0) << out;
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
      EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
      EXPECT_NE(out.find("The optimization converged"), std::string::npos) << out;
      EXPECT_NEAR(ssmListedValue(out, "Diffuse Log Likelihood"), c.logLikelihood,
                  1e-9 * std::fabs(c.logLikelihood))
          << out;
      const std::vector<double> fitted = estimates(out);
      ASSERT_EQ(fitted.size(), c.maximum.size()) << out;
      for (size_t k = 0; k < fitted.size(); ++k)
        EXPECT_NEAR(fitted[k], c.maximum[k], 1e-5 * std::fabs(c.maximum[k])) << "parameter " << k;
      if (!stored) continue;
      const std::vector<CheckRow> atStart = checkTable(out, "Starting values");
      const std::vector<CheckRow> atSolution = checkTable(out, "Solution");
      ASSERT_EQ(atStart.size(), c.maximum.size()) << out;
      ASSERT_EQ(atSolution.size(), c.maximum.size()) << out;
      for (const CheckRow& row : atStart)
        EXPECT_NEAR(row.analytic, row.central, 1e-5 * std::fabs(row.central) + 1e-8)
            << "parameter " << row.index;
      for (const CheckRow& row : atSolution)
        EXPECT_LT(std::fabs(row.analytic * c.maximum[row.index]), 1e-4)
            << "parameter " << row.index;
    }
  }
}

}  // namespace
