// The hand-off to the other optimizer, `vxdoltan`: loaded, used and released within one call.
#pragma once

#include <cstdint>

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/optimization/optimize_parameters.h"

namespace ssm {

// Everything one `vxdoltan` call made (both run paths), released in reverse order whatever the
// outcome.
struct SspDoltanSession {
  DoltanService* service = nullptr;
  DoltanInstance* instance = nullptr;
  DoltanLogHandler* log = nullptr;
  bool attached = false;
  SspDoltanSession() = default;
  SspDoltanSession(const SspDoltanSession&) = delete;
  SspDoltanSession& operator=(const SspDoltanSession&) = delete;
  ~SspDoltanSession();
};

// Opens the session: the extension loaded through `services` and an instance created (both
// report to `journal`), and the procedure log handler of `host` attached, through which the
// extension writes its lines (the iteration history among them) to the step's log. With
// `logRequired` a missing handler or a refused attachment fails the opening; without it a run
// without a host, or whose handler cannot be had, runs silent. False when the opening failed.
bool sspOpenDoltanSession(SspDoltanSession& session, HostServices* services,
                          HostMessageSink* journal, ProcHost* host, bool logRequired);

// The settings of one run: the procedure's technique code (5 truncated Newton, 7 truncated
// Newton with the longer update memory, else quasi-Newton), multiple starts (with eight of
// them), the iteration limit (negative: 200), the start coordinates (null: the extension's
// own) and the iteration history.
struct SspDoltanSettings {
  int32_t technique = 0;
  bool multiStart = false;
  bool eightStarts = false;
  int32_t maxIter = -1;
  const double* start = nullptr;
  int32_t parmCount = 0;
  bool history = false;
};
// Sets them on the session's instance, in that order. 0, the refusing call's status, or
// kSspOptStartRefused when the start is refused.
int32_t sspSetDoltanOptions(const SspDoltanSession& session, const SspDoltanSettings& settings);

// One search of a session: the objective with the derivatives it gives (kDoltanGives*) and its
// context, on the search's coordinates within its bounds, with the settings of the run.
struct SspDoltanProblem {
  int32_t parmCount = 0;
  int32_t derivatives = 0;
  DoltanObjective objective = nullptr;
  void* context = nullptr;
  SspDoltanSettings settings;
};
// The problem, the objective wrapped by the search (into *wrapped) and the settings onto the
// session's instance. 0, or the refusing call's status.
int32_t sspDefineDoltanSearch(const SspDoltanSession& session, SspScaledSearch& search,
                              const SspDoltanProblem& problem, DoltanObjective* wrapped);

// What a finished run reports: its iterations, convergence code and function calls.
struct SspDoltanCounts {
  int32_t iterations = 0;
  int32_t convergence = 0;
  int32_t functionCalls = 0;
};
// The counts (each left as it came when its call fails) and the solution, into the search's
// coordinates and then the model's. 0, or the failing call's status (a failure to give the
// function calls is not one).
int32_t sspReadDoltanSearch(const SspDoltanSession& session, SspScaledSearch& search,
                            int32_t parmCount, SspDoltanCounts& counts);

// The run of a defined search (its status into *runStatus) and, when it ran, its read-back
// (sspReadDoltanSearch). 0, the run's status, or the read's.
int32_t sspRunDoltanSearch(const SspDoltanSession& session, SspScaledSearch& search,
                           int32_t parmCount, int32_t* runStatus, SspDoltanCounts& counts);

// The gradient at the solution by the model's n parameters into `gradient` (when not null), left
// as it was when the extension gives none. 0, or the fetch's status.
int32_t sspFetchDoltanGradient(const SspDoltanSession& session, const SspScaledSearch& search,
                               int32_t n, double* gradient);

// Minimizes the hooks' alternative objective over the parameters within their bounds and stores
// the estimates, gradient, covariance, counts and convergence code. 0; kSspOptAltMissing when
// the extension, an instance or the log attachment is missing; kSspOptStartRefused when the
// starting point is refused; kSspOptGradientFailed or kSspOptCovarianceFailed after message
// 5007 or 5008; else the status of the failing call. The optimizer works on the search's
// coordinates; the results are the model's.
int32_t sspOptimizeAlternative(SspContext& context, const SspObjectiveHooks& hooks,
                               SspScaledSearch& search);

// The covariance (packed, order n) of coordinates x, with bounds `lower` and `upper`, whose
// parameters on a bound are held there (their rows 0): the extension's covariance of the
// problem over the free coordinates alone, evaluated at x by a second instance of `service`
// over `objective` (with its `derivatives` flags and `context`). The extension forms a
// covariance only where the curvature is positive definite, which along a coordinate on its
// bound it need not be. 0, or kSspOptCovarianceFailed when no parameter is on a bound or the
// covariance of the others cannot be formed either.
int32_t sspDoltanHeldCovariance(DoltanService* service, DoltanObjective objective, void* context,
                                int32_t derivatives, int32_t n, const double* x,
                                const double* lower, const double* upper, double* packed);

}  // namespace ssm
