// External models: forecasts made outside the system, handed to the session as series of the
// caller (by the names the EXTSpec's role map or the list entry give; predictions default to
// "PREDICT"), bound to a model object of the external-model engine `vxlattice` and taken as
// they are, with standard errors and limits from the EXTSpec's error model. The node then holds
// the engine's series in its held result record (manager/external_results.h).
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// Fits the external model in the mode: 0 with fit outcome 1; -10 when the prediction series is
// not among the caller's series or holds no value (a warning names it) or the error model
// cannot be estimated; -5 when the predictions stop before the forecast span or the engine
// does not load or fails; -2 for memory; -17 when a store name does not fit; a row in the
// status log for each failure.
int32_t mgrFitExternal(MgrSessionState& session, ModelNode& node, int32_t mode);

// Releases the external model's held result record, always, and its engine object: with `full`
// 0 a model on the selected path keeps the object. 0.
int32_t mgrExternalRelease(MgrSessionState& session, ModelNode& node, int32_t full);
