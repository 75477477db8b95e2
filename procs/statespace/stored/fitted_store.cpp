// The scoring store of a main-path fit: the stored-model run's set-up and the part of its BY
// group that the store needs, at the parameters the main path estimated or was given.
#include "procs/statespace/stored/fitted_store.h"

#include <algorithm>

#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/group_sequence.h"
#include "procs/statespace/stored/run_driver_group.h"
#include "procs/statespace/stored/run_driver_setup.h"
#include "procs/statespace/stored/run_program_at_time.h"
#include "procs/statespace/stored/run_time_ids.h"
#include "procs/statespace/stored/run_values.h"

namespace ssm {
namespace {

// The stored-model run's start of a group: the group's counters, its time IDs, the starting
// values and, for an estimation, the free cycles' periods over the group's span (the main path
// has told what failed in these; a failure here ends the store's group with a stage message).
bool startGroup(SspContext& c, SspRunDriver& d) {
  SspRunModel& run = d.run;
  SspModelPart& m = run.model;
  m.groupSwitch = run.perGroupOption == 0 ? 1 : 0;
  m.groupCounters[0] = m.groupCounters[1] = 0;
  m.groupStage = 0;
  d.timeIds = SspRunTimeIds{};
  if (!sspCallStage(c, "the time ID set-up", true, [&] { return sspTimeIdSetup(run, d.timeIds); }))
    return false;
  if (m.parmCount > 0 && m.parmStart != nullptr)
    std::copy(m.parmStart, m.parmStart + m.parmCount, m.parmValues);
  const bool parmData = c.options.parmInData.handle != nullptr;
  if (m.parmCount > 0 && (!parmData || c.options.parmInStart != 0)) sspDefaultCyclePeriods(run);
  return true;
}

// The observations evaluated, the result records and item model, the filter engine.
bool groupRecords(SspContext& c, SspFittedStore& s) {
  SspRunDriver& d = s.driver;
  SspRunDataStages data(d, s.stages);
  if (sspStageFailed(c, data.evaluateObservations(c))) return false;
  if (!sspGroupRunRecords(c.decls, d)) {
    c.estimation.stageStatus = -1;
    sspMessage(c.host, kProcError, kMsgGroupNoMemory);
    return false;
  }
  if (sspStageFailed(c, data.engineSetup(c))) {
    sspMessage(c.host, kProcError, kMsgNoFilter);
    return false;
  }
  return true;
}

// The run model at the main path's parameter values: the program, the system, the programmed
// elements and one filter pass, as the stored-model run evaluates a model at given values.
bool atMainEstimates(SspContext& c, SspFittedStore& s) {
  SspRunDriver& d = s.driver;
  SspRunModel& run = d.run;
  SspModelPart& m = run.model;
  m.groupStage = 1;
  m.groupSubStage = 0;
  const int32_t n = std::min(m.parmCount, c.estimation.parmCount);
  if (n > 0 && c.estimation.parmValue != nullptr && m.parmValues != nullptr)
    std::copy(c.estimation.parmValue, c.estimation.parmValue + n, m.parmValues);
  if (!sspCallStage(c, "the program evaluation", true, [&] { return sspEvalProgram(run); }) ||
      !sspCallStage(c, "the system builder", true,
                    [&] { return s.stages.buildSystem(c, d, 0, 0.0, 1); }))
    return false;
  SspProgramAtTimeSetup setup{};
  setup.layout = &d.layoutInputs;
  setup.initialState = d.layout.system.initialState;
  setup.context = &c;
  return sspCallStage(c, "the programmed elements", true,
                      [&] { return sspEvalProgramAtTime(run, 0, setup); }) &&
         sspCallStage(c, "the filter evaluation", true, [&] { return s.stages.evalOnce(c, d); });
}

}  // namespace

bool sspWritesFittedStore(const SspContext& context) {
  const SspProcOptions& options = context.options;
  return options.pathB && options.outStore && options.store.handle != nullptr &&
         !sspNeedsStoredPath(options);
}

int32_t sspOpenFittedStore(SspContext& c, SspFittedStore& s) {
  SspRunDriver& d = s.driver;
  d.passHooks = s.stages.passHooks;
  int32_t status = sspRunCommonSetup(c, d, u"SSMCMPFile");
  if (status == 0) status = sspOpenDriverStore(c, d);
  if (status == 0) status = sspRunModelSetupForStore(c, d);
  sspReportSetupFailure(c, d, status);
  return status;
}

void sspStoreFittedGroup(SspContext& c, SspFittedStore& s) {
  SspRunDriver& d = s.driver;
  const SspByGroupRows rows{c.data.byFirstRow, c.data.byRowCount};
  if (!sspGroupData(c, d, rows) || !startGroup(c, d) || !groupRecords(c, s) ||
      !atMainEstimates(c, s))
    return;
  d.run.model.groupStage = 2;
  if (d.needSmoothing != 0 &&
      !sspCallStage(c, "the final filter pass", d.passHooks.buildSystem != nullptr,
                    [&] { return sspFinalFilter(d.run, d.run.byPool, d.passHooks); }))
    return;
  sspStoreGroupState(c, d);
}

bool sspEndFittedGroup(SspFittedStore& s) { return sspCloseRunGroup(s.driver); }

SspFittedStore::~SspFittedStore() { sspReleaseRunDriver(driver); }

}  // namespace ssm
