// The parameter input data set of the ESTIMATE statement (INPARM=): one observation per
// estimated parameter in the order and on the scale of the estimates, the value in "Parameter"
// and the number of parameters in "NPARM" (the layout OUTPARM= writes, after the BY variables).
// Its values are the start values of the estimation.
#pragma once

#include <cstdint>
#include <string>

#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_model_record.h"

namespace ucm {

// Opens the data set INPARM= names and finds its two numeric variables. A data set that cannot
// be opened or lacks either variable (or has it as text) ends the step with 3000 after its
// message. Nothing happens without INPARM=.
void ucpOpenParameterDataSet(UcpContext& context);

// Reads the start values of one BY group (its first row of DATA= is `groupRow`; `byText`
// names it in messages) into the description's start vector. When INPARM= has BY variables of
// the run (as OUTPARM= of a run with BY groups writes), only its rows with the group's BY values
// are read, and a group without rows starts from the default values after a note; otherwise
// every row is read for every group. 0; or 1 after a message when the number of rows read
// differs from NPARM (of the first of them), when there are none, or when a value is missing
// or not finite (the group is then skipped).
int32_t ucpReadParameterDataSet(UcpContext& context, int64_t groupRow, const std::string& byText,
                                UcpModelRecord& record);

}  // namespace ucm
