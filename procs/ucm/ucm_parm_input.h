// The parameter input data set of the ESTIMATE statement (INPARM=): one observation per
// estimated parameter in the order and on the scale of the estimates, the value in "Parameter"
// and the number of parameters in "NPARM" (the layout OUTPARM= writes). Its values are the
// start values of the estimation.
#pragma once

#include <cstdint>

#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_model_record.h"

namespace ucm {

// Opens the data set INPARM= names and finds its two numeric variables. A data set that cannot
// be opened or lacks either variable (or has it as text) ends the step with 3000 after its
// message. Nothing happens without INPARM=.
void ucpOpenParameterDataSet(UcpContext& context);

// Reads the data set for one BY group into the description's start vector. 0; or 1 after a
// message when the number of observations differs from NPARM (of the first observation), when
// it has none, or when a value is missing or not finite (the group is then skipped).
int32_t ucpReadParameterDataSet(UcpContext& context, UcpModelRecord& record);

}  // namespace ucm
