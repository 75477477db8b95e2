// The TREND statement handler: one SspTrendDecl per TREND statement (random walk, local linear,
// damped, polynomial spline, decay and growth trends, and seasonal ARIMA terms with their
// stationarity check), replicated over the variables of CROSS=.
#pragma once

#include <cstdint>

#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/handler_rules.h"

namespace ssm {

// 0; errors end the step.
int32_t sspHandleTrend(SspContext& context);

}  // namespace ssm
