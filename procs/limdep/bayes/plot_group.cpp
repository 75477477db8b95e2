// The "BayesPlot" group of a Bayesian run and its predictive plots: per equation the simulated
// observations' predictive distributions by observation number and against each regressor,
// the posterior's with the prior's overlaid in one panel, or (unpacked, with the prior sample)
// the posterior's and the prior's in graphs of their own.
#include <memory>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/limdep/bayes/bayes_plots.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/output/output_group.h"

namespace limdep {
namespace {

// An empty argument reaches the catalogue lookup as a null pointer, not as an empty string, so
// messages without a substitution can omit it.
OutputTextObject* catalogue(int32_t number, const std::string& argument = {}) {
  return hostOutputCatalogLabel(kLdvMessageSet, number,
                                argument.empty() ? nullptr : argument.c_str());
}

OutputTextObject* text(const std::string& value) {
  return hostOutputName(value.c_str(), static_cast<int64_t>(value.size()));
}

// The messages and flags of one graph: the first graph (or pass) of an equation and, unpacked
// with the prior sample, the second.
struct PredictiveGraphKind {
  // Read by the by-observation loop alone; the regressor loop passes the regressor's name in its
  // place.
  int32_t description;  // the by-observation graph's; the regressor graphs name the regressor
  // Alternatives for one slot: templateVariables takes title1Discrete when the equation is
  // discrete and title1 otherwise.
  int32_t title1, title1Discrete;
  bool post, prior;
};

// Maps a pass to its titles and flags. With unpack and priorOverlay both set, pass 1 gives
// post/prior true/false and pass 2 gives false/true; packed with the overlay, the single pass
// gives true/true.
PredictiveGraphKind graphKind(int32_t pass, bool unpack, bool priorOverlay) {
  // Tested before unpack because unpack also holds on the second pass; in the other order the
  // prior's graph would repeat the posterior's.
  if (pass == 2)
    return {kMsgPriorPredictiveByObservationTitle, kMsgPredictiveDistributionTitle,
            kMsgPriorPredictiveLevelsTitle, false, true};
  if (unpack)
    return {kMsgPosteriorPredictiveByObservationTitle, kMsgPredictiveDistributionTitle,
            kMsgPosteriorPredictiveLevelsTitle, true, false};
  return {kMsgPriorPosteriorPredictiveByObservationTitle, kMsgPredictiveDistributionTitle,
          kMsgPriorPosteriorPredictiveLevelsTitle, true, priorOverlay};
}

// Builds the variables shared by both graph families. The booleans go in as 1 or 0, and the
// regressor loop appends its two names to the result.
procs::OutputRecords templateVariables(const BayesPredictiveEquation& equation,
                                       const PredictiveGraphKind& kind) {
  procs::OutputRecords r;
  r.dynamicText("_title1", catalogue(equation.discrete ? kind.title1Discrete : kind.title1))
      .dynamicText("_title2", catalogue(equation.discrete ? kMsgPredictedLevelLabel
                                                          : kMsgPredictiveDistributionTitle))
      .dynamicText("_yvar", text(equation.response))
      .dynamicText("_label", catalogue(kMsgSimulatedObservationLabel))
      .dynamicInteger("_post_flag", kind.post ? 1 : 0)
      .dynamicInteger("_prior_flag", kind.prior ? 1 : 0)
      .dynamicInteger("_discrete_flag", equation.discrete ? 1 : 0);
  return r;
}

void equationPlots(const BayesPlotRun& run, const BayesPredictiveEquation& equation) {
  const bool unpack = run.options.unpack;
  // A second pass needs both options: unpack without the prior sample has only the posterior to
  // show, and a packed panel carries both distributions in one graph.
  const int32_t passes = run.options.priorOverlay && unpack ? 2 : 1;
  // The plot data: the posterior's statistics and, when the prior sample ran, the prior's.
  void* const items[2] = {equation.posteriorObservations,
                          run.options.priorOverlay ? equation.priorObservations : nullptr};
  // The posterior's data is required: without it the equation gets no graph, even if prior
  // observations exist.
  if (items[0] == nullptr) return;
  // Each pass hands over the same two items, so what separates the posterior's graph from the
  // prior's is the titles and flags from graphKind.
  for (int32_t pass = 1; pass <= passes; ++pass) {
    const PredictiveGraphKind kind = graphKind(pass, unpack, run.options.priorOverlay);
    procs::procCreateGraph(run.manager, "PredictiveByObsNumPlot",
                           catalogue(kMsgPredictiveByObservationTitle), catalogue(kind.description),
                           unpack ? "Nuv.Drav.Graphics.PriorPostPredictivePlot"
                                  : "Nuv.Drav.Graphics.PriorPostPredictivePanel",
                           templateVariables(equation, kind), items, false, 2);
  }
  for (int32_t pass = 1; pass <= passes; ++pass) {
    const PredictiveGraphKind kind = graphKind(pass, unpack, run.options.priorOverlay);
    // Declared inside the loop so that the first pass's group is destroyed before the second pass
    // creates its own. It stays null when packed, leaving the graphs directly under the caller's
    // group.
    std::unique_ptr<LdvOutputGroup> group;
    if (unpack)
      group = std::make_unique<LdvOutputGroup>(
          run.manager, "prior",
          pass == 1 ? kMsgPosteriorPredictivePlotsTitle : kMsgPriorPredictivePlotsTitle);
    for (const std::string& regressor : equation.regressors) {
      // Built afresh for each regressor, so the names appended below don't pile up from one graph
      // to the next.
      procs::OutputRecords dynamics = templateVariables(equation, kind);
      dynamics.dynamicText("_post_reg", text(regressor)).dynamicText("_prior_reg", text(regressor));
      procs::procCreateGraph(run.manager, "PredictivePlot",
                             catalogue(kMsgPredictiveByRegressorsTitle, std::to_string(pass)),
                             text(regressor),
                             unpack ? "Nuv.Drav.Graphics.PriorPostPredictiveActualPlot"
                                    : "Nuv.Drav.Graphics.PriorPostPredictiveActualPanel",
                             dynamics, items, false, 2);
    }
  }
}

}  // namespace

// Returns 0 at once without a manager, sending no note and leaving the plot data unfinished.
// Otherwise bayFinishPlotData runs on both the failing and the successful path, and a new early
// exit must keep that.
int32_t bayPlotPredictive(BayesPlotRun& run) {
  if (run.manager == nullptr) return 0;
  if (run.note) run.note(kMsgBayesPlotsDrawing);
  {
    const LdvOutputGroup bayesPlot(run.manager, "BayesPlot", kMsgBayesPlotsTitle);
    // A reference, so the widened options are what bayPlotDiagnostics sees through run, and they
    // remain changed for the caller afterwards.
    BayesPlotOptions& o = run.options;
    // Asking for predictive plots alone also turns summary on, but not diagnostics; procedurePlots
    // turns on both.
    o.summary = o.summary || o.predictive || o.procedurePlots;
    o.diagnostics = o.diagnostics || o.procedurePlots;
    const int32_t status = bayPlotDiagnostics(run);
    // A failure in the diagnostics skips the predictive plots and the closing note, and its status
    // goes back unchanged.
    if (status != 0) {
      bayFinishPlotData(run);
      return status;
    }
    if ((o.predictive || o.procedurePlots) && o.predictiveFirstEquation) {
      const LdvOutputGroup predictive(run.manager, "PredictivePlot", kMsgPredictivePlotsTitle);
      for (const BayesPredictiveEquation& equation : run.equations)
        if (equation.plotted) equationPlots(run, equation);
    }
  }
  // Placed after the inner block, so the BayesPlot group has already been destroyed here.
  bayFinishPlotData(run);
  if (run.note) run.note(kMsgBayesPlotsDrawn);
  return 0;
}

}  // namespace limdep
