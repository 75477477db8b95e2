// The filter records of a stored-model or scoring run.
#include "procs/statespace/stored/run_filter_records.h"

#include "procs/statespace/model/filter_handoff.h"
#include "runtime/pool_array.h"

namespace ssm {

// Links the filter's records by pointer and gives both operation tables the run as their context,
// so the run must stay at its address while they are in use. The model part gets its pointers only
// after the last allocation, so a -1 return leaves them unchanged.
int32_t sspInitRunModel(SspRunModel& run) {
  HostPool* pool = run.parsePool;
  SspModelPart& model = run.model;
  const int32_t a = model.stateDim, b = model.augmentedDim, t = model.parmCount;
  auto* data = rtPoolArray<FilterData>(pool, 1);
  auto* system = rtPoolArray<SspRunFilterSystem>(pool, 1);
  auto* filterRun = rtPoolArray<FilterRun>(pool, 1);
  if (data == nullptr || system == nullptr || filterRun == nullptr) return -1;
  data->stateDimension = a;
  data->diffuseCount = b;
  system->system.stateDimension = a;
  system->system.diffuseCount = b;
  // Points into the same record: a bytewise copy would still use this one's table.
  system->system.ops = &system->systemOps;
  system->systemOps.context = &run;
  if (t >= 1) {
    // Eight arrays of T doubles in one block, two in a second, two of T integers in a third.
    auto* state = rtPoolArray<FilterModelState>(pool, 1);
    // Widened before multiplying, since 8 * t overflows 32 bits from t = 268435456.
    double* eight = rtPoolArray<double>(pool, int64_t{8} * t);
    double* two = rtPoolArray<double>(pool, int64_t{2} * t);
    int32_t* flags = rtPoolArray<int32_t>(pool, int64_t{2} * t);
    if (state == nullptr || eight == nullptr || two == nullptr || flags == nullptr) return -1;
    sspPointModelState(*state, t, eight, flags);
    state->elementOps = &system->blockOps;
    system->blockOps.context = &run;
    // With t = 3 the first array is two[0..2] and the second two[3..5].
    system->parmWork[0] = two;
    system->parmWork[1] = two + t;
    // The same block sspPointModelState received, kept here for writing.
    system->elementFlags = flags;
    system->modelState = state;
    system->system.modelState = state;
  }
  model.filterData = data;
  model.filterSystem = &system->system;
  model.filterRun = filterRun;
  return 0;
}

}  // namespace ssm
