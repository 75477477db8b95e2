// The pieces of a model evaluated for the current observation: Box-Cox transforms, the linear
// predictor, the scale with its HETERO link and clamping penalty, ordinal thresholds, and the
// routines that add an equation's scores to a gradient; the packed rank-one update of the
// outer-product matrices.
#pragma once

#include <cstdint>

#include "procs/limdep/likelihood/kernel_frame.h"

namespace limdep {

// sigma_i = sigma * d, and c = d sigma_i / d s for the HETERO index s.
struct ScaleDerivatives {
  double d = 1;
  double c = 0;
};

// A clamped scale's penalty: the value added to -log L_i, the term added to the score of sigma,
// and the term per unit of a HETERO regressor added to each HETERO coefficient's score.
struct PenaltyTriple {
  double value = 0;
  double bySigma = 0;
  double byHetero = 0;
};

inline bool ldvParameterActive(const ParameterRecord* p) {
  return p != nullptr && p->activeIndex >= 0;
}
inline double ldvParameterValue(const ParameterRecord* p) {
  return p->valuePointer != nullptr ? *p->valuePointer : p->value;
}
inline ParameterRecord* ldvParameterAt(const PtrVector& list, int32_t k) {
  return static_cast<ParameterRecord*>(list.items[k]);
}

// (x^lambda - 1) / lambda, its log-series limit for |lambda| <= 1e-6; *failed = 1 (and x
// returned) when the power cannot be formed or x <= 0 in the series.
double ldvBoxCox(double x, double lambda, int32_t* failed);
double ldvBoxCoxLambdaDerivative(double x, double lambda, int32_t* failed);

// Sigma beta x over the equation's active regressors (transformed ones through Box-Cox): 0, or
// 1 when a transform fails or a product would overflow.
int32_t ldvLinearPredictor(const LdvLikelihoodContext& context, double* out,
                           const EquationRecord& equation);

// The observation's scale; the missing value when the scale record is absent or inactive (or a
// HETERO regressor is missing). Each destination may be null.
double ldvEquationScale(const LdvLikelihoodContext& context, const EquationRecord& equation,
                        int32_t* clamped, ScaleDerivatives* derivatives, PenaltyTriple* penalty);

// The thresholds around `category`: code -2 (below *lower), -1 (above *lower), -3 (between), -4
// an unknown category.
int32_t ldvOrdinalThresholds(const EquationRecord& equation, int32_t category, double* lower,
                             double* upper);

// Score routines: s = d(-log L_i)/dz of the standardised value, t = d(-log L_i)/d sigma_i.
void ldvAddRegressorScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                          double* gradient, double s, double sigma);
void ldvAddBoxCoxScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                       double* gradient, double s, double sigma);
void ldvAddScaleScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                      double* gradient, double t, double d, double c);
void ldvAddThresholdScore(const EquationRecord& equation, double* gradient, const double deriv[3],
                          double sigma, int32_t category, int32_t code);

// Row i of the packed lower triangle += a g_i (g_1 .. g_i) for every nonzero g_i (NaN counts as
// nonzero); with a block, block row j (n doubles) += a v_j g for each nonzero v_j, j < m.
void ldvPackedRankOneUpdate(const double* g, const double* v, int32_t n, int32_t m, double a,
                            double* packed, double* block);

}  // namespace limdep

namespace limdep {

// The category of a latent value: 0 at or below mu_0, the first j with x <= mu_j, else K - 1.
int32_t ldvFindOrdinalCategory(const EquationRecord& equation, double x);

// Sigma beta x of each of the first `count` equations (Box-Cox transforms only when
// `boxCoxPresent`); a missing regressor gives the missing value. With `residual` the response
// (category index of a discrete one) is subtracted. Always 0.
int32_t ldvComputeLinearPredictors(const LdvLikelihoodContext& context,
                                   const EquationRecord* const* equations, int32_t count,
                                   bool boxCoxPresent, bool residual, double* out);

// The limits of the observation's response for the joint families: returns the limit code and
// fills limits[0..1]; *jacobian (may be null) receives (1 - lambda) log y for a transformed
// regular response, else 0. `truncatedAsRegular` reads a truncated response as a regular one.
int32_t ldvResponseLimits(const LdvLikelihoodContext& context, const EquationRecord& equation,
                          double limits[2], bool truncatedAsRegular, double* jacobian);

// The observation's lower or upper limit of a censored or truncated response: the fixed value,
// else the limit variable's value (missing when neither applies).
double ldvObservationLimit(const LdvLikelihoodContext& context, const ResponseRecord& response,
                           bool upper);

// The value clamped to the observation's lower and upper limits (those that are not missing).
double ldvClampToBounds(const LdvLikelihoodContext& context, const ResponseRecord& response,
                        double value);

// The first of the rules whose conditions hold for the selection value (conditions combined
// left to right, AND when the previous condition's joiner is kSelectAnd, else OR): 0 with the
// rule stored, or 1 with null stored; a missing value returns 1 and leaves *matched untouched.
// A condition with a relation other than the five writes "Unknown operator in dvkysel" to the
// log (when one is given) and does not hold.
int32_t dvkysel(const SelectionRecord* const* rules, int32_t ruleCount,
                const SelectionRecord** matched, double value, const LdvLogSink* log = nullptr);

// The scores of one equation in a joint term from e1, e2, the derivatives by the equation's first
// and second standardised slot (z[0], z[1]); code and category as for the ordinal thresholds.
void ldvAddJointEquationScore(const LdvLikelihoodContext& context, const EquationRecord& equation,
                              double* gradient, int32_t code, int32_t category, const double z[2],
                              const double e[2], double sigma, const ScaleDerivatives& scale);

// Pivoted (with a permutation array) Cholesky factor of a packed matrix in place; returns the
// number of pivots at or below the tolerance (their columns are zeroed).
int32_t ldvPackedCholesky(int32_t n, double tolerance, int32_t* permutation, double* packed);

// Scales the off-diagonal elements by f_i f_j so that the matrix becomes diagonally dominant;
// *smallest receives the product of the two smallest factors. 1 when `factors` is null, else 0.
int32_t ldvShrinkToDiagonalDominance(int32_t n, double* packed, double* smallest, double* factors);

// The packed correlation matrix of a packed covariance matrix (standard errors from the
// diagonal when none are given); missing where it cannot be formed.
int32_t ldvCorrelationFromCovariance(const double* covariance, int32_t n,
                                     const double* standardErrors, double* correlation);

}  // namespace limdep
