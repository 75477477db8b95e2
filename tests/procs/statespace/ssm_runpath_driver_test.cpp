// The BY-group driver of the main run path with stages of the test's own: the choice between
// estimation and evaluation, the parameter values each group starts from, the parameter input
// data set, and the failures that end one group while the next one runs. And the reader of the
// parameter input data set on a small table.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_compiler_decl_a.h"
#include "host/platform/host.h"
#include "procs/common/procedure_frame.h"
#include "procs/statespace/step/step_main.h"
#include "procs/statespace/step/main_run_path.h"
#include "procs/statespace/stored/fitted_store.h"
#include "runtime/abort_handler.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "statespace/fp_guard.h"

namespace {

using namespace ssm;

// The test host first: the data set handles and the stages find the fixture through it.
struct Driver {
  ssm_test::TestHost host;
  SspContext c{};
  std::vector<int64_t> starts{0, 2, 5};  // two BY groups
  std::vector<std::string> calls;
  std::vector<double> value, initial, lower, upper;
  // The parameter data set: its "Parameter" and "Type" columns.
  std::vector<double> parameter, type;
  int32_t optimizeStatus = 0;
  int64_t groupsRead = -1, groupsAnalysed = -1;  // as the driver reports them to the host

  Driver() {
    host.table.reportGroups = [](ProcHost* h, int64_t groups, int64_t analysed) {
      self(h)->groupsRead = groups;
      self(h)->groupsAnalysed = analysed;
    };
    host.table.rowCount = [](ProcDataSet* data) -> int64_t {
      Driver* d = fromData(data);
      return data == d->inputHandle() ? d->starts.back()
                                      : static_cast<int64_t>(d->parameter.size());
    };
    host.table.byGroups = [](ProcHost* h, ProcDataSet*, const int32_t*, const uint8_t*, int32_t,
                             int32_t, ProcByGroups* out) {
      Driver* d = self(h);
      out->count = static_cast<int32_t>(d->starts.size()) - 1;
      out->starts = d->starts.data();
      return 0;
    };
    host.table.findVariable = [](ProcDataSet*, const char* name) {
      return std::string(name) == "Parameter" ? 0 : std::string(name) == "Type" ? 1 : -1;
    };
    host.table.numericColumn = [](ProcDataSet* data, int32_t column) -> const double* {
      Driver* d = fromData(data);
      return column == 0 ? d->parameter.data() : d->type.data();
    };
    c.host = &host.table;
    c.data.inputData.handle = inputHandle();
    c.decls.copyVarCount = 1;
    static int32_t byVariable = 1;
    c.decls.copyVarNumbers = &byVariable;
    c.byPool = host::createPool("driver-by");
    c.estimation.adjointStorage = 1;
    c.options.maxIter = -1;
  }
  ~Driver() { c.byPool->release(c.byPool); }
  Driver(const Driver&) = delete;

  static Driver* self(ProcHost* h) { return reinterpret_cast<Driver*>(h); }
  static Driver* self(SspContext& c) { return self(c.host); }
  // The input data set is the host table; the parameter data set the byte after it.
  ProcDataSet* inputHandle() { return reinterpret_cast<ProcDataSet*>(&host.table); }
  ProcDataSet* parmHandle() {
    return reinterpret_cast<ProcDataSet*>(reinterpret_cast<char*>(&host.table) + 1);
  }
  static Driver* fromData(ProcDataSet* data) {
    const auto address = reinterpret_cast<uintptr_t>(data);
    return reinterpret_cast<Driver*>(address & ~uintptr_t{7});
  }

  void parameters(std::vector<double> start, std::vector<double> low, std::vector<double> high) {
    initial = start;
    value.assign(start.size(), -99.0);
    lower = std::move(low);
    upper = std::move(high);
    c.estimation.parmCount = static_cast<int32_t>(initial.size());
    c.estimation.parmValue = value.data();
    c.estimation.parmInitial = initial.data();
    c.estimation.parmLower = lower.data();
    c.estimation.parmUpper = upper.data();
  }

  SspAssemblySteps steps() {
    SspAssemblySteps s;
    s.loadInputData = [](SspContext& c) {
      self(c)->calls.push_back("load " + std::to_string(c.data.byFirstRow));
      return 0;
    };
    s.evalProgramPerObs = [](SspContext& c) { return self(c)->calls.push_back("eval"), 0; };
    return s;
  }
  static SspRunStages stages() {
    SspRunStages s;
    s.engineSetup = [](SspContext& c) { return self(c)->calls.push_back("engine"), 0; };
    s.optimize = [](SspContext& c) {
      Driver* d = self(c);
      std::string line = "optimize from";
      for (int32_t j = 0; j < c.estimation.parmCount; ++j)
        line += " " + std::to_string(c.estimation.parmValue[j]);
      d->calls.push_back(line);
      for (int32_t j = 0; j < c.estimation.parmCount; ++j)
        c.estimation.parmValue[j] += 1.0;  // the estimates move
      return d->optimizeStatus;
    };
    s.prepareLikelihood = [](SspContext& c, int32_t) {
      return self(c)->calls.push_back("prepare"), 0;
    };
    s.evalAtFixedParms = [](SspContext& c, double* v) {
      Driver* d = self(c);
      std::string line = "evaluate at";
      for (int32_t j = 0; j < c.estimation.parmCount; ++j)
        line += " " + std::to_string(c.estimation.parmValue[j]);
      d->calls.push_back(line);
      *v = -1.0;
      return 0;
    };
    s.systemAtTime = [](int32_t t, double gap, int32_t initial, int32_t transpose, SspContext& c) {
      self(c)->calls.push_back("system " + std::to_string(t) + " " + std::to_string(gap) + " " +
                               std::to_string(initial) + " " + std::to_string(transpose));
      return 0;
    };
    return s;
  }
  int32_t run() { return sspRunPathWith(c, steps(), stages()); }
  int32_t run(const SspAssemblySteps& s) { return sspRunPathWith(c, s, stages()); }
  int32_t count(const std::string& prefix) const {
    int32_t n = 0;
    for (const std::string& line : calls) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

// With parameters each group is estimated from the same starting values, whatever the previous
// group's estimates, and then evaluated once at its estimates (for the tables that follow).
TEST(SspRunpathDriver, EveryGroupIsEstimatedFromTheInitialValues) {
  Driver d;
  d.parameters({0.5, 2.0}, {-9, -9}, {9, 9});
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(d.count("optimize from 0.500000 2.000000"), 2);
  EXPECT_EQ(d.count("load"), 2);
  EXPECT_EQ(d.count("evaluate"), 2);
}

// Without parameters the model is evaluated: the program once, the initial system at t 0 with
// gap 0 and no transpose, the likelihood prepared, then the evaluation; the optimizer is not
// called.
TEST(SspRunpathDriver, AModelWithoutParametersIsEvaluated) {
  Driver d;
  d.starts = {0, 4};
  EXPECT_EQ(d.run(), 0);
  const std::vector<std::string> expected = {
      "load 0", "eval", "engine", "system 0 0.000000 1 0", "prepare", "evaluate at"};
  EXPECT_EQ(d.calls, expected);
}

// The parameter data set: evaluation at its values, or (INPARMSTART) estimation from them. A
// value outside its bounds ends each group with message 5010; each group reads the set again.
TEST(SspRunpathDriver, TheParameterDataSet) {
  {
    Driver d;
    d.parameters({0.5, 2.0}, {-9, -9}, {9, 9});
    d.c.options.parmInData.handle = d.parmHandle();
    d.parameter = {1.5, -2.5, 7.0};
    d.type = {0, 0, 1};
    EXPECT_EQ(d.run(), 0);
    EXPECT_EQ(d.count("evaluate at 1.500000 -2.500000"), 2);
    EXPECT_EQ(d.count("optimize"), 0);
  }
  {
    Driver d;
    d.parameters({0.5, 2.0}, {-9, -9}, {9, 9});
    d.c.options.parmInData.handle = d.parmHandle();
    d.c.options.parmInStart = 1;
    d.parameter = {1.5, -2.5};
    d.type = {0, 0};
    EXPECT_EQ(d.run(), 0);
    EXPECT_EQ(d.count("optimize from 1.500000 -2.500000"), 2);
  }
  {
    Driver d;
    d.parameters({0.5, 2.0}, {-9, -9}, {9, 9});
    d.c.options.parmInData.handle = d.parmHandle();
    d.parameter = {1.5, 12.0};
    d.type = {0, 0};
    EXPECT_EQ(d.run(), 0);
    EXPECT_TRUE(d.host.said(5010));
    EXPECT_EQ(d.count("engine"), 2);
    EXPECT_EQ(d.count("evaluate"), 0);
  }
}

// A failing filter binding (92) or optimizer (5009) ends its group; the next group runs.
TEST(SspRunpathDriver, FailedStagesEndOneGroup) {
  {
    Driver d;
    d.parameters({0.5}, {-9}, {9});
    SspRunStages stages = Driver::stages();
    stages.engineSetup = [](SspContext& c) {
      Driver::self(c)->calls.push_back("engine");
      return c.data.byFirstRow == 0 ? 7 : 0;
    };
    EXPECT_EQ(sspRunPathWith(d.c, d.steps(), stages), 0);
    EXPECT_TRUE(d.host.said(92));
    EXPECT_EQ(d.count("optimize"), 1);
  }
  {
    Driver d;
    d.parameters({0.5}, {-9}, {9});
    d.optimizeStatus = -201;
    EXPECT_EQ(d.run(), 0);
    EXPECT_TRUE(d.host.said(5009));
    EXPECT_EQ(d.count("optimize"), 2);
    EXPECT_EQ(d.c.estimation.stageStatus, -201);
  }
}

// A likelihood preparation that fails in the evaluation branch ends its group with message
// 5032, unless the preparation already named the cause (its note, once per group); the second
// group is still evaluated.
TEST(SspRunpathDriver, AFailedPreparationEndsItsGroupWithAMessage) {
  using Prepare = int32_t (*)(SspContext&, int32_t);
  const struct {
    const char* name;
    Prepare prepare;  // fails in the first group only
    bool reported;
  } cases[] = {
      {"silent", [](SspContext& c, int32_t) { return c.data.byFirstRow == 0 ? 1 : 0; }, true},
      {"negative variance", [](SspContext& c, int32_t) { return c.data.byFirstRow == 0 ? -1 : 0; },
       true},
      {"with its note",
       [](SspContext& c, int32_t) {
         if (c.data.byFirstRow != 0) return 0;
         ++c.estimation.missingNoteCount;
         return 1;
       },
       false},
  };
  for (const auto& k : cases) {
    Driver d;
    SspRunStages stages = Driver::stages();
    stages.prepareLikelihood = k.prepare;
    EXPECT_EQ(sspRunPathWith(d.c, d.steps(), stages), 0) << k.name;
    EXPECT_EQ(d.host.said(5032), k.reported) << k.name;
    EXPECT_EQ(d.count("evaluate"), 1) << k.name;
    EXPECT_EQ(d.count("load"), 2) << k.name;
  }
}

// The host hears how many groups were read and how many were analysed to their end, so that a
// step whose every group failed ends with an error even where the failing stage had no message
// of its own (the step used to end as a success then).
TEST(SspRunpathDriver, TheHostHearsHowManyGroupsWereAnalysed) {
  const struct {
    const char* name;
    int32_t (*evaluate)(SspContext&);
    int64_t analysed;
  } cases[] = {
      {"both", [](SspContext&) { return 0; }, 2},
      {"the first fails silently", [](SspContext& c) { return c.data.byFirstRow == 0 ? -1 : 0; },
       1},
      {"both fail silently", [](SspContext&) { return -1; }, 0},
  };
  for (const auto& k : cases) {
    Driver d;
    SspAssemblySteps steps = d.steps();
    steps.evalProgramPerObs = k.evaluate;
    EXPECT_EQ(d.run(steps), 0) << k.name;
    EXPECT_EQ(d.groupsRead, 2) << k.name;
    EXPECT_EQ(d.groupsAnalysed, k.analysed) << k.name;
  }
}

// An optimization that stops short of convergence is reported as such (5030 with its code).
TEST(SspRunpathDriver, NonConvergenceIsReported) {
  Driver d;
  d.parameters({0.5}, {-9}, {9});
  SspRunStages stages = Driver::stages();
  stages.optimize = [](SspContext& c) {
    c.estimation.convergenceCode = c.data.byFirstRow == 0 ? 1 : 0;
    return 0;
  };
  EXPECT_EQ(sspRunPathWith(d.c, d.steps(), stages), 0);
  EXPECT_TRUE(d.host.said(5030, {"1"}));
  EXPECT_FALSE(d.host.said(5030, {"0"}));
}

// A host error in the first group (during the estimation, stage 1) abandons that group with
// message 231; the second group runs through.
TEST(SspRunpathDriver, AHostErrorEndsOnlyItsGroup) {
  Driver d;
  d.parameters({0.5}, {-9}, {9});
  SspRunStages stages = Driver::stages();
  stages.optimize = [](SspContext& c) {
    Driver::self(c)->calls.push_back("optimize " + std::to_string(c.data.byFirstRow));
    if (c.data.byFirstRow == 0) sspOnHostError(c);
    return 0;
  };
  EXPECT_EQ(sspRunPathWith(d.c, d.steps(), stages), 0);
  EXPECT_TRUE(d.host.said(231, {sspMessageText(5101)}));
  // Only the second group reaches the evaluation at its estimates.
  EXPECT_EQ(d.count("optimize 2"), 1);
  EXPECT_EQ(d.count("evaluate"), 1);
  EXPECT_EQ(d.count("load"), 2);
}

// A trap raised inside a BY group, with the step's host-error handler installed as the main
// routine installs it, reaches the group's recovery point: the message of the stage it came in
// (230 in the set-up, without the kind; 231 for the first error of the estimation and 233 for a
// later one, 232 in the results, each with the kind's text), the group fails and the next group
// runs through. The host's own abort (code 12) is declined and the group goes on.
TEST(SspRunpathDriver, AHostTrapInAGroupReachesTheRecoveryAndTheNextGroupRuns) {
  host::HostOptions options;
  options.readEnvironment = false;
  const std::unique_ptr<host::Host> trapHost = host::Host::create(options);
  rtBindHost(trapHost->services());
  struct Case {
    const char* what;
    // Where the first group raises: 0 loading its data, 1 in the optimizer (2: twice, the
    // first caught as the objective catches it), 3 in the smoothing pass; the trap code.
    int32_t where;
    uint32_t code;
    std::vector<std::pair<int32_t, std::vector<std::string>>> messages;
    int32_t groupsEstimated;  // optimizations that return
  };
  const Case cases[] = {
      {"set-up", 0, kTrapFloatOverflow, {{230, {}}}, 1},
      {"estimation", 1, kTrapFloatOverflow, {{231, {sspMessageText(5102)}}}, 1},
      {"estimation, twice",
       2,
       kTrapFloatInvalid,
       {{231, {sspMessageText(5102)}}, {233, {sspMessageText(5104)}}},
       1},
      {"results", 3, kTrapUndefinedPower, {{232, {sspMessageText(5105)}}}, 2},
      {"another code", 1, 0xE0000042u, {{231, {sspMessageText(5101)}}}, 1},
      {"host abort declined", 1, 12, {}, 2},
  };
  static const Case* current;
  for (const Case& k : cases) {
    current = &k;
    Driver d;
    d.parameters({0.5}, {-9}, {9});
    d.c.decls.aoMaxNum = 5;  // the outlier summary needs the smoothing pass
    SspAssemblySteps steps = d.steps();
    steps.loadInputData = [](SspContext& c) {
      Driver::self(c)->calls.push_back("load " + std::to_string(c.data.byFirstRow));
      if (c.data.byFirstRow == 0 && current->where == 0) rtRaiseTrap(current->code);
      return 0;
    };
    SspRunStages stages = Driver::stages();
    stages.optimize = [](SspContext& c) {
      if (c.data.byFirstRow == 0 && current->where == 2) {
        try {
          rtRaiseTrap(kTrapFloatOverflow);
        } catch (const SspGroupAbandoned&) {
        }
      }
      if (c.data.byFirstRow == 0 && current->where >= 1 && current->where <= 2)
        rtRaiseTrap(current->code);
      Driver::self(c)->calls.push_back("optimized " + std::to_string(c.data.byFirstRow));
      return 0;
    };
    stages.smoothingPass = [](SspContext& c) {
      if (c.data.byFirstRow == 0 && current->where == 3) rtRaiseTrap(current->code);
      Driver::self(c)->calls.push_back("smooth " + std::to_string(c.data.byFirstRow));
      return 0;
    };
    int32_t status = -1;
    {
      const SspHostErrorHandler handler(d.c);
      ASSERT_TRUE(handler.installed()) << k.what;
      status = sspRunPathWith(d.c, steps, stages);
    }
    EXPECT_EQ(status, 0) << k.what;
    for (const auto& [number, arguments] : k.messages)
      EXPECT_TRUE(d.host.said(number, arguments)) << k.what << ": " << number;
    int32_t errors = 0;
    for (const auto& line : d.host.log) errors += line.level == kProcError ? 1 : 0;
    EXPECT_EQ(errors, static_cast<int32_t>(k.messages.size())) << k.what;
    // The second group always runs to its smoothing pass; the recovery point is gone after it.
    EXPECT_EQ(d.count("load"), 2) << k.what;
    EXPECT_EQ(d.count("optimized"), k.groupsEstimated) << k.what;
    EXPECT_EQ(d.count("optimized 2"), 1) << k.what;
    EXPECT_EQ(d.count("smooth 2"), 1) << k.what;
    EXPECT_EQ(d.c.recoveryPoint, nullptr) << k.what;
  }
  rtBindHost(nullptr);
}

// Outside a BY group there is no group to abandon: a trap ends the step (message 234 with the
// kind, the step's end code 1016) through the main routine's unwinding, and the handler's frame
// goes with the handler, so that a trap after it is offered to the frames outside again.
TEST(SspRunpathDriver, AHostTrapOutsideAGroupEndsTheStep) {
  host::HostOptions options;
  options.readEnvironment = false;
  const std::unique_ptr<host::Host> trapHost = host::Host::create(options);
  rtBindHost(trapHost->services());
  Driver d;
  int32_t status = 0;
  try {
    const SspHostErrorHandler handler(d.c);
    rtRaiseTrap(kTrapFloatOverflow);
  } catch (const procs::ProcStepEnd& end) {
    status = end.status;
  }
  EXPECT_EQ(status, kSspEndNoMemory);
  EXPECT_TRUE(d.host.said(234, {sspMessageText(5102)}));
  // With the handler gone an outer guard takes the next trap.
  HostJumpBuffer jump{};
  EXPECT_TRUE(rtRunGuarded(rtAbortHandler, jump, [] { rtRaiseTrap(kTrapFloatOverflow); }));
  EXPECT_EQ(d.host.log.size(), 1u);
  rtBindHost(nullptr);
}

// NOANALYSIS: message 55 once; each group stops after the filter binding.
TEST(SspRunpathDriver, SetupOnlyStopsAfterTheBinding) {
  Driver d;
  d.parameters({0.5}, {-9}, {9});
  d.c.estimation.setupOnly = 1;
  EXPECT_EQ(d.run(), 0);
  EXPECT_TRUE(d.host.said(55));
  EXPECT_EQ(d.count("engine"), 2);
  EXPECT_EQ(d.count("optimize"), 0);
  EXPECT_EQ(d.count("evaluate"), 0);
}

// The reader: the first parmCount observations with Type 0 and values within the bounds; a
// shorter set, a missing value, a Type other than 0 (missing included) or a value out of
// bounds gives 1, keeping what was stored before.
TEST(SspRunpathDriver, ReadParmDataSet) {
  const double m = kRtMissing;
  const struct {
    std::vector<double> parameter, type;
    int32_t result;
    std::vector<double> stored;
  } cases[] = {
      {{1, 2, 3, 99}, {0, 0, 0, 1}, 0, {1, 2, 3}},  {{1, 2}, {0, 0}, 1, {-99, -99, -99}},
      {{1, m, 3}, {0, 0, 0}, 1, {1, -99, -99}},     {{1, 2, 3}, {0, 1, 0}, 1, {1, -99, -99}},
      {{1, 2, 3}, {0, m, 0}, 1, {1, -99, -99}},     {{1, 2, 11}, {0, 0, 0}, 1, {1, 2, -99}},
      {{-11, 2, 3}, {0, 0, 0}, 1, {-99, -99, -99}},
  };
  for (const auto& k : cases) {
    Driver d;
    d.parameters({0, 0, 0}, {-10, -10, -10}, {10, 10, 10});
    d.c.options.parmInData.handle = d.parmHandle();
    d.parameter = k.parameter;
    d.type = k.type;
    EXPECT_EQ(sspReadParmDataSet(d.c), k.result);
    EXPECT_EQ(d.value, k.stored);
  }
}

// The smoothing decision is taken once before the groups; the stage then runs in every group
// after the fit statistics, and a failing stage ends only its own group.
TEST(SspRunpathDriver, SmoothingStageRunsWhenAnOutputNeedsIt) {
  struct Case {
    const char* what;
    int32_t aoMaxNum, noPrint, failFirst;
    int32_t smoothed;
  };
  const Case cases[] = {
      {"outlier summary by default", 5, 0, 0, 2},
      {"printing suppressed", 5, 1, 0, 0},
      {"nothing needs it", 0, 0, 0, 0},
      {"first group's stage fails", 5, 0, 1, 2},
  };
  for (const Case& k : cases) {
    Driver d;
    d.c.decls.aoMaxNum = k.aoMaxNum;
    d.c.options.noPrint = k.noPrint;
    SspRunStages stages = Driver::stages();
    static int32_t failures;
    failures = k.failFirst;
    stages.smoothingPass = [](SspContext& c) {
      // What a group took from its pool is gone at the next group: the accumulators the
      // adjoint makes on first use and the smoothing results must not point into it.
      const bool fresh =
          c.estimation.adjointGradient == nullptr && c.smoothing.aoEstimate == nullptr;
      static double pooled[1];
      c.estimation.adjointGradient = c.smoothing.aoEstimate = pooled;
      Driver::self(c)->calls.push_back(std::string(fresh ? "smooth " : "stale ") +
                                       std::to_string(c.data.byFirstRow));
      return failures-- > 0 ? 7 : 0;
    };
    EXPECT_EQ(sspRunPathWith(d.c, d.steps(), stages), 0) << k.what;
    EXPECT_EQ(d.c.estimation.needSmoothing, k.smoothed > 0 ? 1 : 0) << k.what;
    EXPECT_EQ(d.count("smooth "), k.smoothed) << k.what;
    if (k.smoothed > 0) {
      EXPECT_EQ(d.count("smooth 0"), 1) << k.what;
      EXPECT_EQ(d.count("smooth 2"), 1) << k.what;
    }
  }
}

// Which path a step takes and whether its main-path fit writes the scoring store: VXCMP$ runs
// the stored-model path only to score a stored model (INSTORE$=); with OUTSTORE$= it is the
// main path's fit with the store written beside it, with the gradient check or without.
// Without VXCMP$ neither the stored-model path nor a store.
TEST(SspRunpathDriver, VxcmpTakesTheStoredPathOnlyToScore) {
  struct Case {
    const char* what;
    bool pathB, outStore, scoreInStore, gradCheck, storeOpen;
    bool storedPath, writesStore;
  };
  const Case cases[] = {
      {"plain", false, false, false, false, false, false, false},
      {"OUTSTORE$= alone", false, true, false, false, true, false, false},
      {"GRADCHECK$ alone", false, false, false, true, false, false, false},
      {"VXCMP$", true, false, false, false, false, false, false},
      {"VXCMP$ OUTSTORE$=", true, true, false, false, true, false, true},
      {"VXCMP$ OUTSTORE$= whose store is not open", true, true, false, false, false, false, false},
      {"VXCMP$ INSTORE$=", true, false, true, false, true, true, false},
      {"VXCMP$ GRADCHECK$", true, false, false, true, false, false, false},
      {"VXCMP$ OUTSTORE$= GRADCHECK$", true, true, false, true, true, false, true},
  };
  int store = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SspContext c{};
    c.options.pathB = k.pathB;
    c.options.outStore = k.outStore;
    c.options.scoreInStore = k.scoreInStore;
    c.options.gradCheck = k.gradCheck;
    c.options.store.handle = k.storeOpen ? &store : nullptr;
    EXPECT_EQ(sspNeedsStoredPath(c.options), k.storedPath);
    EXPECT_EQ(sspWritesFittedStore(c), k.writesStore);
  }
}

}  // namespace
