// The job-step trampoline: the pending first step runs, then every step function it chose is
// made host-callable.
#include "procs/limdep/frame/job_trampoline.h"

int32_t ldvJobStepTrampoline(LdvJobStepRecord* record, void* a, void* b, void* c) {
  auto pending = reinterpret_cast<LdvJobStep>(record->handles[0]);
  record->handles[0] = nullptr;
  const int32_t status = pending != nullptr ? pending(record, a, b, c) : 0;
  for (int32_t k = 0; k < kJobStepSlots; ++k)
    if (record->steps[k] != nullptr && record->host != nullptr &&
        record->host->makeCallable != nullptr)
      record->handles[k] = record->host->makeCallable(record->host->context, record->steps[k]);
  return status;
}
