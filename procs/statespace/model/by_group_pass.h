// The BY-group pass both run paths drive: every group's rows set in the context, its status
// cleared, its label on every table and graph, its stages run under a recovery point (a host
// error or a refused allocation fails that group only), then the path's end step; the host
// learns how many groups were read and how many were analysed to their end.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// A run path's part of the pass: its stages of one group (their status kept in the context's
// stageStatus) and its end step, which runs after every group however it ended and is false
// when the group's pool cannot be emptied.
class SspByGroupSteps {
 public:
  virtual ~SspByGroupSteps() = default;
  virtual void runGroup(SspContext& context) = 0;
  virtual bool endGroup(SspContext& context) = 0;
};

// What the pass saw: the groups it began, those that ended with status 0, the first non-zero
// group status, and whether an end step failed (the pass stopped after that group, whose
// status is lastStatus, and told the host nothing).
struct SspByGroupTally {
  int64_t begun = 0;
  int64_t analysed = 0;
  int32_t firstFailure = 0;
  int32_t lastStatus = 0;
  bool stopped = false;
};

// Runs every BY group of the input data set: 0, or kSspEndStatement when the BY groups cannot
// be formed (no group runs).
int32_t sspRunByGroupPass(SspContext& context, SspByGroupSteps& steps, SspByGroupTally& tally);

}  // namespace ssm
