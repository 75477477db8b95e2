// A BY group's recovery from a host error: the recovery point the BY-group drivers set around
// each group and what the host-error callback unwinds with, so that a host error abandons the
// group and the next one runs.
#pragma once

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// What a host error during a BY group unwinds with: the BY-group pass marks the group failed and
// goes on with the next.
struct SspGroupAbandoned {};

// The BY-group recovery point: the BY-group drivers set one around each group (its address is
// the context's recoveryPoint while the group runs), so that a host error abandons the group and
// the next one runs. Without one a host error ends the step.
class SspRecoveryPoint {
 public:
  explicit SspRecoveryPoint(SspContext& context)
      : context_(context), previous_(context.recoveryPoint) {
    context.recoveryPoint = this;
  }
  ~SspRecoveryPoint() { context_.recoveryPoint = previous_; }
  SspRecoveryPoint(const SspRecoveryPoint&) = delete;
  SspRecoveryPoint& operator=(const SspRecoveryPoint&) = delete;

 private:
  SspContext& context_;
  void* previous_;
};

}  // namespace ssm
