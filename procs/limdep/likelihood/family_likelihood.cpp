// The log likelihood of a fit by its kernel family.
#include "procs/limdep/likelihood/family_likelihood.h"

#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/multivariate_kernels.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "procs/limdep/likelihood/sample_selection_kernels.h"

namespace limdep {

// Maps the state of a likelihood context to one of four kernel families and then evaluates the
// negative log likelihood through that family's entry. The tests run in order, so a selection
// equation wins even when joint equations are also set, and a context without an equation array
// falls back to one equation.
BayesLikelihoodFamily bayLikelihoodFamily(const LdvLikelihoodContext& likelihood) {
  if (likelihood.equations == nullptr || likelihood.equationCount < 1)
    return BayesLikelihoodFamily::kOneEquation;
  return likelihood.selectionEquation != nullptr ? BayesLikelihoodFamily::kSelection
         : likelihood.multivariate != nullptr    ? BayesLikelihoodFamily::kMultivariate
         : likelihood.jointEquationCount == 2    ? BayesLikelihoodFamily::kBivariate
                                                 : BayesLikelihoodFamily::kOneEquation;
}

// The family has to match the context: the one-equation entry reads mainEquation, the pair and
// multivariate entries read jointEquations. The null last argument asks for no outer-product
// matrix.
double bayNegativeLogLikelihood(LdvLikelihoodContext& c, BayesLikelihoodFamily family,
                                double* gradient) {
  switch (family) {
    case BayesLikelihoodFamily::kOneEquation:
      return ldvUniLogLikBayes(c, c.mainEquation, gradient, nullptr);
    case BayesLikelihoodFamily::kBivariate:
      return ldvBivLogLikBayes(c, c.jointEquations, c.jointEquationCount, gradient, nullptr);
    case BayesLikelihoodFamily::kSelection:
      return ldvSelectLogLikBayes(c, gradient, nullptr);
    case BayesLikelihoodFamily::kMultivariate:
      return ldvMultiLogLikBayes(c, c.jointEquations, c.jointEquationCount, gradient, nullptr);
  }
  return kLdvHuge;
}

}  // namespace limdep
