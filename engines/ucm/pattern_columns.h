// The columns that the diffuse start of a UCM gives the series when every disturbance variance
// is 0 (its deterministic patterns), and the screen of regression inputs that are combinations
// of them and of one another. The exact-fit check of the start values and the screen project on
// the same columns.
#pragma once

#include <cstdint>

#include "engines/ucm/regression_design.h"
#include "engines/ucm/ucm_description.h"
#include "tidemark/host/abi.h"

// The number of pattern columns of the description (ucmPatternColumns).
int32_t ucmPatternColumnCount(const uv_ucm& description);

// The pattern columns at time t of a span of n times, into d: a constant (a level), time
// centred and scaled by n (a slope), s - 1 contrasts of the positions of a full season (dummy
// or trigonometric: the same span), the cosine and sine of each chosen harmonic (the cosine
// alone at s/2), g - 1 contrasts of the g blocks of a block season, and rho^t times the cosine
// and sine of a cycle of order 1 that is not stationary and whose damping and frequency are
// given and kept.
void ucmPatternColumns(const uv_ucm& description, int32_t t, int32_t n, double* d);

// Marks the plain fixed regression inputs that are, over the rows where y (n rows) and every
// plain input are observed, combinations of the pattern columns and of the inputs before them
// (a column of ones beside a level, an input equal to twice another, an input that is 0
// throughout), in the design's fixedInputCollinear (1 when so) and collinearInputCount, and sets
// their columns of the fixed design to 0 over every row. The data then do not identify their
// coefficients: a column the model never loads is idle in the diffuse filter, which collapses
// as soon as the other diffuse elements are identified, and the likelihood is that of the model
// without them. Returns 0 or kUcmNoMemory.
int32_t ucmScreenCollinearInputs(const uv_ucm& description, const double* y, int32_t n,
                                 HostPool* pool, UcmRegressionDesign& design);
