// PROC DRAV through `tidemark run` with a LAG constructed effect on a panel: the probit and the
// ordered probit of examples/programs/lag_panel_probit.tm reach the maxima that R finds on the
// design built by hand (tests/e2e/run_drav_lag_reference.R), at the data's units and with the
// regressor in thousandths, without and with BY groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravLagTest : public FitCommandTest {
 protected:
  // A copy of the example panel with x multiplied by `factor`, and, with `copies` above 1, the
  // panel repeated that many times under a BY variable `copy` (1, 2, ...).
  void writePanel(double factor, int copies) {
    std::ifstream in(kExamples + "/data/lag_panel.csv");
    std::ofstream out(path("panel.csv"));
    std::string header;
    std::getline(in, header);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    out << (copies > 1 ? "copy," : "") << header << '\n';
    for (int c = 1; c <= copies; ++c)
      for (const std::string& row : rows) {
        std::vector<std::string> cells;
        std::istringstream stream(row);
        for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", std::stod(cells[3]) * factor);  // x
        cells[3] = text;
        if (copies > 1) out << c << ',';
        for (size_t k = 0; k < cells.size(); ++k) out << (k > 0 ? "," : "") << cells[k];
        out << '\n';
      }
  }
  RunResult run(const std::string& response, bool byCopy) {
    return runTidemark(
        "run " + write("p.tm", "libname s '" + folder_.string() +
                                   "';\n"
                                   "proc drav data=s.panel outest=s.est;\n" +
                                   std::string(byCopy ? "  by copy;\n" : "") +
                                   "  class dc subject t;\n"
                                   "  effect lagdc = lag(dc / period=t group=subject nlags=1);\n"
                                   "  model " +
                                   response + " = x lagdc / discrete;\nrun;\n"));
  }
};

double cell(const host::DataSet& data, const std::string& column, int64_t row) {
  const host::DataColumn* c = data.find(column);
  EXPECT_NE(c, nullptr) << column;
  return c != nullptr ? c->values[static_cast<size_t>(row)] : NAN;
}

// The references of run_drav_lag_reference.R at the data's units: glm (probit) for y and
// MASS::polr (probit) for yo, on the 676 observations that have a lagged state or are in the
// first period (22 of the 698 have a subject without an observation one period earlier). The
// lag effect's three columns are not collinear with the intercept, since the first period's rows
// are 0 in all of them, so all five regression parameters are free. With x in thousandths the
// coefficient of x and its standard error are the unit fit's divided by 1000 and everything else
// is unchanged (polr's own refit there agrees to its numerical Hessian's accuracy only).
// Before the whole-data-set pass of a step without BY groups built the lag's period tables,
// every lag column of a later period was missing, and the fit declared all five regression
// parameters collinear and ended with no free parameter.
TEST_F(RunDravLagTest, ALaggedStateFitsAsOnTheDesignBuiltByHand) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  struct Case {
    const char* response;
    std::vector<Parameter> parameters;
    double logLikelihood;
  } const cases[] = {
      {"y",
       {{"Intercept", -0.0686995151089132, 0.1264249897754},
        {"x", 0.6694838593781419, 0.0606586336252},
        {"lagdchi", 0.2823196473632808, 0.1683675860631},
        {"lagdclo", -0.6192084605221005, 0.1649968615360},
        {"lagdcmid", -0.1408202928601373, 0.1553169603695}},
       -373.636175603117},
      {"yo",
       {{"Intercept", -0.172814029509855, 0.114263830124},
        {"x", 0.597975286085792, 0.0518456551379},
        {"lagdchi", 0.392533205909995, 0.1465989686425},
        {"lagdclo", -0.467037156718878, 0.1487619417193},
        {"lagdcmid", -0.026391000477823, 0.1385582943455},
        {"_Limit2", 1.00080287236438, 0.0642634646849}},
       -568.510257498448},
  };
  struct Layout {
    double factor;
    int copies;
  } const layouts[] = {{1.0, 1}, {1000.0, 1}, {1.0, 2}};
  for (const Layout& layout : layouts) {
    writePanel(layout.factor, layout.copies);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.response) + ", x times " + std::to_string(layout.factor) + ", " +
                   std::to_string(layout.copies) + " BY groups");
      const RunResult result = run(c.response, layout.copies > 1);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      const std::string note = "676 observations of s.panel were read for a model of " +
                               std::to_string(c.parameters.size()) + " parameters, " +
                               std::to_string(c.parameters.size()) + " of them free";
      size_t notes = 0;
      for (size_t at = result.output.find(note); at != std::string::npos;
           at = result.output.find(note, at + 1))
        ++notes;
      EXPECT_EQ(notes, static_cast<size_t>(layout.copies)) << result.output;
      EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
      EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood, 2e-6) << result.output;
      const host::DataSet est = read(path("est.csv"));
      // Per BY group a row of estimates and a row of standard errors.
      ASSERT_EQ(est.rowCount, 2 * layout.copies);
      for (int g = 0; g < layout.copies; ++g)
        for (const Parameter& p : c.parameters) {
          const double unit = std::string(p.name) == "x" ? 1.0 / layout.factor : 1.0;
          EXPECT_NEAR(cell(est, p.name, 2 * g), p.estimate * unit,
                      1e-6 * std::fabs(p.estimate * unit) + 1e-9)
              << p.name;
          EXPECT_NEAR(cell(est, p.name, 2 * g + 1), p.stdErr * unit, 1e-5 * p.stdErr * unit)
              << p.name;
        }
    }
  }
}

}  // namespace
