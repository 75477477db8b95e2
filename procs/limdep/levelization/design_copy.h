// The private copy of a design that the levelization starts from: the design as the statements
// built it, with none of the levels, codings or column layout that an earlier levelization may
// have given it. The step's design and every BY group's design are made this way.
#pragma once

#include <cstdint>

#include "procs/limdep/design/row_spec.h"
#include "tidemark/host/abi.h"

namespace limdep {

struct ProcedureContext;

// Copies `source` whole into `destination`, then resets its tables: each CLASS entry keeps its
// variable information and the order, coding and reference settings the statements gave it
// (its reference text copied into `pool`) with every level field cleared; each continuous entry
// keeps only its variable information; the design effects stay as copied. 0 after the copy; when
// the pool gives no block: message 2006 with the size, and the step ends with status 1016.
int32_t ldvCopyLevelTable(ProcedureContext& context, const DesignRowSpec& source,
                          DesignRowSpec* destination, HostPool* pool);

}  // namespace limdep
