// The predictions of one observation and one equation for the OUTPUT data set: linear
// predictor, predicted value, residual, error scale, probabilities, expectations, inverse Mills
// ratios, marginal effects and technical efficiencies, for every response kind of the
// procedure; and the expected value of a Box-Cox-transformed response.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/limdep/likelihood/kernel_frame.h"
#include "runtime/numeric_limits.h"

namespace limdep {

// The OUTPUT keywords by their code.
enum LdvOutputKeyword : int32_t {
  kOutPredicted = 0,
  kOutXbeta = 1,
  kOutMarginal = 2,
  kOutResidual = 3,
  kOutProb = 4,
  kOutErrStd = 5,
  kOutExpected = 6,
  kOutConditional = 7,
  kOutMills = 8,
  kOutProbAll = 9,
  kOutTe1 = 10,
  kOutTe2 = 11,
  kOutKeywordCount = 12,
};

// One equation's statistics for the current observation; every value starts missing. The
// predicted category of a discrete response is its category index (-1: none). Marginal effects
// are kept per regressor that is not the intercept, `categories` per regressor (categories
// inner); PROBALL per category.
struct EquationPrediction {
  double values[kOutKeywordCount];
  int32_t predictedCategory = -1;
  int32_t categories = 1;
  std::vector<double> marginal;
  std::vector<double> probAll;
};

// What the predictions of an equation need besides its own record: the selection equation of a
// sample-selection model with the correlation of the equation's error with its error (null when
// the equation is not selected).
struct PredictionModel {
  const EquationRecord* selectionEquation = nullptr;
  const ParameterRecord* selectionCorrelation = nullptr;
};

// The number of categories of a discrete response (its used levels when counted, else its
// levels); 1 for the other kinds.
int32_t ldvResponseCategories(const EquationRecord& equation);

// The largest parameter magnitude at which an equation's predictions are formed: beyond it the
// products of the linear predictor overflow (its square is the largest double).
inline constexpr double kLdvPredictionMagnitudeBound = kRtSqrtLargestHundredth;

// Whether every active regression, scale and limit parameter of the equation has a value no
// larger than `bound` in magnitude (a missing or NaN value fails).
bool ldvParametersWithinMagnitude(const EquationRecord& equation, double bound);

// The probability of a discrete response's category at the linear predictor x and scale sigma
// (normal or logistic link); missing for a category the response does not have.
double ldvCategoryProbability(const EquationRecord& equation, double x, double sigma,
                              int32_t category);

// The regressors of the equation that carry a marginal effect (every one but the intercept).
std::vector<const ParameterRecord*> ldvMarginalRegressors(const EquationRecord& equation);

// Fills `out` for the observation the likelihood context points at, with x the equation's
// linear predictor (missing or NaN when it cannot be formed). Statistics that depend on the
// observed outcome are computed only `withObserved`.
void ldvPredictObservation(const LdvLikelihoodContext& context, const EquationRecord& equation,
                           const PredictionModel& model, double x, bool withObserved,
                           EquationPrediction& out);

// Median, mean and standard deviation of exp(X) - shift for X normal(x, sigma^2). 0 done, 1
// overflow, -1 a missing input (the outputs that cannot be formed are missing).
int32_t ldvLognormalMoments(double x, double sigma, double shift, double* median, double* mean,
                            double* stdDev);

// The same for the inverse Box-Cox transform h of X with power lambda, by the normal-weighted
// sum over `points` nodes on each side spread `spread` nodes per standard deviation (weights
// w_i = phi(i / spread) / spread); a node where h is not defined counts as 0. 0 done, 1 overflow
// inside the sum, -1 when h(x) fails, sigma is missing or negligible next to x.
int32_t ldvBoxCoxExpectedValue(double x, double sigma, double lambda, int32_t points,
                               int32_t spread, const double* weights, double* median, double* mean,
                               double* stdDev);

}  // namespace limdep
