// The host compiler as the state space procedure holds it: the compiler record with the
// operation table the host gave, passed together wherever a routine calls the compiler.
#pragma once

#include "tidemark/host/program_compiler_abi.h"

namespace ssm {

// A counted list of program symbols, filled by the compiler's list operations.
using SspSymbolList = HostSymbolList;

struct SspCompilerRef {
  HostCompiler* compiler = nullptr;
  const HostCompilerOps* ops = nullptr;
};

}  // namespace ssm
