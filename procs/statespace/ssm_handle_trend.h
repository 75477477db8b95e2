// The TREND statement handler: one SspTrendDecl per TREND statement (random walk, local linear,
// damped, polynomial spline, decay and growth trends, and seasonal ARIMA terms with their
// stationarity check), replicated over the variables of CROSS=.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"
#include "procs/statespace/ssm_decl_components.h"
#include "procs/statespace/ssm_handler_rules.h"

namespace ssm {

// 0; errors end the step.
int32_t sspHandleTrend(SspContext& context);

// The number of state elements an ARMA term spans, from its orders, into term.stateSpan.
void sspBlockLagSpan(SspTrendArmaTerm& term);
// The term's AR and MA polynomial records (regular, then seasonal, with their lags) and the work
// record of the stationarity test, from the arena.
void sspTrendWorkSize(SspTrendArmaTerm& term, SspStepAlloc& arena);
// The number of the term's estimated coefficients.
int32_t sspCountActiveTerms(const SspTrendArmaTerm& term);

}  // namespace ssm
