// The response part of the model assembly: the augmentation columns of each MODEL, the lag
// states of the responses with DEPLAG lags (their coefficients, rows and P0), and the state rows
// of responses carried in the state in the lag form or the state form.
#pragma once

#include <cstdint>

#include "procs/statespace/model/system_assembly.h"

namespace ssm {

// Walks the MODEL declarations from the running cursors (after every STATE, TREND and IRREG
// contribution). 0, or kSspAssemblyOverflow.
int32_t sspAssembleResponses(SspAssembly& a);

}  // namespace ssm
