// The observation evaluators: for the current observation and one equation, -log L_i of the
// equation's response kind, with the observation's scores added to the context's per-observation
// gradient when it asks for derivatives; and the terms of the independent logistic equations.
#pragma once

#include <cstdint>

#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/model_evaluation.h"

namespace limdep {

// Every evaluator: (context, equation, its response, x beta, sigma_i, response value y, code
// (category index or limit code), the scale's derivatives) -> -log L_i, kLdvHuge when a
// probability cannot be computed.
using LdvObservationEvaluator = double (*)(LdvLikelihoodContext& context,
                                           const EquationRecord& equation,
                                           const ResponseRecord& response, double xb, double sigma,
                                           double y, int32_t code,
                                           const ScaleDerivatives& derivatives);

// The continuous observation a term is computed from: the response (Box-Cox transformed, with
// its Jacobian, when it is), the linear predictor, the scale, the code and the limits.
LdvContinuousObservation ldvContinuousObservation(const LdvLikelihoodContext& context,
                                                  const ResponseRecord& response, double xb,
                                                  double sigma, double y, int32_t code);

double ldvContinuousContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                                 const ResponseRecord& response, double xb, double sigma, double y,
                                 int32_t code, const ScaleDerivatives& derivatives);
double ldvCensoredContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                               const ResponseRecord& response, double xb, double sigma, double y,
                               int32_t code, const ScaleDerivatives& derivatives);
double ldvOrdinalProbitContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                                    const ResponseRecord& response, double xb, double sigma,
                                    double y, int32_t code, const ScaleDerivatives& derivatives);
double ldvOrdinalLogitContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                                   const ResponseRecord& response, double xb, double sigma,
                                   double y, int32_t code, const ScaleDerivatives& derivatives);
// Raises errorFlag (and returns 0) when the observation cannot be evaluated.
double ldvFrontierContribution(LdvLikelihoodContext& context, const EquationRecord& equation,
                               const ResponseRecord& response, double xb, double sigma, double y,
                               int32_t code, const ScaleDerivatives& derivatives);

// The evaluator of a response kind and distribution.
LdvObservationEvaluator ldvEvaluatorFor(const ResponseRecord& response);

// Sum over the context's independent logistic equations of their scale penalties and
// -log P of the observed category.
double ldvIndependentLogitTerms(LdvLikelihoodContext& context);

}  // namespace limdep
