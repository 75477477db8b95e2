// The MODEL statement handler: the records it fills from parsed statements, and every refusal
// with its message number.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/handlers/model_statement.h"

namespace {

using ssm_test::endCode;
using ssm_test::names;
using ssm_test::Step;

// The names a typical step declares before MODEL: TREND level, COMP season of STATE s, IRREG
// noise, and the data-set variables y, z, x1, x2, start.
void declareComponents(Step& step) {
  ssm::SspContext& c = step.context;
  step.declare("level", &c.decls.trendNames, true);
  step.declare("s", &c.decls.stateNames, false);
  step.declare("season", &c.decls.compNames, true);
  step.declare("season2", &c.decls.compNames, true);
  step.declare("noise", &c.decls.irregNames, true);
  step.fake.dataVariable("y", 1);
  step.fake.dataVariable("z", 2);
  step.fake.dataVariable("x1", 3);
  step.fake.dataVariable("x2", 4);
  step.fake.dataVariable("start", 5);
}

TEST(SspModelTest, RecordsResponseTermsRegressorsPrintFlagsAndFlowForm) {
  Step step;
  declareComponents(step);
  step.parse(
      "proc ssm data=a;\n"
      "model y = level x1 season noise x2 / print=(smooth ao) dist$(begin=start);\n"
      "model z = level / print=forecasts accumulate(start=start);\n"
      "run;");
  ASSERT_EQ(ssm::sspHandleModel(step.context), 0);
  const ssm::SspContext& c = step.context;
  ASSERT_EQ(c.decls.modelCount, 2);
  EXPECT_EQ(names(c.decls.responseSymbols), (std::vector<std::string>{"y", "z"}));
  const ssm::SspModelDecl& first = c.decls.modelDecls[0];
  EXPECT_EQ(ssm::sspSymbolName(first.response), "y");
  EXPECT_EQ(names(first.terms), (std::vector<std::string>{"level", "x1", "season", "noise", "x2"}));
  EXPECT_EQ(names(c.decls.modelTermLists[0]), names(first.terms));
  EXPECT_EQ(names(first.regressionVariables), (std::vector<std::string>{"x1", "x2"}));
  EXPECT_EQ(first.printFilter, 0);
  EXPECT_EQ(first.printSmooth, 1);
  EXPECT_EQ(first.printAo, 1);
  EXPECT_EQ(first.distribute, 1);
  EXPECT_EQ(first.accumulate, 0);
  EXPECT_EQ(ssm::sspSymbolName(first.startVariable), "start");
  const ssm::SspModelDecl& second = c.decls.modelDecls[1];
  EXPECT_EQ(second.printFilter, 1);
  EXPECT_EQ(second.accumulate, 1);
  EXPECT_EQ(second.distribute, 0);
  EXPECT_EQ(second.regressionVariables.count, 0);
  // Assembly fields stay 0.
  EXPECT_EQ(first.compTermCount, 0);
  EXPECT_EQ(first.firstAugColumn, 0);
}

TEST(SspModelTest, PrintAllAndNoPrintDecideEveryPrintFlag) {
  for (const int printAll : {0, 1}) {
    Step step;
    declareComponents(step);
    step.parse("proc ssm; model y = level / print=smooth; run;");
    step.context.options.printAll = printAll;
    step.context.options.noPrint = 1 - printAll;
    ssm::sspHandleModel(step.context);
    const ssm::SspModelDecl& m = step.context.decls.modelDecls[0];
    EXPECT_EQ(m.printFilter, printAll);
    EXPECT_EQ(m.printSmooth, printAll);
    EXPECT_EQ(m.printAo, printAll);
  }
}

// A program variable computed from the data may be a response; a program variable that is
// only assigned may be a term (a regressor).
TEST(SspModelTest, ProgramVariablesServeAsResponsesAndRegressors) {
  Step step;
  declareComponents(step);
  step.fake.programVariable("logy");
  step.fake.symbol("trendx")->attribute25 = 0x80;  // assigned by the program
  step.parse("proc ssm; model logy = level trendx; run;");
  ASSERT_EQ(ssm::sspHandleModel(step.context), 0);
  EXPECT_EQ(names(step.context.decls.modelDecls[0].regressionVariables),
            (std::vector<std::string>{"trendx"}));
}

struct Refusal {
  const char* statements;  // after "proc ssm;"
  int32_t message;
  std::vector<std::string> arguments;
  std::function<void(Step&)> extra;  // further set-up, or empty
};

TEST(SspModelTest, RefusalsGiveTheirMessageAndEndTheStep) {
  const Refusal cases[] = {
      {"output;", 14, {}, {}},
      {"model y = x1;", 16, {"y"}, {}},
      {"model y;", 16, {"y"}, {}},
      {"model q = level;", 10, {"q"}, {}},  // q: neither data nor computed from the data
      {"model t = level;", 10, {"t"}, [](Step& s) { s.fake.dataVariable("t", 9, 'c'); }},
      {"model y = level x1 level;", 15, {"level"}, {}},
      // A STATE name carries no term mark: its COMP is the term to use.
      {"model y = s;", 11, {"s"}, {}},
      {"model y = level w;", 11, {"w"}, {}},  // an unknown variable
      {"model y = level; model z = season y;", 12, {"y"}, {}},
      {"model y = level; model y = season;", 13, {"y"}, {}},
      {"model y = level / dist(begin=start) accum(start=start);", 18, {}, {}},
      {"model y = level c;", 201, {"c"}, [](Step& s) { s.fake.dataVariable("c", 8, 'c'); }},
  };
  for (const Refusal& r : cases) {
    Step step;
    declareComponents(step);
    if (r.extra) r.extra(step);
    step.parse(std::string("proc ssm; ") + r.statements + " run;");
    EXPECT_EQ(endCode([&] { ssm::sspHandleModel(step.context); }), ssm::kSspEndStatement)
        << r.statements;
    EXPECT_TRUE(step.host.said(r.message, r.arguments))
        << r.statements << ": " << (step.host.log.empty() ? "" : step.host.log.back().text);
  }
}

// COMP season and season2 both load STATE s; COMP other loads t (the COMP records as the COMP
// handler leaves them, one per COMP name).
void compStates(Step& step) {
  ssm::SspContext& c = step.context;
  c.stepPool = step.pool;
  c.decls.compDeclCount = c.decls.compNames.count;
  c.decls.compDecls = ssm::sspStepArray<ssm::SspCompDecl>(c, c.decls.compDeclCount);
  for (int32_t k = 0; k < c.decls.compDeclCount; ++k) {
    const std::string comp = ssm::sspSymbolName(c.decls.compNames.items[k]);
    c.decls.compDecls[k].stateSymbol = step.fake.symbol(comp == "other" ? "t" : "s");
  }
}

// A step the MODEL handler accepts (message 0), or refuses with the message and its arguments.
struct Outcome {
  const char* statements;
  int32_t message;
  std::vector<std::string> arguments;
};

void expectOutcome(Step& step, const Outcome& k) {
  step.parse(k.statements);
  if (k.message == 0) {
    EXPECT_EQ(ssm::sspHandleModel(step.context), 0) << k.statements;
    return;
  }
  EXPECT_EQ(endCode([&] { ssm::sspHandleModel(step.context); }), ssm::kSspEndStatement)
      << k.statements;
  EXPECT_TRUE(step.host.said(k.message, k.arguments)) << k.statements;
}

TEST(SspModelTest, TwoComponentsOfOneStateAreRefusedInOneModelOnly) {
  const Outcome cases[] = {
      {"proc ssm; model y = season other; model z = season2; run;", 0, {}},
      {"proc ssm; model y = other season level season2; run;", 217, {"season", "season2"}},
  };
  for (const Outcome& k : cases) {
    Step step;
    declareComponents(step);
    step.declare("other", &step.context.decls.compNames, true);
    compStates(step);
    expectOutcome(step, k);
  }
}

// DEPLAG dy belongs to y and lags y and z; DEPLAG dq belongs to y and lags q, which is no
// response (the DEPLAG record as its handler leaves it).
void deplagOfY(Step& step, const std::string& name) {
  ssm::SspContext& c = step.context;
  step.declare(name, &c.decls.deplagNames, true);
  c.stepPool = step.pool;
  c.decls.deplagDeclCount = 1;
  c.decls.deplagDecls = ssm::sspStepArray<ssm::SspDeplagDecl>(c, 1);
  ssm::SspDeplagDecl& d = c.decls.deplagDecls[0];
  d.name = step.fake.symbol(name);
  d.response = step.fake.symbol("y");
  static HostProgramSymbol* lagged[2];  // outlives the step's pool, which holds the record
  lagged[0] = step.fake.symbol("y");
  lagged[1] = step.fake.symbol(name == "dq" ? "q" : "z");
  d.laggedVariables.items = lagged;
  d.laggedVariables.count = 2;
}

TEST(SspModelTest, DeplagTermsBelongToTheirResponseAndLagOnlyResponses) {
  const struct {
    const char* deplag;
    Outcome outcome;
  } cases[] = {
      {"dy", {"proc ssm; model y = level dy; model z = level; run;", 0, {}}},
      {"dy", {"proc ssm; model y = level; model z = level dy; run;", 33, {"z", "y"}}},
      {"dq", {"proc ssm; model y = level dq; run;", 33, {"y", "q"}}},
  };
  for (const auto& k : cases) {
    Step step;
    declareComponents(step);
    deplagOfY(step, k.deplag);
    expectOutcome(step, k.outcome);
  }
}

TEST(SspModelTest, ACompilerInItsErrorStateEndsTheStepWithoutAMessage) {
  Step step;
  declareComponents(step);
  step.parse("proc ssm; model y = level; run;");
  step.fake.compiler.errorWord = 1;
  EXPECT_EQ(endCode([&] { ssm::sspHandleModel(step.context); }), ssm::kSspEndNoCompiler);
  EXPECT_TRUE(step.host.log.empty());
}

}  // namespace
