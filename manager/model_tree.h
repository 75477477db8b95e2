// The model tree of a series: built from the session's selection list (a resolved spec node),
// one node per list member, nested lists as subtrees; the choice rule that picks a list's best
// child by its criterion; and the candidate runs, as tasks on the caller's thread pool or one
// after another on the calling thread.
#pragma once

#include <cstdint>
#include <memory>

#include "manager/session_state.h"

// Builds the tree from the session's list: 0 with a root, 2 when there is no selection list (the
// caller uses the default list), 1 when the provider holds a combination rather than a
// selection list; -12 an empty list, -11 more than one model where the mode fits the list's
// single model, -4 a member of a family the manager does not know.
int32_t mgrBuildCandidates(MgrSessionState& session, int32_t mode,
                           std::unique_ptr<ModelNode>& root);

// The default list: one candidate, the smoothing engine's built-in best model, chosen by RMSE.
std::unique_ptr<ModelNode> mgrDefaultList(MgrSessionState& session);

// Fits the queued candidates of the tree in the mode, IDM models first, then the others, and
// chooses the best child of every list (children first). 0, or the first fatal status: -18 (an
// engine does not load), -2 (memory), -21 (cancelled), or any failure of a model in the modes
// that fit one model; in the selecting modes one failing candidate fails only itself. A
// candidate that traps fails alone in every mode (fit status -19, outcome 3). A trap in the
// runner itself (while combining or choosing) gives -19. -17 when a runner of the session (this
// one or the input runner) is inside already: nothing is run.
int32_t mgrRunModels(MgrSessionState& session, ModelNode& root, int32_t mode);

// The choice rule of a list over its fitted children; 0, or -10 when none is usable.
int32_t mgrChooseModel(MgrSessionState& session, ModelNode& list, int32_t mode);

// The leaf model the list chose (following nested lists), or null.
ModelNode* mgrChosenLeaf(ModelNode& node);

// The entries of the tree that the lists' Choose elements name.
int32_t mgrTreePreselected(const ModelNode& node);
// Before the last retry: every node of the tree is fitted again, and no list is preselected.
void mgrRequeueTree(MgrSessionState& session, ModelNode& node);
