// The element evaluation of a stored-model or scoring run: for every data row of the BY group
// the compiled program runs once through the executor, and the current values of the symbols
// that define the model's terms become, per observation row (time point times response), the
// state loading row, the regression row, the observation variance and the fixed offset the
// filter reads; a term value that is missing makes that observation's response missing. Both
// run drivers call it once per BY group, after the layout.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_layout.h"
#include "procs/statespace/model/run_observations.h"

namespace ssm {

// What the evaluation needs of the layout besides the run model: the layout's per-response and
// per-irregular records (regression columns, irregulars carried in the state and where their
// variances live) and the system storage (a1, A, P*, state input, cross block, signal states).
struct SspEvalElementsInputs {
  const SspLayoutInputs* layout = nullptr;
  SspRunLayout* system = nullptr;
};

// Evaluates the BY group in run.data into a record from the BY pool, which becomes
// run.observations; the filter data record gets the initial state, its covariances and the
// observation arrays. 0; -1 with the run model's evalStatus, evalMessage and evalElement set
// (-201 and 81 out of memory; -1 and 237, 254 or 881 naming the term for a data error; -1
// without a message for an inconsistent model); or the program run's own nonzero status.
int32_t sspEvalElements(SspRunModel& run, const SspEvalElementsInputs& inputs);

}  // namespace ssm
