// The engine's model description from a parsed UCMSpec record: the transforms and differencing
// of the series, and the component record with the values and flags the reader left, the
// cycle periods turned into frequencies.
#pragma once

#include <cstdint>

#include "engines/ucm/ucm_description.h"
#include "spec/ucm_spec.h"

// Builds *out from `record` (kind UCM) in `pool`, then checks it (ucmCheckDescription). A
// cycle's period P becomes its frequency 2 pi / P; a period of 2 or less has no frequency in
// (0, pi) and is refused. Returns 0, kUcmNoMemory, kUcmBadDescription for a record that is not
// a UCM model, or the check's status; *out is written only on success.
// The search every fit of the engine runs unless its description says otherwise: variances
// estimated as exp(2 theta), the objective with its analytic gradient, the filter-derivative
// gradient.
void ucmDefaultSearchSettings(uv_ucm& u);

int32_t ucmDescriptionFromSpec(HostPool* pool, const UcmSpecRecord* record, UcmDescription** out);
