// The note after a stochastic frontier fit whose least squares residuals are skewed the wrong
// way for its side, where the likelihood's maximum has no inefficiency.
#pragma once

#include "procs/limdep/likelihood/kernel_frame.h"

namespace limdep {

struct ProcedureContext;

// For a model of one frontier equation (`likelihood.mainEquation`) of the half-normal or
// exponential form, without HETERO, Box-Cox powers or random parameters: the residuals e_i of the weighted least squares regression of the response
// on the equation's active regressors, and their skewness m3 / m2^1.5 (m_k the weighted central
// moments). The error v - u of a production frontier (v + u of a cost frontier) is skewed to
// the left (right) by the inefficiency u >= 0; residuals skewed the other way, or not at all,
// make the least squares fit with no inefficiency a maximum of the likelihood (Waldman 1982):
// note (688, 3969) with the skewness, whatever the fit's estimate of the inefficiency scale.
void ldvNoteIfFrontierSkewedWrongly(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                                    bool oneEquation);

}  // namespace limdep
