// The VariableSelection table: one row per step of a variable selection with the candidate that
// entered or left the model and the AIC and SBC of the model after the step.
#pragma once

#include <cstdint>

#include "procs/limdep/output/printed_tables.h"
#include "tidemark/host/vxyarrow_abi.h"

namespace limdep {

// Writes the table from the instance's history; nothing without an instance, a result or a
// candidate list. `nameWidth` is the longest candidate name (the text columns are at least 13
// wide). Always 0.
int32_t ldvWriteVariableSelectionTable(VarselInstance* instance, const LdvOutputSink& sink,
                                       int32_t nameWidth);

}  // namespace limdep
