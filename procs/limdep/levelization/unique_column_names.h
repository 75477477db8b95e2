// Unique design-column names: a name met again gets the decimal count of its uses appended.
#pragma once

#include <cstdint>

#include "procs/limdep/design/row_spec.h"

namespace limdep {

// Makes the design's column names unique in column order: the second use of X becomes X2, the
// third X3, skipping any count whose name is already taken. A name is cut so that name and count
// fit in the smaller of `hostMaxNameLength` and the longest name plus the digits of
// (columns + 1). Sets kDesignNamesUnique when a name changed.
void effMakeColumnNamesUnique(DesignRowSpec* design, int32_t hostMaxNameLength);

}  // namespace limdep
