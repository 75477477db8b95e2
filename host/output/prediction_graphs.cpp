// Prediction plots drawn from the "Eq_", value, "Gr_", "Reg_" and "Gr_Reg_" columns of a
// statistic's data object.
#include "host/output/prediction_graphs.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "host/output/svg_panels.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Turns one statistic's columns into an SVG document of one or more panels. renderPredictionPlot
// checks that the five columns exist, reads layout, equation and exclusions from the request's
// dynamics, and calls regressorPanel for each regressor that has a name. The check has to come
// first, because regressorPanel dereferences the column pointers without testing them. The panels
// share one flag that tells whether any row was drawn; if none was, the caller gets an empty
// string and a message.
constexpr const char* kColours[] = {"#2a5caa", "#c0392b", "#27ae60", "#8e44ad",
                                    "#d35400", "#16a085", "#7f8c8d", "#2c3e50"};

std::string dynamic(const GraphRequest& request, const std::string& key) {
  auto it = request.dynamics.find(key);
  return it != request.dynamics.end() ? it->second : std::string();
}

// The fallback serves an absent or empty entry only: text that does not start with a number comes
// out of atoi as 0.
int dynamicInteger(const GraphRequest& request, const std::string& key, int fallback) {
  const std::string text = dynamic(request, key);
  return text.empty() ? fallback : std::atoi(text.c_str());
}

// Returns a reference, so a row past the end needs the static empty string, which outlives the
// call.
const std::string& cell(const PlotColumn& column, size_t row) {
  static const std::string kEmpty;
  return row < column.texts.size() ? column.texts[row] : kEmpty;
}

bool drawnAsPoints(const std::string& keyword) { return keyword == "Resid" || keyword == "ErrStd"; }

// One regressor's panel: a curve (or points) per row group, in the order the groups appear.
std::string regressorPanel(const std::string& keyword, const PlotData& data, int equation,
                           const std::string& regressor, const std::set<std::string>& excluded,
                           PlotBox box, const std::string& title, const std::string& xLabel,
                           bool& drewSomething) {
  const PlotColumn* eq = data.column("Eq_" + keyword);
  const PlotColumn* value = data.column(keyword);
  const PlotColumn* group = data.column("Gr_" + keyword);
  const PlotColumn* at = data.column("Reg_" + keyword);
  const PlotColumn* name = data.column("Gr_Reg_" + keyword);
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::pair<double, double>>> series;
  // Stops at the shortest numeric column; the two text columns may be shorter still, since cell
  // gives an empty text there.
  for (size_t i = 0; i < value->values.size() && i < at->values.size() && i < eq->values.size();
       ++i) {
    if (static_cast<int>(eq->values[i]) != equation || cell(*name, i) != regressor) continue;
    const std::string& label = cell(*group, i);
    if (excluded.count(label) != 0) continue;
    const double x = at->values[i], y = value->values[i];
    if (rtIsMissing(x) || rtIsMissing(y)) continue;
    // Has to run before the next line, which creates the map entry. The map sorts by label, so
    // order alone keeps the sequence of first appearance that colours and legend follow.
    if (series.find(label) == series.end()) order.push_back(label);
    series[label].emplace_back(x, y);
  }
  PlotPanel panel(box, title, xLabel, keyword);
  const bool points = drawnAsPoints(keyword);
  const bool legend = order.size() > 1;
  for (size_t s = 0; s < order.size(); ++s) {
    auto& pairs = series[order[s]];
    // Pairs compare by x, then y, so the curve runs from left to right whatever the row order.
    if (!points) std::stable_sort(pairs.begin(), pairs.end());
    std::vector<double> x, y;
    for (const auto& [px, py] : pairs) {
      x.push_back(px);
      y.push_back(py);
    }
    // Colours repeat after eight groups: the ninth, s = 8, takes the first again.
    const std::string colour = kColours[s % std::size(kColours)];
    if (points)
      panel.scatter(x, y, colour, legend ? order[s] : std::string());
    else
      panel.line(x, y, colour, legend ? order[s] : std::string());
    drewSomething = drewSomething || !x.empty();
  }
  if (points && keyword == "Resid") panel.horizontal(0, "#444", true);
  return panel.render();
}

}  // namespace

std::string renderPredictionPlot(const std::string& keyword, const GraphRequest& request,
                                 std::string& message) {
  const PlotData& data = *request.data;
  for (const std::string& column :
       {"Eq_" + keyword, keyword, "Gr_" + keyword, "Reg_" + keyword, "Gr_Reg_" + keyword})
    if (data.column(column) == nullptr) {
      message = "the data object lacks the " + column + " column";
      return {};
    }
  const int rows = std::max(1, dynamicInteger(request, "_nrows", 1));
  const int columns = std::max(1, dynamicInteger(request, "_ncols", 1));
  // Both factors are at least 1, which keeps the clamp's bounds in order; 2 rows by 3 columns with
  // _nplots 9 gives 6.
  const int plots = std::clamp(dynamicInteger(request, "_nplots", 1), 1, rows * columns);
  const int equation = dynamicInteger(request, "_eq", 0);
  std::set<std::string> excluded;
  std::istringstream words(dynamic(request, "_exclude"));
  for (std::string word; words >> word;) excluded.insert(word);
  const bool single = rows * columns == 1;
  const double width = single ? 640 : 380, height = single ? 400 : 300;
  std::vector<std::string> groups;
  bool drewSomething = false;
  for (int k = 0; k < plots; ++k) {
    const std::string regressor =
        single ? dynamic(request, "_xlabel") : dynamic(request, "_x" + std::to_string(k + 1));
    // An unnamed regressor leaves its cell blank, because the box depends on k and not on the
    // panels drawn so far. With 3 columns, k = 4 stands at x 380, y 300.
    if (regressor.empty()) continue;
    const PlotBox box{(k % columns) * width, (k / columns) * height, width, height};
    groups.push_back(regressorPanel(keyword, data, equation, regressor, excluded, box,
                                    single ? std::string() : regressor, regressor,
                                    drewSomething));
  }
  if (groups.empty() || !drewSomething) {
    message = "no row of the graph's equation and regressors to draw";
    return {};
  }
  std::string title = dynamic(request, "_title");
  if (title.empty()) title = request.label;
  if (single) title += ": " + dynamic(request, "_xlabel");
  // Rows round up: 4 plots in 3 columns give 1140 by 600, while 2 plots give 760 by 300.
  return svgDocument(single ? width : std::min(plots, columns) * width,
                     single ? height : ((plots + columns - 1) / columns) * height, groups, title);
}

}  // namespace host
