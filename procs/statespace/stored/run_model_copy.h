// The copy of the parsed model from the procedure context into the run model of the
// stored-model path: counted values unchanged, arrays re-allocated in the parse pool, every name
// looked up in the program executor and replaced by its symbol, name lists rebuilt as executor
// lists, and a response's components linked to the run model's records by name.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/run_model.h"

namespace ssm {

// 0, or -1 when a name is not known to the program or the parse pool refuses memory (the
// record is left partly filled; the driver ends the run with 1016). Needs the run model's parse
// pool and program object.
int32_t sspCopyProcModel(const SspContext& context, SspRunModel& run);

// Links a response to the COMP, TREND and IRREG records its terms name, in term order, and to
// the DEPLAG records of its response name (arrays from `pool`; the copy and the scoring store's
// reader link alike). 0, or -1 when the pool refuses memory.
int32_t sspLinkResponse(const SspModelPart& model, HostPool* pool, SspResponse& response);

}  // namespace ssm
