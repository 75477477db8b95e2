// The rows of transfer-function denominator coefficients in the parameter tables: labelled
// with the input's name and the coefficient ("Denominator_j", "SeasonalDenominator_j"), in the
// model description (their given values, fixed under NOEST) and among the estimates.
#pragma once

#include <vector>

#include "procs/ucm/output_model.h"
#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_description.h"
#include "procs/ucm/ucm_results.h"

namespace ucm {

// Appends one row per denominator coefficient of every TF statement (nonseasonal, then
// seasonal), with its given value (missing when none) and fixed when NOEST holds given values.
void ucpAddTransferDenominatorRows(const UcpContext& context, std::vector<UcpParameter>& out);

// Names the estimate row of a denominator coefficient (the engine's kind 19: component = the
// TF statement, index = the coefficient, the seasonal ones after the nonseasonal); other rows
// are left as they are.
void ucpNameTransferDenominatorRow(const UcpContext& context, const UcpEstimateRow& row,
                                   UcpParameterOut& out);

}  // namespace ucm
