// Rows that describe how a series' model was chosen, beyond ModelSelect: the marks of the
// candidates' OUTSTATSELECT rows, the IDMSelect and IDMModelSelect rows of an
// intermittent-demand model's own choices, and the SNAPSHOT rows of the items a combination
// model reports about itself.
#pragma once

#include <cstdint>

#include "framework/model_object.h"
#include "manager/session_state.h"

// Marks the current series' OUTSTATSELECT rows from the tree's choices: "YES" for the model a
// list chose, "USED" for a model inside a chosen combination; in the pass after the forecast
// (pass 1) a "USED" row becomes "USED_SELECT" and every other row "NO". Rows of other series
// are left alone.
void mgrMarkSelectRows(MgrSessionState& session, const ModelNode& root, int32_t pass);

// Keeps what an intermittent-demand model object chose in its selection fit (its engine state
// is read while the object lives).
void mgrKeepIdmChoice(ModelNode& node, ModelObject* object);

// The IDMSelect and IDMModelSelect rows of an intermittent-demand node chosen by its list.
// 0, or -15 when a row is refused.
int32_t mgrWriteIdmSelectRows(MgrSessionState& session, const ModelNode& node);

// The SNAPSHOT rows of the combinations the tree uses (following chosen children through
// lists, the combinations' sources before the combination). 0, or -15 when a row is refused.
int32_t mgrWriteSnapshotRows(MgrSessionState& session, ModelNode& root, NamedRecordTable& table);
