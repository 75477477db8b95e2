// The manager's side of unobserved-components candidates beside the common fit: the rules that
// rule a model out for the series, a prepare that the engine refuses with -15 (given parameter
// values it cannot use) tried once more as a plain fit, the model description, and the score of
// a fitted model gathered from the engine's scoring snapshot.
#pragma once

#include <cstdint>

#include "manager/model_inputs.h"
#include "manager/session_state.h"

// The engine status that asks for a plain fit, and the engine's detail codes of a lack of
// memory and of a transform the series refuses.
enum : int32_t {
  kUcmPrepareAskedPlainFit = -15,
  kUcmDetailNoMemory = 101,
  kUcmDetailTransformFailed = 392,
};

// After a prepare that gave -15: a warning, then prepare once more with engine mode 0. Gives
// the second prepare's status; a second -15 is not tried again (the caller fails the model).
int32_t mgrUcmPrepareAgain(MgrSessionState& session, ModelNode& node, ModelObject* object);

// The UCM rules for a model the series rules out, read from the object before prepare: a
// season without a length of its own on a series without a seasonal cycle, or a slope on fewer
// values than the trend minimum (every run mode); in the selection modes, a seasonal or LOG form
// that disagrees with the series tests. True skips, with the reason in the node's note; the
// object's characteristics word is kept in the node's model flags.
bool mgrUcmRuledOut(const MgrSessionState& session, ModelNode& node, ModelObject* object,
                    bool selecting);

// The outcome of a UCM fit that did not simply succeed (status 2 or negative), by the engine's
// detail code: 0 to go on (collinear inputs with a warning, or another warning status), -2 for
// a lack of memory, else -10 after the detail's warning.
int32_t mgrUcmFitOutcome(MgrSessionState& session, const ModelNode& node, ModelObject* object,
                         int32_t status);

// The outcome of a failed UCM forecast: -2 for a lack of memory, -5 for a computational fault
// or an unknown detail, -10 after a note for a transform, input or data-length failure.
int32_t mgrUcmForecastOutcome(MgrSessionState& session, const ModelNode& node, ModelObject* object,
                              int32_t status);

// The status-log row of a failed UCM model: the text and code of the last engine call's status
// or of the engine's detail code (0: ask the engine). Gives the text.
std::u16string_view mgrUcmLogFailure(MgrSessionState& session, const ModelNode& node,
                                     ModelObject* object, int32_t callStatus, int32_t detail);

// The model description of a fitted UCM candidate: family 3, the dependent series' transform
// from the object's model description, seasonal and trend from the characteristics word,
// inputs when the model has a plain one, mapped events and outlier events when it has such.
void mgrDescribeUcm(ModelNode& node, const MgrInputUse& inputs, ModelObject* object);

// The UCMScore document of a fitted model into the node (text and model code): 0, or -24 when
// the engine gives no score record (option 113) or the document cannot be written.
int32_t mgrGatherUcmScore(MgrSessionState& session, ModelNode& node, ModelObject* object);
