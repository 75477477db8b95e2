// What to tell the user when the levelization fails: for no observation to use, the model's
// variables that have no value at all in the rows read, named, or that no row is complete; for
// its other statuses, what failed in the user's words.
#pragma once

#include <cstdint>
#include <string>

#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/frame/procedure_context.h"

namespace limdep {

// The sentence for an ERROR after the levelization gave kLevelizeNoLevels over the input data
// set's rows first .. first + count - 1: the CLASS and continuous variables of `design` whose
// every value there is missing, or, when each has some value, that no row has a value of every
// variable. A count beyond the data set's end reads to its end.
std::string ldvNoUsableObservationText(const ProcedureContext& context, const DesignRowSpec& design,
                                       int64_t first, int64_t count);

// The sentence for an ERROR after the levelization of rows first .. first + count - 1 failed
// with `status`: the text above for kLevelizeNoLevels, else what the status means (a reference
// level not found, constructed effects that could not be built; their own messages come first).
std::string ldvLevelizeFailureText(const ProcedureContext& context, const DesignRowSpec& design,
                                   int64_t first, int64_t count, int32_t status);

}  // namespace limdep
