// The statement reader: the checks of the statement list with their messages and statuses, the
// PROC options' defaults and limits, the records of the statements, and the store that
// RESTRICT statements after a two-step model's second MODEL statement fill.
#include "procs/limdep/frame/statement_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../kept_catalogue.h"
#include "ldv_test_support.h"

namespace {

using ldvtest::Parsed;
using ldvtest::parseProgram;
using ldvtest::Step;

// One program and what the step must make of it. Status and message are independent: a message
// with status 0, such as 2208 for a HETERO on a dependent missing from the MODEL statement, is
// logged while the step goes on.
struct CheckCase {
  const char* program;
  int32_t status;   // the step's status; 0 when it goes on
  int32_t message;  // of set 688 (0 none expected)
};

TEST(LdvStatementsTest, StatementListChecks) {
  testing_output::KeptCatalogue catalogue;
  // Several rows sit at a limit. Seed 2147483647, the largest int32_t, passes in silence, and one
  // more stops the step with message 45. LIMITLOG=1e-320 is positive but below the smallest normal
  // double, about 2.2e-308. DEREPSILON=0.0011 draws message 2059, while the next test accepts
  // 0.001.
  const CheckCase cases[] = {
      {"proc drav data=a; class g;", 1, 2004},
      {"proc drav data=a heckit; model y = x;", 1, 2200},
      {"proc drav data=a heckit; model s = z; model y = x; model w = x;", 1, 2201},
      {"proc drav data=a heckit; model s = z; model y = x; hetero y ~ x;", 0, 2208},
      {"proc drav data=a; model y = x; output out=o p; output out=q r;", 1, 2005},
      {"proc drav data=a; model y = x; output p;", 0, 2002},
      {"proc drav data=a; model y = x; nloptions tech=quanew; nloptions maxit=5;", 0, 2001},
      {"proc drav data=a; model y = x; random x / subject=i; random z / subject=i;", 1, 2286},
      {"proc drav; model y = x;", 1008, 2003},
      {"proc drav data=a seed=2147483648; model y = x;", 1, 45},
      {"proc drav data=a seed=2147483647; model y = x;", 0, 0},
      {"proc drav data=a limitlog=1.5e-5; model y = x;", 0, 2045},
      {"proc drav data=a limitlog=1e-320; model y = x;", 0, 2044},
      {"proc drav data=a derepsilon=0.0011; model y = x;", 0, 2059},
      {"proc drav data=a sigmaeps=1e-9; model y = x;", 0, 2059},
      {"proc drav data=a; model y x = z;", 0, 0},
  };
  for (const CheckCase& c : cases) {
    Parsed parsed;
    parseProgram(c.program, parsed);
    // Every program must get through the parser, so that the status and message come from the
    // statement checks and not from the grammar. The text of errors[0] is read only when the
    // assertion fails, which is when there is one.
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.program << ": " << parsed.parse.errors[0].text;
    Step step;
    EXPECT_EQ(step.process(parsed), c.status) << c.program;
    // A row with a message asks only that it is among the logged lines; a row with 0 asks for an
    // empty log.
    if (c.message != 0) {
      EXPECT_TRUE(step.log.logged(688, c.message)) << c.program;
    } else {
      EXPECT_TRUE(step.log.lines.empty()) << c.program;
    }
  }
}

TEST(LdvStatementsTest, ProcOptionsTakeTheirDefaultsAndLimits) {
  // The numbers are those in force after the step, not those written. In the third row 2e-5, 1e-9
  // and 0.002 are outside their limits, so each option falls back to its default and the status
  // stays 0. A seed of -5 is stored as 0 and 42.9 is cut to 42, yet both count as given.
  struct Case {
    const char* options;
    double limitLog, derivative, rho, scale;
    int32_t seed, seedGiven;
  } const cases[] = {
      {"", 1e-10, 1e-6, 1e-5, 1.053671212772351e-08, 0, 0},
      {"limitlog=1e-5 derepsilon=0.001 rhoeps=1e-8", 1e-5, 0.001, 1e-8, 1.053671212772351e-08, 0,
       0},
      {"limitlog=2e-5 derepsilon=1e-9 rhoeps=0.002 sigmaeps=1.053671212772351e-08 seed=-5", 1e-10,
       1e-6, 1e-5, 1.053671212772351e-08, 0, 1},
      {"sigmaeps=0.001 seed=42.9", 1e-10, 1e-6, 1e-5, 0.001, 42, 1},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    parseProgram(std::string("proc drav data=a ") + c.options + "; model y = x;", parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.options;
    Step step;
    ASSERT_EQ(step.process(parsed), 0) << c.options;
    const limdep::ProcedureContext& k = step.context;
    EXPECT_DOUBLE_EQ(k.logFloor, c.limitLog) << c.options;
    // Below the floor -log p continues on the tangent line at the floor: slope -1/f and
    // intercept 1 - ln f, so that both meet -log f there.
    EXPECT_DOUBLE_EQ(k.logFloorSlope, -1 / c.limitLog);
    // With the default floor 1e-10 the slope is -1e10 and the intercept 1 + 23.0259 = 24.0259; at
    // the floor the line gives 24.0259 - 1 = 23.0259, which is -ln(1e-10).
    EXPECT_NEAR(k.logFloorIntercept + k.logFloorSlope * c.limitLog, -std::log(c.limitLog), 1e-9);
    EXPECT_DOUBLE_EQ(k.derivativeStep, c.derivative) << c.options;
    EXPECT_DOUBLE_EQ(k.rhoMargin, c.rho) << c.options;
    EXPECT_DOUBLE_EQ(k.scaleLowerBound, c.scale) << c.options;
    EXPECT_EQ(k.seed, c.seed) << c.options;
    EXPECT_EQ(k.seedGiven, c.seedGiven) << c.options;
    EXPECT_EQ(k.nDraw, 20);
  }
}

TEST(LdvStatementsTest, PrintSwitchesAndTwoStepSettings) {
  // PRINTALL turns on CORRB and COVB but not the iteration print, and NOPRINT wins over all three
  // print options beside it. The second stage is 0 without HECKIT, 2 with it and 1 for
  // SECONDSTAGE=MLE, which also clears UNCORRECTED.
  struct Case {
    const char* options;
    bool print, corrB, covB, itPrint;
    int32_t secondStage;
    bool uncorrected;
  } const cases[] = {
      {"printall", true, true, true, false, 0, false},
      {"noprint printall itprint corrb", false, false, false, false, 0, false},
      {"corrb itprint", true, true, false, true, 0, false},
      {"heckit", true, false, false, false, 2, false},
      {"heckit(uncorrected)", true, false, false, false, 2, true},
      {"heckit(uncorrected secondstage=mle)", true, false, false, false, 1, false},
  };
  for (const Case& c : cases) {
    Parsed parsed;
    parseProgram(std::string("proc drav data=a ") + c.options + "; model s = z; model y = x;",
                 parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << c.options;
    Step step;
    // Found from the option text, this both picks the program to run and serves as the expected
    // twoStep below.
    const bool heckit = std::string(c.options).find("heckit") != std::string::npos;
    if (!heckit) {  // one MODEL statement unless two-step
      parseProgram(std::string("proc drav data=a ") + c.options + "; model y = x;", parsed);
    }
    ASSERT_EQ(step.process(parsed), 0) << c.options;
    const limdep::ProcedureContext& k = step.context;
    EXPECT_EQ(k.printEnabled, c.print) << c.options;
    EXPECT_EQ(k.corrB, c.corrB) << c.options;
    EXPECT_EQ(k.covB, c.covB) << c.options;
    EXPECT_EQ(k.optimizerDetailPrint, c.itPrint) << c.options;
    EXPECT_EQ(k.twoStep, heckit) << c.options;
    EXPECT_EQ(k.optTwoStepSecondStage, c.secondStage) << c.options;
    EXPECT_EQ(k.twoStepUncorrected, c.uncorrected) << c.options;
  }
}

TEST(LdvStatementsTest, StatementsReachTheirRecords) {
  Parsed parsed;
  parseProgram(
      "proc drav data=a outest=e; by g; id i; freq f; weight w / nonormalize; class c d;"
      " model y1 y2 = x1 x2 / noint limit1=zero discrete(order=data dist=logit)"
      "   selectvar=(direction=forward criter=aic maxsteps=4 lstop=0.5 retain(x1));"
      " endogenous z ~ censored(lb=0);"
      " hetero y1 ~ h1 h2 / link=linear square;"
      " output out=o xbeta mills;"
      " random intercept x1 / subject=g method=halton(ndraw=30 start=5 prime=(2 3));"
      " restrict x1 = x2; test 't' x1 = 0, x2 = 0 / wald lr; bounds x1 >= 0; init x1 = 0.5;"
      " effect s = spline(x1); prior x1 ~ t(location=1 df=4);",
      parsed);
  ASSERT_TRUE(parsed.parse.errors.empty()) << parsed.parse.errors[0].text;
  Step step;
  ASSERT_EQ(step.process(parsed), 0);
  const limdep::StepStatements& st = step.context.statements;
  // Sizes are asserted before most of the indexing, so that a missing record ends the test instead
  // of being read past the end of its vector.
  ASSERT_EQ(st.models.size(), 1u);
  const limdep::ModelStatementRecord& m = st.models[0];
  ASSERT_EQ(m.dependents.size(), 2u);
  EXPECT_STREQ(m.dependents[1]->text, "y2");
  EXPECT_EQ(m.effects.count, 2);
  EXPECT_TRUE(m.noInt);
  EXPECT_EQ(m.limit1, 1);
  EXPECT_TRUE(m.response.discrete);
  // ORDER= is kept as a letter, here D for DATA, while DIST= and the selection keywords become
  // numbers.
  EXPECT_EQ(m.response.order, 'D');
  EXPECT_EQ(m.response.distribution, 2);
  EXPECT_EQ(m.selectVar, 2);
  EXPECT_EQ(m.selectDirection, 1);
  EXPECT_EQ(m.selectCriterion, 1);
  EXPECT_TRUE(m.selectMaxStepsGiven);
  EXPECT_EQ(m.selectMaxSteps, 4);
  EXPECT_DOUBLE_EQ(m.selectStop, 0.5);
  EXPECT_EQ(m.retain.count, 1);
  ASSERT_EQ(st.endogenous.size(), 1u);
  EXPECT_TRUE(st.endogenous[0].response.censored);
  // The count is of items, not of options: lb, = and 0 make three.
  EXPECT_EQ(st.endogenous[0].response.censoredItems.count, 3);
  EXPECT_EQ(step.context.endogenousCount, 1);
  ASSERT_EQ(st.hetero.size(), 1u);
  EXPECT_STREQ(st.hetero[0].dependent->text, "y1");
  EXPECT_EQ(st.hetero[0].effects.count, 2);
  EXPECT_EQ(st.hetero[0].link, 2);
  EXPECT_TRUE(st.hetero[0].square);
  ASSERT_EQ(st.outputs.size(), 1u);
  // Request n is bit n - 1, so 3 and 7 give 4 + 64 = 68.
  EXPECT_EQ(st.outputs[0].requests, (1u << 2) | (1u << 6));  // XBETA 3, MILLS 7
  ASSERT_EQ(st.random.size(), 1u);
  const limdep::RandomStatementRecord& r = st.random[0];
  // INTERCEPT becomes a flag and leaves the effect list, which then holds x1 alone.
  EXPECT_TRUE(r.intercept);
  EXPECT_EQ(r.effects.count, 1);
  EXPECT_EQ(r.method, 3);
  EXPECT_EQ(r.draws, 30);
  EXPECT_EQ(r.start, 5);
  EXPECT_EQ(r.primes, (std::vector<double>{2, 3}));
  EXPECT_EQ(step.context.randomParameters, 1);
  ASSERT_EQ(st.tests.size(), 1u);
  // Kind k is the bit 0x80 >> k, counted from the top of the byte: kinds 0, 1 and 4 give 0x80,
  // 0x40 and 0x08, together 0xC8.
  EXPECT_EQ(st.tests[0].testKinds, 0x80 | 0x08 | 0x40);  // WALD gives kinds 0 and 4, LR 1
  EXPECT_EQ(st.priors.size(), 1u);
  EXPECT_EQ(st.priors[0].distribution, 6);
  EXPECT_EQ(st.effects.size(), 1u);
  EXPECT_EQ(step.context.restrictCount, 1);
  // Statements are counted, not equations: this TEST holds two equations, as the store shows
  // below.
  EXPECT_EQ(step.context.testCount, 1);
  EXPECT_EQ(step.context.boundsCount, 1);
  EXPECT_EQ(step.context.byVariableCount, 1);
  EXPECT_NE(st.freq, nullptr);
  EXPECT_TRUE(procFlag(st.weight, limdep::pos::weightflag::kNoNormalize));
  EXPECT_EQ(st.classes->values[0].count, 2);
  EXPECT_STREQ(step.context.outestDataSet->text, "e");
  EXPECT_STREQ(step.context.outputDataSet->text, "o");
  const limdep::RestrictionStore& store = *step.context.restrictions;
  EXPECT_EQ(store.restricts.size(), 1u);
  EXPECT_EQ(store.tests.size(), 1u);
  // The label is stored without its quotes.
  EXPECT_EQ(store.tests[0].label, "t");
  EXPECT_EQ(store.tests[0].equations.size(), 2u);
  EXPECT_EQ(store.bounds.size(), 1u);
  ASSERT_EQ(store.inits.size(), 1u);
  // An INIT entry is the parameter's name record, which carries the start itself.
  EXPECT_DOUBLE_EQ(store.inits[0]->value, 0.5);
}

TEST(LdvStatementsTest, EffectListsGoThroughTheHook) {
  testing_output::KeptCatalogue catalogue;
  // Without a hook the reader keeps every effect item for the effect language, which parses
  // them once the data set is open; a hook sees each list as it is read and may refuse it.
  Parsed parsed;
  parseProgram("proc drav data=a; model y = a*b;", parsed);
  Step plain;
  EXPECT_EQ(plain.process(parsed), 0);
  ASSERT_EQ(plain.context.statements.models.size(), 1u);
  // The items of a*b are a, * and b, still unparsed.
  EXPECT_EQ(plain.context.statements.models[0].effects.count, 3);
  Step hooked;
  static int calls = 0;
  // The lambda captures nothing, so the counter has to be static; it is reset here because it
  // would keep its value if the test ran again in the same process.
  calls = 0;
  hooked.context.effectHook = [](limdep::ProcedureContext&, const ProcStatement*,
                                 const limdep::LdvItemList& effects) {
    ++calls;
    // Any other count would be refused with 2000, so the status 0 expected below also shows that
    // the hook saw the whole list.
    return effects.count == 3 ? 0 : 2000;
  };
  // The same parse is processed a second time, so a step must leave it fit for reuse. One MODEL
  // statement has one effect list, hence one call.
  EXPECT_EQ(hooked.process(parsed), 0);
  EXPECT_EQ(calls, 1);
}

TEST(LdvStatementsTest, RestrictionsAfterTheSecondModelOfATwoStepModelFillTheSecondStore) {
  Parsed parsed;
  parseProgram(
      "proc drav data=a heckit; restrict a = 1; model s = z; restrict b = 2; model y = x;"
      " restrict c = 3; bounds d > 0;",
      parsed);
  ASSERT_TRUE(parsed.parse.errors.empty());
  Step step;
  ASSERT_EQ(step.process(parsed), 0);
  ASSERT_NE(step.context.secondRestrictions, nullptr);
  // The second MODEL statement is the divide, not the first: a and b both land in the first store
  // although b follows a MODEL, and only c and d go to the second.
  EXPECT_EQ(step.context.restrictions->restricts.size(), 2u);
  EXPECT_EQ(step.context.secondRestrictions->restricts.size(), 1u);
  // Names in the store are in upper case, whatever the program wrote.
  EXPECT_EQ(step.context.secondRestrictions->restricts[0].left[0].first->text, "C");
  EXPECT_EQ(step.context.secondRestrictions->bounds.size(), 1u);
}

TEST(LdvStatementsTest, ModelStatementsWithoutEqualsOrDependentAreRefused) {
  // In turn: no equals sign, no dependent, a number among the dependents, and a HETERO without its
  // tilde.
  for (const char* model : {"model y x;", "model = x;", "model y 3 = x;", "hetero y x;"}) {
    Parsed parsed;
    parseProgram(std::string("proc drav data=a; ") + model, parsed);
    ASSERT_TRUE(parsed.parse.errors.empty()) << model;
    Step step;
    EXPECT_EQ(step.process(parsed), kProcStatusStatementError) << model;
    // The first error ends the reading: the HETERO program has no MODEL statement either, yet a
    // single line is logged.
    EXPECT_EQ(step.log.lines.size(), 1u) << model;
  }
}

}  // namespace
