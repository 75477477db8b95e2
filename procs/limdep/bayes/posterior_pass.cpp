// The posterior table pass over the sampler's posterior sample: checking and completing the
// request, the correlation and covariance matrices in one pass over the draws, then per
// parameter the MCMC statistics on that parameter's column alone, and the tables at the end.
#include "procs/limdep/bayes/posterior_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "procs/limdep/bayes/posterior_tables.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/numeric/sweep.h"

namespace limdep {
namespace {

// Completes the request in place, then computes from it: the check stores the column indexes,
// observation count and default lists that the later steps read. The matrices walk whole rows of
// the row-major sample, while the statistics copy one column at a time into a context shared by
// the parameters in turn. A positive code from the check ends the pass at once; after that, codes
// combine by maximum, and one above 4 returns before any table is published.
bool inUnitInterval(const std::vector<double>& values) {
  // The negated test also rejects NaN, whose comparisons are false; the ends 0 and 1 pass.
  for (double v : values)
    if (!(v >= 0 && v <= 1)) return false;
  return true;
}

// Row-major lookup without a bounds check: with 5 columns, row 2 and column 3 read element 13. The
// 64-bit row keeps the product in 64 bits.
double at(const BayesSampleTable& t, int64_t row, int32_t column) {
  return t.values[row * t.columnCount + column];
}

}  // namespace

// The request is edited as the checks proceed, so a code returned for a bad alpha or lag leaves
// names and columns already reduced. Defaults are filled in only for switches that are on.
int32_t bayCheckPosteriorOptions(PosteriorTableRequest& r) {
  if (r.sink.manager == nullptr) return kPosteriorNoManager;
  if (r.sample == nullptr) return kPosteriorNoSample;
  if (r.names.empty()) return kPosteriorWarning;
  if (!(r.postSummaries || r.postIntervals || r.corr || r.cov || r.autocorr || r.ess || r.mcse ||
        r.heidelberger || r.geweke || r.raftery || r.gelman))
    return kPosteriorNothingAsked;
  const BayesSampleTable& t = *r.sample;
  // A null value table or a negative row count gives zero observations, so later loops read no
  // draws.
  r.observations = t.values != nullptr ? std::max<int64_t>(t.rowCount, 0) : 0;
  // Each parameter's column by name; a parameter the sample lacks is dropped.
  std::vector<std::string> kept;
  r.columns.clear();
  for (const std::string& name : r.names) {
    int32_t found = -1;
    // The first column with the same name wins; null column names and empty parameter names match
    // nothing.
    for (int32_t c = 0; c < t.columnCount && t.columnNames != nullptr; ++c)
      if (t.columnNames[c] != nullptr && !name.empty() && name == t.columnNames[c]) {
        found = c;
        break;
      }
    if (found < 0) continue;
    kept.push_back(name);
    r.columns.push_back(found);
  }
  // names and columns stay parallel: index i means the same parameter in both. If all were dropped
  // the check can still return 0, so the caller must test for an empty list itself.
  r.names = kept;
  r.longestName = 0;
  for (const std::string& name : r.names)
    r.longestName = std::max(r.longestName, static_cast<int32_t>(name.size()));
  if (r.postSummaries) {
    if (!r.percentiles.empty() && !inUnitInterval(r.percentiles)) return kPosteriorBadPercentile;
    if (r.percentiles.empty()) r.percentiles = {0.25, 0.5, 0.75};
  }
  if (r.postIntervals) {
    if (!r.eqtAlphas.empty() && !inUnitInterval(r.eqtAlphas)) return kPosteriorBadEqtAlpha;
    if (r.eqtAlphas.empty()) r.eqtAlphas = {0.05};
    if (!r.hpdAlphas.empty() && !inUnitInterval(r.hpdAlphas)) return kPosteriorBadHpdAlpha;
    if (r.hpdAlphas.empty()) r.hpdAlphas = {0.05};
  }
  if (r.autocorr) {
    for (int32_t lag : r.lags)
      if (lag < 0) return kPosteriorNegativeLag;
    if (r.lags.empty()) r.lags = {1, 5, 10, 50};
  }
  if (r.heidelberger) {
    // Zero stands for "not given" in these settings, so a caller's explicit 0 is replaced by the
    // default as well.
    if (r.hwStationarityAlpha == 0) r.hwStationarityAlpha = 0.05;
    if (r.hwHalfwidthAlpha == 0) r.hwHalfwidthAlpha = 0.05;
    if (r.hwEpsilon == 0) r.hwEpsilon = 0.1;
  }
  if (r.geweke) {
    if (r.gewekeFirst == 0) r.gewekeFirst = 0.1;
    if (r.gewekeLast == 0) r.gewekeLast = 0.5;
    if (r.gewekeAlpha == 0) r.gewekeAlpha = 0.05;
  }
  if (r.raftery) {
    if (r.rlQuantile == 0) r.rlQuantile = 0.025;
    if (r.rlAccuracy == 0) r.rlAccuracy = 0.005;
    if (r.rlProbability == 0) r.rlProbability = 0.95;
    if (r.rlEpsilon == 0) r.rlEpsilon = 0.001;
  }
  return 0;
}

int32_t bayPosteriorMatrices(const PosteriorTableRequest& r, std::vector<double>& corr,
                             std::vector<double>& cov) {
  const auto p = static_cast<int32_t>(r.columns.size());
  const size_t m = static_cast<size_t>(p) * static_cast<size_t>(p + 1) / 2;
  corr.assign(m, 0.0);
  cov.assign(m, 0.0);
  std::vector<double> x(static_cast<size_t>(p)), s(static_cast<size_t>(p), 0.0);
  const int64_t n = r.observations;
  // Adds factor times v v' to the packed lower triangle, with k stepping through (0,0), (1,0),
  // (1,1), (2,0) and so on; three parameters fill 6 cells.
  const auto update = [&](const std::vector<double>& v, double factor) {
    size_t k = 0;
    for (int32_t i = 0; i < p; ++i)
      for (int32_t j = 0; j <= i; ++j) corr[k++] += factor * v[i] * v[j];
  };
  for (int64_t row = 0; row < n; ++row) {
    for (int32_t i = 0; i < p; ++i) {
      x[i] = at(*r.sample, row, r.columns[i]);
      // Infinities count as missing here too. The message gives the rows from this one to the end:
      // n = 1000 and row = 990 report 10.
      if (!std::isfinite(x[i])) {
        if (r.sink.message)
          r.sink.message(kDataMessageSet, kDataMsgMissingInMatrix,
                         {r.names[i], std::to_string(n - row)});
        corr.assign(m, kRtMissing);
        cov.assign(m, kRtMissing);
        return kPosteriorWarning;
      }
    }
    update(x, 1.0);
    for (int32_t i = 0; i < p; ++i) s[i] += x[i];
  }
  // Subtracting s s'/n centres the raw sums without a second pass over the draws: for 1, 2, 3 it
  // leaves 14 - 36/3 = 2.
  if (n > 0) update(s, -1.0 / static_cast<double>(n));
  // Sums of squares and cross-products about the means into correlations; d_i = sqrt(C_ii).
  std::vector<double> d(static_cast<size_t>(p), 0.0);
  ldvCovarianceToCorrelation(p, corr.data(), d.data());
  if (n <= 1) {
    std::fill(cov.begin(), cov.end(), 0.0);
    return kPosteriorDone;
  }
  // Dividing by sqrt(n - 1) turns the root sums of squares into standard deviations: for draws 1,
  // 2, 3, sqrt(2) / sqrt(2) = 1. The earlier return for n <= 1 keeps this divisor from being zero.
  const double root = std::sqrt(static_cast<double>(n - 1));
  for (double& v : d) v /= root;
  ldvScalePackedBySides(cov.data(), d.data(), corr.data(), d.data(), p);
  return kPosteriorDone;
}

int32_t bayWritePosteriorTables(PosteriorTableRequest& r) {
  int32_t result = bayCheckPosteriorOptions(r);
  if (result > 0) return result;
  result = 0;
  if (r.names.empty()) {
    // Every parameter was dropped: nothing to summarise, so no table is written.
    return kPosteriorWarning;
  }
  PosteriorTableSet set;
  if (r.corr || r.cov) {
    set.matrices = true;
    // A missing draw gives 4 here, which does not stop the pass: the matrices go on filled with
    // missing values.
    result = std::max(result, bayPosteriorMatrices(r, set.corr, set.cov));
  }
  McmcOptions o;
  o.n = static_cast<int32_t>(std::min<int64_t>(r.observations, INT32_MAX));
  o.summary = r.postSummaries;
  o.mcse = r.mcse;
  o.autocorr = r.autocorr;
  o.maxLag = kPosteriorLagLimit;
  if (!r.lags.empty()) {
    o.lags = r.lags.data();
    o.lagCount = static_cast<int32_t>(r.lags.size());
  }
  o.quantiles = r.postSummaries || r.postIntervals;
  // The percentiles of PostSummaries; with only PostIntervals the quartiles keep the
  // selection's list valid and are not shown.
  std::vector<double> percentiles = r.percentiles;
  if (percentiles.empty()) percentiles = {0.25, 0.5, 0.75};
  // The check fills this list only for PostIntervals, so with PostSummaries alone it can still be
  // empty.
  std::vector<double> eqt = r.eqtAlphas;
  if (eqt.empty()) eqt = {0.05};
  if (o.quantiles) {
    // The options hold bare pointers into these local vectors, which must not be resized or
    // destroyed while the options are in use.
    o.percentiles = percentiles.data();
    o.percentileCount = static_cast<int32_t>(percentiles.size());
    o.eqtAlphas = eqt.data();
    o.eqtCount = static_cast<int32_t>(eqt.size());
  }
  o.definition = r.definition;
  o.hpd = r.postIntervals;
  if (o.hpd) {
    o.hpdAlphas = r.hpdAlphas.data();
    o.hpdCount = static_cast<int32_t>(r.hpdAlphas.size());
  }
  o.ess = r.ess;
  o.miness = r.miness;
  o.geweke = r.geweke;
  o.gewekeAlpha = r.gewekeAlpha;
  o.gewekeFirst = r.gewekeFirst;
  o.gewekeLast = r.gewekeLast;
  o.heidelberger = r.heidelberger;
  o.hwStationarityAlpha = r.hwStationarityAlpha;
  o.hwEpsilon = r.hwEpsilon;
  o.hwHalfwidthAlpha = r.hwHalfwidthAlpha;
  o.raftery = r.raftery;
  o.rlQuantile = r.rlQuantile;
  o.rlAccuracy = r.rlAccuracy;
  o.rlProbability = r.rlProbability;
  o.rlEpsilon = r.rlEpsilon;
  o.multiChain = r.gelman;
  o.chains = std::max(1, r.sample->chainCount);
  o.gelmanAlpha = r.gelmanAlpha;
  McmcMessageSink sink;
  const BayesOutputSink out = r.sink;
  // The callback takes only a message number, so the set number is added here. The sink is
  // captured by value and the callback keeps its own copy.
  sink.message = [out](int32_t number, const std::vector<std::string>& arguments) {
    if (out.message) out.message(kMcmcMessageSet, number, arguments);
  };
  sink.log = out.log;
  McmcSummaryContext context;
  const int32_t created = bayCreateSummaryContext(context, o, nullptr, sink);
  result = std::max(result, created);
  if (result > kPosteriorWarning) return result;
  // The column lists come from the context, not the request, so that their order matches the
  // results stored beside them.
  set.percentiles = context.quantiles.percentiles;
  set.lags = context.autocorr.lags;
  set.rlQuantile = context.raftery.quantile;
  set.rlAccuracy = context.raftery.accuracy;
  set.rlProbability = context.raftery.probability;
  set.rlEpsilon = context.raftery.epsilon;
  for (size_t i = 0; i < r.names.size(); ++i) {
    // Size, draws and count are set again for each parameter, so nothing a run did to the sample
    // carries over to the next.
    context.sample.resize(static_cast<size_t>(o.n));
    for (int32_t row = 0; row < o.n; ++row) context.sample[row] = at(*r.sample, row, r.columns[i]);
    context.given = o.n;
    context.name = r.names[i];
    result = std::max(result, bayRunDiagnostics(context));
    if (result > kPosteriorWarning) return result;  // the tables made so far stay unpublished
    // The results are copied out before the next parameter reuses the context.
    set.rows.push_back(bayCollectParameterRow(context));
  }
  bayPublishPosteriorTables(r, set);
  return result;
}

}  // namespace limdep
