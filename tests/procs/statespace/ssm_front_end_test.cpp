// A whole state space step through the main routine and the statement front end: the handlers'
// order, the trial runs with their markers, the assembly steps in their order, the refusals that
// end the step, and the release of the step's objects exactly once. The program is a C++
// function over the stand-in compiler's symbols.
#include "procs/statespace/step/front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "host/output/output_system.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/handlers/deplag_statement.h"
#include "procs/statespace/step/step_main.h"
#include "runtime/abort_handler.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "ssm_front_step.h"

namespace {

using front_step::FrontStep;
using front_step::recordingSteps;
using front_step::stepOf;

constexpr const char* kLocalLevel =
    "proc ssm data=a; parms a; state s(1) t(g)=(t1) cov(d)=(a); comp c = s[1];"
    " irreg e variance=v; model y = c e; run;";

TEST(SspFrontEndTest, AssemblyStepsRunInOrderAfterTheTrialRuns) {
  FrontStep step(kLocalLevel);
  step.fake.dataVariable("y", 1);
  *step.fake.symbol("a")->value = 0.25;  // the parameter's value before the trial runs
  step.rows = 7;
  step.program = [&](int32_t) {
    // The program computes the transition and leaves parameters and responses alone.
    *step.fake.find("t1")->value = 0.9;
  };
  ASSERT_EQ(step.run(recordingSteps()), 0) << (step.host.log.empty() ? "" : step.host.log[0].text);
  // Parameter markers are restored before the derivative blocks; the adjoint work and the
  // variance list are skipped by neither NOEFFDER nor the adjoint switch here (adjoint on).
  const std::vector<std::string> expected = {
      "layout",       "a=.",           "t1=?",     "derivs a=0.250000",
      "filter",       "assemble",      "expand",   "obsConstant0",
      "obsConstant1", "stateConstant", "elements", "deps",
      "varying",      "classify",      "load 0+7", "eval"};
  EXPECT_EQ(step.calls, expected);
  EXPECT_EQ(step.runs, 4);  // three trial runs and the last run
  EXPECT_EQ(step.context.model.observationConstant, 1);
  EXPECT_EQ(step.context.model.observationConstantAll, 0);
  EXPECT_EQ(step.frees, 1);
  EXPECT_EQ(step.context.released, 1);
  EXPECT_EQ(step.context.stepPool, nullptr);
  // The zero symbol takes the first free name.
  ASSERT_NE(step.fake.find("_ZERO_SYMB_"), nullptr);
  // y is the only input variable.
  EXPECT_EQ(step.context.data.inputValueBytes, 8);
}

TEST(SspFrontEndTest, ATransitionThatTheProgramLeavesAloneKeepsTheMarker) {
  FrontStep step(kLocalLevel);
  step.fake.dataVariable("y", 1);
  ASSERT_EQ(step.run(recordingSteps()), 0);
  EXPECT_EQ(step.calls[2], "t1=.A");
}

TEST(SspFrontEndTest, MissingStepsAreSkippedWithANote) {
  FrontStep step(kLocalLevel);
  step.fake.dataVariable("y", 1);
  EXPECT_EQ(step.run(), 0);
  EXPECT_TRUE(step.noted("sspLayoutStateVector is not available"));
  EXPECT_TRUE(step.noted("sspAssembleSystem is not available"));
  EXPECT_EQ(step.frees, 1);
}

TEST(SspFrontEndTest, RefusalsEndTheStepAndReleaseOnce) {
  struct Case {
    const char* name;
    std::function<void(FrontStep&)> arrange;
    int32_t status;
    int32_t message;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"program assigns a parameter",
       [](FrontStep& s) { s.program = [&s](int32_t) { *s.fake.find("a")->value = 1.0; }; },
       3000,
       58,
       {"a"}},
      {"program assigns a response",
       [](FrontStep& s) {
         s.program = [&s](int32_t run) {
           if (run == 1) *s.fake.find("y")->value = 2.0;
         };
       },
       3000,
       58,
       {"y"}},
      {"compile errors", [](FrontStep& s) { s.counts.semanticErrors = 1; }, 1, 56, {}},
      {"character input",
       [](FrontStep& s) { s.fake.dataVariable("name", 2, 'c'); },
       3000,
       63,
       {"name"}},
      {"run error on the last run", [](FrontStep& s) { s.errorFlagOnRun = 4; }, 3000, 93, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontStep step(kLocalLevel);
    step.fake.dataVariable("y", 1);
    c.arrange(step);
    ssm::SspAssemblySteps steps = recordingSteps();
    EXPECT_EQ(step.run(steps), c.status);
    EXPECT_TRUE(step.host.said(c.message, c.arguments));
    EXPECT_EQ(step.frees, 1);
    EXPECT_EQ(step.context.released, 1);
    // Nothing after a refusal loads data.
    for (const std::string& call : step.calls) EXPECT_EQ(call.rfind("load", 0), std::string::npos);
  }
}

TEST(SspFrontEndTest, WithoutACompilerTheStepEndsWith1012) {
  FrontStep step(kLocalLevel);
  step.host.table.compilerOps = nullptr;
  EXPECT_EQ(step.run(), ssm::kSspEndNoCompiler);
  EXPECT_TRUE(step.host.said(2));
  EXPECT_EQ(step.frees, 0);
  EXPECT_EQ(step.context.released, 1);
}

TEST(SspFrontEndTest, ASyntaxErrorEndsTheStepWith2000) {
  FrontStep step("proc ssm data=a; model = ; run;");
  EXPECT_EQ(step.run(), ssm::kSspEndSyntax);
  EXPECT_EQ(step.frees, 1);
}

TEST(SspFrontEndTest, BothZeroNamesTakenDefineNoZeroSymbol) {
  FrontStep step(kLocalLevel);
  step.fake.dataVariable("y", 1);
  step.fake.symbol("_ZERO_SYMB_");
  step.fake.symbol("_ZERO_SYMB_ZERO_");
  ssm::SspAssemblySteps steps;
  steps.layoutStateVector = [](ssm::SspContext& c) {
    stepOf(c)->calls.push_back(c.zeroSymbolDefined != 0 ? "zero" : "none");
    return 0;
  };
  ASSERT_EQ(step.run(steps), 0);
  EXPECT_EQ(step.calls, std::vector<std::string>{"none"});

  FrontStep second(kLocalLevel);
  second.fake.dataVariable("y", 1);
  second.fake.symbol("_ZERO_SYMB_");
  ASSERT_EQ(second.run(), 0);
  EXPECT_NE(second.fake.find("_ZERO_SYMB_ZERO_"), nullptr);
}

TEST(SspFrontEndTest, AnAssemblyFailureEndsTheStepWithItsResult) {
  FrontStep step(kLocalLevel);
  step.fake.dataVariable("y", 1);
  ssm::SspAssemblySteps steps = recordingSteps();
  steps.assembleSystem = [](ssm::SspContext&) { return 7; };
  EXPECT_EQ(step.run(steps), 7);
  EXPECT_EQ(step.frees, 1);
  EXPECT_EQ(step.calls.back(), "filter");
}

TEST(SspFrontEndTest, TheStepEndCallbackAndTheMainRoutineReleaseOnce) {
  FrontStep step(kLocalLevel);
  step.fake.dataVariable("y", 1);
  ASSERT_EQ(step.run(), 0);
  ssm::sspOnStepAbort(&step.context);  // after the main routine: nothing more
  EXPECT_EQ(step.frees, 1);

  // The callback first, then the main routine's release.
  FrontStep early(kLocalLevel);
  early.fake.dataVariable("y", 1);
  early.context.host = &early.host.table;
  ASSERT_EQ(ssm::sspParseAndCompile(early.context, {}), 0);
  ssm::sspOnStepAbort(&early.context);
  EXPECT_EQ(early.frees, 1);
  EXPECT_EQ(early.context.stepPool, nullptr);
  ssm::sspReleaseStep(early.context);
  EXPECT_EQ(early.frees, 1);
  ssm::sspOnStepAbort(nullptr);
}

TEST(SspFrontEndTest, ParameterInputAndOutputTogetherAreNotRun) {
  FrontStep step(
      "proc ssm data=a inparm$=p outparm$=q; parms a; state s(1) t(g)=(t1) cov(d)=(a);"
      " comp c = s[1]; model y = c; run;");
  step.fake.dataVariable("y", 1);
  step.host.variables = {{"Parameter", "", ""}, {"Type", "", ""}};
  ssm::SspAssemblySteps steps = recordingSteps();
  EXPECT_EQ(step.run(steps), 0);
  EXPECT_TRUE(step.host.said(5011));
  EXPECT_EQ(std::count(step.calls.begin(), step.calls.end(), "eval"), 0);
}

TEST(SspFrontEndTest, AParameterDataSetNeedsParameterAndType) {
  FrontStep step(
      "proc ssm data=a inparm$=p; parms a; state s(1) t(g)=(t1) cov(d)=(a);"
      " comp c = s[1]; model y = c; run;");
  step.fake.dataVariable("y", 1);
  step.host.variables = {{"Parameter", "", ""}};
  EXPECT_EQ(step.run(), 1);
  EXPECT_TRUE(step.host.said(5010));
  EXPECT_EQ(step.runs, 0);  // refused before the program runs
}

// The DEPLAG listing, line by line, of a declaration with lag values and one with estimated
// coefficients.
TEST(SspFrontEndTest, TheDeplagListingShowsEveryTerm) {
  ssm_test::TestHost host;
  ssm_test::FakeCompilerDeclA fake;
  ssm::SspDeplagDecl d{};
  d.name = fake.symbol("dy");
  d.response = fake.symbol("y");
  HostProgramSymbol* lagged[] = {fake.symbol("y"), fake.symbol("x")};
  d.laggedVariables.items = lagged;
  d.laggedVariables.count = 2;
  int32_t lagCounts[] = {2, 1};
  int32_t lags0[] = {1, 4};
  int32_t lags1[] = {2};
  int32_t* lagLists[] = {lags0, lags1};
  double values0[] = {0.5, -0.25};
  double values1[] = {0};
  double* values[] = {values0, values1};
  int32_t given[] = {1, 0};
  int32_t estimated[] = {0, 1};
  ssm::SspSymbolList symbols[2] = {};
  d.lagCounts = lagCounts;
  d.lagLists = lagLists;
  d.coefficientValues = values;
  d.valuesGiven = given;
  d.estimated = estimated;
  d.coefficientSymbols = symbols;
  ssm::sspDumpDeplag(&host.table, &d, 1);
  std::vector<std::string> lines;
  for (const ssm_test::LogLine& line : host.log) lines.push_back(line.text);
  const std::vector<std::string> expected = {
      "-- Deplag structure information --",
      "-- Deplag Statement Name: dy",
      "-- Model Variable Name: y",
      "-- Number of Lag Terms: 2",
      "-- ----------------- ",
      "-- Lag Variable Name: y",
      "-- Number of Lags Specified: 2",
      "Lags =    1  4",
      "-- 2 Coefficient Values Specified: ",
      "Values =         0.5     -0.25",
      "-- Number of Type 2 Parameters = 0 ",
      "-- ----------------- ",
      "-- Lag Variable Name: x",
      "-- Number of Lags Specified: 1",
      "Lags =    2",
      "-- Number of Type 2 Parameters = 1 ",
      "-- ----------------- ",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace

namespace {

// The statements of an example program without its LIBNAME statement and its programming
// statements (an assignment: a name followed by "="), which the stand-in compiler cannot run;
// the assigned names become program variables of the step.
std::string exampleStatements(const std::string& file, std::vector<std::string>& assigned) {
  std::ifstream in(std::string(TM_EXAMPLES_DIR) + "/programs/" + file);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  // Drop the comment.
  const size_t open = text.find("/*");
  if (open != std::string::npos) text.erase(open, text.find("*/") + 2 - open);
  std::string kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) break;
    std::string statement = text.substr(start, end + 1 - start);
    start = end + 1;
    const size_t first = statement.find_first_not_of(" \n\t");
    if (first == std::string::npos) continue;
    statement.erase(0, first);
    const size_t word = statement.find_first_of(" =(;");
    const size_t next = statement.find_first_not_of(' ', word);
    if (statement.rfind("libname", 0) == 0) continue;
    if (next != std::string::npos && statement[next] == '=') {
      assigned.push_back(statement.substr(0, word));
      continue;
    }
    kept += statement + "\n";
  }
  return kept;
}

TEST(SspFrontEndTest, TheExampleProgramsPassTheStatementHandlers) {
  struct Example {
    const char* file;
    std::vector<std::string> variables;  // of the data set, in order
  };
  const Example examples[] = {
      {"nile_ssm_level.tm", {"date", "flow"}},
      {"airline_ssm_bsm.tm", {"date", "logair"}},
      {"ukgas_ssm.tm", {"date", "gas", "loggas"}},
      {"driver_deaths_ssm_law.tm", {"date", "deaths", "logdeaths", "law", "month"}},
      {"seatbelts_ssm_bivariate.tm", {"date", "front", "rear", "logfront", "logrear", "law"}},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.file);
    std::vector<std::string> assigned;
    const std::string text = exampleStatements(example.file, assigned);
    FrontStep step(text);
    for (size_t k = 0; k < example.variables.size(); ++k) {
      step.fake.dataVariable(example.variables[k], static_cast<int32_t>(k + 1));
      step.host.variables.push_back({example.variables[k], "", ""});
    }
    for (const std::string& name : assigned) step.fake.programVariable(name);
    ssm::SspAssemblySteps steps = recordingSteps();
    // The layout stand-in only marks every component used (the EVAL statements need that).
    steps.layoutStateVector = [](ssm::SspContext& c) {
      for (int32_t i = 0; i < c.decls.trendDeclCount; ++i) c.decls.trendDecls[i].used = 1;
      for (int32_t i = 0; i < c.decls.stateDeclCount; ++i) c.decls.stateDecls[i].used = 1;
      for (int32_t i = 0; i < c.decls.compDeclCount; ++i) c.decls.compDecls[i].used = 1;
      return stepOf(c)->calls.push_back("layout"), 0;
    };
    // As many rows as the shortest example data set (Nile), so that every season fits.
    step.rows = 100;
    EXPECT_EQ(step.run(steps), 0) << text
                                  << (step.host.log.empty() ? "" : step.host.log.back().text);
    EXPECT_EQ(step.calls.back(), "eval");
  }
}

}  // namespace

namespace {

// A trap raised in a BY group's set-up reaches the host-error handler that the main routine
// installs after the front end: message 230, and the next group is read. Before the handler
// existed the trap ended the process.
TEST(SspFrontEndTest, AHostTrapAbandonsOneByGroupThroughTheMainRoutinesHandler) {
  FrontStep step(
      "proc ssm data=a; by g; parms a; state s(1) t(g)=(t1) cov(d)=(a);"
      " comp c = s[1]; model y = c; run;");
  rtBindHost(step.realHost->services());
  step.fake.dataVariable("g", 1);
  step.fake.dataVariable("y", 2);
  step.host.variables = {{"g", "", ""}, {"y", "", ""}};
  step.rows = 5;
  step.host.table.byGroups = [](ProcHost*, ProcDataSet*, const int32_t*, const uint8_t*, int32_t,
                                int32_t, ProcByGroups* out) {
    static const int64_t starts[] = {0, 2, 5};
    out->count = 2;
    out->starts = starts;
    return 0;
  };
  ssm::SspAssemblySteps steps = recordingSteps();
  steps.loadInputData = [](ssm::SspContext& c) {
    stepOf(c)->calls.push_back("load " + std::to_string(c.data.byFirstRow));
    if (c.data.byFirstRow == 0) rtRaiseTrap(kTrapFloatOverflow);
    return 0;
  };
  EXPECT_EQ(step.run(steps), 0);
  EXPECT_TRUE(step.host.said(230));
  const std::vector<std::string> tail(step.calls.end() - 3, step.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"load 0", "load 2", "eval"}));
  EXPECT_EQ(step.frees, 1);
  // The handler went with the step: the next trap goes to the frames outside it.
  HostJumpBuffer jump{};
  EXPECT_TRUE(rtRunGuarded(rtAbortHandler, jump, [] { rtRaiseTrap(kTrapFloatOverflow); }));
  rtBindHost(nullptr);
}

// The output manager binds the procedure's template store (the host holds QORHELP.TMPLNUV) and
// keeps the manager's attribute 1334, whether the step's graphs are drawn.
TEST(SspFrontEndTest, TheOutputManagerBindsTheTemplateStoreAndReadsItsAttribute) {
  for (const bool graphs : {false, true}) {
    host::OutputSinks sinks;
    sinks.graphs = graphs;
    host::OutputSystem system(std::move(sinks));
    const host::OutputSystem::Scope scope(&system);
    procs::procKeepHostVector(system.hostVector());
    FrontStep step(kLocalLevel);
    step.host.table.hostVector = system.hostVector();
    step.host.table.outputContext = system.stepContext();
    step.context.host = &step.host.table;
    ssm::sspOpenOutputManager(step.context);
    EXPECT_NE(step.context.output.outputManager, nullptr);
    EXPECT_EQ(step.context.output.templateStore, hostTemplateStoreService(0));
    EXPECT_TRUE(system.templatesBound());
    EXPECT_EQ(step.context.output.outputFlag1334, graphs ? 1 : 0);
    ssm::sspReleaseStep(step.context);
    procs::procKeepHostVector(nullptr);
  }
  // Without a template store the step goes on without one.
  ssm::SspContext alone{};
  ssm::sspBindTemplateStore(alone);
  EXPECT_EQ(alone.output.templateStore, nullptr);
}

// A host error in one BY group abandons that group only: message 230, and the next group is read.
TEST(SspFrontEndTest, AHostErrorAbandonsOneByGroup) {
  FrontStep step(
      "proc ssm data=a; by g; parms a; state s(1) t(g)=(t1) cov(d)=(a);"
      " comp c = s[1]; model y = c; run;");
  step.fake.dataVariable("g", 1);
  step.fake.dataVariable("y", 2);
  step.host.variables = {{"g", "", ""}, {"y", "", ""}};
  step.rows = 5;
  step.host.table.byGroups = [](ProcHost*, ProcDataSet*, const int32_t* variables, const uint8_t*,
                                int32_t count, int32_t, ProcByGroups* out) {
    static const int64_t starts[] = {0, 2, 5};
    EXPECT_EQ(count, 1);
    EXPECT_EQ(variables[0], 0);  // g, the first variable
    out->count = 2;
    out->starts = starts;
    return 0;
  };
  ssm::SspAssemblySteps steps = recordingSteps();
  steps.loadInputData = [](ssm::SspContext& c) {
    stepOf(c)->calls.push_back("load " + std::to_string(c.data.byFirstRow) + "+" +
                               std::to_string(c.data.byRowCount));
    if (c.data.byFirstRow == 0) ssm::sspOnHostError(c);
    return 0;
  };
  EXPECT_EQ(step.run(steps), 0);
  EXPECT_TRUE(step.host.said(230));
  const std::vector<std::string> tail(step.calls.end() - 3, step.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"load 0+2", "load 2+3", "eval"}));
}

}  // namespace

namespace {

// DISTRIBUTE and ACCUMULATE models: refused with DEPLAG statements (19), with a declared START
// variable (20) or both kinds together (22); otherwise counted, with note 998.
TEST(SspFrontEndTest, FlowModelChecks) {
  struct Case {
    const char* statements;
    int32_t status;
    int32_t message;
    std::vector<std::string> arguments;
    int32_t flowModels;
  };
  const Case cases[] = {
      {"model y = c / dist$(begin=start); deplag d(y) y(lags=1);", 3000, 19, {}, 0},
      {"model y = c / accumulate(start=c);", 3000, 20, {"c"}, 0},
      {"model y = c / dist$(begin=start); model z = c / accumulate(start=start);", 3000, 22, {}, 0},
      {"model y = c / accumulate(start=start); model z = c / accumulate(start=start);",
       0,
       998,
       {"2"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    FrontStep step(std::string("proc ssm data=a; parms a; state s(1) t(g)=(t1) cov(d)=(a);"
                               " comp c = s[1]; ") +
                   c.statements + " run;");
    step.fake.dataVariable("y", 1);
    step.fake.dataVariable("z", 2);
    step.fake.dataVariable("start", 3);
    EXPECT_EQ(step.run(), c.status);
    EXPECT_TRUE(step.host.said(c.message, c.arguments))
        << (step.host.log.empty() ? "" : step.host.log.back().text);
    EXPECT_EQ(step.context.decls.flowModelCount, c.flowModels);
    EXPECT_EQ(step.context.decls.lagFormResponseCount, c.flowModels);
  }
}

// DBCHECK DPLCHECK lists the DEPLAG declarations during the statement phase.
TEST(SspFrontEndTest, DplcheckListsTheDeplagDeclarations) {
  FrontStep step(
      "proc ssm data=a; parms a; state s(1) t(g)=(t1) cov(d)=(a); comp c = s[1];"
      " deplag d(y) y(lags=2); model y = c d; dbcheck dplcheck; run;");
  step.fake.dataVariable("y", 1);
  EXPECT_EQ(step.run(), 0) << (step.host.log.empty() ? "" : step.host.log.back().text);
  EXPECT_TRUE(step.noted("-- Deplag structure information --"));
  EXPECT_TRUE(step.noted("-- Deplag Statement Name: d"));
  EXPECT_TRUE(step.noted("Lags =    1  2"));
  // DEPLAG turns the adjoint gradient off and the no-derivative switch on.
  EXPECT_EQ(step.context.model.modelAdjoint, 0);
  EXPECT_EQ(step.context.model.modelNoEffDer, 1);
}

}  // namespace

namespace {

// Regressors and W= values must not use parameters.
TEST(SspFrontEndTest, DataItemsThatUseParametersAreRefused) {
  FrontStep w(
      "proc ssm data=a; parms a; state s(1) t(g)=(t1) cov(d)=(a) w(g)=(a); comp c = s[1];"
      " model y = c; run;");
  w.fake.dataVariable("y", 1);
  EXPECT_EQ(w.run(), 3000);
  EXPECT_TRUE(w.host.said(9002, {"a", "s"})) << (w.host.log.empty() ? "" : w.host.log.back().text);

  FrontStep regressor(
      "proc ssm data=a; parms a; state s(1) t(g)=(t1) cov(d)=(a); comp c = s[1];"
      " model y = c a; run;");
  regressor.fake.dataVariable("y", 1);
  EXPECT_EQ(regressor.run(), 3000);
  EXPECT_TRUE(regressor.host.said(11, {"a"}))
      << (regressor.host.log.empty() ? "" : regressor.host.log.back().text);
}

}  // namespace

namespace {

// The program may read character variables: they get a byte buffer in the compiler; a
// character response is still refused.
TEST(SspFrontEndTest, CharacterVariablesOfTheProgramGetAByteBuffer) {
  {
    FrontStep step(kLocalLevel);
    step.fake.dataVariable("y", 1);
    step.fake.dataVariable("region", 2, 'c');
    step.rows = 3;
    static std::vector<std::string> listed;
    static std::vector<int32_t> widths;
    listed.clear();
    widths.clear();
    step.fake.ops.listToText = [](HostSymbolList* list, char* bytes, const int32_t* w,
                                  HostCompiler*) -> int32_t {
      for (int32_t k = 0; k < list->count; ++k) {
        listed.emplace_back(list->items[k]->name, list->items[k]->length);
        widths.push_back(w[k]);
        list->items[k]->text = bytes;
      }
      return 0;
    };
    ASSERT_EQ(step.run(recordingSteps()), 0)
        << (step.host.log.empty() ? "" : step.host.log[0].text);
    EXPECT_EQ(listed, std::vector<std::string>{"region"});
    EXPECT_EQ(widths, std::vector<int32_t>{1});  // the host says nothing of its length
    EXPECT_EQ(step.context.data.inputValueBytes, 8);  // y alone among the numeric variables
  }
  {
    FrontStep step(kLocalLevel);
    step.fake.dataVariable("y", 1, 'c');
    step.fake.ops.listToText = [](HostSymbolList*, char*, const int32_t*, HostCompiler*) {
      return 0;
    };
    // The MODEL statement's own check comes first.
    EXPECT_EQ(step.run(recordingSteps()), 3000);
    EXPECT_TRUE(step.host.said(10, {"y"})) << (step.host.log.empty() ? "" : step.host.log[0].text);
  }
}

}  // namespace

namespace {

// The sizes the statements' numbers set are checked before anything of their size is made: a
// season longer than the rows of the data set ends the step before the layout, and a state
// vector whose filter arrays over those rows exceed the memory free for the process ends it
// after the layout, before the derivative blocks and the filter records.
TEST(SspFrontEndTest, ModelsLargerThanTheDataOrTheMemoryEndTheStepFirst) {
  const char* const season =
      "proc ssm data=a; state s(1) type=season(length=12) cov(d); comp c = s[1];"
      " irreg e; model y = c e; run;";
  for (const int64_t rows : {11, 12}) {
    FrontStep step(season);
    step.fake.dataVariable("y", 1);
    step.rows = rows;
    const int32_t status = step.run(recordingSteps());
    const bool refused = rows < 12;
    EXPECT_EQ(status, refused ? ssm::kSspEndStatement : 0) << rows;
    EXPECT_EQ(step.host.said(5062, {"s", "12", std::to_string(rows)}), refused) << rows;
    EXPECT_EQ(std::count(step.calls.begin(), step.calls.end(), "layout"), refused ? 0 : 1);
  }

  FrontStep step(kLocalLevel);
  step.fake.dataVariable("y", 1);
  step.rows = 100;
  ssm::SspAssemblySteps steps = recordingSteps();
  // A layout of 20000 states: 8 * 20000^2 * 100 bytes = 320.0 GB over the 100 rows.
  steps.layoutStateVector = [](ssm::SspContext& c) {
    c.model.stateDim = 20000;
    return stepOf(c)->calls.push_back("layout"), 0;
  };
  EXPECT_EQ(step.run(steps), ssm::kSspEndStatement);
  EXPECT_TRUE(std::any_of(step.host.log.begin(), step.host.log.end(), [](const auto& line) {
    // The message's arguments: the states, the rows, the bytes needed and the bytes free.
    return line.text.find(ssm::sspMessageText(5063, {"20000", "100", "320.0 GB"})) == 0;
  })) << (step.host.log.empty() ? "" : step.host.log.back().text);
  EXPECT_EQ(step.calls, std::vector<std::string>{"layout"});
}

}  // namespace
