// The rows of transfer-function denominator coefficients: labelled with the input's name and
// the coefficient ("Denominator_j", "SeasonalDenominator_j"), in the model description (their
// given values, fixed under NOEST) and in the parameter catalogue.
#pragma once

#include <string>
#include <vector>

#include "procs/ucm/ucm_context.h"
#include "procs/ucm/ucm_description.h"

namespace ucm {

// The label of coefficient `element` of the statement's denominators ("Denominator_j" for the
// nonseasonal ones, which come first, then "SeasonalDenominator_j").
std::string ucpTransferDenominatorLabel(const UcpTransfer& tf, int32_t element);

// Appends one row per denominator coefficient of every TF statement (nonseasonal, then
// seasonal), with its given value (missing when none) and fixed when NOEST holds given values.
void ucpAddTransferDenominatorRows(const UcpContext& context, std::vector<UcpParameter>& out);

}  // namespace ucm
