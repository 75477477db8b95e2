// How an ARIMA model object turns the codes of the ARIMA library into its own statuses and into
// host messages reported under the dependent series' name.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Library codes that the model object raises itself besides those of arima_status.h and
// preliminary_estimates.h.
enum : int32_t {
  kArmCodeUnstable = 101,          // estimated outside the stationary and invertible region
  kArmCodeSingular = 102,          // a pivot of the estimates' covariance was refused
  kArmCodeDampingLimit = 104,      // the damping reached its limit without a better point
  kArmCodeNoConvergence = 105,     // the iterations stopped before converging
  kArmCodeFixedIncomplete = 1102,  // fixed parameters were asked for but one is missing
  kArmCodeFixedUnmatched = 1103,   // a coefficient has no parameter specification
  // Codes the message table names although no routine of this library raises them yet.
  kArmCodeDataUnusable = 2103,
  kArmCodeForecastFailed = 2505,
  kArmCodeForecastRecursionFailed = 2506,
};

// Host message identifiers of the library codes (catalogue entries 0x833FF001 to 0x833FF014).
// The general one takes (code, name length, name); every other (name length, name).
inline constexpr uint32_t kArmMessageGeneral = 0x833FF001u;
inline constexpr uint32_t kArmMessageNoMemory = 0x833FF006u;
inline constexpr uint32_t kArmMessageInputNoOverlap = 0x833FF011u;
// A warning of the forecast, not of a library code: (name length, name, the leads whose
// forecasts came back through the inverse transform, the leads forecast).
inline constexpr uint32_t kArmMessageForecastReach = 0x833FF015u;

// The model-object status of a library code: 0 for 0; 2 (a warning) for 101 and 102; -1 for
// 1101; -9 for every other code. A fit that failed (2502) or whose inputs do not overlap the
// series (2503) is an error, so that nothing is forecast from coefficients that were not
// estimated.
int32_t armStatusToObject(int32_t code);

// The severity (3 warning, 4 error) a library code is reported with.
int32_t armCodeSeverity(int32_t code);

// The host message identifier of a library code (kArmMessageGeneral for codes without their own).
uint32_t armCodeMessage(int32_t code);

// Reports a library code through the sink under the name (UTF-16, `length` units): nothing for
// 0; otherwise its message with its severity. Gives the number of messages issued (0 or 1).
int32_t armReportStatus(HostMessageSink* sink, int32_t code, const char16_t* name, int32_t length);

// Warns through the sink, under the name, that only the first `reached` of the `asked` leads
// came back through the inverse transform (the later forecasts or standard errors are missing).
// Nothing when all did; gives the number of messages issued (0 or 1). The smoothing engine,
// which shares the inverse transforms, reports with it too.
int32_t armReportForecastReach(HostMessageSink* sink, const char16_t* name, int32_t length,
                               int32_t reached, int32_t asked);
