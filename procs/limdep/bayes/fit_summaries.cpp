// The summaries of a Bayesian run after sampling: the automatic MCMC tuning summary and the
// log marginal likelihood as the sampler returned them, the priors that were used, and the
// hand-off of the posterior sample to the posterior table pass with the BAYES statement's
// requests and the sampler settings' diagnostic values.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/limdep/bayes/posterior_pass.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

constexpr double kUnboundedLow = -1e15, kUnboundedHigh = 1e15;
// The special missing values M and I that show an unbounded prior support.
constexpr double kShownUnboundedLow = rtMissingWithCode(0xB2);
constexpr double kShownUnboundedHigh = rtMissingWithCode(0xB6);
constexpr int32_t kNarrowestPriorName = 12;

// The nine diagnostic reals of the sampler settings, in their order there.
enum : int32_t {
  kRlEpsilon = 0,
  kRlProbability,
  kRlAccuracy,
  kRlQuantile,
  kHwHalfwidthAlpha,
  kHwEpsilon,
  kHwStationarityAlpha,
  kGewekeFirst,
  kGewekeLast,
};

std::string priorName(const ::PriorRecord& p) {
  const int32_t length = std::clamp(p.nameLength, 0, static_cast<int32_t>(sizeof p.name));
  return std::string(p.name, static_cast<size_t>(length));
}

void message(const BayesOutputSink& sink, int32_t number) {
  if (sink.message) sink.message(kLdvMessageSet, number, {});
}

void writeAutoMcmcSummary(const PosteriorAnalysisRecord& r) {
  const SamplerResultTable* t = r.autoMcmc;
  if (r.settings == nullptr || r.settings->automaticMcmc == 0 || !r.requests.autoMcmcSummary ||
      t == nullptr || t->rows() < 1)
    return;
  static const char* const kColumns[] = {
      "Chain", "Tuning", "Sampling", "NTU", "NBI", "NMC", "NBI_HW", "NMC_RL",
      "MINESS_TEST", "STAT_TEST_RATIO", "MEAN_TEST_RATIO", "ESS_TEST_RATIO", "RELIABLE"};
  procs::OutputTableWriter table(r.sink.manager, "AutoMcmcSummary",
                                 hostOutputName("AutoMcmcSummary", -1));
  std::vector<double*> cells;
  for (const char* name : kColumns) cells.push_back(table.doubleColumn(name, nullptr, 8, -1));
  table.publish("nuv.drav.AutoMcmcSummary", procs::OutputRecords());
  const size_t width = t->columns.size();
  for (int64_t row = 0; row < t->rows(); ++row) {
    // The sampler's values as they come, column k into the k-th column.
    for (size_t k = 0; k < cells.size(); ++k)
      *cells[k] = k < width ? t->values[static_cast<size_t>(row) * width + k] : kRtMissing;
    table.row();
  }
  table.finish();
}

void writeFitSummary(const PosteriorAnalysisRecord& r) {
  const SamplerResultTable* t = r.marginalLikelihood;
  if (r.settings == nullptr || r.settings->seventhSamplerFlag == 0 || t == nullptr ||
      t->rows() < 1 || t->columns.size() < 2)
    return;
  procs::OutputFactoidWriter factoid(
      r.sink.manager, "nuv.drav.FitSummary", "LogMarginLike",
      hostOutputCatalogText(kLdvMessageSet, kMsgMarginalLikelihoodTitle),
      hostOutputCatalogText(kLdvMessageSet, kMsgLogMarginalLikelihoodLabel));
  factoid.numberLine(hostOutputCatalogText(kLdvMessageSet, kMsgEstimateLabel), t->values[0], 10,
                     -1);
  factoid.numberLine(hostOutputCatalogText(kLdvMessageSet, kMsgStandardErrorLabel), t->values[1],
                     10, -1);
  factoid.finish();
}

void writePriorSummaries(const PosteriorAnalysisRecord& r) {
  const int32_t total = r.regularCount + r.extraCount;
  int32_t width = kNarrowestPriorName;
  for (int32_t i = 0; i < r.regularCount; ++i)
    width = std::max(width, static_cast<int32_t>(priorName(r.priors[i]).size()));
  procs::OutputTableWriter table(
      r.sink.manager, "PriorSummaries",
      hostOutputCatalogText(kLdvMessageSet, kMsgPriorDistributionsTitle));
  const int32_t name = table.textColumn("Parameter", nullptr, width);
  const int32_t distribution = table.textColumn("Distribution", nullptr, width);
  double* hyper1 = table.doubleColumn("Hyper1", nullptr, 8, -1);
  double* hyper2 = table.doubleColumn("Hyper2", nullptr, 8, -1);
  double* low = table.doubleColumn("Min", nullptr, 8, -1);
  double* high = table.doubleColumn("Max", nullptr, 8, -1);
  table.publish("nuv.drav.PriorSummaries", procs::OutputRecords());
  for (int32_t i = 0; i < total; ++i) {
    const ::PriorRecord& p = r.priors[i];
    if (p.fixed != 0) continue;
    std::string text;
    if (p.code >= 1 && p.code <= 8) {
      const char* format = hostGetMessage(kLdvMessageSet, kMsgPriorDistributionsTitle + p.code);
      if (format != nullptr) text = format;
    }
    table.setText(distribution, text);
    table.setText(name, priorName(p));  // a longer name is cut to the column
    *hyper1 = p.hyper1;
    *hyper2 = p.hyper2;
    *low = p.lower == kUnboundedLow ? kShownUnboundedLow : p.lower;
    *high = p.upper == kUnboundedHigh ? kShownUnboundedHigh : p.upper;
    table.row();
  }
  table.finish();
}

// The diagnostic real at `index` of the settings, or 0 (the pass's default) when missing.
double settingsReal(const BayesSettings* s, int32_t index) {
  if (s == nullptr) return 0;
  const double v = s->diagnosticReals[index];
  return std::isfinite(v) ? v : 0;
}

void handOff(const PosteriorAnalysisRecord& r) {
  PosteriorTableRequest q;
  q.sink = r.sink;
  q.sample = r.sample;
  // Every parameter that is sampled, regular and extra alike (not only the regular ones: the
  // extra parameters' draws are in the sample too).
  for (int32_t i = 0; i < r.regularCount + r.extraCount; ++i)
    if (r.priors[i].fixed == 0) q.names.push_back(priorName(r.priors[i]));
  const PosteriorRequests& o = r.requests;
  q.postSummaries = o.postSummaries;
  q.postIntervals = o.postIntervals;
  q.cov = o.cov;
  q.corr = o.corr;
  // Aggregated chains have lost their order: only the order-free tables are made.
  const bool aggregated = r.settings != nullptr && r.settings->aggregation != 0;
  if (!aggregated) {
    q.mcse = o.mcse;
    q.geweke = o.geweke;
    q.autocorr = o.autocorr;
    q.ess = o.ess;
    q.heidelberger = o.heidelberger;
    q.raftery = o.raftery;
    q.gelman = o.gelman;
    q.gelmanAlpha = o.gelmanAlpha;
  }
  q.lags = o.lags;
  q.percentiles = o.percentiles;
  q.eqtAlphas = o.eqtAlphas;
  q.hpdAlphas = o.hpdAlphas;
  const BayesSettings* s = r.settings;
  q.gewekeFirst = settingsReal(s, kGewekeFirst);
  q.gewekeLast = settingsReal(s, kGewekeLast);
  q.hwStationarityAlpha = settingsReal(s, kHwStationarityAlpha);
  q.hwEpsilon = settingsReal(s, kHwEpsilon);
  q.hwHalfwidthAlpha = settingsReal(s, kHwHalfwidthAlpha);
  q.rlQuantile = settingsReal(s, kRlQuantile);
  q.rlAccuracy = settingsReal(s, kRlAccuracy);
  q.rlProbability = settingsReal(s, kRlProbability);
  q.rlEpsilon = settingsReal(s, kRlEpsilon);
  message(r.sink, kMsgPosteriorSummariesComputing);
  bayWritePosteriorTables(q);  // a stopped pass leaves its tables out; the run goes on
  message(r.sink, kMsgPosteriorSummariesComplete);
}

}  // namespace

int32_t ldvRunPosteriorAnalysis(const PosteriorAnalysisRecord& r) {
  if (r.sink.manager == nullptr) return 0;
  writeAutoMcmcSummary(r);
  if (r.posteriorDrawCount <= 0) return 0;
  writeFitSummary(r);
  if (r.requests.priorSummaries && r.priors != nullptr) writePriorSummaries(r);
  if (r.requests.any() && r.priors != nullptr) handOff(r);
  return 0;
}

}  // namespace limdep
