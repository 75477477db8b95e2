// External models: forecasts made outside the system, handed to the session as series of the
// caller (by the names the EXTSpec's role map or the list entry give; predictions default to
// "PREDICT"), taken as they are by the external-model engine `vxlattice`, with standard errors
// and limits from the EXTSpec's error model. The node then holds them like a fitted model.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// Fits the external model in the mode: 0 with fit outcome 1; -10 when the prediction series is
// not among the caller's series or holds no value (a warning names it); -5 when the
// predictions stop before the forecast span or the engine does not load; a row in the status
// log for each failure.
int32_t mgrFitExternal(MgrSessionState& session, ModelNode& node, int32_t mode);
