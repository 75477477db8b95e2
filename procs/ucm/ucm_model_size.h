// The sizes that the component statements set, checked against what a BY group's data can use
// before the model of that size is built: a dummy or trigonometric season of length s carries
// s - 1 diffuse state elements and a block season of b blocks b - 1, and each diffuse element
// takes one observation before the likelihood has anything to explain, so a season longer than
// the group's observations can never be estimated. The computation extension would otherwise
// first make the model's arrays, which grow as the square of the length. The dependent lags are
// checked against the observations the same way, and the smoothed states against the memory
// the process may still take.
#pragma once

#include <cstdint>

#include "procs/ucm/ucm_context.h"

namespace ucm {

// DEPLAG's lags against the group's observations: the model explains an observation only after
// the lags' reach of earlier ones (the sum over its factors of each factor's largest lag), so a
// reach of all the usable observations or more leaves nothing to fit. The group ends with the
// message (false); true when the lags leave observations.
bool ucpLagsFitObservations(UcpContext& context, int32_t observations);

// The states' memory: the smoother keeps, for every time point of the forecast span and its
// lead, the state x, its packed covariance P and the diffuse columns A, a + a(a + 1)/2 + a b
// values for a state of a elements with b diffuse columns. A season of length s brings s - 1
// states and a block season of b blocks b - 1, all of them diffuse; the level, slope, cycles and
// the rest bring a few each and are counted as the level and slope. Without smoothing (NOSMOOTH)
// or with the store kept on disk the passes keep a few time points only. The checks for
// outliers and breaks smooth the fit span with a store of their own, held with the forecast
// pass's.
struct UcpStateStores {
  bool inMemory = true;        // neither NOSMOOTH nor the store on disk
  bool breakPass = false;      // the outlier and break checks run
  int64_t fitPoints = 0;       // time points of the fit span
  int64_t forecastPoints = 0;  // of the forecast span with its lead
};
int64_t ucpSmoothedStatesBytes(const UcpContext& context, const UcpStateStores& stores);

// The group ends with a message naming the seasons' lengths and the memory (false) when the
// smoothed states need more than `limitBytes`; true otherwise.
bool ucpStatesFitMemory(UcpContext& context, const UcpStateStores& stores, int64_t limitBytes);

// The first SEASON or BLOCKSEASON statement whose LENGTH= or NBLOCKS= exceeds `observations`
// ends the group with its message (false); true when every season fits.
bool ucpSeasonsFitObservations(UcpContext& context, int32_t observations);

}  // namespace ucm
