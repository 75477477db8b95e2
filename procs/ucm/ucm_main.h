// The unobserved components procedure's main routine: one call per step.
#pragma once

namespace ucm {

void ucpProcedureMain(void*, void*, void*, void*);

}  // namespace ucm
