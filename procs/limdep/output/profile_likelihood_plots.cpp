// The profile likelihood's data object and graphs. The data object carries every parameter's
// grid in one column table; each graph names the parameters it shows and the "Index" of the
// first of them, so the graph template picks their rows (Index = the parameter's position in
// the profiled list, from 1).
#include "procs/limdep/output/profile_likelihood_plots.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "procs/common/output_protocol.h"
#include "procs/limdep/likelihood/family_likelihood.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/output/column_table.h"
#include "procs/limdep/model/model_records.h"
#include "procs/limdep/output/output_group.h"
#include "procs/limdep/output/plot_requests.h"
#include "procs/limdep/output/prediction_plots.h"
#include "procs/limdep/output/prediction_plot_data.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// Decides which plots of a maximum-likelihood fit to make, and computes and writes them.
// ldvWriteMlePlots reads the requests, picks the parameters to profile, has their likelihood
// evaluated and gives the points to ldvWriteProfileLikelihood, which publishes them as one table
// and draws the graphs from it. The prediction plots follow, in the order build, publish, draw. A
// parameter's position in the filtered list ties the parts together: it is the point's
// `parameter`, plus one the table's Index, and the base of each graph's `_first`.
constexpr int32_t kNameWidth = 256;
constexpr int32_t kMostPlotsPerPanel = 6;
constexpr const char* kPlotKeys[kMostPlotsPerPanel] = {"_x1", "_x2", "_x3", "_x4", "_x5", "_x6"};

OutputTextObject* catalogue(int32_t number, const std::string& argument = {}) {
  return hostOutputCatalogLabel(kLdvMessageSet, number,
                                argument.empty() ? nullptr : argument.c_str());
}

}  // namespace

// One or two plots share a 1 by 2 panel, three or four a 2 by 2, five or more a 2 by 3, and
// unpacked plots stand alone. Eight plots give (8 + 5) / 6 = 2 panels. Zero plots give the default
// layout, which the caller checks for zero panels.
ProfilePanelLayout ldvProfilePanelLayout(int32_t plots, bool unpack) {
  ProfilePanelLayout layout;
  if (plots <= 0) return layout;
  if (!unpack) {
    layout.rows = plots >= 3 ? 2 : 1;
    layout.columns = plots >= 3 && plots < 5 ? 2 : (plots >= 5 ? 3 : 2);
  }
  const int32_t perPanel = layout.rows * layout.columns;
  layout.panels = (plots + perPanel - 1) / perPanel;
  return layout;
}

void ldvWriteProfileLikelihood(const LdvOutputSink& sink, const ProfileOutputInput& input) {
  if (sink.manager == nullptr || input.parameters == nullptr || input.points == nullptr) return;
  const std::vector<ProfileParameter>& parameters = *input.parameters;
  // Every parameter's points in one table; a graph picks a parameter's rows by its Index (its
  // position in the profiled list, from 1).
  ColumnTable points("Sub-samples");
  const int32_t index = points.addColumn("Index", kColumnInteger);
  const int32_t grid = points.addColumn("Grid", kColumnDouble);
  const int32_t logLikelihood = points.addColumn("Loglikelihood", kColumnDouble);
  const int32_t name = points.addColumn("Parameter", kColumnCharacter, kNameWidth);
  // One row buffer serves all points; each pass overwrites every column before addRow takes the
  // row.
  std::vector<char> record(static_cast<size_t>(points.rowLength()));
  // Address of a column's bytes within the row. The values are copied there with memcpy, so the
  // column offsets need not suit the alignment of a double.
  const auto at = [&](int32_t column) {
    return record.data() + points.columns()[static_cast<size_t>(column)].offset;
  };
  for (const ProfilePoint& point : *input.points) {
    // The cast turns a negative parameter number into a huge one, so the single range test below
    // drops both kinds of stray point.
    const auto p = static_cast<size_t>(point.parameter);
    if (p >= parameters.size()) continue;
    const int32_t position = point.parameter + 1;
    std::memcpy(at(index), &position, sizeof position);
    std::memcpy(at(grid), &point.grid, sizeof point.grid);
    std::memcpy(at(logLikelihood), &point.logLikelihood, sizeof point.logLikelihood);
    const std::string& text = parameters[p].name;
    // The blanks pad a short name and wipe out the previous row's longer one; names over 256 bytes
    // are cut, and no terminator is stored.
    std::memset(at(name), ' ', kNameWidth);
    std::memcpy(at(name), text.data(), std::min<size_t>(text.size(), kNameWidth));
    points.addRow(record.data());
  }
  // The graphs draw from the published table, so without publication none are made, even if
  // drawPlots is set.
  if (!input.publishData) return;
  GenericRowTableRequest request;
  request.manager = sink.manager;
  request.name = "ProfLlike";
  request.label = "profile log-likelihood";
  request.templatePath = "nuv.drav.BayesianSample";
  request.plotData = true;
  const PublishedRowTable published = bayWriteGenericRowTable(points, request);
  // The graphs read the published table; it ends when they are made.
  struct EndTable {
    const PublishedRowTable& table;
    // Runs on every way out from here, including the early returns when no plots are drawn. Being
    // declared before the output group, it is destroyed after it, so the table is finished last.
    ~EndTable() {
      if (table.writer != nullptr) table.writer->finish();
    }
  } end{published};
  void* slot[1] = {published.reference};
  if (!input.drawPlots) return;

  const auto count = static_cast<int32_t>(parameters.size());
  const LdvOutputGroup profilePlots(sink.manager, "ProfilePlot", kMsgProfilePlotsLabel);
  const ProfilePanelLayout layout = ldvProfilePanelLayout(count, input.unpack);
  if (layout.panels == 0) return;
  const int32_t perPanel = layout.rows * layout.columns;
  const bool single = perPanel == 1;
  for (int32_t panel = 1; panel <= layout.panels; ++panel) {
    // With 8 parameters at 2 by 3, panel 2 has first = 6 and shown = min(6, 2) = 2, so `_first` is
    // 7 and the graph covers Index 7 and 8.
    const int32_t first = (panel - 1) * perPanel;
    const int32_t shown = std::min(perPanel, count - first);
    const std::string& firstName = parameters[static_cast<size_t>(first)].name;
    const std::string number = std::to_string(panel);
    procs::OutputRecords dynamics;
    dynamics.dynamicInteger("_ncols", layout.columns)
        .dynamicInteger("_nrows", layout.rows)
        .dynamicInteger("_nplots", shown)
        .dynamicInteger("_panelnumber", panel)
        .dynamicInteger("_first", first + 1);
    // Unused keys are set to empty text. Unlike in the prediction plots, a single graph also
    // carries its parameter's name in `_x1`.
    for (int32_t k = 0; k < kMostPlotsPerPanel; ++k) {
      const std::string text =
          k < shown ? parameters[static_cast<size_t>(first + k)].name : std::string();
      dynamics.dynamicText(kPlotKeys[k],
                           hostOutputName(text.c_str(), static_cast<int64_t>(text.size())));
    }
    dynamics.dynamicText("_title", catalogue(kMsgProfileLikelihoodLabel));
    dynamics.dynamicText("_labelx", single ? hostOutputName(firstName.c_str(), -1)
                                           : catalogue(kMsgParameterAxisLabel));
    OutputTextObject* label = single ? catalogue(kMsgOneParameterProfileLabel, firstName)
                                     : catalogue(kMsgPanelLabel, number);
    OutputTextObject* description =
        single ? hostOutputName(firstName.c_str(), -1) : catalogue(kMsgPanelLabel, number);
    procs::procCreateGraph(
        sink.manager, "ProfLikPlot", label, description,
        single ? "Nuv.Drav.Graphics.ProfLlikePlot" : "Nuv.Drav.Graphics.ProfLlikePanel", dynamics,
        slot, false, 1);
  }
}

// Returns 1 only when the profile computation fails, in which case the prediction plots are
// skipped too; having nothing to draw returns 0.
int32_t ldvWriteMlePlots(ProcedureContext& context, const MlePlotInput& input,
                         const LdvOutputSink& sink) {
  const PlotRequestWords words = ldvReadPlotRequests(context);
  // The warning is sent only if plots were explicitly given and not turned off; otherwise such a
  // fit passes over them silently.
  if (context.randomParameters != 0 && words.refusedByRandomFits) {
    if (words.given && !words.none)
      ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgNoPlotsForRandomFits);
    return 0;
  }
  if (!context.plotsOn || input.fit == nullptr || input.fit->values == nullptr ||
      input.active == nullptr)
    return 0;
  const PlotRequestFlags flags = ldvSelectPlotOutputs(
      words, input.setup != nullptr ? ldvPlotModelCounts(*input.setup) : PlotModelCounts{});
  bool anyPrediction = false;
  // Relies on the prediction kinds being numbered without a gap from kPlotKindXbeta to
  // kPlotKindTe2; a kind outside that range would not be noticed here.
  for (int32_t kind = kPlotKindXbeta; kind <= kPlotKindTe2; ++kind)
    anyPrediction = anyPrediction || flags.statistic(kind);
  anyPrediction = anyPrediction && input.setup != nullptr && input.likelihood != nullptr;
  // A Bayesian run's prediction plots are the posterior predictive ones, drawn from its sample;
  // the maximum-likelihood fit that starts the sampler draws none of its own.
  const bool bayesian = !context.statements.bayes.empty();
  if (bayesian) anyPrediction = false;
  const bool profile = flags.statistic(kPlotKindProfile);
  if (!profile && !anyPrediction) return 0;

  const std::vector<ParameterRecord*>& active = *input.active;
  const std::vector<double>& values = *input.fit->values;
  std::vector<ProfileParameter> parameters;
  for (size_t k = 0; profile && k < active.size() && k < values.size(); ++k) {
    const ParameterRecord* p = active[k];
    // A range test on the kind's number, so it depends on the order of the parameter kinds.
    if (p == nullptr || p->kind < kParamRegression || p->kind > kParamFrontier) continue;
    // Keeps k, the place in the fit's vector, beside the name, since skipped parameters make it
    // differ from the place in this list: if the second of four is skipped, the list holds k = 0,
    // 2, 3 but Index 1, 2, 3. A parameter beyond the standard errors gets a missing one.
    parameters.push_back({p->name(), p->kind, static_cast<int32_t>(k), values[k],
                          k < input.stdErrs.size() ? input.stdErrs[k] : kRtMissing});
  }
  // Leaves before the group is opened, so that no empty MlePlot group is written.
  if (parameters.empty() && !anyPrediction) return 0;
  const LdvOutputGroup mlePlots(sink.manager, "MlePlot", kMsgMlePlotsLabel);
  if (!parameters.empty() && input.likelihood != nullptr) {
    // The likelihood entry of the fit's family, on the fit's vector (which the kernels read).
    LdvLikelihoodContext& likelihood = *input.likelihood;
    const BayesLikelihoodFamily family = bayLikelihoodFamily(likelihood);
    // The function takes no parameter vector: it evaluates the likelihood at whatever fit->values
    // holds at the time of the call.
    const ProfileModel model{input.fit->values, [&likelihood, family] {
                               return bayNegativeLogLikelihood(likelihood, family, nullptr);
                             }};
    std::vector<ProfilePoint> points;
    if (ldvProfileLikelihood(context, model, parameters, points) != 0) return 1;
    ProfileOutputInput output{&parameters, &points, context.plotUnpack};
    output.publishData = flags.dataWanted[kPlotKindProfile] != 0;
    output.drawPlots = flags.plotWanted[kPlotKindProfile] != 0;
    ldvWriteProfileLikelihood(sink, output);
  }
  if (anyPrediction) {
    PredictionTables tables(input.setup->equations.size());
    // Must be set before the tables are built, since the predicted values of a discrete response
    // depend on it.
    tables.levelTexts = input.levelTexts;
    ldvBuildPredictionTables(*input.setup, *input.likelihood, flags, tables);
    // Declared inside this block so that its destructor finishes the data objects only after the
    // graphs naming them have been written.
    PublishedPredictionTables published;
    ldvPublishPredictionTables(sink, flags, tables, published);
    ldvWritePredictionPlots(sink, *input.setup, flags, tables, published);
  }
  return 0;
}

}  // namespace limdep
