// The plots of a Bayesian run: the "BayesPlot" group with the MCMC diagnostic plots (trace,
// autocorrelation and density of every sampled parameter), the prior-posterior summary plots
// (the prior density beside the posterior and the likelihood's normal curve) and the prior and
// posterior predictive plots of the simulated observations. The run order hands one
// `BayesPlotRun` to `bayPlotPredictive`, which draws them all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "tidemark/host/abi.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

class ColumnTable;

// The switches of the Bayesian plots, from the PLOTS= request and the BAYES statement.
struct BayesPlotOptions {
  bool summary = false;      // the prior-posterior summary plots
  bool diagnostics = false;  // the MCMC diagnostic plots, of the kinds below
  bool trace = false, autocorrelation = false, density = false;
  bool unpack = false;    // one graph per parameter instead of panels
  bool separate = false;  // one graph per kind instead of a combined graph
  bool smooth = false, fringe = false;
  int32_t lags = 0;  // the largest autocorrelation lag; 0: 50
  // The predictive plots: asked for (by the PLOTS= request or the procedure statement), wanted
  // for the first equation, with the prior's statistics overlaid.
  bool predictive = false;
  bool predictiveFirstEquation = true;
  bool priorOverlay = false;
  bool procedurePlots = false;  // the procedure statement's plot flag: every Bayesian plot
};

// One equation of the predictive plots: its response, whether it is discrete, the regression
// parameters that are neither the intercept nor fixed, and the published StatPostObsrv and
// StatPriorObsrv statistics (plot data objects; the prior's null when the prior sample did not
// run).
struct BayesPredictiveEquation {
  std::string response;
  bool discrete = false;
  bool plotted = true;  // the equation's own plot flag
  std::vector<std::string> regressors;
  void* posteriorObservations = nullptr;
  void* priorObservations = nullptr;
};

// What the plot stage of a Bayesian run reads and leaves.
struct BayesPlotRun {
  void* manager = nullptr;                      // the output manager of the step
  HostServices* services = nullptr;             // loads vxquarry and vxrowan
  const BayesSampleTable* posterior = nullptr;  // the sampler's posterior sample
  const ::PriorRecord* priors = nullptr;          // one per parameter record, regular ones first
  int32_t priorCount = 0;
  int32_t threadCount = 1;
  BayesPlotOptions options;
  std::vector<BayesPredictiveEquation> equations;
  // A log line of the step, and a numbered note of the procedure's message group.
  std::function<void(const std::string&)> log;
  std::function<void(int32_t number)> note;

  // The published plot sample of the draws, which the diagnostic and summary graphs read: the
  // run's PosteriorSample when the run order published it (its first column "Iteration"),
  // else the MCMCPlotSample the stage writes; and the status with which the step must end (0: none;
  // kBayesSamplerUnavailable when the sampler extension is missing for the prior densities).
  void* plotSample = nullptr;
  int32_t stepStatus = 0;
  // The plot data objects the graphs still read (the plot sample, the predictive statistics the
  // run order publishes): open until `bayFinishPlotData`, which `bayPlotPredictive` calls last.
  std::vector<std::shared_ptr<procs::OutputTableWriter>> openPlotData;
};

// Ends and releases the open plot data objects of the run.
void bayFinishPlotData(BayesPlotRun& run);

// The whole plot stage: 0, or 1 when the diagnostic plots fail (the summary and predictive
// plots are then not drawn).
int32_t bayPlotPredictive(BayesPlotRun& run);

// The MCMC diagnostic plots, then the summary plots: 0; 1 when the diagnostic plots fail;
// kBayesSamplerUnavailable when the summary plots cannot load the sampler extension (`stepStatus`
// says so too).
int32_t bayPlotDiagnostics(BayesPlotRun& run);

// The summary plots alone (when switched on): 0, or kBayesSamplerUnavailable as above.
int32_t baySummaryPlots(BayesPlotRun& run);

// The DensityPrior grid of every sampled parameter, as the summary plots draw it (columns
// Observation, prior_x, prior_density, mle_x; 100 rows), handed to `each` with the parameter's
// name, whether or not the plots are drawn: 0; 1 when the posterior quantiles cannot be
// computed; kBayesSamplerUnavailable when the sampler extension is missing (after its log line).
int32_t bayDensityPriorGrids(
    const BayesPlotRun& run,
    const std::function<void(const std::string& name, const ColumnTable& grid)>& each);

// The grids of a summary plot: the likelihood's [lo, hi] from the estimate m, its standard
// error s and the posterior's extremes, and the prior's, which stays inside the prior's bounds.
struct SummaryPlotRange {
  double lo = 0, hi = 0, priorLo = 0, priorHi = 0;
};
SummaryPlotRange baySummaryPlotRange(const ::PriorRecord& prior, double posteriorMin,
                                     double posteriorMax);

// The prior density of the record at x through the sampler extension's log densities (0 outside
// the support; missing for a record without a prior).
double bayPriorDensity(const SamplerInstance& sampler, const ::PriorRecord& prior, double x);

}  // namespace limdep
