// The hand-off to the other optimizer, `vxdoltan`: loaded, used and released within one call.
#pragma once

#include <cstdint>

#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/estimation/parameter_scaling.h"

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
