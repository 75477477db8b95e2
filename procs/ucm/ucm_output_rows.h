// The numbers of the OUTEST= and OUTFOR= rows: an estimate row's standard error, t value and
// p value, and the normal quantile of the forecast limits for the FORECAST statement's alpha.
#pragma once

namespace ucm {

// Fills estimate, standard error, t value and p value (the chi-square tail of t² with one
// degree of freedom): a standard error of at most 2^-53 (1 + 2^-51) in size is 0 with t and p
// missing; a missing or non-finite one leaves standard error, t and p missing.
void ucpFillEstimateRow(double estimate, double stdErr, double row[4]);

// z at 1 - alpha / 2; an alpha above 0.9999999 or below 1e-7 is taken as 0.05, and the alpha
// used is kept within 1e-6 ... 0.999999.
double ucpLimitQuantile(double alpha);

}  // namespace ucm
