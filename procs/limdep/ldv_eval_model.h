// The pieces of a model evaluated for the current observation: Box-Cox transforms, the linear
// predictor, the scale with its HETERO link and clamping penalty, ordinal thresholds, and the
// routines that add an equation's scores to a gradient; the packed rank-one update of the
// outer-product matrices.
#pragma once

#include <cstdint>

#include "procs/limdep/ldv_kernel_frame.h"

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
