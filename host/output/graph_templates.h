// The graph templates of the host output system: each draws one kind of graph as SVG from a
// published plot data object (its numeric columns and dynamic values) and the graph's own
// dynamic values. The residual diagnostics templates compute what they draw themselves
// (autocorrelations, partial autocorrelations, white-noise tests, histogram, normal quantiles).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace host {

struct PlotColumn {
  std::string name;
  std::string header;
  std::vector<double> values;  // missing values as the host's missing double
  std::vector<std::string> texts;  // a text column's cells, trailing blanks removed (else empty)
  std::string templatePath;        // the column's role ("rowname": the rows' labels), or empty
};

struct DynamicValue {
  std::string text;
  double number = 0;
  bool isNumber = false;
};

struct PlotData {
  std::string name;
  std::string dataTemplate;
  std::vector<PlotColumn> columns;
  std::map<std::string, DynamicValue> dynamics;
  const PlotColumn* column(const std::string& name) const;
  // The column whose template makes it the rows' label column ("rowname"), or null.
  const PlotColumn* rowNames() const;
  double number(const std::string& name, double fallback) const;
  std::string text(const std::string& name) const;
};

struct GraphRequest {
  std::string name, label, description;
  std::map<std::string, std::string> dynamics;  // "title", "CUSUM", "LOWER", ...
  const PlotData* data = nullptr;
  const PlotData* second = nullptr;  // the second graphics item, when the graph has two
};

// The SVG of a graph drawn with the template of that name; empty (and `message` set) when no
// template of that name exists or the data lack a column it needs.
std::string renderGraph(const std::string& templateName, const GraphRequest& request,
                        std::string& message);

// The caption a graph is shown under: its "title" template variable, else its label. A panel of
// several parameters' plots is labelled only by its number ("Panel 2"), so its caption adds the
// panel's own title ("_title") and the names of what it plots ("_x1".."_x6", or the labels
// "_YLABEL1".."_YLABEL6"): "Profile Likelihood, Panel 2: b4, b5".
std::string graphCaption(const GraphRequest& request);

}  // namespace host
