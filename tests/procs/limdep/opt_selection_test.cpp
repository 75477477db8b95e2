// The variable selection's hand-off rules that stand alone: the candidate state of each kind of
// parameter, the optimizer tables a candidate fit names at each print level, and the iteration
// hook that keeps the first failure of a fit.
#include "procs/limdep/runs/variable_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ldv_test_support.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/runs/variable_selection_print.h"
#include "procs/limdep/frame/procedure_context.h"

namespace limdep {
namespace {

TEST(OptSelectionTest, CandidateStates) {
  // Regression coefficients are selectable; the intercept and the scale, correlation, limit,
  // heteroscedasticity, Box-Cox and frontier parameters are always in; a parameter that does
  // not take part (collinear, or its level absent) is kept out whatever its kind.
  EXPECT_EQ(ldvCandidateState(kParamRegression, false, 0), kVarselSelectable);
  EXPECT_EQ(ldvCandidateState(kParamRegression, true, 0), kVarselAlwaysIn);
  for (int32_t kind :
       {kParamScale, kParamCorrelation, kParamLimit, kParamHetero, kParamBoxCox, kParamFrontier})
    EXPECT_EQ(ldvCandidateState(kind, false, 0), kVarselAlwaysIn) << kind;
  EXPECT_EQ(ldvCandidateState(kParamRegression, false, 1), kVarselKeptOut);
  EXPECT_EQ(ldvCandidateState(kParamScale, false, 2), kVarselKeptOut);
}

std::vector<std::string> named(uint32_t level) {
  std::vector<std::string> out;
  for (const char* name : ldvCandidateTableNames(level))
    if (name != nullptr) out.emplace_back(name);
  return out;
}

TEST(OptSelectionTest, TablesByPrintLevel) {
  EXPECT_TRUE(named(0).empty());
  EXPECT_EQ(named(1),
            (std::vector<std::string>{"IterStop", "ConvergenceStatus", "ParameterEstimatesStart",
                                      "ProblemDescription", "IterStart"}));
  EXPECT_EQ(named(2).size(), 6u);
  EXPECT_EQ(named(2)[0], "IterHist");
  EXPECT_EQ(named(3).size(), 12u);
  EXPECT_EQ(named(4), named(3));
  EXPECT_EQ(named(7).size(), 13u);
  EXPECT_EQ(named(7).back(), "LinConDel");
}

// A stand-in printing service that records what it is told.
struct RecordingService {
  OptimizerPrintService service{};
  OptimizerTableNames tables{};
  OptimizerPrintNames names{};
  std::vector<int32_t> codes;
  static RecordingService* current;
  RecordingService() {
    current = this;
    service.tables = &tables;
    service.names = &names;
    service.notify = [](OptimizerPrintService*, int32_t code, double, double) {
      current->codes.push_back(code);
      return 0;
    };
  }
  ~RecordingService() { current = nullptr; }
};
RecordingService* RecordingService::current = nullptr;

// With ITPRINT the candidate's service gets the tables of the problem's print level and the
// print switch of that level (1 nothing, then 4, 8, 16, 2 and 16 above); without it nothing is
// named and the service prints nothing.
TEST(OptSelectionTest, CandidatePrintingSwitchesByPrintLevel) {
  const std::vector<std::pair<uint32_t, int32_t>> levels = {{0, 1}, {1, 4},  {2, 8}, {3, 16},
                                                            {4, 2}, {5, 16}, {9, 16}};
  for (const auto& [level, expected] : levels) {
    EXPECT_EQ(ldvCandidatePrintSwitch(level), expected) << level;
    for (const bool itprint : {false, true}) {
      RecordingService recording;
      ProcedureContext context;
      context.printEnabled = true;
      context.optimizerDetailPrint = itprint;
      SelectionPrinting printing;
      printing.loaded = true;
      printing.context = &context;
      printing.service = &recording.service;
      OptimizerKernelTable kernels{};
      OptimizerOptionsRecord options{};
      options.printLevel = level;
      VarselProblem problem{};
      problem.kernels = &kernels;
      problem.options = &options;
      VarselInstance instance{};
      const char* names[1] = {"x"};
      ASSERT_EQ(ldvPrepareCandidatePrinting(printing, &instance, &problem, names, 1), 0);
      EXPECT_EQ(recording.codes, std::vector<int32_t>{1019});  // a further candidate
      EXPECT_EQ(recording.names.maxNameLength, 1);
      const bool any = itprint && level != 0;
      EXPECT_EQ(recording.tables.printOff, any ? expected : 1) << level << " " << itprint;
      EXPECT_EQ(recording.tables.historyOff, any ? 0 : 1) << level << " " << itprint;
      EXPECT_EQ(kernels.progressA != nullptr, itprint);
      printing.service = nullptr;  // the stand-in is not released by the hand-off
    }
  }
}

// Progress entry B of a candidate problem: an iteration (the problem's step phase 1) becomes a
// row of the service (codes 6 and 8000) only when IterHist, IterStart or the further table of
// the table-name record is named; any other phase tells the fit's end (8001) whatever is named.
// The service also gets the step's output manager, only when printing.
TEST(OptSelectionTest, StepNoticesSplitByTheProblemsPhase) {
  const struct {
    uint32_t level;
    bool extraTable;
    std::vector<int32_t> iteration;
  } cases[] = {{2, false, {6, 8000}},  // IterHist and IterStart
               {1, false, {6, 8000}},  // IterStart only
               {0, false, {}},         // nothing named
               {0, true, {6, 8000}}};  // the further table only
  int manager = 0;
  for (const auto& c : cases) {
    for (const bool printing : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.level << " " << c.extraTable << " " << printing);
      RecordingService recording;
      ProcedureContext context;
      context.printEnabled = printing;
      context.optimizerDetailPrint = true;
      SelectionPrinting hand;
      hand.loaded = true;
      hand.context = &context;
      hand.service = &recording.service;
      hand.outputManager = &manager;
      SelectionPrinting* session = &hand;
      OptimizerKernelTable kernels{};
      OptimizerOptionsRecord options{};
      options.printLevel = c.level;
      options.userData = &session;
      VarselProblem problem{};
      problem.kernels = &kernels;
      problem.options = &options;
      VarselInstance instance{};
      const char* names[1] = {"x"};
      ASSERT_EQ(ldvPrepareCandidatePrinting(hand, &instance, &problem, names, 1), 0);
      EXPECT_EQ(recording.tables.outputManager, printing ? &manager : nullptr);
      if (c.extraTable) recording.tables.extraTable = "Steps";
      ASSERT_NE(kernels.progressB, nullptr);
      auto* server = reinterpret_cast<OptimizerServerBlock*>(&problem);
      recording.codes.clear();
      problem.stepPhase = kVarselStepIteration;
      kernels.progressB(server, 1, 10.5);
      const std::vector<int32_t> iteration =
          printing || c.extraTable ? c.iteration : std::vector<int32_t>{};
      EXPECT_EQ(recording.codes, iteration);
      recording.codes.clear();
      for (int32_t phase : {0, 2}) {
        problem.stepPhase = phase;
        kernels.progressB(server, 7, 9.25);
      }
      EXPECT_EQ(recording.codes, (std::vector<int32_t>{8001, 8001}));
      hand.service = nullptr;
    }
  }
}

// With ITPRINT every iteration of a candidate fit is told to the service (codes 1006 and 1010);
// without it the service hears nothing from the hook.
TEST(OptSelectionTest, IterationHookTellsTheServiceWithItprint) {
  for (const bool itprint : {false, true}) {
    RecordingService recording;
    ProcedureContext context;
    context.optimizerDetailPrint = itprint;
    SelectionPrinting printing;
    printing.context = &context;
    printing.service = &recording.service;
    SelectionPrinting* session = &printing;
    unsigned char record[120] = {};
    ldvVarselIterationHook(record, &session, nullptr);
    const std::vector<int32_t> told =
        itprint ? std::vector<int32_t>{1006, 1010} : std::vector<int32_t>();
    EXPECT_EQ(recording.codes, told) << itprint;
    printing.service = nullptr;
  }
}

// The hook receives the run's context, whose first word is the printing hand-off.
TEST(OptSelectionTest, IterationHookKeepsTheFirstNegativeStatus) {
  SelectionPrinting printing;
  SelectionPrinting* context = &printing;
  unsigned char record[120] = {};
  const auto hook = [&](int32_t status) {
    std::memcpy(record + 112, &status, sizeof status);
    return ldvVarselIterationHook(record, &context, nullptr);
  };
  EXPECT_EQ(hook(0), 0);
  EXPECT_EQ(printing.firstNegativeStatus, 0);
  hook(-5);
  hook(-8);
  EXPECT_EQ(printing.firstNegativeStatus, -5);
}

// A stand-in selection extension that counts what is released; its instance is created on
// request. The host under it has no printing bridge unless one is given.
struct StandInSelection {
  bool creates = true;
  int released = 0, destroyed = 0;
  std::u16string loadedName;
  VarselInstanceOps ops{};
  VarselInstance instance{};
  VarselExtension extension{};
  HostServices services{};
  ldvtest::LogHost log;
  ProcedureContext context;
  static StandInSelection* current;
  StandInSelection() {
    current = this;
    ops.destroy = [](VarselInstance*) { ++current->destroyed; };
    instance.ops = &ops;
    extension.release = [](VarselExtension*) { ++current->released; };
    extension.createInstance = [](VarselExtension*) -> VarselInstance* {
      return current->creates ? &current->instance : nullptr;
    };
    services.loadExtension = [](HostServices*, const char16_t* name, int64_t length,
                                HostMessageSink*) -> void* {
      current->loadedName.assign(name, static_cast<size_t>(length));
      return &current->extension;
    };
    log.host.services = &services;
    context.host = &log.host;
  }
  ~StandInSelection() { current = nullptr; }
  bool logged(const std::string& head) const {
    for (const std::string& line : log.lines)
      if (line.rfind(head, 0) == 0) return true;
    return false;
  }
};
StandInSelection* StandInSelection::current = nullptr;

// A set-up that fails part way releases what it had loaded, once, and says why.
TEST(OptSelectionTest, FailedLoadReleasesWhatItLoaded) {
  {
    StandInSelection s;
    s.services.loadExtension = nullptr;
    LdvVariableSelection selection;
    EXPECT_EQ(selection.load(s.context), 1);
    EXPECT_TRUE(s.logged("ERROR: Unable to load vxyarrowExt"));
    EXPECT_EQ(selection.instance(), nullptr);
  }
  {
    StandInSelection s;
    s.creates = false;
    {
      LdvVariableSelection selection;
      EXPECT_EQ(selection.load(s.context), 1);
      EXPECT_EQ(s.loadedName, u"vxyarrow");
      EXPECT_TRUE(s.logged("ERROR: Unable to create vxyarrowInst"));
      EXPECT_EQ(selection.instance(), nullptr);
      EXPECT_EQ(s.released, 1);
    }
    EXPECT_EQ(s.released, 1);  // not again with the step
  }
  {
    // The extension and its instance are had, the printing bridge is not: both are let go.
    StandInSelection s;
    {
      LdvVariableSelection selection;
      EXPECT_EQ(selection.load(s.context), -1);
      EXPECT_TRUE(s.logged("could not load qorbirch bridge"));
      EXPECT_EQ(selection.instance(), nullptr);
      EXPECT_EQ(s.destroyed, 1);
      EXPECT_EQ(s.released, 1);
    }
    EXPECT_EQ(s.destroyed, 1);
    EXPECT_EQ(s.released, 1);
  }
}

}  // namespace
}  // namespace limdep
