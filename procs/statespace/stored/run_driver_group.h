// The stages of a BY group that the stored-model and scoring drivers share: the group's data
// and time IDs, the DATA-stage checks and tables, the Diagnostics and Results tables, the
// stored window and group record of the scoring store, and the BY-group pass (model/
// by_group_pass) with their end step. Each stage keeps its status in the context's stageStatus;
// false ends the group.
#pragma once

#include <cstdint>
#include <utility>

#include "procs/statespace/output/group_sequence.h"
#include "procs/statespace/stored/run_driver.h"

namespace ssm {

// Logs why the set-up failed (1016 with the step, -1 the zero symbol); nothing otherwise.
void sspReportSetupFailure(const SspContext& context, const SspRunDriver& driver, int32_t status);

// Logs that the stage `what` is not available, so that its group is skipped.
void sspReportUnbound(const SspContext& context, const char* what);

// Logs that the stage `what` failed with the group's status.
void sspReportStageFailure(const SspContext& context, const char* what);

// Runs a stage that may not be bound: unbound, the group fails with kSspStageNotBound and a
// message naming it; bound, its status is kept. False ends the group.
template <typename Call>
bool sspCallStage(SspContext& context, const char* what, bool bound, Call&& call) {
  if (!bound) {
    context.estimation.stageStatus = kSspStageNotBound;
    sspReportUnbound(context, what);
    return false;
  }
  if (!sspStageFailed(context, std::forward<Call>(call)())) return true;
  sspReportStageFailure(context, what);
  return false;
}

// The store the context opened, with the host's store routines and the run's pool, and the
// run model's BY header; 0, or 1016 when a store is named and the host lacks the routines or
// the BY value records cannot be had.
int32_t sspOpenDriverStore(SspContext& context, SspRunDriver& driver);

// The group's data block and its BY values (with a scoring store), with the messages of a
// failure.
bool sspGroupData(SspContext& context, SspRunDriver& driver, const SspByGroupRows& rows);

// The group's time IDs, with the message of a failure.
bool sspTimeIdStage(SspContext& context, SspRunDriver& driver);

// The stored-model path's stages of the DATA group: IdInformation from the group's time IDs,
// the response checks, the element evaluation (its error kept in the run model is told here),
// ResponseInfo with the run's result records and item model after it, and the filter engine
// (an unbound one named).
class SspRunDataStages final : public SspDataGroupStages {
 public:
  SspRunDataStages(SspRunDriver& driver, const SspRunDriverStages& stages)
      : driver_(driver), stages_(stages) {}
  int32_t idInformation(SspContext& context) override;
  int32_t checkResponses(SspContext& context) override;
  int32_t evaluateObservations(SspContext& context) override;
  int32_t responseInfo(SspContext& context) override;
  int32_t engineSetup(SspContext& context) override;

 private:
  SspRunDriver& driver_;
  const SspRunDriverStages& stages_;
};

// The run's result records (made once) and the group's item model, which the final runs
// read: false when a pool refuses memory.
bool sspGroupRunRecords(const SspStatementDecls& decls, SspRunDriver& driver);

// The end of the run's group: the filter engine's per-run result store closed, the BY pool
// emptied and what pointed into it cleared. False when the pool cannot be emptied.
bool sspCloseRunGroup(SspRunDriver& driver);

// The DATA group with these stages (sspRunDataGroup). False ends the group.
bool sspGroupChecks(SspContext& context, SspRunDriver& driver, const SspRunDriverStages& stages);

// The TREND, STATE, COMP, irregular, response-state and EVAL items of the group's item model
// (arrays from `pool`), with the program hooks of their coefficient rows. False when the pool
// refuses memory.
bool sspListRunItems(SspRunDriver& driver, SspRunItemModel& items, HostPool* pool);

// After the final filter and smoother pass: AOSummary, MaximalShockSummary, PRESS and the
// prediction-error normality tables of the Diagnostics group.
void sspRunDiagnostics(SspContext& context, SspRunDriver& driver);
// The Results group's response, component, break and aggregate tables.
void sspRunResults(SspContext& context, SspRunDriver& driver, const SspRunDriverStages& stages);
// Both, with the Results group opened between them.
void sspDiagnosticsAndResults(SspContext& context, SspRunDriver& driver,
                              const SspRunDriverStages& stages);

// Sizes the group's stored window from the requested length; false ends the group.
bool sspSizeWindow(SspContext& context, SspRunDriver& driver);

// The scoring store's record of the group: the window, the filter state at its start (the
// filter from the initial conditions over the data before the window, at the run model's
// current parameters), the record itself. False ends the group.
bool sspStoreGroupState(SspContext& context, SspRunDriver& driver);

// Stores the group's record under its BY key: 0 or the store's status (with message 5036).
int32_t sspStoreGroupRecord(SspContext& context, SspRunDriver& driver);

// Runs `group` for every BY group of the input data set after its data block is loaded, each
// under its own recovery point, with the end step after it. 0, or the first non-zero group status
// (a later group that succeeds does not hide an earlier failure); the statement error status when
// the BY groups cannot be formed.
using SspRunGroupFn = void (*)(SspContext& context, SspRunDriver& driver,
                               const SspRunDriverStages& stages, const SspByGroupRows& rows);
int32_t sspRunByGroups(SspContext& context, SspRunDriver& driver, const SspRunDriverStages& stages,
                       SspRunGroupFn group);

// What sets a run driver apart: the program item it hands over, whether it scores a stored
// model, its model set-up after the store is opened, and its stages of a group.
struct SspRunDriverKind {
  const char16_t* programItem;
  bool scoring;
  int32_t (*modelSetup)(SspContext& context, SspRunDriver& driver,
                        const SspRunDriverStages& stages);
  SspRunGroupFn group;
};

// A run driver's call: the common set-up, the store, the model set-up (a failure told), then
// every BY group; its objects released however the call ends.
int32_t sspRunDriverWith(SspContext& context, const SspRunDriverStages& stages,
                         const SspRunDriverKind& kind);

}  // namespace ssm
