// Runs steps that each give a status, in order, until one fails: the caller gets that step's
// own status, never a mixture of several (statuses are codes, not bit sets).
#pragma once

#include <cstdint>

// The status of the first step that gives one other than 0 (the steps after it do not run),
// or 0 when every step succeeds. Each step is a callable giving an int32_t status.
template <class... Steps>
int32_t rtFirstFailure(Steps&&... steps) {
  int32_t status = 0;
  ((status == 0 ? (status = steps(), 0) : 0), ...);
  return status;
}
