// How the filter set-up of a stored-model BY group reaches the per-parameter observation-variance
// derivative rows without owning them: the moving pointers the gradient filter reads (one per
// parameter, each one double per observation row, null for a parameter that moves no
// observation variance) and the call that points them back at the first time point. The filter
// moves the pointers on by one time point per step, so every gradient pass starts with the
// rewind; the pass-start hook of the derivative table calls it.
#pragma once

namespace ssm {

struct SspObsDerivHook {
  const double** varianceRows = nullptr;  // null: no parameter moves an observation variance
  void* context = nullptr;
  void (*rewind)(void* context) = nullptr;
};

}  // namespace ssm
