// The decomposition plots of one BY group: the four derived series (trend; with the regression
// effects; with the cycles; all but the irregular) in their smoothed and filtered versions, and
// the plots of their standard errors over time, each issued only when the model has the parts
// that make the series and the statements ask for it.
#pragma once

#include <cstdint>

#include "procs/ucm/output_model.h"

namespace ucm {

// The decomposition plots, then the filtered and the smoothed standard-error plots.
void ucpPlotDecompositionVariance(void* manager, const UcpOutputGroup& g);

// One standard-error plot of derived series `code` (11 to 14), filtered (1) or smoothed (0):
// a data object of the standard errors over the span and the lead, and its graph.
void ucpPlotDecompositionStdErr(void* manager, const UcpOutputGroup& g, int32_t code,
                                int32_t filtered);

// The standard errors of a range of variances: constant (the root of the largest) when the
// absolute variances differ by less than sqrt(2^-53), else each its own root; missing where a
// variance is missing or not positive.
void ucpDecompositionStdErrors(const double* variances, int32_t count, double* out);

}  // namespace ucm
