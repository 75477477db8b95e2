// The sort-job runner: the first routine is parked in the job's first routine slot, the wrapper
// (and the second routine, when there is one) made host-callable, the job run, and every slot and
// handle released in the end.
#include "procs/limdep/frame/host_sort_job.h"

namespace {

void release(const SortJobServices& services, void*& handle) {
  if (handle != nullptr && services.releaseCallback != nullptr)
    services.releaseCallback(services.context, handle);
  handle = nullptr;
}

}  // namespace

int32_t ldvRunCallbackJob(const SortJobServices& services, CallbackSortJob* job) {
  job->routines[0] = job->firstRoutine;
  job->startRoutine = services.makeCallable(services.context, services.wrapper);
  if (job->secondRoutine != nullptr)
    job->secondHandle = services.makeCallable(services.context, job->secondRoutine);
  const bool handlesMade = job->startRoutine != nullptr &&
                           (job->secondRoutine == nullptr || job->secondHandle != nullptr);
  const int32_t status = handlesMade ? services.runSortJob(services.context, job) : -1;
  for (void*& slot : job->routines) release(services, slot);
  release(services, job->startRoutine);
  release(services, job->secondHandle);
  return status;
}
