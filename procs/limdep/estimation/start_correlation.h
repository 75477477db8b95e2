// The correlations of a multivariate fit as a matrix: the repair of starting correlations that
// do not form a positive definite matrix (the joint kernels cannot start from them), and the
// test of the estimated ones after the fit.
#pragma once

#include <cstdint>
#include <vector>

namespace limdep {

struct LdvLikelihoodContext;
struct ProcedureContext;

// Whether a packed symmetric matrix of order d is positive definite: its Cholesky factor has no
// pivot at or below 1e-8 (the test the joint kernels apply to the correlations).
bool ldvCorrelationPositiveDefinite(int32_t d, const std::vector<double>& packed);

// Repairs a packed unit-diagonal correlation matrix of order d in place so that it is positive
// definite: the off-diagonal elements are shrunk to diagonal dominance (element (i, j) times
// s_i s_j, the factors of ldvShrinkToDiagonalDominance) and, when the result is only weakly
// dominant and so may still be singular, further multiplied by 1 - kCorrelationRepairFloor,
// which puts every eigenvalue at or above kCorrelationRepairFloor. Returns false and leaves the
// matrix as it was when it is already positive definite or holds a value that is not finite.
bool ldvRepairCorrelationMatrix(int32_t d, std::vector<double>& packed);
inline constexpr double kCorrelationRepairFloor = 0.01;

// Before a multivariate fit: the starting correlations of the likelihood context's joint
// equations, in `values` (the fit's vector, indexed by the parameters' active indexes), are
// repaired when they do not form a positive definite matrix; message (688, 2060), then
// (688, 2054) with the name and new value of each correlation that changed.
void ldvCheckStartCorrelation(ProcedureContext& context, const LdvLikelihoodContext& likelihood,
                              std::vector<double>& values);

// Before a multivariate fit: the correlations that the fit cannot move, those held at a value
// by the equality restrictions `rows` (row . parameters = rhs over the fit's vector) or by equal
// lower and upper bounds, and those of pairs without a correlation parameter (held at 0). When
// the correlations of a set of equations are all held and do not form a positive definite
// matrix, no point of the fit has a likelihood: message (688, kMsgHeldCorrelationsInvalid) names
// them and the result is false.
struct HeldCorrelationInputs {
  const std::vector<double>* rows = nullptr;  // equality rows of n entries each, one after another
  const std::vector<double>* rhs = nullptr;
  const std::vector<double>* lower = nullptr;  // bounds of the fit's vector (may be empty)
  const std::vector<double>* upper = nullptr;
  int32_t parameterCount = 0;
};
bool ldvCheckHeldCorrelations(ProcedureContext& context, const LdvLikelihoodContext& likelihood,
                              const HeldCorrelationInputs& inputs);

// After a multivariate fit: message (688, 2074) when the estimated correlations do not form a
// positive definite matrix.
void ldvCheckEstimatedCorrelation(ProcedureContext& context,
                                  const LdvLikelihoodContext& likelihood);

}  // namespace limdep
