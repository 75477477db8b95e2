// The input stage of RUN: the generated input series that the model tree's candidates name are
// read once for the series before the candidates are fitted, one task per series, on the
// caller's thread pool when there is one and more than one series to read.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// Reads the series the caller's generator makes for the input symbols of the tree's ARIMA and
// UCM candidates (plain inputs, not events or trend keywords), each once: 0 (also when there is
// nothing to read: no generator, an intermittent series, no such input, and when the generator
// has no data for one, which stays failed for the session); -5 when the generator failed
// otherwise (the series is left to be asked again by a model that needs it); -19 when a read
// trapped; -21 when the run was cancelled; -17 when a runner of the session (this one or the
// model runner) is inside already.
int32_t mgrReadInputs(MgrSessionState& session, const ModelNode& root);
