// Reading the step's statements into the context's records (frame/statement_records.h): the
// reader counts and checks them, reads the PROC options with their defaults and limits, and
// hands each effect list to the effect hook.
#pragma once

#include "procs/limdep/frame/procedure_context.h"
#include "tidemark/host/procedure_abi.h"

namespace limdep {

// Reads the statements that follow the PROC statement `first` into the context's records,
// counts and checks them and reads the PROC options. Ends the step on a stopping error.
void ldvProcessStatements(ProcedureContext& context, const ProcStatement* first);

}  // namespace limdep
