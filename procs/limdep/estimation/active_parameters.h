// The active parameter vector of a fit: the parameters of the list that are estimated (state 0),
// their starting values with the INIT values applied, their names for the optimizer, and the
// marks that tie restriction names to positions in the vector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/model/constraint_rows.h"
#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ActiveParameterVector {
  std::vector<double> values;  // the optimizer's parameter vector
  std::vector<std::string> names;
  std::vector<ParameterRecord*> records;
};

// Fills `out` from `list` in order: each parameter of state 0 gets the next slot (its
// `activeIndex` and `valuePointer` point there). With `copyValues` (no variable selection, or
// selection done) the slot takes the parameter's value and then an INIT value given for its name
// or, for a correlation, its label; otherwise slots keep what `out.values` held (0 when new).
// Names and labels are marked active in `store` (labels do not count as marked parameters).
void ldvCollectActiveParameters(const std::vector<ParameterRecord*>& list, RestrictionStore* store,
                                RestrictionActivity& activity, bool copyValues,
                                ActiveParameterVector& out);

}  // namespace limdep
