// The BY-group pass of both run paths.
#include "procs/statespace/model/by_group_pass.h"

#include <new>
#include <vector>

#include "procs/common/by_group_label.h"
#include "procs/statespace/frame/group_recovery.h"
#include "procs/statespace/frame/message_numbers.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/model/by_group_starts.h"

namespace ssm {

int32_t sspRunByGroupPass(SspContext& c, SspByGroupSteps& steps, SspByGroupTally& tally) {
  tally = SspByGroupTally{};
  bool unformed = false;
  const std::vector<int64_t> starts = sspByGroupStarts(c, &unformed);
  if (unformed) return kSspEndStatement;
  for (size_t g = 0; g + 1 < starts.size(); ++g) {
    c.data.byFirstRow = starts[g];
    c.data.byRowCount = starts[g + 1] - starts[g];
    c.estimation.stageStatus = 0;
    c.estimation.runStage = SspRunStage::kSetUp;
    // A missing-value note of an earlier group must not keep this group's failure untold.
    c.estimation.missingNoteCount = 0;
    ++tally.begun;
    // Every table and graph of the group names it.
    const procs::ProcByGroupScope byLabel(c.host, sspByGroupText(c, c.data.byFirstRow));
    try {
      const SspRecoveryPoint recovery(c);
      steps.runGroup(c);
    } catch (const SspGroupAbandoned&) {
      // The host-error callback reported it; the group has failed.
      if (c.estimation.stageStatus == 0) c.estimation.stageStatus = 1;
    } catch (const std::bad_alloc&) {
      sspMessage(c.host, kProcError, kMsgGroupNoMemory);
      if (c.estimation.stageStatus == 0) c.estimation.stageStatus = 1;
    }
    tally.lastStatus = c.estimation.stageStatus;
    if (tally.lastStatus == 0) ++tally.analysed;
    if (tally.firstFailure == 0) tally.firstFailure = tally.lastStatus;
    if (!steps.endGroup(c)) {
      tally.stopped = true;
      return 0;
    }
  }
  // The host ends a step that analysed none of the groups it read with an error: a group can
  // fail at a stage that has no message of its own.
  if (c.host != nullptr && c.host->reportGroups != nullptr)
    c.host->reportGroups(c.host, tally.begun, tally.analysed);
  return 0;
}

}  // namespace ssm
