// The MCMC summary context: creation with its option checks, the per-parameter run (missing
// removal, the statistics in their order, the once-only warnings), and four of the statistics:
// mean and standard deviation, autocorrelations at lags, effective sample size by the
// autocorrelation sum up to its first negligible lag, and the Monte Carlo standard error.
#include "procs/limdep/bayes/mcmc_summary.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "procs/limdep/bayes/chain_order_statistics.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace limdep {
namespace {

constexpr double kDeviationLimit = 5.643803094122288e102;  // its square would overflow a sum
// A summed correlation time this close to zero would make n / tau blow up; bayEffectiveSampleSize
// then reports n itself.
constexpr double kTauTiny = 1.110223024625157e-13;

bool finite(double x) { return std::isfinite(x); }

// The largest lag a chain of n draws supports is n - 1, so 500 draws give 499 and 501 or more give
// 500. An empty chain gives -1, which the autocorrelation code tolerates by sizing its arrays from
// max(limit, 0).
int32_t defaultLagLimit(int32_t n) { return n <= 500 ? n - 1 : 500; }

// A list option: null with a positive count, or given with count 0, is an argument error.
bool listArgumentError(const void* list, int32_t count, const char* name, const char* count_name,
                       const McmcMessageSink& sink) {
  std::string line;
  // A null list with count 0 is not an error: it returns false here, and the caller then fills in
  // its default list.
  if (list == nullptr && count > 0)
    line = std::string(" zmcmssc: cannot have NULL ") + name + " pointer and " + count_name +
           " > 0. ";
  else if (list != nullptr && count == 0)
    line = std::string(" zmcmssc: cannot have Non-NULL ") + name + " pointer and " + count_name +
           " == 0.";
  else
    return false;
  if (sink.log) sink.log("ERROR:" + line);
  return true;
}

// An option value: not finite takes the default, outside its range is a value error.
bool checkValue(double& value, double fallback, bool valid, int32_t message,
                const McmcMessageSink& sink) {
  // This test has to come before `valid`, which the caller worked out from the value as it was
  // passed. A NaN fails every range comparison, so a missing Geweke fraction arrives with `valid`
  // false and must still become 0.1 and be accepted.
  if (!finite(value)) {
    value = fallback;
    return true;
  }
  if (valid) return true;
  sink.issue(message, {ldvNumberText(value)});
  return false;
}

}  // namespace

// Reorders the caller's list and drops exact duplicates, so {0.1, 0.05, 0.1} becomes {0.05, 0.1}
// and 2 is returned. Results are stored in this order, not in the order in which the options were
// given.
int32_t baySortUnique(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return static_cast<int32_t>(values.size());
}

// Checks the options in a fixed order and stops at the first failure, so one call reports at most
// one error. On an error return the context is already reset but only partly filled, and must not
// be run.
int32_t bayCreateSummaryContext(McmcSummaryContext& c, const McmcOptions& o, const double* draws,
                                const McmcMessageSink& sink) {
  // The reset also returns the once-only warning flags to their defaults, so a context created
  // again can warn again.
  c = McmcSummaryContext();
  c.sink = sink;
  const int32_t n = std::max(o.n, 0);
  // Autocorrelation lags.
  if (o.autocorr) {
    if (listArgumentError(o.lags, o.lagCount, "AC_LAGS", "AC_LEN", sink))
      return kMcmcArgumentError;
    if (o.lags != nullptr) {
      std::vector<int32_t> lags(o.lags, o.lags + o.lagCount);
      std::sort(lags.begin(), lags.end());
      lags.erase(std::unique(lags.begin(), lags.end()), lags.end());
      c.autocorr.lags = lags;
      c.autocorr.maxLag = lags.empty() ? 0 : lags.back();
    } else {
      // The default lags must lie strictly below the limit: 52 draws give a limit of 51 and keep
      // all five, while 51 draws give 50 and drop lag 50.
      c.autocorr.maxLag = n < 500 ? n - 1 : 500;
      for (int32_t lag : {1, 2, 10, 25, 50})
        if (lag < c.autocorr.maxLag) c.autocorr.lags.push_back(lag);
    }
  }
  // Percentiles and equal-tail intervals.
  if (o.quantiles) {
    // The || stops at the first bad list, so a faulty percentile list hides a faulty alpha list
    // until it is corrected.
    if (listArgumentError(o.percentiles, o.percentileCount, "PERC", "QLEN", sink) ||
        listArgumentError(o.eqtAlphas, o.eqtCount, "EQTALPHA", "EQT_LEN", sink))
      return kMcmcArgumentError;
    // No list: the three quartiles (the count of five that a bare default would ask for
    // carries two zeros, which are no percentiles; the callers always pass their own list).
    c.quantiles.percentiles = o.percentiles != nullptr
                                  ? std::vector<double>(o.percentiles, o.percentiles + o.percentileCount)
                                  : std::vector<double>{0.25, 0.5, 0.75};
    c.quantiles.eqtAlphas = o.eqtAlphas != nullptr
                                ? std::vector<double>(o.eqtAlphas, o.eqtAlphas + o.eqtCount)
                                : std::vector<double>{0.05};
    baySortUnique(c.quantiles.percentiles);
    // The ascending order is required, because bayQuantiles pairs limits with alphas by rank. For
    // {0.05, 0.1} the sorted tails are 0.025, 0.05, 0.95, 0.975; the outermost pair goes to 0.05
    // and the inner pair to 0.1. Unsorted alphas would receive each other's limits.
    baySortUnique(c.quantiles.eqtAlphas);
  }
  // A definition outside 1 to 5 falls back to 5 without a message.
  c.quantiles.definition = o.definition >= 1 && o.definition <= 5 ? o.definition : 5;
  if (o.hpd) {
    if (listArgumentError(o.hpdAlphas, o.hpdCount, "HPDALPHA", "HPD_LEN", sink))
      return kMcmcArgumentError;
    c.hpd.alphas = o.hpdAlphas != nullptr ? std::vector<double>(o.hpdAlphas, o.hpdAlphas + o.hpdCount)
                                          : std::vector<double>{0.05};
    baySortUnique(c.hpd.alphas);
  }
  int32_t maxLag = o.maxLag;
  // Zero means that no limit was given. The standard error needs one too, since it computes the
  // effective sample size itself when that statistic is off.
  if ((o.ess || o.mcse) && maxLag == 0) maxLag = defaultLagLimit(n);
  if (o.ess && o.miness < 0) {
    if (sink.log) sink.log("ERROR: zmcmssc: cannot have negative MINESS.");
    return kMcmcArgumentError;
  }
  // Geweke fractions.
  double first = o.gewekeFirst, last = o.gewekeLast, gAlpha = o.gewekeAlpha;
  // Fractions are checked only when the statistic is requested; otherwise the raw option values
  // are copied to the record as they came.
  if (o.geweke) {
    if (!checkValue(first, 0.1, first > 0 && first < 1, kBayesMsgGewekeFirstFraction, sink) ||
        !checkValue(last, 0.5, last > 0 && last < 1, kBayesMsgGewekeLastFraction, sink))
      return kMcmcValueError;
    // The bound is one rounding step above 1, so fractions that add up to 1 pass even if their
    // floating-point sum lands just past it. 0.6 and 0.5 are refused, because the early and late
    // parts of the chain would overlap.
    if (first + last > 1.0000000000000002) {
      sink.issue(kBayesMsgGewekeFractionsOverlap, {ldvNumberText(first), ldvNumberText(last)});
      return kMcmcValueError;
    }
    if (!checkValue(gAlpha, 0.05, gAlpha > 0 && gAlpha < 1, kBayesMsgGewekeAlpha, sink))
      return kMcmcValueError;
  }
  double hwStat = o.hwStationarityAlpha, hwHalf = o.hwHalfwidthAlpha, hwEps = o.hwEpsilon;
  if (o.heidelberger &&
      (!checkValue(hwStat, 0.05, hwStat > 0 && hwStat < 1, kBayesMsgStationarityAlpha, sink) ||
       !checkValue(hwHalf, 0.05, hwHalf > 0 && hwHalf < 1, kBayesMsgHalfwidthAlpha, sink) ||
       !checkValue(hwEps, 0.1, hwEps > 0, kBayesMsgHalfwidthEpsilon, sink)))
    return kMcmcValueError;
  double q = o.rlQuantile, r = o.rlAccuracy, s = o.rlProbability, e = o.rlEpsilon;
  if (o.raftery && (!checkValue(q, 0.025, q > 0 && q < 1, kBayesMsgRafteryQuantile, sink) ||
                    !checkValue(r, 0.005, r > 0, kBayesMsgRafteryAccuracy, sink) ||
                    !checkValue(s, 0.95, s > 0 && s < 1, kBayesMsgRafteryProbability, sink) ||
                    !checkValue(e, 0.001, e > 0 && e < 1, kBayesMsgRafteryEpsilon, sink)))
    return kMcmcValueError;

  // Buffers and records.
  c.sample.assign(static_cast<size_t>(n), 0.0);
  // Without draws the sample keeps its n zeros, already sized for the values of a parameter to be
  // copied in before a run.
  if (draws != nullptr) std::copy(draws, draws + n, c.sample.begin());
  c.given = c.used = n;
  // Scratch shared by the missing removal and several statistics. Each copies the draws in first,
  // because sorting or selecting in place would destroy the chain order that the later statistics
  // need.
  c.work.assign(static_cast<size_t>(n), 0.0);
  if (o.heidelberger || o.raftery) c.work2.assign(static_cast<size_t>(n), 0.0);
  if (o.heidelberger) c.work3.assign(static_cast<size_t>(n), 0.0);
  c.summary.on = o.summary;
  c.quantiles.on = o.quantiles;
  c.hpd.on = o.hpd;
  c.autocorr.on = o.autocorr;
  c.ess.on = o.ess;
  // A minimum of 0 stands for the default of 1000, against which `enough` is decided.
  c.ess.miness = o.miness == 0 ? 1000 : o.miness;
  c.ess.maxLag = maxLag;
  c.mcse.on = o.mcse;
  c.geweke.on = o.geweke;
  c.geweke.alpha = gAlpha;
  c.geweke.first = first;
  c.geweke.last = last;
  c.heidelberger.on = o.heidelberger;
  c.heidelberger.stationarityAlpha = hwStat;
  c.heidelberger.halfwidthAlpha = hwHalf;
  c.heidelberger.epsilon = hwEps;
  // Discard starts 0, n/10, 2n/10, ... below n/2, added up in double arithmetic.
  const double tenth = n / 10.0;
  // Starts are kept as fractions: 25 draws give 0, 2.5, 5, 7.5 and 10, while 12.5 is not below
  // half and ends the loop.
  for (double start = 0; start < n / 2.0 && c.heidelberger.starts.size() < 64; start += tenth) {
    c.heidelberger.starts.push_back(start);
    if (tenth <= 0) break;
  }
  c.raftery.on = o.raftery;
  c.raftery.quantile = q;
  c.raftery.accuracy = r;
  c.raftery.probability = s;
  c.raftery.epsilon = e;
  c.multiChain.on = o.multiChain;
  c.multiChain.chains = o.chains;
  // Unlike the other levels, an unusable one is replaced by 0.05 without a message; a NaN fails
  // both comparisons and ends up there too.
  c.multiChain.alpha = o.gelmanAlpha > 0 && o.gelmanAlpha < 1 ? o.gelmanAlpha : 0.05;
  c.removeMissing = true;
  return kMcmcDone;
}

// Takes the mean in one pass and the squared deviations in a second. The draws 1, 2, 3, 4 give
// mean 2.5, squares 5, variance 5 / 3 and deviation about 1.29. The effective sample size and the
// Monte Carlo error reuse this variance when the summary is on, so this must run before them.
int32_t bayMeanStd(const double* x, int32_t n, McmcSummaryRecord& record) {
  if (!record.on || n < 1) {
    record.mean = record.stdDev = kRtMissing;
    return kMcmcDone;
  }
  if (n == 1) {
    record.mean = x[0];
    record.variance = record.stdDev = 0;
    return kMcmcDone;
  }
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += x[i];
  const double mean = sum / n;
  double squares = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = mean - x[i];
    if (d >= kDeviationLimit) {
      squares = kRtMissing;
      break;
    }
    squares += d * d;
  }
  record.mean = mean;
  // The mean is still reported when the squares are not finite; the non-finite variance is kept so
  // that later statistics can recognise it.
  if (!finite(squares)) {
    record.variance = squares;
    record.stdDev = kRtMissing;
    return kMcmcDone;
  }
  record.variance = squares / (n - 1);
  record.stdDev = record.variance < 0 ? 0 : std::sqrt(record.variance);
  return kMcmcDone;
}

int32_t bayAutocorrAtLags(const double* x, int32_t n, double* work, McmcAutocorrRecord& record) {
  // Sized before any early return, so there is one result per lag even when nothing is computed.
  record.results.assign(record.lags.size(), kRtMissing);
  if (!record.on || n <= 1 || record.lags.empty()) return kMcmcDone;
  // The lags were chosen for the full chain, but dropped draws may have shortened it. With 30
  // draws left the limit is 29, and a requested lag of 50 stays missing.
  const int32_t limit = std::min(record.maxLag, n - 1);
  std::copy(x, x + n, work);
  const auto size = static_cast<size_t>(std::max(limit, 0) + 1);
  std::vector<double> gamma(size), rho(size), se(size);
  std::vector<int32_t> pairs(size);
  double mean = 0;
  if (ldvAutocorrelations(work, n, limit, &mean, gamma.data(), pairs.data(), rho.data(),
                          se.data()) != 0)
    return kMcmcDone;
  for (size_t k = 0; k < record.lags.size(); ++k)
    if (record.lags[k] >= 0 && record.lags[k] <= limit) record.results[k] = rho[record.lags[k]];
  return kMcmcDone;
}

// Divides n by the correlation time tau, which is 1 plus twice the autocorrelations before the
// first negligible lag. Uses the summary's mean and variance when that statistic is on, and
// overwrites c.work.
int32_t bayEffectiveSampleSize(McmcSummaryContext& c, const double* x, int32_t n) {
  McmcEssRecord& r = c.ess;
  r.ess = r.correlationTime = r.efficiency = kRtMissing;
  r.enough = 0;
  if (!r.on || n < 1) return kMcmcDone;
  double mean = 0, spread = 0;
  if (c.summary.on) {
    mean = c.summary.mean;
    spread = c.summary.variance;
  } else {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += x[i];
    mean = sum / n;
    for (int32_t i = 0; i < n; ++i) spread += (x[i] - mean) * (x[i] - mean);
    if (!finite(spread)) {
      r.variance = spread;
      return kMcmcDone;
    }
  }
  r.mean = mean;
  // The sample variance (the summary's variance already is one).
  r.variance = c.summary.on ? spread : (n < 2 ? spread : spread / (n - 1));
  int32_t status = kMcmcDone;
  if (!finite(spread)) return kMcmcDone;
  // Kept for a chain with practically no spread, whose autocorrelations would be meaningless: 1000
  // equal draws count as one, with correlation time 1000 and efficiency 0.001.
  double ess = 1;
  if (spread >= kMcmcEpsilon) {
    const int32_t e = std::min(r.maxLag, n - 1);
    std::copy(x, x + n, c.work.begin());
    const auto size = static_cast<size_t>(std::max(e, 0) + 1);
    std::vector<double> gamma(size), rho(size), se(size);
    std::vector<int32_t> pairs(size);
    double m = 0;
    ldvAutocorrelations(c.work.data(), n, e, &m, gamma.data(), pairs.data(), rho.data(),
                        se.data());
    // The value e + 1 means that no negligible lag was found; the sum below then runs over all e
    // lags and the result comes with a warning.
    int32_t cut = e + 1;
    for (int32_t k = 1; k <= e; ++k)
      if (std::fabs(rho[k]) < std::min(2 * se[k], 0.01)) {
        cut = k;
        break;
      }
    if (cut == e + 1) {
      c.sink.issue(kBayesMsgNoNegligibleAutocorrelation, {std::to_string(e), c.name});
      status = kMcmcWarning;
    }
    double tau = 1;
    // The negligible lag itself is left out. Autocorrelations 0.5, 0.2 and 0.005 with standard
    // errors of 0.03 cut at lag 3, so tau is 1 + 2 * 0.7 = 2.4 and 1200 draws are worth 500.
    for (int32_t k = 1; k < cut; ++k) tau += 2 * rho[k];
    ess = std::fabs(tau) <= kTauTiny ? n : n / tau;
  }
  r.ess = ess;
  r.correlationTime = n / ess;
  r.efficiency = ess / n;
  r.enough = ess >= r.miness ? 1 : 0;
  return status;
}

int32_t bayMonteCarloError(McmcSummaryContext& c, const double* x, int32_t n) {
  McmcMcseRecord& r = c.mcse;
  r.standardError = r.stdDev = r.ratio = kRtMissing;
  if (!r.on || n < 1) return kMcmcDone;
  if (n == 1) {
    r.standardError = r.stdDev = 0;
    return kMcmcDone;
  }
  // Starts as missing, so that the finiteness test below also catches the case where neither
  // statistic supplied a variance.
  double v = kRtMissing;
  if (c.summary.on)
    v = c.summary.variance;
  else if (c.ess.on)
    v = c.ess.variance;
  if (!finite(v)) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += x[i];
    const double mean = sum / n;
    double squares = 0;
    for (int32_t i = 0; i < n; ++i) squares += (x[i] - mean) * (x[i] - mean);
    v = squares / (n - 1);
    if (!finite(v)) return kMcmcDone;
  }
  // The switch is turned on only for the call, which would otherwise return missing values. Its
  // status is discarded, though it may still issue its own message, and its results stay in c.ess
  // although the statistic is off.
  if (!c.ess.on) {
    // The standard error needs this parameter's effective sample size.
    c.ess.on = true;
    bayEffectiveSampleSize(c, x, n);
    c.ess.on = false;
  }
  if (v < 0) {
    r.standardError = r.stdDev = 0;
    return kMcmcDone;
  }
  const double ess = c.ess.ess;
  // Strong negative autocorrelation can push tau, and with it the effective size, below zero; the
  // error is then missing rather than the root of a negative number. With variance 4 and effective
  // size 400 the error is 0.1, the deviation 2 and the ratio 0.05.
  r.standardError = finite(ess) && ess >= 0 ? std::sqrt(v / ess) : kRtMissing;
  r.stdDev = std::sqrt(v);
  r.ratio = r.stdDev != 0 && finite(r.standardError) ? r.standardError / r.stdDev : kRtMissing;
  return kMcmcDone;
}

namespace {

// Resets results but keeps settings, so that a parameter whose draws are all missing does not show
// these values from the parameter run before it.
void clearResults(McmcSummaryContext& c) {
  c.summary.mean = c.summary.variance = c.summary.stdDev = kRtMissing;
  c.quantiles.percentileResults.assign(c.quantiles.percentiles.size(), kRtMissing);
  c.quantiles.eqtLimits.assign(2 * c.quantiles.eqtAlphas.size(), kRtMissing);
  c.hpd.limits.assign(2 * c.hpd.alphas.size(), kRtMissing);
  c.autocorr.results.assign(c.autocorr.lags.size(), kRtMissing);
  c.ess.ess = c.ess.correlationTime = c.ess.efficiency = kRtMissing;
  c.ess.enough = 0;
  c.mcse.standardError = c.mcse.stdDev = c.mcse.ratio = kRtMissing;
  c.geweke.z = c.geweke.pValue = kRtMissing;
  c.geweke.result = 0;
  McmcHeidelbergerRecord& h = c.heidelberger;
  h.cvmStatistic = h.cvmDistribution = h.cvmPValue = h.discarded = kRtMissing;
  h.halfwidth = h.mean = h.relativeHalfwidth = kRtMissing;
  h.stationarity = h.halfwidthTest = 0;
  c.raftery.burnIn = c.raftery.total = c.raftery.dependenceFactor = kRtMissing;
  c.raftery.status = kRafteryDone;
}

}  // namespace

// Expects c.sample to hold c.given draws of one parameter and c.name its name. Compacting
// overwrites the sample, so it must be filled again before the next run.
int32_t bayRunDiagnostics(McmcSummaryContext& c) {
  c.used = c.given;
  clearResults(c);
  c.flags.quiet = 1;
  c.flags.reserved = 0;
  c.flags.missingInSeriesWarned = 0;
  const int32_t n = c.given;
  // Tests the count given, before missing draws are removed, and warns once per context rather
  // than once per parameter.
  if (!c.flags.shortChainWarned && (c.geweke.on || c.heidelberger.on) && n < 8) {
    c.sink.issue(kBayesMsgChainTooShortForSpectrum, {"8"});
    c.flags.shortChainWarned = 1;
  }
  if (c.removeMissing) {
    int32_t kept = 0;
    // Keeps the surviving draws in their order, which the autocorrelation-based statistics depend
    // on.
    for (int32_t i = 0; i < n; ++i)
      if (finite(c.sample[i])) c.work[kept++] = c.sample[i];
    if (kept == 0) {
      if (!c.name.empty()) c.sink.issue(kBayesMsgAllDrawsMissing, {c.name});
      c.used = 0;
      return kMcmcWarning;
    }
    if (kept < n && !c.name.empty())
      c.sink.issue(kBayesMsgDrawsNotFinite,
                   {c.name, std::to_string(n - kept), std::to_string(kept)});
    c.used = kept;
    std::copy(c.work.begin(), c.work.begin() + kept, c.sample.begin());
  }
  const int32_t m = c.used;
  const double* x = c.sample.data();
  int32_t status = 0;
  // The run's status is the largest one returned; a negative status counts as 0, and no status
  // stops the later statistics.
  const auto take = [&status](int32_t s) { status = std::max(status, std::max(s, 0)); };
  take(bayMeanStd(x, m, c.summary));
  take(bayQuantiles(x, m, c.work.data(), c.quantiles));
  take(bayHpdIntervals(c, x, m));
  take(bayAutocorrAtLags(x, m, c.work.data(), c.autocorr));
  take(bayEffectiveSampleSize(c, x, m));
  take(bayMonteCarloError(c, x, m));
  take(bayHeidelbergerWelch(c, x, m));
  take(bayGeweke(c, x, m));
  take(bayRafteryLewis(c, x, m));
  if (c.raftery.on && c.raftery.status == kRafteryTooFewDraws && c.flags.rafterySampleWarned == 0) {
    c.sink.issue(kBayesMsgRafteryTooFewDraws,
                 {std::to_string(m), std::to_string(static_cast<int64_t>(c.raftery.minimum))});
    ++c.flags.rafterySampleWarned;
  }
  // The chains split evenly only when no draw was dropped.
  c.multiChain.estimate = c.multiChain.upperLimit = kRtMissing;
  if (c.multiChain.on && m == n) take(bayGelmanRubin(x, m, c.multiChain));
  return status;
}

}  // namespace limdep
