// Which parts of the system each named parameter reaches on the stored-model path: for every
// PARMS parameter, the transition entries, covariance positions, IRREG variances and response
// elements whose program symbols are computed from it, each family with the derivative object
// the program executor prepares for its symbols. Run once per run, before the layout.
#pragma once

#include <cstdint>

#include "procs/statespace/model/run_model.h"

namespace ssm {

// How many of `symbols` the symbol `s` refers to: a list symbol counts when it has the same
// name (length, type and bytes) or when the program computes `s` from it.
int32_t sspCountSymbolRefsB(const SspExeSymbol* s, SspExeSymbol* const* symbols, int32_t count,
                            KinbexProgram* program);

// Fills the named parameters' derivative records, the IRREG items' parameter arrays, the cycle
// blocks' dependent lists and the model's dependence flags. 0; -1 when the parse pool refuses
// memory or the executor cannot prepare a derivative (the run ends its set-up with 1016).
int32_t sspAnalyseDependencies(SspRunModel& run);

}  // namespace ssm
