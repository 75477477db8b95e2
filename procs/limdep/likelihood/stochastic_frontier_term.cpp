// The stochastic frontier term: -log of the density of the composed error v - u (production)
// or v + u (cost), with normal noise v and exponential, half-normal or truncated normal
// inefficiency u, and its analytic derivatives by the linear predictor, both scales and the
// truncated normal's mean. log Phi and the inverse Mills ratio come from the shared normal
// distribution functions.
#include <cmath>

#include "interval/probability.h"
#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace {
constexpr double kSmallestSigmaU = 3.161013638317053e-8;

// The largest scale whose fourth power stays finite: (1.7976931348623155e304)^(1/4).
double largestScale() { return std::pow(1.7976931348623155e304, 0.25); }

// log Phi(x) and phi(x) / Phi(x); false when x is not finite or the tail cannot be evaluated.
bool logCdf(double x, double* logPhi, double* inverseMills) {
  if (!std::isfinite(x)) return false;
  double upper = 0, logDensity = 0;
  return ivlNormalLogTail(x, logPhi, &upper, &logDensity) == kIvlMillsOk &&
         ivlInverseMillsRatio(x, inverseMills) == kIvlMillsOk;
}

// M(G) = -log Phi(G) - G²/2 and its derivative -lambda(G) - G, lambda = phi / Phi. Below
// kAsymptotic both come from the tail series Phi(G) = phi(G) / (-G) S, S = 1 - 1/G² + 3/G⁴ -
// 15/G⁶ + 105/G⁸ (error under 1e-10 there): the direct forms cancel G²/2 against -log Phi(G)
// and keep nothing of M once G² is beyond the digits of a double. Otherwise the log tail.
constexpr double kAsymptotic = -20.0;
bool tailTerm(double gArg, double* m, double* dm) {
  if (gArg < kAsymptotic) {
    const double q = 1 / (gArg * gArg);
    const double series = 1 - q * (1 - q * (3 - q * (15 - q * 105)));
    *m = std::log(-gArg) + kIvlLogSqrtTwoPi - std::log(series);
    *dm = (1 - q * (3 - q * (15 - q * 105))) / (gArg * series);
    return true;
  }
  double logPhi = 0, lambda = 0;
  if (!logCdf(gArg, &logPhi, &lambda)) return false;
  *m = -logPhi - 0.5 * gArg * gArg;
  *dm = -lambda - gArg;
  return true;
}

// With h = g e and G = -h / sigmaV - sigmaV / sigmaU the term log sigmaU - log Phi(G) - h /
// sigmaU - sigmaV² / (2 sigmaU²) equals log sigmaU + h² / (2 sigmaV²) + M(G): the form kept here,
// which stays exact where sigmaU is small next to sigmaV (G far below 0), where the first form
// subtracts numbers of order sigmaV² / sigmaU² that cancel.
double exponentialTerm(const LdvFrontierObservation& o, double g, int32_t* failed,
                       LdvFrontierDerivatives* der) {
  const double su = o.sigmaU;
  const double sv = o.sigmaV;
  const double h = g * (o.y - o.xb);
  const double big = largestScale();
  const double gArg = -h / sv - sv / su;
  double m = 0, dm = 0;
  if (std::fabs(su) > big || std::fabs(sv) > big || gArg > kLdvHuge || !tailTerm(gArg, &m, &dm)) {
    *failed = 1;
    return 0;
  }
  if (der != nullptr) {
    // dT/dh = h / sigmaV² - M'(G) / sigmaV and dh/dxb = -g.
    der->byXb = -g * (h / (sv * sv) - dm / sv);
    der->bySigmaV = -h * h / (sv * sv * sv) + dm * (h / (sv * sv) - 1 / su);
    der->bySigmaU = 1 / su + dm * sv / (su * su);
    der->byMu = 0;
  }
  return std::log(su) + 0.5 * h * h / (sv * sv) + m;
}

double normalInefficiencyTerm(const LdvFrontierObservation& o, double g, double mu, int32_t* failed,
                              LdvFrontierDerivatives* der) {
  const double su = o.sigmaU;
  const double sv = o.sigmaV;
  const double e = o.y - o.xb;
  const double big = largestScale();
  if (std::fabs(su) > big || std::fabs(sv) > big) {
    *failed = 1;
    return 0;
  }
  const double s2 = sv * sv + su * su;
  const double s = std::sqrt(s2);
  const double s3 = s * s2;
  const double r = -su * e * g / (sv * s) + sv * mu / (su * s);
  double logPhiR = 0, lambdaR = 0, logPhiM = 0, lambdaM = 0;
  if (r > kLdvHuge || !logCdf(r, &logPhiR, &lambdaR) || !logCdf(mu / su, &logPhiM, &lambdaM)) {
    *failed = 1;
    return 0;
  }
  const double a = mu * g + e;
  if (der != nullptr) {
    der->byXb = -(a / s2 + lambdaR * su * g / (sv * s));
    const double dRdSv = su * e * g * (1 / (sv * sv * s) + 1 / s3) + mu * su / s3;
    const double dRdSu = -e * g * sv / s3 - sv * mu * (1 / (su * su * s) + 1 / s3);
    der->bySigmaV = sv / s2 - a * a * sv / (s2 * s2) - lambdaR * dRdSv;
    der->bySigmaU = su / s2 - a * a * su / (s2 * s2) - lambdaR * dRdSu - lambdaM * mu / (su * su);
    // The half-normal has no mean parameter (mu = 0 is fixed).
    der->byMu = o.distribution == kLdvFrontierTruncatedNormal
                    ? a * g / s2 - lambdaR * sv / (su * s) + lambdaM / su
                    : 0;
  }
  return kIvlLogSqrtTwoPi + std::log(s) + 0.5 * a * a / s2 - logPhiR + logPhiM;
}

}  // namespace

double ldvFrontierTerm(const LdvFrontierObservation& obs, int32_t* failed,
                       LdvFrontierDerivatives* derivatives) {
  if (derivatives != nullptr) *derivatives = {};
  if (obs.sigmaU < kSmallestSigmaU) return kLdvHuge;
  const double g = obs.cost ? -1 : 1;
  switch (obs.distribution) {
    case kLdvFrontierExponential:
      return exponentialTerm(obs, g, failed, derivatives);
    case kLdvFrontierHalfNormal:
      return normalInefficiencyTerm(obs, g, 0, failed, derivatives);
    case kLdvFrontierTruncatedNormal:
      return normalInefficiencyTerm(obs, g, obs.mu, failed, derivatives);
    default:
      return 0;
  }
}
