// The posterior summary and diagnostic tables: the rows the pass collects per parameter and
// the writers that send them, with the two matrix outputs, in their publishing order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/bayes/posterior_pass.h"

namespace limdep {

// One row of PostIntervals: an alpha with its equal-tail and HPD limits.
struct PosteriorIntervalRow {
  double alpha = kRtMissing;
  double credibleLower = kRtMissing, credibleUpper = kRtMissing;
  double hpdLower = kRtMissing, hpdUpper = kRtMissing;
};

// What the statistics of one parameter left for the tables.
struct PosteriorParameterRow {
  std::string name;
  int32_t used = 0;
  McmcSummaryRecord summary;
  std::vector<double> percentiles;
  std::vector<PosteriorIntervalRow> intervals;
  std::vector<double> autocorr;
  McmcEssRecord ess;
  McmcMcseRecord mcse;
  McmcGewekeRecord geweke;
  McmcHeidelbergerRecord heidelberger;
  McmcRafteryRecord raftery;
  McmcMultiChainRecord gelman;
};

PosteriorParameterRow bayCollectParameterRow(const McmcSummaryContext& context);

// Everything one pass writes.
struct PosteriorTableSet {
  std::vector<PosteriorParameterRow> rows;
  std::vector<double> percentiles;  // the context's sorted list
  std::vector<int32_t> lags;        // likewise
  double rlQuantile = 0, rlAccuracy = 0, rlProbability = 0, rlEpsilon = 0;
  bool matrices = false;
  std::vector<double> corr, cov;  // packed lower triangles by rows
};

// Sends the tables that the request's switches ask for: PostSummaries, PostIntervals, Corr,
// Cov, then in the group "Diagnostics" MCSE, AutoCorr, Gelman, Geweke, Raftery, Heidelberger,
// ESS.
void bayPublishPosteriorTables(const PosteriorTableRequest& request, const PosteriorTableSet& set);

}  // namespace limdep
