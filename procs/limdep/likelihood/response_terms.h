// Per-observation negative log-likelihood terms of one equation by response kind (regular or
// truncated, censored, ordinal probit and logit, stochastic frontier) with their derivatives:
// the numeric cores of the observation evaluators, which resolve the observation and turn the
// derivatives into parameter scores.
#pragma once

#include <cstdint>

// Derivatives of a term: s by the standardised value (a regression coefficient's score is
// -x s / sigma, a Box-Cox parameter's likewise), t by the scale sigma, and the probability
// function's derivatives (by the value or midpoint, second derivative, by the half-width), from
// which the threshold scores are formed.
struct LdvTermDerivatives {
  double s;
  double t;
  double d[3];
};

// A normal response, possibly truncated: y (Box-Cox transformed when it is), the linear
// predictor and scale, the limit code (0 none, -1 lower limit only, -2 upper only, -3 both) with
// the limits, and the Box-Cox Jacobian term (lambda - 1) log y of the untransformed response
// (0 without the transform; a truncated term takes no Jacobian).
struct LdvContinuousObservation {
  double y, xb, sigma;
  int32_t code;
  double lower, upper;
  double jacobian;
};

// -log of the density of y over the probability of the truncation region (upper limits more
// than 10000 scales above xb count as absent, then lower limits as far below); kLdvHuge when a
// probability function fails. `derivatives` may be null.
double ldvContinuousTerm(const double tailGuard[3], const LdvContinuousObservation& obs,
                         LdvTermDerivatives* derivatives);

// A censored normal response: code 0 the density, -1 the probability above y (censored at an
// upper limit), -2 the probability below y (at a lower limit).
double ldvCensoredTerm(const double tailGuard[3], double y, double xb, double sigma, int32_t code,
                       LdvTermDerivatives* derivatives);

// An ordinal response between thresholds: code -3 between `lower` and `upper`, codes -1 and -2
// above or below the single threshold in `lower`. `logistic` chooses the logistic distribution.
// There is no log sigma term; t is the derivative by a heteroscedastic scale.
double ldvOrdinalTerm(const double tailGuard[3], bool logistic, int32_t code, double lower,
                      double upper, double xb, double sigma, LdvTermDerivatives* derivatives);

// Inefficiency distributions of the frontier.
enum : int32_t {
  kLdvFrontierExponential = 1,
  kLdvFrontierHalfNormal = 2,
  kLdvFrontierTruncatedNormal = 3,
};

// A stochastic frontier observation: e = y - xb is v - u (production) or v + u (cost) with
// normal noise v of scale sigmaV and inefficiency u >= 0 of scale sigmaU (and mean mu before
// truncation for the truncated normal).
struct LdvFrontierObservation {
  double y, xb, sigmaV, sigmaU, mu;
  int32_t distribution;
  bool cost;
};

// Derivatives of the frontier term by the linear predictor and the three scale parameters.
struct LdvFrontierDerivatives {
  double byXb, bySigmaV, bySigmaU, byMu;
};

// -log of the composed-error density. sigmaU below 3.161013638317053e-8 gives kLdvHuge; scales
// beyond (1.7976931348623155e304)^(1/4), an argument of log Phi beyond kLdvHuge or a failed log
// Phi set *failed to 1 and give 0; another distribution code gives 0. `derivatives` may be null.
double ldvFrontierTerm(const LdvFrontierObservation& obs, int32_t* failed,
                       LdvFrontierDerivatives* derivatives);
