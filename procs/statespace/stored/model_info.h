// The stream "ModelInfo_S" of the scoring store: the run model of a stored-model run, kept for
// a later scoring run. It holds the run's options, BY variables and ID description, the model
// part with every response, STATE, COMP, TREND, IRREG, DEPLAG and EVAL record, and the program's
// input list. Records are stored as images of their value fields (pointers and padding stored
// as zeros), arrays behind presence words with counts taken from fields already read, and
// program symbols by name, found again in the program the scoring run has loaded.
//
// The reader trusts nothing it reads: every count is checked against the bytes that remain
// before anything is allocated, counts that must agree with each other (parameters, responses,
// the lag table, the input buffer) are compared, and trailing bytes are refused. What the
// dependency analysis and the layout compute (derivative records, parameter work arrays, cycle
// dependents) is not stored: the scoring run computes it again.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"
#include "procs/statespace/stored/scoring_store.h"
#include "tidemark/host/vxmarrow_abi.h"

namespace ssm {

inline constexpr char16_t kSspModelInfoStream[] = u"ModelInfo_S";

// Writes the run model (an SspRunModel) into the item: 0, -1 for no stream or a record that
// could not be read back (a null array under a positive count, a symbol without a name, a
// VARMA STATE block, whose specification the store does not keep), or the item store's status.
// The stream is closed in every case.
int32_t sspWriteModelInfo(void* runModel, ItemStoreService* store, ItemStoreItem* item);

// Reads the record into the run model (an SspRunModel whose `parsePool` and `program` are set):
// its model part, ID description and statement records are replaced; memory comes from the
// parse pool. 0, -1 for no stream, a malformed stream, a name the loaded program lacks or a
// failed allocation, or the item store's status. What was restored before a failure stays; the
// scoring run abandons the run model then.
int32_t sspReadModelInfo(void* runModel, ItemStoreService* store, ItemStoreItem* item);

// The scoring store's view of a run model: its model record through the two routines above,
// memory from its parse pool, and its BY header (the caller sets the model's limits).
SspScoreRun sspScoreRunOf(SspRunModel& run);

}  // namespace ssm
