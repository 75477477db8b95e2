// The host compiler of programming statements as procedures reach it (ProcHost word 39): the
// operation table over one compiler record per step, which owns the symbol table, the
// compiled program, the run buffers and the derivative programs.
#pragma once

#include "tidemark/host/program_compiler_abi.h"

namespace host {

const HostCompilerOps* hostCompilerOps();

}  // namespace host
