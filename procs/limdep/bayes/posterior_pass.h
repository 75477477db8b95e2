// The posterior analysis of a Bayesian run: the summaries the sampler's results give (the
// automatic MCMC summary, the log marginal likelihood, the priors used) and the posterior
// tables of the sample - summary statistics, intervals, correlation and covariance matrices
// and the convergence diagnostics - computed one parameter at a time from the posterior sample
// table the sampler delivers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "procs/limdep/bayes/mcmc_summary.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

// The longest autocorrelation lag of the effective sample sizes and Monte Carlo errors.
inline constexpr int32_t kPosteriorLagLimit = 300;

// Where the analysis sends its objects (the host output manager of the step), its numbered
// messages (set and number: 688 the procedure's, 943 the shared Bayesian set, 757 the data
// services') and its log lines.
struct BayesOutputSink {
  void* manager = nullptr;
  std::function<void(int32_t set, int32_t number, const std::vector<std::string>& arguments)>
      message;
  std::function<void(const std::string& line)> log;
};

// What the BAYES statement asks to see. Empty lists mean the defaults (percentiles 25, 50 and
// 75; one equal-tail and one HPD alpha of 0.05; lags 1, 5, 10 and 50).
struct PosteriorRequests {
  bool postSummaries = false, postIntervals = false, cov = false, corr = false;
  bool geweke = false, mcse = false, autocorr = false, ess = false;
  bool heidelberger = false, raftery = false;
  bool gelman = false;
  double gelmanAlpha = 0.05;  // GELMAN(ALPHA=): the upper limit's confidence is 1 - alpha
  bool priorSummaries = false, autoMcmcSummary = false;
  std::vector<int32_t> lags;
  std::vector<double> percentiles, eqtAlphas, hpdAlphas;
  bool any() const {
    return postSummaries || postIntervals || cov || corr || geweke || mcse || autocorr || ess ||
           heidelberger || raftery || gelman;
  }
};

// A table the sampler returns beside the sample (the automatic MCMC tuning summary, the log
// marginal likelihood): named double columns over rows, row-major.
struct SamplerResultTable {
  std::vector<std::string> columns;
  std::vector<double> values;
  int64_t rows() const {
    return columns.empty() ? 0 : static_cast<int64_t>(values.size() / columns.size());
  }
};

// The one record the Bayesian run hands over after sampling. The sample's columns are found by
// the prior records' names; priors whose `fixed` mark is set belong to no table.
struct PosteriorAnalysisRecord {
  BayesOutputSink sink;
  const BayesSampleTable* sample = nullptr;
  const ::PriorRecord* priors = nullptr;
  int32_t regularCount = 0;  // the first records; the extra ones follow
  int32_t extraCount = 0;
  const BayesSettings* settings = nullptr;
  int32_t posteriorDrawCount = 0;  // as the sampler left it in the model block
  PosteriorRequests requests;
  const SamplerResultTable* autoMcmc = nullptr;            // null: none
  const SamplerResultTable* marginalLikelihood = nullptr;  // null: none
};

// The automatic MCMC summary, then (with posterior draws) the fit summary, the prior summary
// and the posterior tables. 0; 1 when no memory could be had for the option lists.
int32_t ldvRunPosteriorAnalysis(const PosteriorAnalysisRecord& record);

// ---- The posterior table pass ------------------------------------------------------------------

// Result codes of the pass.
enum : int32_t {
  kPosteriorDone = 0,
  kPosteriorNoPool = 1,
  kPosteriorNoManager = 2,
  kPosteriorNoSample = 3,
  kPosteriorWarning = 4,  // no parameters; or missing values or warnings of the statistics
  kPosteriorNothingAsked = 5,
  kPosteriorBadPercentile = 61,
  kPosteriorBadEqtAlpha = 62,
  kPosteriorBadHpdAlpha = 63,
  kPosteriorNegativeLag = 64,
};

// The request of one pass: filled by the caller with what it knows, completed by the check.
struct PosteriorTableRequest {
  BayesOutputSink sink;
  const BayesSampleTable* sample = nullptr;
  std::vector<std::string> names;  // the parameters in order
  // The ten switches, in the order the tables are numbered.
  bool postSummaries = false, postIntervals = false, corr = false, cov = false;
  bool autocorr = false, ess = false, mcse = false, heidelberger = false, geweke = false;
  bool raftery = false;
  // The Gelman-Rubin diagnostic over the sample's chains (its chain count).
  bool gelman = false;
  double gelmanAlpha = 0.05;
  std::vector<int32_t> lags;
  std::vector<double> percentiles, eqtAlphas, hpdAlphas;
  bool lagsGiven = false, percentilesGiven = false, eqtGiven = false, hpdGiven = false;
  int32_t definition = 0;  // 0: definition 5
  int32_t miness = 0;      // 0: 1000
  double gewekeAlpha = 0, gewekeFirst = 0, gewekeLast = 0;
  double hwStationarityAlpha = 0, hwEpsilon = 0, hwHalfwidthAlpha = 0;
  double rlQuantile = 0, rlAccuracy = 0, rlProbability = 0, rlEpsilon = 0;
  // Set by the check: the observation count and each parameter's column in the sample.
  int64_t observations = 0;
  std::vector<int32_t> columns;
  int32_t longestName = 0;
};

// Checks and completes the request: 0 to go on, or the result code that stops the pass.
int32_t bayCheckPosteriorOptions(PosteriorTableRequest& request);

// The whole pass: the matrices, then per parameter the statistics and its rows, then the tables
// in their publishing order. The result code.
int32_t bayWritePosteriorTables(PosteriorTableRequest& request);

// The correlation (and covariance, divisor N - 1) matrices of the parameters' columns, packed
// lower triangles by rows; a missing value fills both with missing values and gives 4 after
// message 156 of set 757.
int32_t bayPosteriorMatrices(const PosteriorTableRequest& request, std::vector<double>& corr,
                             std::vector<double>& cov);

}  // namespace limdep
