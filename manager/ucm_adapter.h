// The manager's side of unobserved-components candidates beside the common fit: a prepare that
// the engine refuses with -15 (given parameter values it cannot use) is tried once more as a
// plain fit, and the score of a fitted model is gathered from the engine's scoring snapshot.
#pragma once

#include <cstdint>

#include "manager/session_state.h"

// The engine status that asks for a plain fit.
enum : int32_t { kUcmPrepareAskedPlainFit = -15 };

// After a prepare that gave -15: a warning, then prepare once more with engine mode 0. Gives
// the second prepare's status; a second -15 is not tried again (the caller fails the model).
int32_t mgrUcmPrepareAgain(MgrSessionState& session, ModelNode& node, ModelObject* object);

// The criterion of a fitted UCM candidate, from its copied results (the UCM engine leaves the
// statistic to its caller): the node's statistic over the holdout (the last `holdout` of the
// dataEnd positions) or, without one, over the fit span; missing when it cannot be computed.
double mgrUcmCriterion(const MgrSessionState& session, const ModelNode& node, int64_t dataEnd);

// The UCMScore document of a fitted model into the node (text and model code): 0, or -24 when
// the engine gives no scoring snapshot (option 105) or the document cannot be written.
int32_t mgrGatherUcmScore(MgrSessionState& session, ModelNode& node, ModelObject* object);
