// The Gelman-Rubin diagnostic of one parameter over several chains: the potential scale
// reduction factor, the square root of the pooled posterior variance estimate over the mean
// within-chain variance, corrected for the sampling variability of that estimate by its degrees
// of freedom (Brooks and Gelman 1998, the (d + 3) / (d + 1) factor), and the upper limit of its
// confidence interval from the F distribution of the between- to within-chain ratio (Gelman and
// Rubin 1992, section 3.3).
#include <cmath>
#include <vector>

#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/numeric/extended_special_functions.h"

namespace limdep {
namespace {

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

// The sample covariance of two equally long lists (divisor count - 1).
double covariance(const std::vector<double>& a, const std::vector<double>& b) {
  const double ma = mean(a), mb = mean(b);
  double s = 0;
  for (size_t k = 0; k < a.size(); ++k) s += (a[k] - ma) * (b[k] - mb);
  return s / static_cast<double>(a.size() - 1);
}

bool finite(double v) { return std::isfinite(v) && !rtIsMissing(v); }

}  // namespace

int32_t bayGelmanRubin(const double* draws, int32_t n, McmcMultiChainRecord& record) {
  record.estimate = record.upperLimit = kRtMissing;
  const int32_t m = record.chains;
  if (!record.on || m < 2 || n < 2 * m || n % m != 0) return kMcmcDone;
  const int32_t length = n / m;
  const double len = length;
  // Per chain its mean and variance (divisor length - 1).
  std::vector<double> means(static_cast<size_t>(m)), variances(static_cast<size_t>(m));
  for (int32_t j = 0; j < m; ++j) {
    const double* x = draws + static_cast<int64_t>(j) * length;
    double s = 0;
    for (int32_t i = 0; i < length; ++i) {
      if (!finite(x[i])) return kMcmcDone;
      s += x[i];
    }
    const double xbar = s / len;
    double q = 0;
    for (int32_t i = 0; i < length; ++i) q += (x[i] - xbar) * (x[i] - xbar);
    means[static_cast<size_t>(j)] = xbar;
    variances[static_cast<size_t>(j)] = q / (len - 1);
  }
  const double chains = m;
  const double w = mean(variances);           // within-chain variance
  const double b = len * covariance(means, means);  // between-chain variance
  if (!(w > 0)) return kMcmcDone;
  std::vector<double> squaredMeans(means.size());
  for (size_t j = 0; j < means.size(); ++j) squaredMeans[j] = means[j] * means[j];
  const double muhat = mean(means);
  const double varW = covariance(variances, variances) / chains;
  const double varB = 2 * b * b / (chains - 1);
  const double covWB = len / chains *
                       (covariance(variances, squaredMeans) - 2 * muhat * covariance(variances, means));
  const double v = (len - 1) * w / len + (1 + 1 / chains) * b / len;
  const double varV = ((len - 1) * (len - 1) * varW + (1 + 1 / chains) * (1 + 1 / chains) * varB +
                       2 * (len - 1) * (1 + 1 / chains) * covWB) /
                      (len * len);
  // No spread of the variance estimate: its degrees of freedom are unbounded.
  const double dfAdjust = varV > 0 ? (2 * v * v / varV + 3) / (2 * v * v / varV + 1) : 1;
  const double fixedPart = (len - 1) / len;
  const double randomPart = (1 + 1 / chains) * (1 / len) * (b / w);
  record.estimate = std::sqrt(dfAdjust * (fixedPart + randomPart));
  // The F quantile of (between df m - 1, within df 2 w^2 / var(w)); the within chains' variances
  // all equal give an unbounded within df, which the largest finite one stands for.
  const double withinDf = varW > 0 ? 2 * w * w / varW : 1e300;
  double f = 0;
  if (ldvUpperFQuantile(1 - record.alpha / 2, chains - 1, std::min(withinDf, 1e300), &f) == 0 &&
      finite(f))
    record.upperLimit = std::sqrt(dfAdjust * (fixedPart + f * randomPart));
  return kMcmcDone;
}

}  // namespace limdep
