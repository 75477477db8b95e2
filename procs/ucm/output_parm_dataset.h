// The ESTIMATE statement's parameter data set (OUTPARM=): after the BY variables, "Parameter"
// (the final value of each estimated parameter) and "NPARM" (the number of estimated
// parameters), one row per parameter in estimation order; the layout that INPARM= reads.
#pragma once

#include <string>
#include <vector>

#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

// Creates the data set with the BY columns `by` in front; null when OUTPARM= is not given or
// the data set cannot be created (it is then left out without an error).
ProcOutputDataSet* ucpOpenParmDataSet(UcpContext& context, std::vector<ProcColumnDef> by);

// One row per estimated parameter of `results` after the BY cells. A row that cannot be written
// is reported as a warning and the next is written; returns the status of the last row.
int32_t ucpWriteParmRows(UcpContext& context, ProcOutputDataSet* out,
                         const std::vector<double>& byNumbers,
                         const std::vector<std::string>& byTexts, const UcpGroupResults* results);

}  // namespace ucm
