// Running one job of the host's sort service with procedure routines: the routines are made
// host-callable for the job's run and every handle is released afterwards, whatever the sort's
// outcome. Used to sort utility files of values for data-driven spline knots.
#pragma once

#include <cstdint>

inline constexpr int32_t kSortJobRoutineSlots = 8;

// The routine words of a sort job that the runner manages; the rest of the job is the host's.
struct CallbackSortJob {
  void* firstRoutine;   // run by the wrapper; it supplies the routines of the slots
  void* secondRoutine;  // optional, made callable for the host directly
  void* routines[kSortJobRoutineSlots];  // slot 0 keeps the first routine while the job runs
  void* startRoutine;                    // handle of the wrapper: the host starts the job with it
  void* secondHandle;                    // handle of the second routine
  void* hostJob;                         // the host's own part of the job
};

// What the runner needs of the host: handles for procedure routines, the sort service itself and
// the release of handles; `wrapper` is the procedure's job wrapper that the host starts.
struct SortJobServices {
  void* context;
  void* (*makeCallable)(void* context, void* routine);         // null when no handle can be made
  int32_t (*runSortJob)(void* context, CallbackSortJob* job);  // negative: failure
  void (*releaseCallback)(void* context, void* handle);
  void* wrapper;
};

// Gives the sort service's status (negative: failure; -1 when a handle could not be made and
// the job did not run). Every routine slot that is set and both handles are released and cleared.
int32_t ldvRunCallbackJob(const SortJobServices& services, CallbackSortJob* job);
