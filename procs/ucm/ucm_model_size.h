// The sizes that the component statements set, checked against what a BY group's data can use
// before the model of that size is built: a dummy or trigonometric season of length s carries
// s - 1 diffuse state elements and a block season of b blocks b - 1, and each diffuse element
// takes one observation before the likelihood has anything to explain, so a season longer than
// the group's observations can never be estimated. The computation extension would otherwise
// first make the model's arrays, which grow as the square of the length.
#pragma once

#include <cstdint>

#include "procs/ucm/ucm_context.h"

namespace ucm {

// The first SEASON or BLOCKSEASON statement whose LENGTH= or NBLOCKS= exceeds `observations`
// ends the group with its message (false); true when every season fits.
bool ucpSeasonsFitObservations(UcpContext& context, int32_t observations);

}  // namespace ucm
