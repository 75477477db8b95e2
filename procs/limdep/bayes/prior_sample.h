// A sample from the joint prior of the estimated parameters: one row per iteration, the
// iteration number and a draw of every non-fixed prior record. Thresholds are drawn in order,
// each above the one before it.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/bayes/run_records.h"

namespace limdep {

// Draws `draws` rows into `sample` (columns "Iteration" and the non-fixed priors' names) from
// the stream seeded with `seed` (the settings' seed: below 1 a seed from `clockSeconds`).
// 0, or 1 when the stream cannot be made or a draw stays outside its bounds after 10000
// attempts (the rows drawn so far stay).
int32_t bayDrawPriorSample(const std::vector<::PriorRecord>& priors, int32_t draws, int32_t seed,
                           double clockSeconds, BayesSampleStore& sample);

}  // namespace limdep
