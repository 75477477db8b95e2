// The diagnostics driver and the prior-posterior summary plots. A summary graph of a parameter
// reads two data objects: the draws (the MCMCPlotSample of the diagnostics, written here when
// the diagnostics did not run) and its DensityPrior grid of 100 points, on which the prior
// density comes from the sampler extension's log densities. The grid spans the posterior's
// range and five standard errors about the estimate, cut to the prior's support for the prior.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/limdep/bayes/bayes_plots.h"
#include "procs/limdep/bayes/mcmc_plots.h"
#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/bayes/sampler_extension.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/output/column_table.h"
#include "procs/limdep/output/output_group.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/vxrowan_abi.h"

namespace limdep {
namespace {

constexpr int32_t kGridPoints = 100;
constexpr double kLargestLogDensity = kRtLogLargestDouble;  // exp overflows past it
constexpr double kSummaryQuantiles[] = {0, 0.025, 0.975, 1};

std::string nameOf(const ::PriorRecord& prior) {
  const int32_t length = std::clamp(prior.nameLength, 0, 256);
  return std::string(prior.name, static_cast<size_t>(length));
}

int32_t sampleColumn(const BayesSampleTable& table, const std::string& name) {
  for (int32_t c = 0; c < table.columnCount; ++c)
    if (table.columnNames != nullptr && table.columnNames[c] != nullptr &&
        name == table.columnNames[c])
      return c;
  return -1;
}

OutputTextObject* text(const std::string& value) {
  return hostOutputName(value.c_str(), static_cast<int64_t>(value.size()));
}

void logLine(const BayesPlotRun& run, const std::string& line) {
  if (run.log) run.log(line);
}

// The sampled parameters (every record without the excluded mark, in record order) as plot
// variables. The list holds them all, the extra parameters too.
std::vector<McmcPlotVariable> sampledVariables(const BayesPlotRun& run) {
  std::vector<McmcPlotVariable> out;
  for (int32_t k = 0; k < run.priorCount; ++k)
    if (run.priors[k].fixed == 0) out.push_back({nameOf(run.priors[k]), std::string()});
  return out;
}

// The plot sample of the draws, written once per plot stage.
void* plotSample(BayesPlotRun& run) {
  if (run.plotSample != nullptr) return run.plotSample;
  McmcPlotRequest request;
  request.outputParent = run.manager;
  request.sample = run.posterior;
  request.variables = sampledVariables(run);
  request.iterationVariable = "Iteration";
  if (bayWriteMcmcPlotSample(request) == kMcmcPlotDone) run.plotSample = request.plotData;
  if (request.plotWriter != nullptr) run.openPlotData.push_back(request.plotWriter);
  return run.plotSample;
}

// The posterior's minimum, 2.5% and 97.5% quantiles and maximum per column of the sample.
class SummaryQuantiles {
 public:
  explicit SummaryQuantiles(const BayesPlotRun& run) {
    extension_ = hostLoadService<QuantileExtension>(run.services, u"vxrowan", nullptr);
    if (extension_ == nullptr) return;
    statistics_ =
        extension_->createStatistics(extension_, 1, run.posterior, std::max(1, run.threadCount));
    if (statistics_ == nullptr) return;
    if (statistics_->ops->compute(statistics_) != 0 ||
        statistics_->ops->quantiles(statistics_, kSummaryQuantiles, 4, kQuantileLinear) != 0) {
      statistics_->ops->release(statistics_);
      statistics_ = nullptr;
    }
  }
  ~SummaryQuantiles() {
    if (statistics_ != nullptr) statistics_->ops->release(statistics_);
    if (extension_ != nullptr) extension_->release(extension_);
  }
  SummaryQuantiles(const SummaryQuantiles&) = delete;
  SummaryQuantiles& operator=(const SummaryQuantiles&) = delete;

  bool available() const { return statistics_ != nullptr; }
  // q0, q025, q975, q1 of column `column`, or null.
  const double* of(int32_t column) const {
    const double* row = statistics_->ops->row(statistics_, column);
    return row != nullptr ? row + 3 : nullptr;  // after the mean, deviation and count
  }

 private:
  QuantileExtension* extension_ = nullptr;
  ColumnStatistics* statistics_ = nullptr;
};

class SamplerDensities {
 public:
  explicit SamplerDensities(const BayesPlotRun& run) {
    extension_ = hostLoadService<SamplerExtension>(run.services, u"vxquarry", nullptr);
    if (extension_ == nullptr) {
      logLine(run, "Unable to load the vxquarry VX Extension.");
      return;
    }
    instance_ = extension_->createInstance(extension_);
    if (instance_ == nullptr) {
      extension_->release(extension_);
      extension_ = nullptr;
      logLine(run, "Unable to create an instance of the vxquarry VX Extension.");
    }
  }
  ~SamplerDensities() {
    if (instance_ != nullptr) instance_->ops->destroy(instance_);
    if (extension_ != nullptr) extension_->release(extension_);
  }
  SamplerDensities(const SamplerDensities&) = delete;
  SamplerDensities& operator=(const SamplerDensities&) = delete;
  const SamplerInstance* instance() const { return instance_; }

 private:
  SamplerExtension* extension_ = nullptr;
  SamplerInstance* instance_ = nullptr;
};

// The DensityPrior grid of one parameter: 100 points of the prior's range with the prior
// density, beside 100 points of the likelihood's range; its first column is the row counter.
ColumnTable densityGrid(const SamplerInstance& sampler, const ::PriorRecord& prior,
                        const SummaryPlotRange& range) {
  ColumnTable grid =
      bayCreateColumnTable("DensityPrior", {"Observation", "prior_x", "prior_density", "mle_x"}, 4);
  for (int32_t j = 0; j < kGridPoints; ++j) {
    const double t = static_cast<double>(j) / (kGridPoints - 1);
    const double priorX = range.priorLo + (range.priorHi - range.priorLo) * t;
    grid.addRow({static_cast<double>(j + 1), priorX, bayPriorDensity(sampler, prior, priorX),
                 range.lo + (range.hi - range.lo) * t});
  }
  return grid;
}

// The grid published as plot data, open until its graph is made.
PublishedRowTable publishDensityPrior(const BayesPlotRun& run, const ColumnTable& grid) {
  GenericRowTableRequest request;
  request.manager = run.manager;
  request.name = "DensityPrior";
  request.label = "Density Prior";
  request.templatePath = "nuv.drav.DensityPrior";
  request.rowNumbers = true;
  request.plotData = true;
  return bayWriteGenericRowTable(grid, request);
}

// One sampled parameter's grid as the summary graph reads it.
struct ParameterGrid {
  int32_t record = 0;  // the prior record's position
  std::string name;
  SummaryPlotRange range;
  const double* quantiles = nullptr;  // q0, q025, q975, q1
  ColumnTable grid{"DensityPrior"};
};

// The grid of every sampled parameter that is a column of the posterior sample, in record
// order: 0; 1 when the posterior quantiles cannot be computed (nothing is handed on);
// kBayesSamplerUnavailable when the sampler extension is missing (its log line written).
int32_t eachParameterGrid(const BayesPlotRun& run,
                          const std::function<void(const ParameterGrid&)>& use) {
  const SummaryQuantiles quantiles(run);
  if (!quantiles.available()) return 1;
  const SamplerDensities sampler(run);
  if (sampler.instance() == nullptr) return kBayesSamplerUnavailable;
  for (int32_t k = 0; k < run.priorCount; ++k) {
    const ::PriorRecord& prior = run.priors[k];
    if (prior.fixed != 0) continue;
    ParameterGrid g;
    g.record = k;
    g.name = nameOf(prior);
    const int32_t column = g.name.empty() ? -1 : sampleColumn(*run.posterior, g.name);
    if (column < 0) continue;
    g.quantiles = quantiles.of(column);
    if (g.quantiles == nullptr) continue;
    g.range = baySummaryPlotRange(prior, g.quantiles[0], g.quantiles[3]);
    g.grid = densityGrid(*sampler.instance(), prior, g.range);
    use(g);
  }
  return 0;
}

}  // namespace

SummaryPlotRange baySummaryPlotRange(const ::PriorRecord& prior, double q0, double q1) {
  const double m = prior.estimate, s = prior.standardError;
  const double a = prior.lower, b = prior.upper;
  SummaryPlotRange r;
  if (std::isfinite(m) && std::isfinite(s) && !rtIsMissing(m) && !rtIsMissing(s) && s >= 0) {
    r.lo = std::max(std::min(a, m - 1.96 * s), std::min(q0, m - 5 * s));
    r.hi = std::min(std::max(b, m + 1.96 * s), std::max(q1, m + 5 * s));
  } else {
    // Without an estimate and its standard error the grid is the posterior's range.
    r.lo = q0;
    r.hi = q1;
  }
  r.priorLo = std::max(a, r.lo);
  r.priorHi = std::min(b, r.hi);
  return r;
}

double bayPriorDensity(const SamplerInstance& sampler, const ::PriorRecord& prior, double x) {
  const SamplerInstanceOps& ops = *sampler.ops;
  const double h1 = prior.hyper1, h2 = prior.hyper2;
  double logDensity = 0;
  switch (prior.code) {
    case kPriorGamma:
      logDensity = ops.logGamma(x, h1, h2);
      break;
    case kPriorInverseGamma:
      logDensity = ops.logInverseGamma(x, h1, h2);
      break;
    case kPriorNormal:
      logDensity = ops.logNormal(x, h1, h2);
      break;
    case kPriorBeta:
      logDensity = ops.logBeta(x, h1, h2, prior.lower, prior.upper);
      break;
    case kPriorUniform:
      logDensity = ops.logUniform(x, prior.lower, prior.upper);
      break;
    case kPriorT:
      logDensity = ops.logT(x, h1, h2);
      break;
    case kPriorSqrtGamma:
      logDensity = ops.logSqrtGamma(x, h1, h2);
      break;
    case kPriorSqrtInverseGamma:
      logDensity = ops.logSqrtInverseGamma(x, h1, h2);
      break;
    default:
      return kRtMissing;
  }
  if (std::isnan(logDensity) || logDensity > kLargestLogDensity) return kRtMissing;
  return std::exp(logDensity);  // 0 for -infinity, outside the support
}

int32_t baySummaryPlots(BayesPlotRun& run) {
  if (!run.options.summary || run.manager == nullptr || run.posterior == nullptr ||
      run.priors == nullptr)
    return 0;
  const LdvOutputGroup group(run.manager, "SummaryPlot", kMsgSummaryPlotsTitle);
  void* draws = plotSample(run);
  const auto graph = [&run, draws](const ParameterGrid& g) {
    const PublishedRowTable grid = publishDensityPrior(run, g.grid);
    procs::OutputRecords dynamics;
    dynamics.dynamicText("_YVAR", text(g.name))
        .dynamicNumber("mle", run.priors[g.record].estimate)
        .dynamicNumber("mle_sd", run.priors[g.record].standardError)
        .dynamicNumber("min", g.range.lo)
        .dynamicNumber("max", g.range.hi)
        .dynamicNumber("p025", g.quantiles[1])
        .dynamicNumber("p975", g.quantiles[2]);
    void* items[2] = {draws, grid.reference};
    procs::procCreateGraph(
        run.manager, ("BayesSumPlot" + std::to_string(g.record)).c_str(),
        hostOutputCatalogLabel(kMcmcMessageSet, kBayesMsgDensityOfTitle, g.name.c_str()),
        text(g.name), "Nuv.Drav.Graphics.PriorPostDensity", dynamics, items, false, 2);
    if (grid.writer != nullptr) grid.writer->finish();
  };
  const int32_t status = draws != nullptr ? eachParameterGrid(run, graph) : 1;
  if (status == 1) {
    logLine(run,
            "The prior and posterior summary plots are not drawn: the posterior quantiles "
            "could not be computed.");
    return 0;
  }
  if (status == kBayesSamplerUnavailable) run.stepStatus = kBayesSamplerUnavailable;
  return status;
}

int32_t bayDensityPriorGrids(
    const BayesPlotRun& run,
    const std::function<void(const std::string& name, const ColumnTable& grid)>& each) {
  if (run.posterior == nullptr || run.priors == nullptr) return 1;
  return eachParameterGrid(run, [&each](const ParameterGrid& g) { each(g.name, g.grid); });
}

void bayFinishPlotData(BayesPlotRun& run) {
  for (const auto& writer : run.openPlotData) writer->finish();
  run.openPlotData.clear();
}

int32_t bayPlotDiagnostics(BayesPlotRun& run) {
  if (run.options.diagnostics && run.posterior != nullptr && run.priors != nullptr) {
    McmcPlotRequest request;
    request.outputParent = run.manager;
    request.sample = run.posterior;
    request.variables = sampledVariables(run);
    request.iterationVariable = "Iteration";
    request.posteriorPlotData = run.plotSample;
    request.trace = run.options.trace;
    request.density = run.options.density;
    request.autocorrelation = run.options.autocorrelation;
    if (request.trace || request.density || request.autocorrelation) {
      request.unpack = run.options.unpack;
      request.separate = run.options.separate;
      request.smooth = run.options.smooth;
      request.fringe = run.options.fringe;
      request.lags = run.options.lags == 0 ? 50 : run.options.lags;
      const int32_t status = bayPlotMcmcDiagnostics(request);
      if (request.plotWriter != nullptr) run.openPlotData.push_back(request.plotWriter);
      if (status != kMcmcPlotDone) return 1;
      run.plotSample = request.plotData;
    }
  }
  return baySummaryPlots(run);
}

}  // namespace limdep
