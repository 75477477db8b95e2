// Box-Cox transforms while a BY group is read: a transformed response or design variable whose
// value is not positive loses its transformation (with its message), and at the end of the pass
// each power either restarts at 1 or, transforming nothing any more, leaves the model.
#pragma once

#include "procs/limdep/groups/stored_rows.h"
#include "procs/limdep/model/model_records.h"

namespace limdep {

struct ProcedureContext;

// Checks one kept observation: a transformed response (its data value) or a transformed
// coefficient's variable (its design value) below 1.110223024625157e-16 drops that
// transformation; each case gives 2038 (name and value) up to the 19th and 2039 at the 20th.
void ldvCheckBoxCoxValues(ProcedureContext& context, ModelSetup& setup,
                          const ObservationRowLayout& layout, const double* design,
                          const double* values, ObservationMessageLimit& messages);

// After the checking pass: a power whose group transforms neither its response nor any
// variable any more gets state 2; every other power restarts at 1.
void ldvRestartBoxCoxPowers(ModelSetup& setup);

}  // namespace limdep
