// The run objects of the main run path, made once per step before the first BY group: the
// BY-group and run pools, the journal, the optimizer `vxpirt` with its object, the printing
// bridge with its service and the parameter-name table; and their release.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// One entry of the parameter-name table handed to the printing service: the parameter's number
// written right-aligned in 8 places of a 12-character text, and the text's length without
// trailing blanks.
struct SspParmNameRecord {
  const char* text;
  int32_t length;
  uint8_t reserved[44];
};
static_assert(sizeof(SspParmNameRecord) == 56);

// Creates the run objects. 0; -1 when a pool, the journal, `vxpirt`, its optimizer object or
// the bridge holder cannot be made; 1 when the printing service or the name table cannot be
// made. A bridge that does not load ends the step with 1012 after two log lines. Also copies
// the procedure options the run path reads into its own fields.
int32_t sspRunSetup(SspContext& context);

// Releases what sspRunSetup made besides the pools (optimizer object and service, printing
// service and bridge, journal); harmless when nothing was made.
void sspReleaseRunObjects(SspContext& context);

}  // namespace ssm
