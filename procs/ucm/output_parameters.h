// The parameter catalogue of one BY group for the parameter tables: every parameter of the
// model as the statements describe it, estimated (with the search's estimate, its standard
// error and start value, or a constant regression coefficient's estimate and variance) or held
// at its given value, each labelled from the procedure's catalogue.
#pragma once

#include "procs/ucm/output_model.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

// Fills g.parameters, g.regressionTermCount, g.inputNames and g.maxInputLag.
void ucpFillParameters(const UcpContext& context, const UcpGroupResults& results,
                       UcpOutputGroup& g);

}  // namespace ucm
