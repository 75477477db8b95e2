// Convergence diagnostics of a single chain: the Heidelberger-Welch stationarity and half-width
// tests, the Geweke comparison of the chain's early and late means, and the Raftery-Lewis run
// length for estimating a quantile. Spectral failures never stop a run: the value is missing
// and a message says why, at most once where the flags say so.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interval/probability.h"
#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/frame/small_routines.h"
#include "procs/limdep/numeric/extended_special_functions.h"
#include "runtime/numeric_limits.h"

namespace limdep {
namespace {

// Fills the Heidelberger-Welch, Geweke and Raftery-Lewis records for one parameter's chain,
// reading the draws in sampling order. The first two scale their statistics by a spectral density
// at zero, since the draws may be autocorrelated; the third reduces the chain to a two-state
// indicator. Each routine first sets its numeric results to missing, so an early return leaves
// defined values. The shared context supplies the scratch array work2, the message sink and the
// warning flags. A flag raised by one test can make another skip its spectrum, so the order of the
// calls matters.
constexpr double kSmallestSigma = kRtSqrtSmallestRounded;

// The spectral density at zero of y[0..k) into *value (missing on failure); its status.
int32_t spectrum(const double* y, int32_t k, double* value) {
  // At least one element is allocated, so data() points at real storage even when k is zero or
  // negative.
  std::vector<double> batch(static_cast<size_t>(std::max(k, 1))),
      periodogram(static_cast<size_t>(std::max(k, 1)));
  return baySpectrumAtZero(y, k, batch.data(), periodogram.data(), value);
}

// A failed evaluation becomes missing, and the caller's finite check then counts that start as not
// passed instead of ending the run.
double cramerVonMises(double statistic) {
  CramerVonMisesRecord record{};
  record.mode = kLdvCvmDistribution;
  record.statistic = statistic;
  record.seriesTolerance = 1e-12;
  if (ldvCramerVonMises(&record) != 0) return kRtMissing;
  return record.probability;
}

}  // namespace

// Looks for the first start whose remaining draws pass as stationary, then checks on those draws
// whether the mean is known closely enough. The two test fields read -1 for not tried, 0 for not
// passed and 1 for passed.
int32_t bayHeidelbergerWelch(McmcSummaryContext& c, const double* x, int32_t n) {
  McmcHeidelbergerRecord& r = c.heidelberger;
  r.cvmStatistic = r.cvmDistribution = r.cvmPValue = r.discarded = kRtMissing;
  r.halfwidth = r.relativeHalfwidth = r.mean = kRtMissing;
  if (!r.on) {
    r.stationarity = r.halfwidthTest = -1;
    return kMcmcDone;
  }
  McmcWarningFlags& f = c.flags;
  r.stationarity = 0;
  r.halfwidthTest = -1;
  // The spectral density of the second half scales every start's bridge.
  double s0 = kRtMissing;
  if (!f.shortChainWarned && !f.reserved && !f.missingInSeriesWarned) {
    // The odd draw goes to the later half: n = 7 gives half = 4, copied from x[3] to x[6]. work2
    // must have room for it.
    const int32_t half = n - n / 2;
    std::copy(x + n / 2, x + n, c.work2.begin());
    const int32_t status = spectrum(c.work2.data(), half, &s0);
    if (status == kSpectrumNotFinite && !f.missingInSeriesWarned) {
      c.sink.issue(kBayesMsgChainMissingValues, {c.name});
      f.missingInSeriesWarned = 1;
    } else if (status == kSpectrumTooShort && !f.shortChainWarned) {
      c.sink.issue(kBayesMsgSecondHalfTooShort, {});
      f.shortChainWarned = 1;
    } else if (status == kSpectrumFitFailed && !f.fitFailureWarned) {
      c.sink.issue(kBayesMsgHeidelbergerSpectrumNotFitted, {c.name});
      f.fitFailureWarned = 1;
    }
    if (status != kSpectrumDone) s0 = kRtMissing;
  }
  if (!std::isfinite(s0)) return kMcmcDone;
  // Each bridge value is divided by s0 times the number of draws, so a density of practically zero
  // ends the test here.
  if (s0 <= kMcmcEpsilon) {
    c.sink.issue(kBayesMsgHeidelbergerSpectrumZero, {c.name});
    return kMcmcWarning;
  }
  int32_t kept = 0;
  // Starts are tried in the order given and the first that passes wins; one that leaves no draws
  // ends the search.
  for (double start : r.starts) {
    const auto d = static_cast<int32_t>(std::floor(start));
    const int32_t k = n - d;
    if (k < 1) break;
    const double* y = x + d;
    double sum = 0;
    for (int32_t j = 0; j < k; ++j) sum += y[j];
    const double mean = sum / k;
    // Cramer-von Mises statistic of the bridge v_j by Simpson's weights.
    double partial = 0, w = 0;
    const int32_t last = k % 2 == 0 ? k - 1 : k - 2;
    for (int32_t j = 1; j <= k; ++j) {
      partial += y[j - 1];
      // The mean is that of the draws still kept, so the bridge returns to zero at j = k, up to
      // rounding.
      const double dev = partial - j * mean;
      const double v = dev * dev / (s0 * k);
      if (j == 1)
        w += v;
      else if (j <= last)
        w += (j % 2 == 0 ? 2.0 : 4.0) * v;
      else if (j == k && k % 2 == 0)
        w += v;
    }
    const double statistic = w / (3.0 * k);
    const double distribution = cramerVonMises(statistic);
    // A distribution value below 1 - alpha is the same as a p-value above alpha: with alpha 0.05,
    // a value of 0.90 has p-value 0.10 and passes.
    if (std::isfinite(distribution) && distribution < 1 - r.stationarityAlpha) {
      r.stationarity = 1;
      r.discarded = d;
      r.cvmStatistic = statistic;
      r.cvmDistribution = distribution;
      r.cvmPValue = 1 - distribution;
      r.mean = mean;
      kept = k;
      break;
    }
  }
  if (r.stationarity != 1) return kMcmcDone;
  // The half-width test on the retained draws.
  const double* y = x + (n - kept);
  double s = kRtMissing;
  if (!f.shortChainWarned && !f.reserved && !f.missingInSeriesWarned && !f.fitFailureWarned) {
    const int32_t status = spectrum(y, kept, &s);
    if (status == kSpectrumNotFinite) c.sink.issue(kBayesMsgRetainedDrawsMissing, {c.name});
    if (status == kSpectrumTooShort) c.sink.issue(kBayesMsgHalfWidthTooFewDraws, {c.name, "8"});
    if (status == kSpectrumFitFailed) c.sink.issue(kBayesMsgHalfWidthSpectrumNotFitted, {c.name});
    if (status != kSpectrumDone) s = kRtMissing;
  }
  // Without a spectrum the test reads 0 while halfwidth stays missing, which tells this case from
  // an interval that was computed and found too wide.
  if (!std::isfinite(s)) {
    r.halfwidthTest = 0;
    return kMcmcDone;
  }
  const double z = esmNormalQuantile(1 - r.halfwidthAlpha / 2);
  // With s = 4, 400 kept draws and alpha 0.05 this is 1.96 x sqrt(0.01) = 0.196; a mean of 2 makes
  // the relative value 0.098, which passes an epsilon of 0.1.
  r.halfwidth = z * std::sqrt(s / kept);
  r.relativeHalfwidth = r.halfwidth / r.mean;
  r.halfwidthTest = r.epsilon >= std::fabs(r.relativeHalfwidth) ? 1 : 0;
  return kMcmcDone;
}

// Compares the means of an early and a late window of the chain. A result of 1 means z lies inside
// the two-sided normal limit; 0 means it lies outside or could not be computed.
int32_t bayGeweke(McmcSummaryContext& c, const double* x, int32_t n) {
  McmcGewekeRecord& g = c.geweke;
  g.z = g.pValue = kRtMissing;
  g.result = 0;
  if (!g.on) return kMcmcDone;
  McmcWarningFlags& f = c.flags;
  // Cleared on each enabled call, so a failed fit can be reported again for the next chain. The
  // other flags stay as they were, and their messages are not repeated.
  f.fitFailureWarned = 0;
  f.reserved = 0;
  // The negated form also rejects NaN, for which both comparisons are false.
  if (!(g.first > 0 && g.first < 1)) {
    c.sink.issue(kBayesMsgGewekeFirstFraction, {"0.1"});
    return kMcmcValueError;
  }
  if (!(g.last > 0 && g.last < 1)) {
    c.sink.issue(kBayesMsgGewekeLastFraction, {"0.5"});
    return kMcmcValueError;
  }
  // A sum below 1 keeps the windows apart; the variances of their means are added further down
  // with no covariance term.
  if (g.first + g.last >= 1) {
    c.sink.issue(kBayesMsgGewekeFractionsOverlap,
                 {ldvNumberText(g.first), ldvNumberText(g.last), "0.1", "0.5"});
    return kMcmcValueError;
  }
  g.firstStart = 0;
  // Windows are half-open and rounded to the nearest draw: n = 1000 with fractions 0.1 and 0.5
  // gives [0, 100) and [500, 1000).
  g.firstEnd = static_cast<int32_t>(std::floor(g.first * n + 0.5));
  g.lastStart = static_cast<int32_t>(std::floor(n * (1 - g.last) + 0.5));
  g.lastEnd = n;
  const int32_t percentFirst = static_cast<int32_t>(std::floor(100 * g.first));
  const int32_t percentLast = static_cast<int32_t>(std::floor(100 * g.last));
  // The mean is stored before the flags are looked at, so it is reported even when the spectrum is
  // skipped. A flag raised by the first window can leave the second without a variance, and then
  // there is no z.
  const auto part = [&](int32_t begin, int32_t end, bool isFirst, double& mean, double& variance) {
    const int32_t k = end - begin;
    mean = x[0];
    variance = kRtMissing;
    if (k > 0) {
      double s = 0;
      for (int32_t i = begin; i < end; ++i) s += x[i];
      mean = s / k;
    }
    if (f.shortChainWarned || f.gewekeWarned || f.missingInSeriesWarned) return;
    double spec = kRtMissing;
    const int32_t status = spectrum(x + begin, k, &spec);
    if (status == kSpectrumNotFinite && !f.missingInSeriesWarned) {
      c.sink.issue(kBayesMsgChainMissingValues, {c.name});
      f.missingInSeriesWarned = 1;
    } else if (status == kSpectrumTooShort && !f.gewekeWarned) {
      c.sink.issue(isFirst ? kBayesMsgGewekeFirstTooShort : kBayesMsgGewekeLastTooShort,
                   {std::to_string(isFirst ? percentFirst : percentLast)});
      f.gewekeWarned = 1;
    } else if (status == kSpectrumFitFailed && !f.fitFailureWarned) {
      c.sink.issue(isFirst ? kBayesMsgGewekeFirstNotFitted : kBayesMsgGewekeLastNotFitted,
                   {std::to_string(isFirst ? percentFirst : percentLast), c.name});
      f.fitFailureWarned = 1;
    }
    // The spectral density over k estimates the variance of the window's mean with autocorrelation
    // allowed for.
    if (status == kSpectrumDone) variance = spec / k;
  };
  part(g.firstStart, g.firstEnd, true, g.firstMean, g.firstVariance);
  part(g.lastStart, g.lastEnd, false, g.lastMean, g.lastVariance);
  if (!std::isfinite(g.firstVariance) || !std::isfinite(g.lastVariance)) return kMcmcDone;
  const double sigma = std::sqrt(g.firstVariance + g.lastVariance);
  if (sigma <= kSmallestSigma) {
    c.sink.issue(kBayesMsgGewekeSpectrumZero, {c.name});
    return kMcmcWarning;
  }
  // Means 2.1 and 2.0 with variances 0.0016 and 0.0009 give sigma 0.05 and z = 2; at alpha 0.05
  // the limit is 1.96, so the result is 0.
  g.z = (g.firstMean - g.lastMean) / sigma;
  g.pValue = ivlTwoSidedPValue(g.z, IvlTestReference::kNormal, 0);
  g.result = std::fabs(g.z) < std::fabs(esmNormalQuantile(1 - g.alpha / 2)) ? 1 : 0;
  return kMcmcDone;
}

// Codes the draws as 1 at or below the estimated quantile and 0 above it, thins that sequence
// until it behaves as a first-order Markov chain, and derives the run lengths from its two
// transition rates.
int32_t bayRafteryLewis(McmcSummaryContext& c, const double* x, int32_t n) {
  McmcRafteryRecord& r = c.raftery;
  r.burnIn = r.total = r.minimum = r.dependenceFactor = kRtMissing;
  r.status = kRafteryDone;
  r.longEnough = 0;
  if (!r.on) return kMcmcDone;
  const double q = r.quantile;
  const double z = esmNormalQuantile((r.probability + 1) / 2);
  // The draws needed if they were independent: q = 0.025, accuracy 0.005 and probability 0.95 give
  // 3745.5, rounded up to 3746. It is stored before the length check, so a chain that is too short
  // still shows it.
  const double nmin = std::ceil(q * (1 - q) * z * z / (r.accuracy * r.accuracy));
  r.minimum = nmin;
  if (nmin > 2147483647.0 || n < nmin) {
    r.status = kRafteryTooFewDraws;
    return kMcmcDone;
  }
  // The sort works on a copy because the transitions below need x in sampling order.
  std::copy(x, x + n, c.work2.begin());
  double* sorted = c.work2.data();
  if (ldvSortValues(sorted, nullptr, 0, n - 1) != 0) {
    c.sink.issue(kBayesMsgRafteryNotSorted, {c.name});
    r.status = kRafterySortFailed;
    return kMcmcWarning;
  }
  // The q-quantile at (n + 1) q, order statistics counted from 1.
  const double h = (n + 1) * q;
  // With n = 9 and q = 0.25, h = 2.5 and l = 2, so u lies halfway between sorted[1] and sorted[2].
  const auto l = static_cast<int64_t>(std::floor(h));
  double u;
  if (l >= n - 1)
    u = sorted[n - 1];
  else if (l == 0)
    u = sorted[0];
  else
    u = (1 - (h - l)) * sorted[l - 1] + (h - l) * sorted[l];
  // Thin the indicator chain until a first-order Markov chain fits better than a second-order
  // one by the BIC of the likelihood-ratio statistic.
  double counts[2][2][2] = {};
  int64_t k = 0;
  for (;;) {
    ++k;
    const int64_t length = n / k;
    std::fill(&counts[0][0][0], &counts[0][0][0] + 8, 0.0);
    for (int64_t t = 0; t + 2 < length; ++t) {
      const int a = x[t * k] <= u, b = x[(t + 1) * k] <= u, cc = x[(t + 2) * k] <= u;
      counts[a][b][cc] += 1;
    }
    double g2 = 0;
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        for (int cc = 0; cc < 2; ++cc) {
          const double nabc = counts[a][b][cc];
          // Skipping empty cells avoids log(0); a filled cell also makes nab, nbc and nb positive.
          if (nabc == 0) continue;
          const double nab = counts[a][b][0] + counts[a][b][1];
          const double nbc = counts[0][b][cc] + counts[1][b][cc];
          const double nb = counts[0][b][0] + counts[0][b][1] + counts[1][b][0] + counts[1][b][1];
          g2 += 2 * nabc * std::log(nabc / (nab * nbc / nb));
        }
    // There are length - 2 triples. From 4000 draws at k = 1 the penalty is 2 ln(3998), about
    // 16.6, so a g2 of 20 thins further. The length falls as k grows, which ends the loop, and
    // testing it first keeps the logarithm's argument at 2 or more.
    if (length - 2 < 2 || !(g2 - 2 * std::log(static_cast<double>(length - 2)) > 0)) break;
  }
  const double n00 = counts[0][0][0] + counts[0][0][1], n01 = counts[0][1][0] + counts[0][1][1];
  const double n10 = counts[1][0][0] + counts[1][0][1], n11 = counts[1][1][0] + counts[1][1][1];
  // A state that is never left has a zero numerator too, so the small divisor turns 0 / 0 into a
  // rate of 0.
  const double alphaDen = n00 + n01 == 0 ? 1e-8 : n00 + n01;
  const double betaDen = n10 + n11 == 0 ? 1e-8 : n10 + n11;
  const double alpha = n01 / alphaDen, beta = n10 / betaDen;
  if (alpha <= kMcmcEpsilon && beta <= kMcmcEpsilon) {
    c.sink.issue(kBayesMsgIndicatorNeverChanges, {c.name});
    r.status = kRafteryNoTransitions;
    return kMcmcWarning;
  }
  const double kk = static_cast<double>(k);
  // With k = 1, alpha = 0.02, beta = 0.18 and epsilon 0.001 this is ln(0.00111) / ln(0.8) = 30.5,
  // so 31 draws. Accuracy 0.005 and z = 1.96 then make keep 124464.
  const double burn = std::ceil(kk * std::log(r.epsilon * (alpha + beta) / std::max(alpha, beta)) /
                                std::log(std::fabs(1 - alpha - beta)));
  const double keep =
      std::ceil(kk * z * z * alpha * beta * (2 - alpha - beta) /
                (std::pow(alpha + beta, 3) * r.accuracy * r.accuracy));
  r.burnIn = burn;
  r.total = burn + keep;
  // How many times longer the run must be than one of independent draws; values well above 1 point
  // to strong autocorrelation.
  r.dependenceFactor = r.total / nmin;
  r.longEnough = n > burn + r.total ? 1 : 0;
  return kMcmcDone;
}

}  // namespace limdep
