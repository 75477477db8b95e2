// The summary statistics of one parameter's chain of posterior draws: a context created once
// per table pass with every option checked and defaulted and every buffer sized, and a run that
// the caller repeats per parameter after loading its draws into the sample. The run leaves its
// results in the context's records (mean and standard deviation, percentiles and equal-tail
// intervals, HPD intervals, autocorrelations at lags, effective sample size, Monte Carlo
// standard error, and the Heidelberger-Welch, Geweke and Raftery-Lewis diagnostics), from which
// the table writers read them. Its only side effects are numbered messages of set 943 and, for
// argument errors, log lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace limdep {

// Statuses of the posterior statistics: above kMcmcWarning the caller ends the step.
enum : int32_t {
  kMcmcDone = 0,
  kMcmcWarning = 4,  // results missing or partial
  kMcmcArgumentError = 1012,
  kMcmcNoMemory = 1016,
  kMcmcValueError = 3000,
};

inline constexpr int32_t kMcmcMessageSet = 943;
inline constexpr double kMcmcEpsilon = kRtHalfEpsilonRounded;

// Where the statistics send their messages (set 943: number and arguments) and log lines.
struct McmcMessageSink {
  std::function<void(int32_t number, const std::vector<std::string>& arguments)> message;
  std::function<void(const std::string& line)> log;
  void issue(int32_t number, const std::vector<std::string>& arguments) const {
    if (message) message(number, arguments);
  }
};

// The options of a context, as the table pass hands them (zero or empty: the default).
struct McmcOptions {
  int32_t n = 0;  // draws per run
  bool summary = false, mcse = false, autocorr = false;
  int32_t maxLag = 0;  // effective sample size and standard error; 0: n - 1 up to 500
  const int32_t* lags = nullptr;
  int32_t lagCount = 0;
  bool quantiles = false;
  const double* percentiles = nullptr;
  int32_t percentileCount = 0;
  const double* eqtAlphas = nullptr;
  int32_t eqtCount = 0;
  int32_t definition = 5;  // 1 to 5; anything else 5
  bool hpd = false;
  const double* hpdAlphas = nullptr;
  int32_t hpdCount = 0;
  bool ess = false;
  int32_t miness = 0;  // 0: 1000
  bool geweke = false;
  double gewekeAlpha = 0.05, gewekeFirst = 0.1, gewekeLast = 0.5;
  bool heidelberger = false;
  double hwStationarityAlpha = 0.05, hwEpsilon = 0.1, hwHalfwidthAlpha = 0.05;
  bool raftery = false;
  double rlQuantile = 0.025, rlAccuracy = 0.005, rlProbability = 0.95, rlEpsilon = 0.001;
  // The Gelman-Rubin diagnostic over `chains` chains of equal length, one after another in the
  // draws; the upper limit at confidence 1 - gelmanAlpha.
  bool multiChain = false;
  int32_t chains = 1;
  double gelmanAlpha = 0.05;
};

// Warnings given at most once: per run (missing in a series), per Geweke computation (fit
// failure) or per context (the others).
struct McmcWarningFlags {
  int32_t quiet = 0;
  int32_t gewekeWarned = 0;
  int32_t rafterySampleWarned = 0;
  int32_t shortChainWarned = 0;
  int32_t fitFailureWarned = 0;
  int32_t reserved = 0;
  int32_t missingInSeriesWarned = 0;
};

struct McmcSummaryRecord {
  bool on = false;
  double mean = kRtMissing, variance = kRtMissing, stdDev = kRtMissing;
};

struct McmcQuantileRecord {
  bool on = false;
  std::vector<double> eqtAlphas;    // ascending, distinct
  std::vector<double> percentiles;  // ascending, distinct
  int32_t definition = 5;
  std::vector<double> percentileResults;
  std::vector<double> eqtLimits;  // lower and upper per alpha, in alpha order
};

struct McmcHpdRecord {
  bool on = false;
  std::vector<double> alphas;  // ascending, distinct
  std::vector<double> limits;  // lower and upper per alpha
};

struct McmcAutocorrRecord {
  bool on = false;
  int32_t maxLag = 0;
  std::vector<int32_t> lags;  // strictly increasing
  std::vector<double> results;
};

struct McmcEssRecord {
  bool on = false;
  int32_t miness = 1000;
  int32_t maxLag = 0;
  int32_t enough = 0;
  double ess = kRtMissing, correlationTime = kRtMissing, efficiency = kRtMissing;
  double mean = kRtMissing, variance = kRtMissing;
};

struct McmcMcseRecord {
  bool on = false;
  double standardError = kRtMissing, stdDev = kRtMissing, ratio = kRtMissing;
};

struct McmcHeidelbergerRecord {
  bool on = false;
  double stationarityAlpha = 0.05, epsilon = 0.1, halfwidthAlpha = 0.05;
  int32_t stationarity = -1;  // 1 passed, 0 failed, -1 not done
  double discarded = kRtMissing;
  double cvmStatistic = kRtMissing, cvmDistribution = kRtMissing, cvmPValue = kRtMissing;
  int32_t halfwidthTest = -1;
  double relativeHalfwidth = kRtMissing, halfwidth = kRtMissing, mean = kRtMissing;
  std::vector<double> starts;  // discard starts 0, n/10, ... below n/2
};

struct McmcGewekeRecord {
  bool on = false;
  double alpha = 0.05, first = 0.1, last = 0.5;
  int32_t result = 0;  // 1 when |z| is below the critical value
  double z = kRtMissing, pValue = kRtMissing;
  int32_t firstStart = 0, firstEnd = 0, lastStart = 0, lastEnd = 0;
  double firstMean = kRtMissing, lastMean = kRtMissing;
  double firstVariance = kRtMissing, lastVariance = kRtMissing;
};

// Raftery-Lewis status values.
enum : int32_t {
  kRafteryDone = 0,
  kRafteryTooFewDraws = 1,
  kRafterySortFailed = 2,
  kRafteryNoTransitions = 4,
};

struct McmcRafteryRecord {
  bool on = false;
  double quantile = 0.025, accuracy = 0.005, probability = 0.95, epsilon = 0.001;
  int32_t status = kRafteryDone;
  int32_t longEnough = 0;  // 1 when n exceeds the burn-in plus the total
  double burnIn = kRtMissing, total = kRtMissing, minimum = kRtMissing;
  double dependenceFactor = kRtMissing;
};

// The Gelman-Rubin potential scale reduction factor of one parameter and the upper limit of
// its confidence interval; missing with fewer than two chains, chains of fewer than two draws,
// no spread within the chains, or draws that are not all finite.
struct McmcMultiChainRecord {
  bool on = false;
  int32_t chains = 1;
  double alpha = 0.05;
  double estimate = kRtMissing, upperLimit = kRtMissing;
};

struct McmcSummaryContext {
  McmcMessageSink sink;
  std::string name;  // the current parameter's, for the messages that name it
  McmcWarningFlags flags;
  std::vector<double> sample;  // the caller loads n draws before each run
  int32_t used = 0;
  int32_t given = 0;
  std::vector<double> work, work2, work3;
  McmcSummaryRecord summary;
  McmcQuantileRecord quantiles;
  McmcHpdRecord hpd;
  McmcAutocorrRecord autocorr;
  McmcEssRecord ess;
  McmcMcseRecord mcse;
  McmcGewekeRecord geweke;
  McmcHeidelbergerRecord heidelberger;
  McmcRafteryRecord raftery;
  McmcMultiChainRecord multiChain;
  bool removeMissing = true;
};

// Checks and defaults the options and sizes the context for n draws (the draws, when given,
// are copied into the sample). kMcmcDone, kMcmcArgumentError or kMcmcValueError (after their
// log line or message).
int32_t bayCreateSummaryContext(McmcSummaryContext& context, const McmcOptions& options,
                                const double* draws, const McmcMessageSink& sink);

// Runs every statistic that is on over the loaded sample (name: the parameter's, for the
// messages). The largest status of its steps.
int32_t bayRunDiagnostics(McmcSummaryContext& context);

// Sorts ascending and drops repeated values; the new length.
int32_t baySortUnique(std::vector<double>& values);

// The statistics, each on the first n draws of the sample (already free of missing values).
int32_t bayMeanStd(const double* draws, int32_t n, McmcSummaryRecord& record);
int32_t bayAutocorrAtLags(const double* draws, int32_t n, double* work,
                          McmcAutocorrRecord& record);
int32_t bayEffectiveSampleSize(McmcSummaryContext& context, const double* draws, int32_t n);
int32_t bayMonteCarloError(McmcSummaryContext& context, const double* draws, int32_t n);
int32_t bayQuantiles(const double* draws, int32_t n, double* work, McmcQuantileRecord& record);
int32_t bayHpdIntervals(McmcSummaryContext& context, const double* draws, int32_t n);
int32_t bayHeidelbergerWelch(McmcSummaryContext& context, const double* draws, int32_t n);
int32_t bayGeweke(McmcSummaryContext& context, const double* draws, int32_t n);
int32_t bayRafteryLewis(McmcSummaryContext& context, const double* draws, int32_t n);
// The n draws as record.chains chains of n / chains draws each (a remainder is an error: the
// results stay missing). kMcmcDone: a missing result is no failure of the other statistics.
int32_t bayGelmanRubin(const double* draws, int32_t n, McmcMultiChainRecord& record);

// Spectral density at frequency zero of y[0..m) by a gamma fit to the periodogram of at most
// 200 batch means. 0 with *result set; 1 a value not finite, 2 fewer than 8 values, 4 the fit
// failed (result missing). `batch` and `periodogram` hold at least m doubles each.
enum : int32_t {
  kSpectrumDone = 0,
  kSpectrumNotFinite = 1,
  kSpectrumTooShort = 2,
  kSpectrumFitFailed = 4,
};
int32_t baySpectrumAtZero(const double* y, int32_t m, double* batch, double* periodogram,
                          double* result);

}  // namespace limdep
