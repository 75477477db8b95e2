// The graphs of the MCMC diagnostics. Every graph reads the one plot data object of the draws;
// what it draws is chosen by its template and its dynamic values: the parameter(s), the panel's
// rows and columns, the lags, and whether the trace is smoothed and the density fringed.
#include "procs/limdep/bayes/mcmc_plots.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "procs/common/output_protocol.h"
#include "procs/limdep/bayes/mcmc_summary.h"
#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/output/output_group.h"

namespace limdep {
namespace {

// Draws trace, autocorrelation and density graphs of the sampled parameters, singly or in panels.
// bayPlotMcmcDiagnostics checks the request, obtains the plot data (draws already published, or a
// table written here), turns the flags into family names and sends each name to the combined,
// panel or single-graph routine. The request carries the state: the data step sets plotData and
// observationCount and drops unknown variables, so it must come before any drawing. The family
// names are the link between the steps, so a name changed in one place must be changed in the
// tables and the layout choice as well.
constexpr int32_t kDefaultLags = 50;

// An empty argument is passed on as null, meaning the message has nothing to insert.
OutputTextObject* label(int32_t number, const std::string& argument = {}) {
  return hostOutputCatalogLabel(kMcmcMessageSet, number,
                                argument.empty() ? nullptr : argument.c_str());
}

OutputTextObject* text(const std::string& value) {
  return hostOutputName(value.c_str(), static_cast<int64_t>(value.size()));
}

// Returns a reference into v, so v must outlive its use.
const std::string& labelOf(const McmcPlotVariable& v) { return v.label.empty() ? v.name : v.label; }

// The column of `name` in the sample table, or -1.
int32_t sampleColumn(const BayesSampleTable& table, const std::string& name) {
  // The match is exact, including case, and the first matching column wins; null names are passed
  // over.
  for (int32_t c = 0; c < table.columnCount; ++c)
    if (table.columnNames != nullptr && table.columnNames[c] != nullptr &&
        name == table.columnNames[c])
      return c;
  return -1;
}

// Drops the variables the sample does not hold; their order stays.
void dropUnknownVariables(McmcPlotRequest& request) {
  // request.sample is dereferenced here, so callers must have ruled out null.
  std::erase_if(request.variables, [&](const McmcPlotVariable& v) {
    return v.name.empty() || sampleColumn(*request.sample, v.name) < 0;
  });
}

// Names one kind of single graph. The label takes the parameter's label as its argument;
// combinedDescription replaces the parameter's label as description when several kinds share a
// sub-group.
struct SingleKind {
  const char* graph;
  const char* templateName;
  int32_t label, combinedDescription;
};
constexpr SingleKind kTraceGraph{"TracePlot", "Prav.Bayes.Graphics.Trace", kBayesMsgTraceOfTitle,
                                 kBayesMsgTraceLabel};
constexpr SingleKind kAutocorrGraph{"AutocorrPlot", "Prav.Bayes.Graphics.Autocorr",
                                    kBayesMsgAutocorrOfTitle, kBayesMsgAutocorrLabel};
constexpr SingleKind kDensityGraph{"DensityPlot", "Prav.Bayes.Graphics.Density",
                                   kBayesMsgDensityOfTitle, kBayesMsgDensityLabel};

struct GroupName {
  const char* name;
  int32_t label;
};
constexpr GroupName kSingleGroups[] = {{"TADPlot", kBayesMsgTraceAutocorrDensityPlots},
                                       {"TAPlot", kBayesMsgTraceAutocorrPlots},
                                       {"TDPlot", kBayesMsgTraceDensityPlots},
                                       {"ADPlot", kBayesMsgAutocorrDensityPlots},
                                       {"TracePlot", kBayesMsgTracePlots},
                                       {"AutocorrPlot", kBayesMsgAutocorrPlots},
                                       {"DensityPlot", kBayesMsgDensityPlots}};

// Returns 0 for a name not in the table; each unpacked family that bayMcmcPlotFamilies can return
// is listed there.
int32_t groupLabel(const std::string& name) {
  for (const GroupName& g : kSingleGroups)
    if (name == g.name) return g.label;
  return 0;
}

// The common values of a graph: fringe, lags and smoother, each when its kind is drawn.
procs::OutputRecords commonList(const McmcPlotRequest& request, bool trace, bool autocorrelation,
                                bool density) {
  // An option that is off, or whose kind is not drawn, adds no value at all instead of a zero.
  procs::OutputRecords r;
  if (density && request.fringe) r.dynamicInteger("plotFringe", 1);
  if (autocorrelation)
    r.dynamicInteger(
        "MaxLags", static_cast<int32_t>(std::min<int64_t>(request.observationCount, request.lags)));
  if (trace && request.smooth) r.dynamicText("X_for_Smooth", text("Iteration"));
  return r;
}

// The caller owns the one-element array, which has to stay alive until the graph call that reads
// it returns.
void* const* items(const McmcPlotRequest& request, void* (&slot)[1]) {
  slot[0] = request.plotData;
  return slot;
}

// One group of single graphs per parameter: for a combination of kinds, a sub-group per
// parameter holding its graphs in the order trace, autocorrelation, density.
void singleGraphs(const McmcPlotRequest& request, const std::string& family) {
  // The family name alone decides which kinds are drawn; the flags of the request are not read
  // again here.
  const bool trace =
      family == "TADPlot" || family == "TAPlot" || family == "TDPlot" || family == "TracePlot";
  const bool autocorrelation =
      family == "TADPlot" || family == "TAPlot" || family == "ADPlot" || family == "AutocorrPlot";
  const bool density =
      family == "TADPlot" || family == "TDPlot" || family == "ADPlot" || family == "DensityPlot";
  const bool combination = (trace ? 1 : 0) + (autocorrelation ? 1 : 0) + (density ? 1 : 0) > 1;
  // Held until the function returns, so the graphs below are created while the group exists. The
  // sub-group in the loop is destroyed at the end of each pass, before the next parameter's is
  // made.
  const LdvOutputGroup group(request.outputParent, family.c_str(), label(groupLabel(family)));
  void* slot[1];
  for (const McmcPlotVariable& v : request.variables) {
    if (v.name.empty()) continue;
    std::unique_ptr<LdvOutputGroup> sub;
    if (combination)
      sub = std::make_unique<LdvOutputGroup>(request.outputParent, labelOf(v).c_str(),
                                             text(labelOf(v)));
    for (const auto& [wanted, kind] :
         {std::pair{trace, kTraceGraph}, std::pair{autocorrelation, kAutocorrGraph},
          std::pair{density, kDensityGraph}}) {
      if (!wanted) continue;
      procs::OutputRecords dynamics;
      dynamics.dynamicText("_YVAR", text(v.name)).dynamicText("_YLABEL", text(labelOf(v)));
      // The flags are those of the whole family, so in a TADPlot the trace graph also receives the
      // lag and fringe values.
      dynamics.append(commonList(request, trace, autocorrelation, density));
      // Inside a sub-group that already bears the parameter's label the description names the kind
      // of graph; without a sub-group it is the parameter's label.
      procs::procCreateGraph(request.outputParent, kind.graph, label(kind.label, labelOf(v)),
                             combination ? label(kind.combinedDescription) : text(labelOf(v)),
                             kind.templateName, dynamics, items(request, slot), false, 1);
    }
  }
}

// The combined graph per parameter (all three kinds, not unpacked).
void combinedGraphs(const McmcPlotRequest& request) {
  // Makes one graph per parameter inside a single group, with no sub-groups, because each graph
  // already holds the three kinds.
  const LdvOutputGroup group(request.outputParent, "TADPanel",
                             label(kBayesMsgTraceAutocorrDensityPlots));
  void* slot[1];
  for (const McmcPlotVariable& v : request.variables) {
    if (v.name.empty()) continue;
    procs::OutputRecords dynamics;
    dynamics.dynamicText("_yVar", text(v.name)).dynamicText("_YLABEL", text(labelOf(v)));
    dynamics.dynamicInteger(
        "MaxLags", static_cast<int32_t>(std::min<int64_t>(request.observationCount, request.lags)));
    if (request.smooth) dynamics.dynamicText("X_for_Smooth", text("Iteration"));
    if (request.fringe) dynamics.dynamicInteger("plotFringe", 1);
    procs::procCreateGraph(request.outputParent, "TADPanel",
                           label(kBayesMsgDiagnosticsPanelTitle, labelOf(v)), text(labelOf(v)),
                           "Prav.Bayes.Graphics.TAD", dynamics, items(request, slot), false, 1);
  }
}

// Describes one panel family. The numbered field must not be smaller than the largest perPanel
// that bayMcmcPanelLayout gives the family, or the parameters beyond it would get no variable in
// the panel.
struct PanelFamily {
  const char* name;
  int32_t groupLabel, panelLabel;
  const char* templateName;
  const char* singleTemplate;  // for one parameter, or null
  int32_t numbered;            // "_YVAR1" .. this
  bool trace, autocorrelation, density;
  bool doubledPlots;  // "_NPLOTS" twice the parameters
};
// The last four values are trace, autocorrelation, density and doubledPlots. TADPanel has no row
// because combinedGraphs draws it.
constexpr PanelFamily kPanels[] = {
    {"TracePanel", kBayesMsgTracePlots, kBayesMsgTracePanelTitle, "Prav.Bayes.Graphics.TracePanel",
     "Prav.Bayes.Graphics.Trace", 3, true, false, false, false},
    {"TAPanel", kBayesMsgTraceAutocorrPlots, kBayesMsgTraceAutocorrPanelTitle,
     "Prav.Bayes.Graphics.TA", nullptr, 3, true, true, false, false},
    {"TDPanel", kBayesMsgTraceDensityPlots, kBayesMsgTraceDensityPanelTitle,
     "Prav.Bayes.Graphics.TD", nullptr, 3, true, false, true, true},
    {"ADPanel", kBayesMsgAutocorrDensityPlots, kBayesMsgAutocorrDensityPanelTitle,
     "Prav.Bayes.Graphics.AD", nullptr, 3, false, true, true, true},
    {"DensityPanel", kBayesMsgDensityPlots, kBayesMsgDensityPanelTitle,
     "Prav.Bayes.Graphics.DensityPanel", "Prav.Bayes.Graphics.Density", 6, false, false, true,
     false},
    {"AutoCorrPanel", kBayesMsgAutocorrPlots, kBayesMsgAutocorrPanelTitle,
     "Prav.Bayes.Graphics.AutoCorrPanel", "Prav.Bayes.Graphics.AutoCorr", 6, false, true, false,
     false},
};

void panelGraphs(const McmcPlotRequest& request, const PanelFamily& family) {
  std::vector<const McmcPlotVariable*> variables;
  for (const McmcPlotVariable& v : request.variables)
    if (!v.name.empty()) variables.push_back(&v);
  const auto v = static_cast<int32_t>(variables.size());
  if (v == 0) return;
  // The layout follows from the total number of parameters and is shared by the panels: 7
  // parameters in a TracePanel give 3 rows, so the panels hold 3, 3 and 1.
  const McmcPanelLayout layout = bayMcmcPanelLayout(family.name, v);
  const LdvOutputGroup group(request.outputParent, family.name, label(family.groupLabel));
  // Families without a template of their own for one parameter use the panel template with one
  // filled position.
  const bool single = v == 1 && family.singleTemplate != nullptr;
  void* slot[1];
  // The step must be positive for the loop to end; perPanel is at least 1 for each family in
  // kPanels.
  for (int32_t first = 0, panel = 1; first < v; first += layout.perPanel, ++panel) {
    const int32_t count = std::min(layout.perPanel, v - first);
    const std::string number = std::to_string(panel);
    procs::OutputRecords dynamics;
    dynamics.dynamicInteger("_NROWS", layout.rows).dynamicInteger("_NCOLS", layout.columns);
    dynamics.dynamicInteger("_NPLOTS", family.doubledPlots ? 2 * count : count);
    if (single) {
      const McmcPlotVariable& only = *variables.front();
      dynamics.dynamicText("_YVAR", text(only.name));
      if (!family.trace) dynamics.dynamicText("_YLABEL", text(labelOf(only)));
    } else {
      // Every numbered position is set, with empty text past the last parameter, so a partly
      // filled panel still defines each variable of its template.
      for (int32_t k = 0; k < family.numbered; ++k) {
        const McmcPlotVariable* var =
            k < count ? variables[static_cast<size_t>(first + k)] : nullptr;
        const std::string index = std::to_string(k + 1);
        dynamics.dynamicText(("_YVAR" + index).c_str(), text(var != nullptr ? var->name : ""));
        dynamics.dynamicText(("_YLABEL" + index).c_str(),
                             text(var != nullptr ? labelOf(*var) : ""));
      }
    }
    if (family.autocorrelation)
      dynamics.dynamicInteger("MaxLags", static_cast<int32_t>(std::min<int64_t>(
                                             request.observationCount, request.lags)));
    if (layout.heightShrunk) dynamics.dynamicInteger("HeightVal", 360);
    // Between them the two branches cover ADPanel and DensityPanel; TDPanel draws densities too
    // but has a trace, so it takes neither.
    if (family.autocorrelation == family.density && family.density)  // AD
      dynamics.dynamicInteger("_SHRINKFONTS", 1);
    else if (family.density && !family.trace)  // density panels
      dynamics.dynamicInteger("_SHRINKFONTS", 1);
    if (family.trace && request.smooth) dynamics.dynamicText("X_for_Smooth", text("Iteration"));
    if (family.density && request.fringe) dynamics.dynamicInteger("plotFringe", 1);
    procs::procCreateGraph(request.outputParent, family.name, label(family.panelLabel, number),
                           label(kBayesMsgPanelTitle, number),
                           single ? family.singleTemplate : family.templateName, dynamics,
                           items(request, slot), false, 1);
  }
}

}  // namespace

// A lag count below 1, or not below the number of observations, is replaced by 50 and then limited
// to observations - 1. With 1000 observations 30 stays 30 and 2000 becomes 50; with 20
// observations 0 becomes 19. An empty sample gives 0.
int32_t bayMcmcLags(int32_t lags, int64_t observations) {
  if (lags < 1 || lags >= observations) lags = kDefaultLags;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(observations - 1, lags)));
}

// Packs the choices into one integer with a bit for each: trace, density and smooth give 4 + 16 +
// 32 = 52.
int32_t bayMcmcPlotFlags(const McmcPlotRequest& r) {
  return (r.unpack ? 1 : 0) | (r.separate ? 2 : 0) | (r.trace ? 4 : 0) |
         (r.autocorrelation ? 8 : 0) | (r.density ? 0x10 : 0) | (r.smooth ? 0x20 : 0) |
         (r.fringe ? 0x40 : 0);
}

// Turns the flags into the family names the dispatcher looks up. Trace with density gives TDPanel,
// or TDPlot when unpacked; adding separate gives TracePanel and DensityPanel, or TracePlot and
// DensityPlot.
std::vector<std::string> bayMcmcPlotFamilies(const McmcPlotRequest& r) {
  const bool t = r.trace, a = r.autocorrelation, d = r.density;
  const int kinds = (t ? 1 : 0) + (a ? 1 : 0) + (d ? 1 : 0);
  if (kinds == 0) return {};
  if (r.unpack) {
    if (kinds == 1 || !r.separate) {
      std::string name = std::string(t ? "T" : "") + (a ? "A" : "") + (d ? "D" : "") + "Plot";
      // A single kind has a full name, not a one-letter one such as TPlot, so the composed name is
      // replaced.
      if (kinds == 1) name = t ? "TracePlot" : a ? "AutocorrPlot" : "DensityPlot";
      return {name};
    }
    std::vector<std::string> out;
    if (t) out.push_back("TracePlot");
    if (a) out.push_back("AutocorrPlot");
    if (d) out.push_back("DensityPlot");
    return out;
  }
  if (kinds == 1 || r.separate) {
    std::vector<std::string> out;
    if (t) out.push_back("TracePanel");
    if (a) out.push_back("AutoCorrPanel");
    if (d) out.push_back("DensityPanel");
    return out;
  }
  return {std::string(t ? "T" : "") + (a ? "A" : "") + (d ? "D" : "") + "Panel"};
}

// Chooses rows, columns and parameters per panel from the family and the total number of
// parameters v.
McmcPanelLayout bayMcmcPanelLayout(const std::string& family, int32_t v) {
  McmcPanelLayout l;
  // One parameter takes one row. Four parameters use two rows, which splits them 2 and 2 instead
  // of 3 and 1.
  auto byRows = [&](int32_t columns) {
    l.columns = columns;
    l.rows = v == 1 ? 1 : (v == 2 || v == 4) ? 2 : 3;
    l.perPanel = l.rows;
  };
  // Each cell holds one parameter. Seven parameters use a 2 by 2 grid and split 4 and 3; nine use
  // 3 by 2 and split 6 and 3.
  auto grid = [&](bool singleColumnForOne) {
    if (v == 1 && singleColumnForOne) {
      l.rows = 1, l.columns = 1;
    } else if (v <= 2) {
      l.rows = 1, l.columns = 2, l.heightShrunk = true;
    } else if (v == 5 || v == 6 || v > 8) {
      l.rows = 3, l.columns = 2;
    } else {
      l.rows = 2, l.columns = 2;
    }
    l.perPanel = l.rows * l.columns;
  };
  if (family == "TracePanel") {
    byRows(1);
  } else if (family == "TAPanel") {
    byRows(1);
    l.heightShrunk = v == 1;
  } else if (family == "TDPanel" || family == "ADPanel") {
    byRows(2);
    l.heightShrunk = v == 1;
  } else if (family == "DensityPanel") {
    // Differs from AutoCorrPanel only for one parameter: densities then get 1 by 2 with the height
    // shrunk, autocorrelations a plain 1 by 1.
    grid(false);
  } else if (family == "AutoCorrPanel") {
    grid(true);
  }
  return l;
}

// Copies the chosen sample columns into a published table that the graphs read. An iteration
// variable that is not found returns before a table is created, though observationCount and lags
// are already set by then.
int32_t bayWriteMcmcPlotSample(McmcPlotRequest& request) {
  const BayesSampleTable& table = *request.sample;
  const int64_t n = table.rowCount;
  request.observationCount = n;
  request.lags = bayMcmcLags(request.lags, n);
  int32_t iteration = -1;
  if (!request.iterationVariable.empty()) {
    iteration = sampleColumn(table, request.iterationVariable);
    if (iteration < 0) return kMcmcPlotNoIteration;
  }
  // Must come before the column lookup: afterwards each remaining name has a column, so no index
  // is -1 in the row loop.
  dropUnknownVariables(request);
  std::vector<int32_t> columns;
  for (const McmcPlotVariable& v : request.variables)
    columns.push_back(sampleColumn(table, v.name));

  // The request shares ownership of the writer, so it lives on after this function returns, while
  // the graphs use plotData.
  request.plotWriter = std::make_shared<procs::OutputTableWriter>(
      request.outputParent, "MCMCPlotSample", hostOutputName("MCMCPlotSample", -1));
  procs::OutputTableWriter& data = *request.plotWriter;
  double* iterationSlot = data.doubleColumn("Iteration", text("Iteration"), 12, -1);
  std::vector<double*> slots;
  for (const McmcPlotVariable& v : request.variables)
    slots.push_back(data.doubleColumn(v.name.c_str(), text(v.name), 12, -1, -1, "GenericVariable"));
  void* published[1] = {nullptr};
  data.publish("Common.Bayes.PosteriorSample", procs::OutputRecords{}, true, true, published);
  // Stays null when nothing was published; the caller then draws nothing.
  request.plotData = published[0];
  for (int64_t row = 0; row < n; ++row) {
    // The sample is stored row by row, so a row starts at row x columnCount. Without an iteration
    // variable the rows are numbered from 1.
    const double* values = table.values + row * table.columnCount;
    *iterationSlot = iteration >= 0 ? values[iteration] : static_cast<double>(row + 1);
    // slots and columns were filled from the same pruned list, so index k means the same parameter
    // in both.
    for (size_t k = 0; k < slots.size(); ++k) *slots[k] = values[columns[k]];
    data.row();
  }
  return kMcmcPlotDone;
}

// Returns a status of its own for each unusable request, and checks the pointers before anything
// dereferences them.
int32_t bayPlotMcmcDiagnostics(McmcPlotRequest& request) {
  if (request.outputParent == nullptr) return kMcmcPlotNoParent;
  if (request.sample == nullptr) return kMcmcPlotNoData;
  if (request.variables.empty()) return kMcmcPlotNoVariables;
  if (!request.trace && !request.density && !request.autocorrelation) return kMcmcPlotNoKind;
  if (request.autocorrelation && request.lags == 0) request.lags = kDefaultLags;
  // Only the first nine characters are compared, so a name such as Iteration2 also qualifies;
  // another capitalisation does not and leads to a newly written table.
  if (request.posteriorPlotData != nullptr && !request.iterationVariable.empty() &&
      request.iterationVariable.compare(0, 9, "Iteration") == 0) {
    // The published draws carry their iteration: the graphs read them as they are.
    if (sampleColumn(*request.sample, request.iterationVariable) < 0) return kMcmcPlotNoIteration;
    request.plotData = request.posteriorPlotData;
    request.observationCount = request.sample->rowCount;
    // The other branch adjusts the lags inside bayWriteMcmcPlotSample, so this one has to do it
    // itself.
    if (request.autocorrelation) request.lags = bayMcmcLags(request.lags, request.observationCount);
    dropUnknownVariables(request);
  } else {
    const int32_t status = bayWriteMcmcPlotSample(request);
    if (status != kMcmcPlotDone) return status;
  }
  // A request whose variables were all unknown ends here as done, not as an error.
  if (request.variables.empty() || request.plotData == nullptr) return kMcmcPlotDone;
  for (const std::string& family : bayMcmcPlotFamilies(request)) {
    if (family == "TADPanel") {
      combinedGraphs(request);
      continue;
    }
    bool drawn = false;
    for (const PanelFamily& p : kPanels)
      if (family == p.name) {
        panelGraphs(request, p);
        drawn = true;
      }
    // Names ending in Plot match no row of kPanels and are drawn as single graphs.
    if (!drawn) singleGraphs(request, family);
  }
  return kMcmcPlotDone;
}

}  // namespace limdep
