// The program run mode: the rule over programs compiled by the host compiler, and a pass that
// runs the program once giving the likelihood of the pass that runs it for every observation.
#include "procs/statespace/model/program_run_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/compiler_fixture.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/likelihood/objective.h"
#include "ssm_engine_fixture.h"

namespace {

using compiler_test::CompiledStep;

constexpr char kData[] = "date,x,era,flow\n1,2,OPEN,3\n2,3,DAM,4\n";

struct RuleCase {
  const char* program;
  const char* varianceSymbol;  // the IRREG variance's symbol
  ssm::SspProgramRunMode mode;
};

TEST(SspRunModeTest, OnceOnlyWhenNoObservationReachesTheProgramsValues) {
  const RuleCase cases[] = {
      {"parms s2; v = exp(2 * s2);", "v", ssm::SspProgramRunMode::kOncePerPass},
      {"parms s2; v = s2 * x;", "v", ssm::SspProgramRunMode::kEveryObservation},
      // A character variable, through a condition and an assigned symbol in between.
      {"parms s2; if era = 'OPEN' then w = 3; else w = 1; v = w * s2;", "v",
       ssm::SspProgramRunMode::kEveryObservation},
      {"parms s2; v = s2 * _ID_DELTA_;", "v", ssm::SspProgramRunMode::kEveryObservation},
      {"parms s2; v = s2 * date;", "v", ssm::SspProgramRunMode::kEveryObservation},
      // An array element with an initial value counts the runs; constant elements are fine.
      {"parms s2; array a[1] (0); a[1] = a[1] + 1; v = s2;", "v", ssm::SspProgramRunMode::kEveryObservation},
      {"parms s2; array a[2] (1 2); v = s2 * a[2];", "v", ssm::SspProgramRunMode::kOncePerPass},
      // A plain symbol starts every observation missing: reading itself carries nothing over.
      {"parms s2; do i = 1 to 3; t = sum(t, s2); end; v = t;", "v", ssm::SspProgramRunMode::kOncePerPass},
      // The variance is a data-set variable itself.
      {"parms s2; model flow = x; w = s2;", "x", ssm::SspProgramRunMode::kEveryObservation},
      // Data reach a symbol the model does not use: the rule still runs every observation.
      {"parms s2; v = s2; u = x + 1;", "v", ssm::SspProgramRunMode::kEveryObservation},
  };
  for (const RuleCase& rc : cases) {
    CompiledStep step(rc.program, kData);
    ASSERT_TRUE(step.compiled()) << rc.program << "\n" << step.log();
    ssm::SspContext c{};
    c.compiler = &step.compiler;
    c.compilerOps = step.ops;
    c.decls.idSymbol = step.symbol("date");
    c.data.idDeltaSymbol = step.symbol("_ID_DELTA_");
    ssm::SspIrregDecl irreg{};
    irreg.varianceSymbol = step.symbol(rc.varianceSymbol);
    ASSERT_NE(irreg.varianceSymbol, nullptr) << rc.program;
    c.decls.irregDeclCount = 1;
    c.decls.irregDecls = &irreg;
    EXPECT_EQ(ssm::sspProgramRunMode(c), rc.mode) << rc.program;
  }
}

// 10000 observations of a local level with the irregular variance v = exp(2 theta) from the
// program: once per pass the program runs once (the evaluation when the group is loaded runs
// it for every observation), every time point gets the same variance, and the objective is
// the one of the pass that runs the program for every observation.
TEST(SspRunModeTest, OnceAPassGivesTheLikelihoodOfEveryObservation) {
  std::vector<double> y(10000);
  double level = 0.0;
  uint64_t state = 12345;
  const auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  for (double& value : y) {
    level += uniform();
    value = level + 2.0 * uniform();
  }
  ssm_engine_test::TrendModel model(y);
  model.levelVariance = 0.1;
  model.varianceSymbol = true;
  ssm_test::DataGroup& g = model.g;
  g.fake.symbol("theta");  // a parameter of the program's own: no data-set variable
  g.value("theta") = -0.3;
  g.program = [&g](int32_t) { g.value("v") = std::exp(2.0 * g.value("theta")); };
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  const ssm::SspObservationRecord& record = *ssm::sspFilterRecordsOf(c).observation;
  for (const double theta : {-0.3, 0.2}) {
    g.value("theta") = theta;
    double objective[2] = {0.0, 0.0};
    int32_t runs[2] = {0, 0};
    for (const ssm::SspProgramRunMode mode :
         {ssm::SspProgramRunMode::kEveryObservation, ssm::SspProgramRunMode::kOncePerPass}) {
      c.estimation.programRunMode = mode;
      const int32_t before = g.runs;
      ASSERT_EQ(ssm::sspPrepareLikelihood(c, 0), 0);
      const auto m = static_cast<size_t>(mode);
      runs[m] = g.runs - before;
      for (int32_t t = 0; t < c.data.nObs; t += 999)
        ASSERT_DOUBLE_EQ(record.variances[t], std::exp(2.0 * theta)) << t;
      ASSERT_DOUBLE_EQ(record.variances[c.data.nObs - 1], std::exp(2.0 * theta));
      ASSERT_EQ(ssm::sspObjective(c, &objective[m]), 0);
    }
    EXPECT_EQ(runs[0], 10000);
    EXPECT_EQ(runs[1], 1);
    EXPECT_FALSE(std::isnan(objective[0]));
    EXPECT_NEAR(objective[1], objective[0], 1e-12 * std::fabs(objective[0])) << theta;
  }
  // A pass that runs the program not at all leaves the observation side as it is.
  c.estimation.programRunMode = ssm::SspProgramRunMode::kNotAtAll;
  const int32_t before = g.runs;
  EXPECT_EQ(ssm::sspPrepareLikelihood(c, 0), 0);
  EXPECT_EQ(g.runs, before);
}

}  // namespace
