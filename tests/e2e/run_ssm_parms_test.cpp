// PARMS parameters that reach the observation side only: through an IRREG variance computed
// from them, and as a COMP coefficient. Their gradient comes from the program's derivatives
// (observation-variance derivatives and derivative loading rows); the optimizer reaches the
// maximum likelihood estimates only when those are right. References: statsmodels on the same
// models (tests/e2e/run_ssm_parms_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunSsmParmsTest : public FitCommandTest {};

double number(const std::string& text) { return text.empty() ? NAN : std::stod(text); }

TEST_F(RunSsmParmsTest, ObservationSideParametersReachTheMaximumLikelihood) {
  struct Expected {
    const char* table;
    const char* row;
    double value;
  };
  struct Case {
    const char* statements;
    Expected first, second;
  } const cases[] = {
      // The Nile local level with the irregular variance exp(2 theta): statsmodels gives the
      // irregular variance 15098.52 (theta = log(15098.52) / 2) and the level variance 1469.17.
      {"parms theta / lower=0 upper=10; v = exp(2 * theta); trend level(rw);"
       " irregular wn variance=v; model flow = level wn;",
       {"Named Parameter Estimates", "theta", 4.811176116685466},
       {"Model Parameter Estimates", "level", 1469.17436284}},
      // flow = b mu + e with mu a unit-variance random walk: b 31.1107827, irregular 15957.14
      // (the diffuse term log b^2 keeps b^2 away from the local level's 1469).
      {"parms b / lower=0 upper=100; state s(1) t(g)=(1) cov(d)=(1) a1(1);"
       " comp c = (b) * s[1]; irregular wn; model flow = c wn;",
       {"Named Parameter Estimates", "b", 31.1107827},
       {"Model Parameter Estimates", "wn", 15957.14384823}},
  };
  for (const Case& c : cases) {
    const std::string file =
        write("p.tm", "libname ex '" + kExamples +
                          "/data';\nproc ssm data=ex.nile; id date interval=year; " +
                          c.statements + " run;\n");
    const RunResult result = runTidemark("run " + file);
    ASSERT_EQ(result.exitCode, 0) << c.statements << "\n" << result.output;
    EXPECT_NE(result.output.find("The optimization converged"), std::string::npos)
        << c.statements << "\n"
        << result.output;
    for (const Expected& e : {c.first, c.second}) {
      const double value = number(listedCell(result.output, e.table, e.row, "Estimate"));
      EXPECT_NEAR(value, e.value, 2e-5 * std::abs(e.value)) << e.row << "\n" << result.output;
    }
  }
}

}  // namespace
