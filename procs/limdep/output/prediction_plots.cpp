// The graphs of the prediction plots. A graph names its equation (`_eq`), its regressors
// (`_x1` .. `_x6`) and the row labels of the other equations (`_exclude`), so the template
// picks its rows out of the statistic's data object, which all equations share.
#include "procs/limdep/output/prediction_plots.h"

#include <string>
#include <vector>

#include "procs/common/output_protocol.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/output/output_group.h"

namespace limdep {
namespace {

// Turns the published prediction data into graphs, one output group per equation and statistic.
// ldvWritePredictionPlots walks the equations, takes one panel layout for each from
// ldvPredictionPanelLayout, and runs down kGraphs to see which statistics can be drawn. For each
// of those, drawKeyword deals the equation's regressors out over the graphs and passes the
// template its dynamic variables along with the statistic's data object. The data tables must
// therefore be built and published before the writer is called, and the published objects must
// stay open until it returns.
constexpr int32_t kMostPlotsPerPanel = 6;
constexpr const char* kPlotKeys[kMostPlotsPerPanel] = {"_x1", "_x2", "_x3", "_x4", "_x5", "_x6"};

struct GraphKeyword {
  // Indexes the counts and the published references directly, while the request flags are looked
  // up through ldvPlotKindOfKeyword.
  int32_t keyword;
  const char* group;
  const char* graph;
  // Template used when a graph holds one regressor (1 by 1 layout); `panel` is the template for
  // every larger layout, even when its last graph has a single regressor left.
  const char* single;
  const char* panel;
  int32_t groupLabel, singleLabel, title;
  bool responseInLabel;  // the single graph's label names the response besides the regressor
  bool legend, levels;   // `_legend`; `_nlev` and `_yvar`
};

// In the order their groups are written for an equation.
constexpr GraphKeyword kGraphs[] = {
    {kOutPredicted, "PredPlot", "PredPlot", "Nuv.Drav.Graphics.MlePredPlot",
     "Nuv.Drav.Graphics.MlePredPanel", kMsgPredictedPlotsGroup, kMsgPredictedPlotLabel,
     kMsgPredictedPlotsTitle, true, true, false},
    {kOutXbeta, "XbetaPlot", "XbetaPlot", "Nuv.Drav.Graphics.MleXbetaPlot",
     "Nuv.Drav.Graphics.MleXbetaPanel", kMsgLinearPredictorPlotsGroup, kMsgLinearPredictorPlotLabel,
     kMsgLinearPredictorPlotsTitle, true, true, false},
    {kOutErrStd, "ErrStdPlot", "ErrStdPlot", "Nuv.Drav.Graphics.MleErrStdPlot",
     "Nuv.Drav.Graphics.MleErrStdPanel", kMsgErrorStdPlotsGroup, kMsgErrorStdPlotLabel,
     kMsgErrorStdPlotsTitle, false, true, false},
    {kOutResidual, "ResidPlot", "ResidPlot", "Nuv.Drav.Graphics.MleResidPlot",
     "Nuv.Drav.Graphics.MleResidPanel", kMsgResidualPlotsGroup, kMsgResidualPlotLabel,
     kMsgResidualPlotsTitle, false, false, false},
    {kOutProb, "ProbPlot", "ProbPlot", "Nuv.Drav.Graphics.MleProbPlot",
     "Nuv.Drav.Graphics.MleProbPanel", kMsgProbabilityPlotsGroup, kMsgProbabilityPlotLabel,
     kMsgProbabilityPlotsTitle, true, false, false},
    {kOutMills, "MillsPlot", "MillsPlot", "Nuv.Drav.Graphics.MleMillsPlot",
     "Nuv.Drav.Graphics.MleMillsPanel", kMsgMillsRatioPlotsGroup, kMsgMillsRatioPlotLabel,
     kMsgMillsRatioPlotsTitle, false, false, false},
    {kOutProbAll, "ProbAllPlot", "ProbAllPlot", "Nuv.Drav.Graphics.MleProbAllPlot",
     "Nuv.Drav.Graphics.MleProbAllPanel", kMsgLevelProbabilitiesPlotsGroup,
     kMsgLevelProbabilitiesPlotLabel, kMsgLevelProbabilitiesPlotsTitle, true, false, true},
    {kOutMarginal, "MarginalPlot", "MarginalPlot", "Nuv.Drav.Graphics.MleMargnPlot",
     "Nuv.Drav.Graphics.MleMargnPanel", kMsgMarginalEffectPlotsGroup, kMsgMarginalEffectPlotLabel,
     kMsgMarginalEffectPlotsTitle, true, false, true},
    {kOutConditional, "CExpctPlot", "CExpctPlot", "Nuv.Drav.Graphics.MleCExpctPlot",
     "Nuv.Drav.Graphics.MleCExpctPanel", kMsgConditionalExpectedPlotsGroup,
     kMsgConditionalExpectedPlotLabel, kMsgConditionalExpectedPlotsTitle, true, false, false},
    {kOutExpected, "ExpctPlot", "ExpctPlot", "Nuv.Drav.Graphics.MleExpctPlot",
     "Nuv.Drav.Graphics.MleExpctPanel", kMsgExpectedPlotsGroup, kMsgExpectedPlotLabel,
     kMsgExpectedPlotsTitle, true, false, false},
    {kOutTe1, "Te1Plot", "TE1Plot", "Nuv.Drav.Graphics.MleTe1Plot", "Nuv.Drav.Graphics.MleTe1Panel",
     kMsgTe1PlotsGroup, kMsgTe1PlotLabel, kMsgTe1PlotsTitle, false, false, false},
    {kOutTe2, "Te2Plot", "TE2Plot", "Nuv.Drav.Graphics.MleTe2Plot", "Nuv.Drav.Graphics.MleTe2Panel",
     kMsgTe2PlotsGroup, kMsgTe2PlotLabel, kMsgTe2PlotsTitle, false, false, false},
};

// An empty argument goes to the catalogue as null rather than as an empty string.
OutputTextObject* catalogue(int32_t number, const std::string& argument = {}) {
  return hostOutputCatalogLabel(kLdvMessageSet, number,
                                argument.empty() ? nullptr : argument.c_str());
}

OutputTextObject* text(const std::string& value) {
  return hostOutputName(value.c_str(), static_cast<int64_t>(value.size()));
}

// The response variable's name when the equation has one, otherwise the equation's own name. The
// name is built from its stored length, so it needs no terminator.
std::string responseName(const EquationRecord& equation) {
  const ResponseRecord* response = equation.response;
  if (response != nullptr && response->variable != nullptr)
    return std::string(response->variable->name, response->variable->nameLength);
  return equation.name;
}

// The value of `_nlev`: 1 for anything but a discrete response, otherwise the used levels, falling
// back on all levels when no used count is recorded. With usedLevelCount 0 and levelCount 4 it
// gives 4.
int32_t categoryCount(const EquationRecord& equation) {
  const ResponseRecord* response = equation.response;
  if (response == nullptr || response->kind != kResponseDiscrete) return 1;
  return std::max(0, response->usedLevelCount > 0 ? response->usedLevelCount : response->levelCount);
}

void drawKeyword(const LdvOutputSink& sink, const GraphKeyword& g, const EquationRecord& equation,
                 size_t e, const std::vector<const ParameterRecord*>& regressors,
                 const PredictionPanelLayout& layout, const PredictionTables& tables,
                 void* reference) {
  // Lives until the function returns, so all graphs of this statistic are created while the group
  // exists.
  const LdvOutputGroup group(sink.manager, g.group, g.groupLabel);
  const std::string response = responseName(equation);
  const int32_t perPanel = layout.columns * layout.rows;
  const bool single = perPanel == 1;
  void* const slot[1] = {reference};
  // Runs on across the panels, so each graph starts at the regressor after the last one of the
  // graph before.
  size_t next = 0;
  // The layout comes from the stored count and the names from the equation, so both limits are
  // tested. The second also guarantees that names[0] exists below.
  for (int32_t panel = 1; panel <= layout.graphs && next < regressors.size(); ++panel) {
    std::vector<std::string> names;
    while (static_cast<int32_t>(names.size()) < perPanel && next < regressors.size())
      names.push_back(regressors[next++]->name());
    const std::string number = std::to_string(panel);
    // Only the single form uses this argument: response y and regressor age give "y by age", or
    // just "age" when the response is not named.
    const std::string labelArgument = g.responseInLabel ? response + " by " + names[0] : names[0];
    procs::OutputRecords dynamics;
    dynamics.dynamicInteger("_ncols", layout.columns)
        .dynamicInteger("_nrows", layout.rows)
        .dynamicInteger("_nplots", single ? 1 : static_cast<int32_t>(names.size()))
        .dynamicInteger("_panelnumber", panel)
        .dynamicInteger("_eq", static_cast<int32_t>(e));
    if (g.legend) dynamics.dynamicInteger("_legend", 0);
    if (g.levels) dynamics.dynamicInteger("_nlev", categoryCount(equation));
    dynamics.dynamicText("_exclude", text(tables.exclusions.of(e, g.keyword)));
    // All six keys are set in every graph, with empty text for the places not used. In the single
    // form all of them are empty, and the regressor is named by `_xlabel` instead.
    for (int32_t k = 0; k < kMostPlotsPerPanel; ++k)
      dynamics.dynamicText(kPlotKeys[k],
                           !single && static_cast<size_t>(k) < names.size()
                               ? text(names[static_cast<size_t>(k)])
                               : text(std::string()));
    dynamics.dynamicText("_title", catalogue(g.title, response));
    dynamics.dynamicText("_xlabel", single ? text(names[0]) : catalogue(kMsgRegressorAxisLabel));
    if (g.levels) dynamics.dynamicText("_yvar", text(response));
    procs::procCreateGraph(
        sink.manager, g.graph,
        single ? catalogue(g.singleLabel, labelArgument) : catalogue(kMsgPanelLabel, number),
        single ? text(names[0]) : catalogue(kMsgPanelLabel, number), single ? g.single : g.panel,
        dynamics, slot, false, 1);
  }
}

}  // namespace

PredictionPanelLayout ldvPredictionPanelLayout(int32_t plotted, bool unpack) {
  PredictionPanelLayout layout;
  // The default layout has zero graphs, so a caller looping over them draws nothing.
  if (plotted <= 0) return layout;
  if (!unpack) {
    layout.columns = plotted >= 5 ? 3 : 2;
    layout.rows = plotted >= 3 ? 2 : 1;
  }
  const int32_t perPanel = layout.columns * layout.rows;
  // Rounds up so that a partly filled last graph is counted: 7 regressors at 3 by 2 give (7 + 5) /
  // 6 = 2 graphs, the second with one regressor; unpacked they give 7.
  layout.graphs = (plotted + perPanel - 1) / perPanel;
  return layout;
}

void ldvWritePredictionPlots(const LdvOutputSink& sink, const ModelSetup& setup,
                             const PlotRequestFlags& flags, const PredictionTables& tables,
                             const PublishedPredictionTables& published) {
  const auto& references = published.references;
  if (sink.manager == nullptr) return;
  // Both lengths bound the loop because `plotted` may hold fewer entries than the model has
  // equations; `counts` must reach as far as `plotted`.
  for (size_t e = 0; e < setup.equations.size() && e < tables.plotted.size(); ++e) {
    const int32_t plotted = tables.plotted[e];
    if (plotted < 1) continue;
    const EquationRecord& equation = setup.equations[e];
    const std::vector<const ParameterRecord*> regressors = ldvPlottedRegressors(equation);
    const PredictionPanelLayout layout = ldvPredictionPanelLayout(plotted, flags.unpack());
    for (const GraphKeyword& g : kGraphs) {
      const auto slot = static_cast<size_t>(g.keyword);
      // A graph needs three things: its plot was asked for, which is separate from its data being
      // wanted, this equation has a count of at least 1, and the data object was published. The
      // object is shared by the equations, so its existence alone does not show that this one has
      // rows.
      if (flags.plotWanted[ldvPlotKindOfKeyword(g.keyword)] == 0 || tables.counts[e][slot] < 1 ||
          references[slot] == nullptr)
        continue;
      drawKeyword(sink, g, equation, e, regressors, layout, tables, references[slot]);
    }
  }
}

}  // namespace limdep
