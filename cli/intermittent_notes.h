// What the command says of an intermittent demand model's series and forecasts: the models
// take every value as a demand and their limits are those of a normal demand rate.
#pragma once

#include "cli/fit_results.h"

namespace cli {

// Intermittent demand models take the values as demands, which are not negative, but they
// accept any value: a negative one lowers the demand sizes and can make the forecast negative,
// so it is warned of. Their limits are the normal limits of the rate forecast, D -/+ z v, which
// the models do not bound; a lower limit below 0 is said once, for what it means. Both go to
// standard error.
void noteIntermittentDemandSigns(const SeriesFit& fit, std::FILE* err = stderr);

}  // namespace cli
