// The statement processor's run settings through a step of the host: method codes, the
// diagnostic DBCHECK levels, tolerances, the profiling decision, the outlier switches and the
// NLOPTIONS block that the optimizer-options bridge fills; and how they reach the component
// record. The near-Nyquist start of a cycle is R's
//   sprintf("%.17g", 2 * pi / 2.01)   # 3.1259628393928294
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <thread>

#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "host/data/library_folders.h"
#include "host/procedure/proc_host.h"
#include "host/compiler/program_text.h"
#include "kept_catalogue.h"
#include "procs/common/procedure_frame.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_grid_bridge.h"
#include "procs/ucm/ucm_model_record.h"

namespace {

namespace fs = std::filesystem;

// One step of "proc ucm data=regions <proc options>; model sales; <statements>" read into a
// context; the step stays alive with the context.
class StatementsTest : public ::testing::Test {
 protected:
  // The CSV is copied into this test's own work folder, because read() names the data set just as
  // "regions". The environment is not read, so settings on the machine cannot change what a step
  // does.
  void SetUp() override {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    host_ = host::Host::create(options);
    fs::copy_file(fs::path(TM_TEST_DATA_DIR) / "programs/regions.csv",
                  libraries_.workFolder() / "regions.csv");
  }

  // Runs the text through the tokenizer, the program splitter and the statement parser, and
  // returns 0 or the status that ended the step. The statements are pasted in before " run;", so
  // each one must bring its own semicolon. A new step and context replace the old ones on each
  // call, so references into context_ hold only until the next read().
  int32_t read(const std::string& procOptions, const std::string& statements) {
    const std::string text =
        "proc ucm data=regions " + procOptions + "; model sales; " + statements + " run;";
    std::vector<host::Token> tokens;
    std::vector<host::ProgramMessage> errors;
    EXPECT_TRUE(host::tokenizeProgram(text, tokens, errors));
    // The log is emptied first, so a message found after this call cannot come from an earlier
    // case.
    log_.str("");
    step_ = std::make_unique<host::ProcedureStep>(
        host::StepEnvironment{
            host::hostImplOf(host_->services()), &libraries_, nullptr, nullptr, &log_, {}},
        host::splitProgram(tokens).at(0).tokens);
    context_ = std::make_unique<ucm::UcpContext>();
    context_->host = step_->table();
    // The parser ends a bad step by throwing ProcStepEnd. Turning that into a return value lets
    // the tests compare statuses such as 3000, and the log stays readable afterwards.
    try {
      ucm::ucpParseStatements(*context_);
    } catch (const procs::ProcStepEnd& end) {
      return end.status;
    }
    return 0;
  }
  // Needs a read() before it, since it works on that call's context. The record is built anew, so
  // no field can keep a value from the previous case.
  int32_t describe() {
    record_ = std::make_unique<ucm::UcpModelRecord>();
    return ucm::ucpDescribeModel(*context_, *record_);
  }

  // Members are destroyed from the last to the first. The step holds pointers to the host, the
  // libraries and the log, and the context points into the step's table, so each is declared after
  // what it uses.
  std::unique_ptr<host::Host> host_;
  testing_output::KeptCatalogue catalogue_;
  host::Libraries libraries_;
  std::ostringstream log_;
  std::unique_ptr<host::ProcedureStep> step_;
  std::unique_ptr<ucm::UcpContext> context_;
  std::unique_ptr<ucm::UcpModelRecord> record_;
};

TEST_F(StatementsTest, MethodCodesFollowTheStatementElseThePROCOption) {
  // The codes seen here are aug 0, sqrtaug 1, exact 2 and sqrtex 3, with -1 when no method is set.
  // In the last row ESTIMATE asks for exact and gets -1: the PROC option's aug does not step in
  // for it, while FORECAST, which names no method, still takes aug as 0.
  struct Case {
    const char* procOptions;
    const char* statements;
    int32_t estimate, forecast;
  } cases[] = {
      {"", "level;", -1, -1},
      {"alg=aug", "level;", 0, 0},
      {"algorithm=sqrtaug", "level; estimate; forecast;", 1, 1},
      {"alg=sqrtaug", "level; estimate alg=aug; forecast alg=exact;", 0, 2},
      {"alg=aug", "level; forecast alg=sqrtex;", 0, 3},
      {"alg=aug", "level; estimate alg=exact;", -1, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read(c.procOptions, c.statements), 0) << c.statements << log_.str();
    EXPECT_EQ(context_->run.estimateMethod, c.estimate) << c.procOptions << c.statements;
    EXPECT_EQ(context_->run.forecastMethod, c.forecast) << c.procOptions << c.statements;
  }
}

TEST_F(StatementsTest, DiagnosticLevelsReachTheComponentRecord) {
  // LIKSURFACE alone sets the two parameters to 1 and 2, PARM1= and PARM2= replace these, and
  // without LIKSURFACE both stay 0. The finite difference row is the one with technique 0. The
  // last row shows that a second DBCHECK statement is accepted and that its settings end up equal
  // to those of a step without DBCHECK.
  struct Case {
    const char* statements;
    int32_t derivative, transform;
    bool sparse;
    int32_t parm1, parm2;
    uint8_t technique;
  } cases[] = {
      {"level;", 2, 2, true, 0, 0, 1},
      {"level; dbcheck derivative=fd vartransform=identity nosparse liksurface;", 0, 0, false, 1, 2,
       0},
      {"level; dbcheck derivative=effhess vartransform=sqrt liksurface parm1=4 parm2=9;", 3, 1,
       true, 4, 9, 1},
      {"level; dbcheck derivative=analytic$ vartransform=log; dbcheck derivative=eff;", 2, 2, true,
       0, 0, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read("", c.statements), 0) << c.statements << log_.str();
    const ucm::UcpDbCheck& check = context_->run.check;
    EXPECT_EQ(check.derivativeLevel, c.derivative) << c.statements;
    EXPECT_EQ(check.transformLevel, c.transform) << c.statements;
    EXPECT_EQ(check.sparse, c.sparse) << c.statements;
    EXPECT_EQ(check.parm1, c.parm1) << c.statements;
    EXPECT_EQ(check.parm2, c.parm2) << c.statements;
    // The levels were read into the run settings above; describing the model must carry them
    // unchanged into the estimation part of the record.
    ASSERT_EQ(describe(), 0);
    EXPECT_EQ(record_->ucm.estimation.gradientMethod, c.derivative) << c.statements;
    EXPECT_EQ(record_->ucm.estimation.varianceTransform, c.transform) << c.statements;
    EXPECT_EQ(record_->ucm.estimation.technique, c.technique) << c.statements;
  }
}

TEST_F(StatementsTest, TheScaleIsProfiledWhenNothingFixesIt) {
  // A variance fixed at 2 sets the scale, so profiling goes off. A variance fixed at 0 is 0 under
  // any scale and leaves it on. An explicit PROFILE wins over a variance fixed at 1. The code is 0
  // without either option, -1 for NOPROFILE and 1 for PROFILE.
  struct Case {
    const char* statements;
    bool profiling;
    int32_t code;
  } cases[] = {
      {"level;", true, 0},
      {"level var=2 noest; irregular;", false, 0},
      {"level var=0 noest; irregular;", true, 0},
      {"level; estimate noprofile;", false, -1},
      {"level var=1 noest; irregular; estimate profile;", true, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read("", c.statements), 0) << c.statements << log_.str();
    EXPECT_EQ(context_->run.profiling, c.profiling) << c.statements;
    ASSERT_EQ(describe(), 0);
    EXPECT_EQ(record_->ucm.PROFILE, c.profiling ? 1 : 0) << c.statements;
    EXPECT_EQ(record_->ucm.syntaxPROFILE, c.code) << c.statements;
    // This field is 1 when either option was written, PROFILE included, so it is not the opposite
    // of the PROFILE field: the last case has both at 1.
    EXPECT_EQ(record_->ucm.estimation.noProfile, c.code != 0 ? 1 : 0) << c.statements;
  }
}

TEST_F(StatementsTest, TolerancesDiffuseStepsAndOutlierSwitches) {
  ASSERT_EQ(read("dtol=0.001",
                 "level; estimate maxdtol=0.5 extradiffuse=3;"
                 " forecast maxdtol=0.25 nfilt=7 noestcheck;"
                 " outlier print=detail;"),
            0)
      << log_.str();
  ASSERT_EQ(describe(), 0);
  const uv_ucm& u = record_->ucm;
  EXPECT_EQ(u.estimation.dtolEstimate, 0.001);  // the PROC statement's tolerance wins
  EXPECT_EQ(u.forecast.dtolForecast, 0.001);
  EXPECT_EQ(u.extraDiffuse_est, 3);
  EXPECT_EQ(u.nfilt, 7);
  EXPECT_EQ(u.noEstCheck, 1);
  // PRINT=DETAIL switches on both checks; the plain OUTLIER statement of the next step leaves the
  // break check at 0.
  EXPECT_EQ(u.checkAO, 1);
  EXPECT_EQ(u.checkSTBreak, 1);

  // Without DTOL= on the PROC statement each MAXDTOL= reaches its own field, 0.5 for estimation
  // and 0.25 for forecasting. NFILT= is not given here either, which shows its default of 100.
  ASSERT_EQ(read("", "level; estimate maxdtol=0.5; forecast maxdtol=0.25; outlier;"), 0);
  ASSERT_EQ(describe(), 0);
  EXPECT_EQ(record_->ucm.estimation.dtolEstimate, 0.5);
  EXPECT_EQ(record_->ucm.forecast.dtolForecast, 0.25);
  EXPECT_EQ(record_->ucm.nfilt, 100);
  EXPECT_EQ(record_->ucm.checkSTBreak, 0);

  ASSERT_EQ(read("noprint", "level; outlier print=detail;"), 0);
  ASSERT_EQ(describe(), 0);
  EXPECT_EQ(record_->ucm.checkAO, 0);  // NOPRINT suppresses the outlier summary
  EXPECT_EQ(context_->outlierMaxNum, 0);
}

// UPDATE= is accepted, so the step goes on with status 0 and the log says that the option has no
// use here. Options left out stay missing instead of 0, so a reader of the block can tell "not
// given" from a given zero.
TEST_F(StatementsTest, NloptionsFillTheOptimizerOptionsBlock) {
  ASSERT_EQ(read("",
                 "level; nloptions tech=newrap maxiter=50 maxfunc=400 gconv=1e-6 "
                 "absconv=-5 maxtime=10 update=dbfgs pall;"),
            0)
      << log_.str();
  ASSERT_TRUE(context_->hasNloptions);
  const NloptionsBlock& block = context_->nloptions;
  EXPECT_EQ(block.enabled, 1);
  EXPECT_EQ(block.techniqueCode, kNlTechNewRap);
  EXPECT_EQ(block.maxIterations, 50);
  EXPECT_EQ(block.maxFunctionCalls, 400);
  EXPECT_EQ(block.gradientTolerance, 1e-6);
  // The target is a value of the objective and not a tolerance, so a negative number is valid,
  // unlike the negative MAXITER= refused below.
  EXPECT_EQ(block.targetObjective, -5);
  EXPECT_EQ(block.printLevel, 3);
  EXPECT_EQ(block.maxSeconds, 10);
  EXPECT_TRUE(rtIsMissing(block.functionTolerance));  // not given: unset
  EXPECT_TRUE(rtIsMissing(block.maxStep));
  EXPECT_NE(log_.str().find("makes no use of the NLOPTIONS options UPDATE="),
            std::string::npos)
      << log_.str();

  // A repeated NLOPTIONS statement ends the step, whereas a repeated DBCHECK is accepted.
  EXPECT_EQ(read("", "level; nloptions maxiter=5; nloptions maxiter=6;"), 3000);
  EXPECT_NE(log_.str().find("only one NLOPTIONS"), std::string::npos) << log_.str();
  EXPECT_EQ(read("", "level; nloptions socket='/tmp/history';"), 3000);
  EXPECT_NE(log_.str().find("not allowed"), std::string::npos) << log_.str();
  EXPECT_EQ(read("", "level; nloptions maxiter=-1;"), 3000);
}

// Node processes start on this machine: NODES= is bounded by four per processor (at least 8),
// so that a typo cannot start thousands of processes.
TEST_F(StatementsTest, NodesAreBoundedByTheMachinesProcessors) {
  // With 16 processors the bound is 64, with one or two it is 8. The count may be reported as 0
  // when it is unknown, and the floor of 8 covers that too.
  const int32_t most =
      std::max<int32_t>(8, 4 * static_cast<int32_t>(std::thread::hardware_concurrency()));
  EXPECT_EQ(ucm::ucpMaxGridNodes(), most);
  const struct {
    int64_t nodes;
    int32_t status;
  } cases[] = {{0, 0}, {2, 0}, {most, 0}, {most + 1, 3000}, {100000, 3000}};
  for (const auto& c : cases) {
    const std::string performance = "performance nodes=" + std::to_string(c.nodes) + ";";
    EXPECT_EQ(read("", "level; " + performance), c.status) << c.nodes;
    if (c.status == 0) {
      EXPECT_EQ(context_->gridNodes, c.nodes);
    } else {
      EXPECT_NE(log_.str().find("NODES=" + std::to_string(c.nodes) + " asks for more node"),
                std::string::npos)
          << log_.str();
    }
  }
}

TEST_F(StatementsTest, ABridgeLoadsOncePerStepAndOnlyByAValidName) {
  ASSERT_EQ(read("", "level;"), 0);
  ProcHost* host = step_->table();
  void* handle = nullptr;
  void* entry = nullptr;
  ASSERT_EQ(host->loadBridge(host, "qorcedar", &handle), 0);
  ASSERT_EQ(host->findBridgeEntry(host, handle, &entry), 0);
  EXPECT_NE(entry, nullptr);
  // The second load must fail and leave the handle null, so a caller cannot go on with a bridge it
  // did not get.
  void* again = nullptr;
  EXPECT_NE(host->loadBridge(host, "qorcedar", &again), 0);
  EXPECT_EQ(again, nullptr);
  EXPECT_NE(log_.str().find("Server is already loaded"), std::string::npos);
  // The loop checks that each name is refused, whatever the reason: a path out of the folder,
  // another letter case, an empty name and an overlong one are among them.
  for (const char* name : {"../qorcedar", "QORCEDAR", "", "qordamson", "averyveryverylongname"})
    EXPECT_NE(host->loadBridge(host, name, &again), 0) << name;
  // The address of a local variable stands for a handle that loadBridge never gave out. The entry
  // still holds the pointer found above, so the null check proves that a failed lookup clears it.
  int foreign = 0;
  EXPECT_NE(host->findBridgeEntry(host, &foreign, &entry), 0);
  EXPECT_EQ(entry, nullptr);
}

// Statement processing lets only periods above 2 through; the model description's own
// check (period at least 2) and its near-Nyquist start then apply to periods up to 2.01.
TEST_F(StatementsTest, CyclePeriodsNearTheNyquistFrequency) {
  EXPECT_EQ(read("", "level; cycle period=2;"), 3000);
  EXPECT_NE(log_.str().find("PERIOD= must be greater than 2"), std::string::npos);
  // Both cycles ask for period 2.005, whose frequency is about 3.13376. The first period is free,
  // so its start is moved down to the frequency of period 2.01, about 3.12596. The second is held
  // by NOEST=PERIOD and must keep the frequency the user gave.
  ASSERT_EQ(read("", "level; cycle period=2.005; cycle period=2.005 noest=period rho=0.5;"), 0)
      << log_.str();
  ASSERT_EQ(describe(), 0);
  EXPECT_EQ(record_->ucm.Cycle[0].lambda, 3.1259628393928294);
  EXPECT_EQ(record_->ucm.Cycle[1].lambda, 2 * std::numbers::pi / 2.005);
}

TEST_F(StatementsTest, ComponentLabelsAreNumberedWhenAKindRepeats) {
  ASSERT_EQ(read("", "level; cycle; cycle; season length=4;"), 0) << log_.str();
  ucm::ucpPrepareComponentLabels(*context_);
  const auto& labels = context_->labels;
  std::vector<std::string> components;
  // The label text is padded to a fixed width, so the stored length is needed to cut out the name.
  for (const auto& entry : labels.entries)
    components.emplace_back(entry.component.text, entry.component.length);
  // The two cycles are numbered and the single season is not. The last entry, with an empty
  // component name, is the additive outlier's; it disappears when its label is switched off below.
  EXPECT_EQ(components, (std::vector<std::string>{"Level", "Cycle_1", "Cycle_2", "Season", ""}));
  EXPECT_EQ(labels.entries[1].parameters.size(), 4u);
  EXPECT_EQ(labels.entries[0].component.text[5], ' ');  // blank-padded
  EXPECT_EQ(labels.widestComponent, 7);                 // "Cycle_1"
  EXPECT_EQ(labels.widestParameter, 16);                // "Additive Outlier"
  ASSERT_EQ(read("", "level; cycle;"), 0);
  // Set after read(), which makes a new context, and before the labels are prepared, which is when
  // the flag is used.
  context_->noAdditiveOutlierLabel = true;
  ucm::ucpPrepareComponentLabels(*context_);
  EXPECT_EQ(std::string(context_->labels.entries[1].component.text, 5), "Cycle");
  EXPECT_EQ(context_->labels.entries.size(), 2u);
}

TEST_F(StatementsTest, DependentLagTerms) {
  // Within a group, lags below 1 and duplicates are dropped and the rest sorted: (0 3 1 3) becomes
  // 1 3, and (0 -1) leaves nothing, so its group vanishes. LAGS=2 without parentheses means lags 1
  // to 2. The largest lags of the groups add up, as degrees do when polynomials are multiplied: 3
  // + 12 = 15. Surplus PHI= values are dropped with a message, while too few end the step. Either
  // PHI= or NOEST turns off the start from scratch.
  struct Case {
    const char* statements;
    int32_t status;
    std::vector<std::vector<int32_t>> groups;
    int32_t maxTotalLag;
    std::vector<double> phi;
    bool fromScratch;
    const char* logPiece;  // "" for none
  } cases[] = {
      {"deplag lags=(0 3 1 3)(12);", 0, {{1, 3}, {12}}, 15, {}, true, "lags were rounded"},
      {"deplag lags=(0 -1)(2);", 0, {{2}}, 2, {}, true, "lags were rounded"},
      {"deplag lags=(1 2)(12);", 0, {{1, 2}, {12}}, 14, {}, true, ""},
      {"deplag lags=2 noest;", 0, {{1, 2}}, 2, {}, false, ""},
      {"deplag lags=(1 2)(3) phi=0.5 0.2 0.1;", 0, {{1, 2}, {3}}, 5, {0.5, 0.2, 0.1}, false, ""},
      {"deplag lags=(1 2)(3) phi=0.5 0.2 0.1 0.3;",
       0,
       {{1, 2}, {3}},
       5,
       {0.5, 0.2, 0.1},
       false,
       "more PHI= values"},
      {"deplag lags=(1 2)(3) phi=0.5 0.2;", 3000, {}, 0, {}, false, "fewer PHI= values"},
      {"deplag noest;", 3000, {}, 0, {}, false, "needs LAGS="},
  };
  for (const Case& c : cases) {
    const int32_t status = read("", std::string("level; ") + c.statements);
    EXPECT_EQ(status, c.status) << c.statements << log_.str();
    if (c.logPiece[0] != '\0') {
      EXPECT_NE(log_.str().find(c.logPiece), std::string::npos) << c.statements << log_.str();
    }
    // A step that ended early has no settings to compare; its row's remaining fields are fillers.
    if (status != 0) continue;
    const ucm::UcpDepLag& deplag = context_->depLag;
    EXPECT_EQ(deplag.lagGroups, c.groups) << c.statements;
    EXPECT_EQ(deplag.maxTotalLag, c.maxTotalLag) << c.statements;
    EXPECT_EQ(deplag.phi, c.phi) << c.statements;
    EXPECT_EQ(deplag.estimateFromScratch, c.fromScratch) << c.statements;
    ASSERT_EQ(describe(), 0);
    EXPECT_EQ(record_->ucm.estimation.depLagStart, c.fromScratch ? 1 : 0) << c.statements;
    EXPECT_EQ(record_->ucm.Deplags.maxdegree, c.maxTotalLag) << c.statements;
  }
}

// Input a reaches back 2 + 3 = 5 periods and b 0 + 4 = 4. Putting a in the middle of the list
// shows that the result is the maximum, not the first or last input's span. The delay of 9 without
// lags gives 0, like an empty list.
TEST(UcmLagSpanTest, TheLargestDelayPlusLagOverTheInputs) {
  ucm::UcpTransfer a, b, none;
  a.delay = 2;
  a.lags = {0, 1, 3};
  b.delay = 0;
  b.lags = {0, 4};
  none.delay = 9;  // no lags: not counted
  EXPECT_EQ(ucm::ucpMaxLagSpan({}), 0);
  EXPECT_EQ(ucm::ucpMaxLagSpan({a}), 5);
  EXPECT_EQ(ucm::ucpMaxLagSpan({b, a, none}), 5);
  EXPECT_EQ(ucm::ucpMaxLagSpan({none}), 0);
}

}  // namespace
