// A minimal listing of one BY group's results: the estimated parameters, the likelihood fit,
// and the forecasts of the lead. The full tables and plots of the procedure replace it.
#pragma once

#include "procs/ucm/ucm_results.h"

namespace ucm {

void ucpWriteMinimalListing(UcpContext& context, const UcpGroupOutcome& outcome);

}  // namespace ucm
