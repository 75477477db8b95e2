// The BAYES statement into the sampler settings and the output requests, with its refusals.
#include "procs/limdep/bayes/bayes_statement.h"

#include <gtest/gtest.h>

#include <string>

#include "ldv_test_support.h"
#include "runtime/missing.h"

namespace {

using ldvtest::Parsed;
using ldvtest::Step;

struct Outcome {
  Parsed parsed;  // the statements the settings point into
  int32_t status = 0;
  limdep::LdvBayesStep bayes;
};

void process(Step& step, const std::string& statements, Outcome& out) {
  Parsed& parsed = out.parsed;
  ldvtest::parseProgram("proc drav data=a; model y = x / discrete; " + statements + " run;",
                        parsed);
  EXPECT_EQ(step.process(parsed), 0) << statements;
  out.status = limdep::bayProcessBayesStatement(step.context, out.bayes);
}

TEST(BayesStatementTest, RefusalsEndTheStepWithTheirMessage) {
  struct Case {
    const char* statements;
    int32_t message;
  } cases[] = {
      {"bayes; bayes;", 8000},
      {"bayes; restrict x = 0;", 8010},
      {"bayes; bounds x > 0;", 8010},
      {"bayes seed=2147483648;", 45},
      // The two accuracy targets exclude each other.
      {"bayes automcmc=(accuracy=(targetess=500 targetstats));", 8049},
      {"bayes automcmc=(accuracy=(targetess=500 targetstats=(rllimits=(ub=9000 lb=100))));",
       8049},
  };
  for (const Case& c : cases) {
    Step step;
    Outcome out;
    process(step, c.statements, out);
    EXPECT_EQ(out.status, 1) << c.statements;
    EXPECT_TRUE(step.log.logged(688, c.message)) << c.statements;
  }
}

TEST(BayesStatementTest, NoBayesStatementLeavesTheStepInactive) {
  Step step;
  Outcome out;
  process(step, "", out);
  EXPECT_EQ(out.status, 0);
  EXPECT_FALSE(out.bayes.active());
}

TEST(BayesStatementTest, SettingsTakeTheirOptionsAndKeepTheSamplerDefaults) {
  Step step;
  Outcome out;
  process(step, "bayes nbi=0 nmc=5000 thin=2 seed=2147483647 outpost=p;", out);
  ASSERT_EQ(out.status, 0);
  const BayesSettings& s = out.bayes.settings;
  EXPECT_EQ(s.burnIn, 0);  // a given 0 stays 0
  EXPECT_EQ(s.drawsPerThread, 5000);
  EXPECT_EQ(s.thinning, 2);
  EXPECT_EQ(s.seed, 2147483647);  // the largest seed is accepted
  EXPECT_EQ(s.priorDraws, 10000);
  EXPECT_EQ(s.tuningLength, -1);
  EXPECT_EQ(s.maxTuningPhases, -1);
  EXPECT_EQ(s.hamiltonian, 0);
  EXPECT_EQ(s.automaticCount1, 1);  // without AUTOMCMC
  ASSERT_NE(out.bayes.posteriorDataSet, nullptr);
  EXPECT_STREQ(out.bayes.posteriorDataSet->text, "p");
  // No STATISTICS= choice: the summary and the intervals.
  EXPECT_EQ(out.bayes.output.statistics[0], 1);
  EXPECT_EQ(out.bayes.output.statistics[1], 1);
  EXPECT_EQ(out.bayes.output.statistics[2], 0);
  EXPECT_TRUE(rtIsMissing(s.diagnosticReals[0]));
}

TEST(BayesStatementTest, ThreadsBeyondTheProcessorsAreCapped) {
  Step step;  // a host that reports no processor count: one processor
  Outcome out;
  process(step, "bayes ntrds=4;", out);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.bayes.threadCount, 1);
  EXPECT_EQ(out.bayes.settings.threadCount, 1);
  EXPECT_TRUE(step.log.logged(688, 8013));
}

TEST(BayesStatementTest, TuningPhasesAndHamiltonianAndStatistics) {
  Step step;
  Outcome out;
  process(step,
          "bayes maxtune=2 mintune=5 sampling=multihamiltonian(alg=hmc) "
          "stats(percent=5 50)=(corr) diag=none;",
          out);
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.bayes.settings.maxTuningPhases, 5);  // raised to the fewest phases
  EXPECT_TRUE(step.log.logged(688, 8030));
  EXPECT_EQ(out.bayes.settings.hamiltonian, 1);
  EXPECT_EQ(out.bayes.settings.hamiltonianVariant, 0);
  EXPECT_EQ(out.bayes.output.statistics[0], 0);
  EXPECT_EQ(out.bayes.output.statistics[2], 1);
  ASSERT_EQ(out.bayes.output.percents.size(), 2u);
  EXPECT_DOUBLE_EQ(out.bayes.output.percents[1], 0.5);
  for (int32_t flag : out.bayes.output.diagnostics) EXPECT_EQ(flag, 0);
  EXPECT_EQ(out.bayes.settings.diagnosticReals[0], 0);  // DIAG=NONE: left 0
}

// The AUTOMCMC group's sub-options into the settings the sampler's automatic rules read; the
// ones not given stay missing (the sampler's defaults), and the Raftery-Lewis limits count only
// as a pair.
TEST(BayesStatementTest, AutomaticMcmcSubOptions) {
  Step step;
  Outcome out;
  process(step,
          "bayes nmc=2000 automcmc=(accuracy=(tol=0.9 attempts=3 targetess=800) "
          "stationarity=(attempts=6) randinit=(multiplier=3) maxnmc=50000);",
          out);
  ASSERT_EQ(out.status, 0);
  const BayesSettings& s = out.bayes.settings;
  EXPECT_EQ(s.automaticMcmc, 1);
  EXPECT_EQ(s.automaticCount1, 3);
  EXPECT_DOUBLE_EQ(s.automaticReal1, 0.9);
  EXPECT_EQ(s.automaticCount2, 6);
  EXPECT_TRUE(rtIsMissing(s.automaticReal2));
  EXPECT_EQ(s.automaticSubFlag, 1);
  EXPECT_DOUBLE_EQ(s.subFlagReals[0], 3);
  EXPECT_TRUE(rtIsMissing(s.subFlagReals[1]));
  EXPECT_DOUBLE_EQ(s.automaticReals[0], 800);
  EXPECT_TRUE(rtIsMissing(s.automaticReals[1]));
  EXPECT_EQ(s.fifthSamplerCount, 50000);
  // Diagnostics settings are read under AUTOMCMC whatever DIAGNOSTICS= says.
  Step second;
  Outcome limits;
  process(second,
          "bayes diag=none automcmc=(accuracy=(targetstats=(rllimits=(ub=9000 lb=100))));",
          limits);
  ASSERT_EQ(limits.status, 0);
  EXPECT_DOUBLE_EQ(limits.bayes.settings.automaticReals[1], 9000);
  EXPECT_DOUBLE_EQ(limits.bayes.settings.automaticReals[2], 100);
  EXPECT_TRUE(rtIsMissing(limits.bayes.settings.diagnosticReals[0]));
}

// GELMAN asks the sampler for several chains: NCHAIN= of them, else three on one thread; its
// ALPHA= sets the confidence of the upper limit. Without it the sampler runs a chain a thread.
TEST(BayesStatementTest, GelmanSetsTheChainCount) {
  struct Case {
    const char* statement;
    int32_t chains;
    double alpha;
  } cases[] = {{"bayes;", 0, 0.05},
               {"bayes diag=gelman;", 3, 0.05},
               {"bayes diag=gelman(nchain=5 alpha=0.1);", 5, 0.1},
               {"bayes diag=(gelman(n=2) geweke);", 2, 0.05}};
  for (const Case& c : cases) {
    Step step;
    Outcome out;
    process(step, c.statement, out);
    ASSERT_EQ(out.status, 0) << c.statement;
    EXPECT_EQ(out.bayes.settings.chainCount, c.chains) << c.statement;
    EXPECT_DOUBLE_EQ(out.bayes.output.gelmanAlpha, c.alpha) << c.statement;
    EXPECT_EQ(out.bayes.output.diagnostics[2], c.chains > 0 ? 1 : 0) << c.statement;
  }
}

}  // namespace
