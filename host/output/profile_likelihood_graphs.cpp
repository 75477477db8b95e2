// Profile likelihood panels drawn from the "Index", "Grid" and "Loglikelihood" columns.
#include "host/output/profile_likelihood_graphs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/output/svg_panels.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Draws a log likelihood curve for each parameter in a panel of its own and joins the panels into
// one SVG document. renderProfileLikelihood checks its three columns before it reads them, then
// takes layout and labels from the request through the two small readers here. Each panel scans
// all rows for its index value, so a parameter's rows need not be adjacent, but the line joins
// them in row order without sorting.
int dynamicInteger(const GraphRequest& request, const char* key, int fallback) {
  auto it = request.dynamics.find(key);
  return it != request.dynamics.end() && !it->second.empty() ? std::atoi(it->second.c_str())
                                                             : fallback;
}

std::string dynamicText(const GraphRequest& request, const std::string& key) {
  auto it = request.dynamics.find(key);
  return it != request.dynamics.end() ? it->second : std::string();
}

}  // namespace

std::string renderProfileLikelihood(const GraphRequest& request, std::string& message) {
  const PlotData& data = *request.data;
  const PlotColumn* index = data.column("Index");
  const PlotColumn* grid = data.column("Grid");
  const PlotColumn* value = data.column("Loglikelihood");
  if (index == nullptr || grid == nullptr || value == nullptr) {
    message = "the data object lacks the Index, Grid or Loglikelihood column";
    return {};
  }
  // At least 1 each, since columns divides k below and the product is the clamp's upper bound.
  const int rows = std::max(1, dynamicInteger(request, "_nrows", 1));
  const int columns = std::max(1, dynamicInteger(request, "_ncols", 1));
  const int plots = std::clamp(dynamicInteger(request, "_nplots", 1), 1, rows * columns);
  const int first = dynamicInteger(request, "_first", 1);
  const bool single = rows * columns == 1;
  const double width = single ? 640 : 380, height = single ? 400 : 300;
  std::vector<std::string> groups;
  for (int k = 0; k < plots; ++k) {
    std::vector<double> x, y;
    // With _first 4, the third panel (k = 2) takes the rows whose index is 6.
    for (size_t i = 0;
         i < index->values.size() && i < grid->values.size() && i < value->values.size(); ++i)
      if (index->values[i] == first + k) {
        x.push_back(grid->values[i]);
        y.push_back(value->values[i]);
      }
    const std::string name = dynamicText(request, "_x" + std::to_string(k + 1));
    const PlotBox box{(k % columns) * width, (k / columns) * height, width, height};
    PlotPanel panel(box, single ? std::string() : name,
                    single ? dynamicText(request, "_labelx") : name, "Log likelihood");
    // A panel that matched no row is still drawn, as a frame whose axes fall back to the range 0
    // to 1.
    panel.line(x, y, "#2a5caa", "");
    groups.push_back(panel.render());
  }
  if (groups.empty()) {
    message = "no parameter to draw";
    return {};
  }
  std::string title = dynamicText(request, "_title");
  if (title.empty()) title = request.label;
  if (single) title += ": " + dynamicText(request, "_x1");
  // A last panel with fewer plots than a row holds is as wide as its plots.
  return svgDocument(single ? width : std::min(plots, columns) * width,
                     single ? height : ((plots + columns - 1) / columns) * height, groups, title);
}

}  // namespace host
