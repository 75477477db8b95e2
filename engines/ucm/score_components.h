// The pinned record of a fitted model's components (UcmScoreComponents, ucm_options.h) filled
// from the engine's description: what a score document records of each component, for callers
// in other modules that write the document without the engine's own types.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "engines/ucm/ucm_options.h"
#include "tidemark/host/abi.h"

// Fills *out with a record of `u` allocated from `pool`. The record's component lists are its
// own; the lag, coefficient, harmonic, knot and group-size arrays point into `u`, so the record
// is valid while `u` is. Counts are copied as they stand; a list whose count is not positive or
// whose source is null stays null. *out is null at entry and set only on success. Returns 0, or
// kUcmNoMemory.
int32_t ucmFillScoreComponents(const uv_ucm& u, HostPool* pool, const UcmScoreComponents** out);
