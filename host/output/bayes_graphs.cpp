// Bayesian graphs. The MCMC diagnostics read one column per parameter and "Iteration" from the
// plot sample; a chain ends where the iteration number falls, so each chain is its own trace.
// Long chains are drawn through the lowest and highest draw of each of at most 1000 buckets,
// which keeps the trace's look and the SVG small.
#include "host/output/bayes_graphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <vector>

#include "host/output/kernel_density.h"
#include "host/output/svg_panels.h"
#include "host/output/residual_statistics.h"
#include "runtime/missing.h"

namespace host {
namespace {

constexpr const char* kBlue = "#2a5caa";
constexpr const char* kRed = "#c0392b";
constexpr const char* kGreen = "#27ae60";
constexpr const char* kGrey = "#7f8c8d";
constexpr const char* kChainColours[] = {"#2a5caa", "#d35400", "#27ae60", "#8e44ad", "#16a085"};
constexpr size_t kMostBuckets = 1000;
constexpr size_t kMostFringe = 500;

std::string dynamic(const GraphRequest& request, const std::string& key) {
  auto it = request.dynamics.find(key);
  return it != request.dynamics.end() ? it->second : std::string();
}

int dynamicInteger(const GraphRequest& request, const std::string& key, int fallback) {
  const std::string text = dynamic(request, key);
  return text.empty() ? fallback : std::atoi(text.c_str());
}

double dynamicNumber(const GraphRequest& request, const std::string& key) {
  const std::string text = dynamic(request, key);
  return text.empty() ? kRtMissing : std::atof(text.c_str());
}

enum Kind { kTrace, kAutocorrelation, kDensity };

struct Variable {
  std::string name, label;
};

struct Draws {
  const std::vector<double>* values = nullptr;
  const std::vector<double>* iteration = nullptr;
};

Draws drawsOf(const PlotData& data, const std::string& name) {
  Draws d;
  if (const PlotColumn* c = data.column(name)) d.values = &c->values;
  if (const PlotColumn* c = data.column("Iteration")) d.iteration = &c->values;
  return d;
}

// The chains as [begin, end) row ranges: a new chain starts where the iteration falls.
std::vector<std::pair<size_t, size_t>> chains(const Draws& d) {
  std::vector<std::pair<size_t, size_t>> out;
  const size_t n = d.values->size();
  size_t begin = 0;
  for (size_t i = 1; i < n; ++i)
    if (d.iteration != nullptr && i < d.iteration->size() &&
        (*d.iteration)[i] < (*d.iteration)[i - 1]) {
      out.emplace_back(begin, i);
      begin = i;
    }
  if (n > 0) out.emplace_back(begin, n);
  return out;
}

double iterationAt(const Draws& d, size_t i) {
  return d.iteration != nullptr && i < d.iteration->size() ? (*d.iteration)[i]
                                                           : static_cast<double>(i + 1);
}

// The trace of rows [begin, end), through each bucket's lowest and highest draw when long.
void traceLine(const Draws& d, size_t begin, size_t end, std::vector<double>& x,
               std::vector<double>& y) {
  const size_t n = end - begin;
  if (n <= 2 * kMostBuckets) {
    for (size_t i = begin; i < end; ++i) {
      x.push_back(iterationAt(d, i));
      y.push_back((*d.values)[i]);
    }
    return;
  }
  for (size_t b = 0; b < kMostBuckets; ++b) {
    const size_t from = begin + n * b / kMostBuckets, to = begin + n * (b + 1) / kMostBuckets;
    size_t low = from, high = from;
    for (size_t i = from; i < to; ++i) {
      if ((*d.values)[i] < (*d.values)[low]) low = i;
      if ((*d.values)[i] > (*d.values)[high]) high = i;
    }
    for (size_t i : {std::min(low, high), std::max(low, high)}) {
      x.push_back(iterationAt(d, i));
      y.push_back((*d.values)[i]);
    }
  }
}

// A centred moving average over about a fiftieth of the chain (at least 5 draws), missing
// draws left out of each window.
std::vector<double> movingAverage(const std::vector<double>& v, size_t begin, size_t end) {
  const size_t n = end - begin;
  const size_t half = std::max<size_t>(2, n / 100);
  std::vector<double> out(n, kRtMissing);
  double sum = 0;
  size_t count = 0, lo = begin, hi = begin;  // window [lo, hi)
  for (size_t i = begin; i < end; ++i) {
    const size_t wantLo = i >= begin + half ? i - half : begin;
    const size_t wantHi = std::min(end, i + half + 1);
    for (; hi < wantHi; ++hi)
      if (!rtIsMissing(v[hi])) sum += v[hi], ++count;
    for (; lo < wantLo; ++lo)
      if (!rtIsMissing(v[lo])) sum -= v[lo], --count;
    if (count > 0) out[i - begin] = sum / static_cast<double>(count);
  }
  return out;
}

std::string tracePanel(const Draws& d, const Variable& v, PlotBox box, const std::string& title,
                       bool smooth, bool& drew) {
  PlotPanel panel(box, title, "Iteration", v.label);
  const auto ranges = chains(d);
  for (size_t c = 0; c < ranges.size(); ++c) {
    std::vector<double> x, y;
    traceLine(d, ranges[c].first, ranges[c].second, x, y);
    panel.line(x, y, kChainColours[c % std::size(kChainColours)],
               ranges.size() > 1 ? "Chain " + std::to_string(c + 1) : std::string());
    drew = drew || !x.empty();
  }
  if (smooth)
    for (size_t c = 0; c < ranges.size(); ++c) {
      const auto [begin, end] = ranges[c];
      const std::vector<double> average = movingAverage(*d.values, begin, end);
      std::vector<double> x, y;
      const size_t step = std::max<size_t>(1, (end - begin) / (2 * kMostBuckets));
      for (size_t i = begin; i < end; i += step) {
        x.push_back(iterationAt(d, i));
        y.push_back(average[i - begin]);
      }
      panel.line(x, y, "#222", c == 0 ? "Smoothed" : "");
    }
  return panel.render();
}

std::string autocorrelationPanel(const Draws& d, const Variable& v, PlotBox box,
                                 const std::string& title, int lags, bool& drew) {
  const std::vector<double> usable = usableValues(*d.values);
  PlotPanel panel(box, title, "Lag", "Autocorrelation");
  const int m = std::min<int>(lags, static_cast<int>(usable.size()) - 1);
  if (m >= 1) {
    const std::vector<double> r = sampleAutocorrelations(usable, m);
    std::vector<double> lag{0}, value{1};
    for (int k = 0; k < m; ++k) {
      lag.push_back(k + 1);
      value.push_back(r[static_cast<size_t>(k)]);
    }
    panel.includeY(std::vector<double>{-1, 1});
    panel.needles(lag, value, 0, kBlue, "");
    panel.horizontal(0, "#444", false);
    drew = true;
  }
  (void)v;
  return panel.render();
}

std::string densityPanel(const Draws& d, const Variable& v, PlotBox box, const std::string& title,
                         bool fringe, bool& drew) {
  PlotPanel panel(box, title, v.label, "Density");
  const std::vector<double> usable = usableValues(*d.values);
  const KernelDensity k = gaussianKernelDensity(usable);
  if (!k.at.empty()) {
    panel.includeY(0.0);
    panel.line(k.at, k.density, kBlue, "");
    if (fringe) {
      const double top = *std::max_element(k.density.begin(), k.density.end()) * 0.04;
      const size_t step = std::max<size_t>(1, usable.size() / kMostFringe);
      std::vector<double> x, y;
      for (size_t i = 0; i < usable.size(); i += step) {
        x.push_back(usable[i]);
        y.push_back(top);
      }
      panel.needles(x, y, 0, kGrey, "");
    }
    drew = true;
  }
  return panel.render();
}

std::string kindPanel(Kind kind, const PlotData& data, const Variable& v, PlotBox box,
                      const std::string& title, const GraphRequest& request, bool& drew) {
  const Draws d = drawsOf(data, v.name);
  if (d.values == nullptr) return {};
  switch (kind) {
    case kTrace:
      return tracePanel(d, v, box, title, !dynamic(request, "X_for_Smooth").empty(), drew);
    case kAutocorrelation:
      return autocorrelationPanel(d, v, box, title, dynamicInteger(request, "MaxLags", 50), drew);
    case kDensity:
      return densityPanel(d, v, box, title, dynamicInteger(request, "plotFringe", 0) == 1, drew);
  }
  return {};
}

const char* kindTitle(Kind kind) {
  return kind == kTrace ? "Trace" : kind == kAutocorrelation ? "Autocorrelation" : "Density";
}

// The variables a graph names: "_YVAR" (or the combined graph's "_yVar") for one, else the
// numbered "_YVAR1" .. "_YVAR6" that are not empty; labels from the matching "_YLABEL".
std::vector<Variable> namedVariables(const GraphRequest& request) {
  std::vector<Variable> out;
  for (int k = 1; k <= 6; ++k) {
    const std::string name = dynamic(request, "_YVAR" + std::to_string(k));
    if (name.empty()) continue;
    const std::string label = dynamic(request, "_YLABEL" + std::to_string(k));
    out.push_back({name, label.empty() ? name : label});
  }
  if (out.empty()) {
    std::string name = dynamic(request, "_YVAR");
    if (name.empty()) name = dynamic(request, "_yVar");
    const std::string label = dynamic(request, "_YLABEL");
    if (!name.empty()) out.push_back({name, label.empty() ? name : label});
  }
  return out;
}

struct Family {
  const char* name;
  std::vector<Kind> kinds;
  bool kindsPerRow;  // one row per variable, its kinds side by side
};

const std::vector<Family>& families() {
  static const std::vector<Family> table = {
      {"Prav.Bayes.Graphics.Trace", {kTrace}, false},
      {"Prav.Bayes.Graphics.Autocorr", {kAutocorrelation}, false},
      {"Prav.Bayes.Graphics.AutoCorr", {kAutocorrelation}, false},
      {"Prav.Bayes.Graphics.Density", {kDensity}, false},
      {"Prav.Bayes.Graphics.TracePanel", {kTrace}, false},
      {"Prav.Bayes.Graphics.AutoCorrPanel", {kAutocorrelation}, false},
      {"Prav.Bayes.Graphics.DensityPanel", {kDensity}, false},
      {"Prav.Bayes.Graphics.TA", {kTrace, kAutocorrelation}, true},
      {"Prav.Bayes.Graphics.TD", {kTrace, kDensity}, true},
      {"Prav.Bayes.Graphics.AD", {kAutocorrelation, kDensity}, true},
      {"Prav.Bayes.Graphics.TAD", {kTrace, kAutocorrelation, kDensity}, true},
  };
  return table;
}

const Family* familyOf(const std::string& name) {
  for (const Family& f : families())
    if (name == f.name) return &f;
  return nullptr;
}

std::string diagnosticGraph(const Family& family, const GraphRequest& request,
                            std::string& message) {
  const std::vector<Variable> variables = namedVariables(request);
  if (variables.empty()) {
    message = "the graph names no variable";
    return {};
  }
  for (const Variable& v : variables)
    if (request.data->column(v.name) == nullptr) {
      message = "the data object lacks the column " + v.name;
      return {};
    }
  std::vector<std::string> groups;
  bool drew = false;
  double width = 0, height = 0;
  const bool single = variables.size() == 1 && family.kinds.size() == 1;
  if (family.kinds.size() == 3) {
    // Trace across the top, autocorrelation and density below it.
    const Variable& v = variables.front();
    groups.push_back(
        kindPanel(kTrace, *request.data, v, {0, 0, 720, 280}, kindTitle(kTrace), request, drew));
    groups.push_back(kindPanel(kAutocorrelation, *request.data, v, {0, 280, 360, 280},
                               kindTitle(kAutocorrelation), request, drew));
    groups.push_back(kindPanel(kDensity, *request.data, v, {360, 280, 360, 280},
                               kindTitle(kDensity), request, drew));
    width = 720, height = 560;
  } else if (family.kindsPerRow) {
    const double w = 360, h = variables.size() == 1 ? 360 : 260;
    for (size_t r = 0; r < variables.size(); ++r)
      for (size_t k = 0; k < family.kinds.size(); ++k)
        groups.push_back(kindPanel(family.kinds[k], *request.data, variables[r],
                                   {static_cast<double>(k) * w, static_cast<double>(r) * h, w, h},
                                   variables[r].label + ": " + kindTitle(family.kinds[k]), request,
                                   drew));
    width = w * static_cast<double>(family.kinds.size());
    height = h * static_cast<double>(variables.size());
  } else if (single) {
    groups.push_back(kindPanel(family.kinds.front(), *request.data, variables.front(),
                               {0, 0, 640, 400}, std::string(), request, drew));
    width = 640, height = 400;
  } else {
    const int columns = std::max(1, dynamicInteger(request, "_NCOLS", 1));
    const int rows = std::max(1, dynamicInteger(request, "_NROWS", 1));
    const double w = columns == 1 ? 640 : 360, h = rows == 1 ? 360 : 260;
    for (size_t i = 0; i < variables.size() && i < static_cast<size_t>(rows * columns); ++i) {
      const auto c = static_cast<double>(i % static_cast<size_t>(columns));
      const auto r = static_cast<double>(i / static_cast<size_t>(columns));
      groups.push_back(kindPanel(family.kinds.front(), *request.data, variables[i],
                                 {c * w, r * h, w, h}, variables[i].label, request, drew));
    }
    const size_t used = std::min(variables.size(), static_cast<size_t>(rows * columns));
    width = w * static_cast<double>(std::min<size_t>(used, static_cast<size_t>(columns)));
    height = h * static_cast<double>((used + static_cast<size_t>(columns) - 1) /
                                     static_cast<size_t>(columns));
  }
  if (!drew) {
    message = "no draw to plot";
    return {};
  }
  const std::string title = !request.label.empty() ? request.label : variables.front().label;
  return svgDocument(width, height, groups, title);
}

// The prior density, the posterior's kernel density and the likelihood's normal curve.
std::string priorPosteriorDensity(const GraphRequest& request, std::string& message) {
  const std::string name = dynamic(request, "_YVAR");
  const PlotColumn* draws = request.data->column(name);
  const PlotData* grid = request.second;
  const PlotColumn* priorX = grid != nullptr ? grid->column("prior_x") : nullptr;
  const PlotColumn* priorDensity = grid != nullptr ? grid->column("prior_density") : nullptr;
  const PlotColumn* mleX = grid != nullptr ? grid->column("mle_x") : nullptr;
  if (draws == nullptr || priorX == nullptr || priorDensity == nullptr || mleX == nullptr) {
    message = "the graph lacks the draws of " + name + " or the prior density grid";
    return {};
  }
  const double lo = dynamicNumber(request, "min"), hi = dynamicNumber(request, "max");
  const double mle = dynamicNumber(request, "mle"), sd = dynamicNumber(request, "mle_sd");
  PlotPanel panel({}, std::string(), name, "Density");
  panel.includeY(0.0);
  const std::vector<double> usable = usableValues(draws->values);
  if (usable.size() >= 2 && std::isfinite(lo) && std::isfinite(hi) && hi > lo) {
    std::vector<double> at(200);
    for (size_t k = 0; k < at.size(); ++k)
      at[k] = lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(at.size() - 1);
    panel.line(at, gaussianKernelDensityAt(usable, ruleOfThumbBandwidth(usable), at), kBlue,
               "Posterior");
  }
  // Prior densities that are not finite (a log density of -infinity gives 0, an overflow
  // infinity) are left out of the curve.
  std::vector<double> px, py;
  for (size_t k = 0; k < priorX->values.size() && k < priorDensity->values.size(); ++k)
    if (std::isfinite(priorDensity->values[k]) && !rtIsMissing(priorDensity->values[k])) {
      px.push_back(priorX->values[k]);
      py.push_back(priorDensity->values[k]);
    }
  panel.line(px, py, kGreen, "Prior");
  if (std::isfinite(mle) && std::isfinite(sd) && sd > 0) {
    std::vector<double> ly;
    for (double x : mleX->values) {
      const double z = (x - mle) / sd;
      ly.push_back(std::exp(-0.5 * z * z) / (sd * std::sqrt(2 * std::numbers::pi)));
    }
    panel.line(mleX->values, ly, kGrey, "Likelihood", true);
  }
  for (const char* q : {"p025", "p975"}) {
    const double at = dynamicNumber(request, q);
    if (std::isfinite(at)) panel.vertical(at, kRed, true);
  }
  const std::string title = !request.label.empty() ? request.label : name;
  return svgDocument(640, 400, {panel.render()}, title);
}

// The rows of a predictive statistics data object to draw: by observation number, the first row
// of each observation; against a regressor, the rows of that regressor.
struct PredictiveSeries {
  std::vector<double> x, mean, p025, p975, p005, p995, observed;
};

PredictiveSeries predictiveSeries(const PlotData& data, const std::string& regressor) {
  PredictiveSeries s;
  const std::string prefix = data.column("PostMean") != nullptr ? "Post" : "Prior";
  const PlotColumn* observation = data.column("Observation");
  const PlotColumn* mean = data.column(prefix + "Mean");
  const PlotColumn* p005 = data.column(prefix + "P005");
  const PlotColumn* p025 = data.column(prefix + "P025");
  const PlotColumn* p975 = data.column(prefix + "P975");
  const PlotColumn* p995 = data.column(prefix + "P995");
  const PlotColumn* obs = data.column("Obs");
  const PlotColumn* mle = data.column("Mle");
  // The regressor of each row: the rows' label column, found by its template.
  const PlotColumn* reg =
      data.rowNames() != nullptr ? data.rowNames() : data.column(prefix + "Reg");
  if (observation == nullptr || mean == nullptr || p005 == nullptr || p025 == nullptr ||
      p975 == nullptr || p995 == nullptr || obs == nullptr || mle == nullptr)
    return s;
  std::set<double> seen;
  for (size_t i = 0; i < observation->values.size(); ++i) {
    if (!regressor.empty()) {
      if (reg == nullptr || i >= reg->texts.size() || reg->texts[i] != regressor) continue;
    } else if (!seen.insert(observation->values[i]).second) {
      continue;
    }
    s.x.push_back(regressor.empty() ? observation->values[i] : mle->values[i]);
    s.mean.push_back(mean->values[i]);
    s.p005.push_back(p005->values[i]);
    s.p025.push_back(p025->values[i]);
    s.p975.push_back(p975->values[i]);
    s.p995.push_back(p995->values[i]);
    s.observed.push_back(obs->values[i]);
  }
  return s;
}

std::string predictiveGraph(const GraphRequest& request, bool againstRegressor,
                            std::string& message) {
  const bool post = dynamicInteger(request, "_post_flag", 1) == 1;
  const bool prior = dynamicInteger(request, "_prior_flag", 0) == 1;
  const bool discrete = dynamicInteger(request, "_discrete_flag", 0) == 1;
  const std::string regressor = againstRegressor ? dynamic(request, "_post_reg") : std::string();
  if (againstRegressor && regressor.empty()) {
    message = "the graph names no regressor";
    return {};
  }
  const std::string yvar = dynamic(request, "_yvar");
  PlotPanel panel({}, dynamic(request, "_title2"),
                  againstRegressor ? regressor : std::string("Observation"), yvar);
  bool drew = false;
  const PredictiveSeries* observedFrom = nullptr;
  PredictiveSeries series[2];
  // The posterior statistics are the first item, the prior's the second; a graph of the prior
  // alone may come with the prior statistics as its only item.
  const PlotData* sources[2] = {post ? request.data : nullptr, nullptr};
  if (prior)
    sources[1] = request.second != nullptr ? request.second : post ? nullptr : request.data;
  const char* names[2] = {"Posterior", "Prior"};
  const char* colours[2] = {kBlue, kGreen};
  for (int m = 1; m >= 0; --m) {  // the prior band under the posterior's
    if (sources[m] == nullptr) continue;
    series[m] = predictiveSeries(*sources[m], regressor);
    if (series[m].x.empty()) continue;
    if (againstRegressor || discrete) {
      // Each observation's prediction depends on its other regressors too, so observations with
      // the same value of this one have different intervals: a band or a line through them
      // would zig-zag. Each observation's 95% interval and mean are drawn at its value instead;
      // of a discrete response only the mean, since the interval of a draw of a few levels spans
      // them all (and by observation number its lines would jump between the levels).
      if (!discrete)
        panel.intervals(series[m].x, series[m].p025, series[m].p975, colours[m],
                        std::string(names[m]) + " 95% interval");
      panel.scatter(series[m].x, series[m].mean, colours[m], std::string(names[m]) + " mean");
    } else {
      panel.band(series[m].x, series[m].p025, series[m].p975, colours[m],
                 std::string(names[m]) + " 95% interval");
      panel.line(series[m].x, series[m].p005, colours[m], "", true);
      panel.line(series[m].x, series[m].p995, colours[m], "", true);
      panel.line(series[m].x, series[m].mean, colours[m], std::string(names[m]) + " mean");
    }
    observedFrom = &series[m];
    drew = true;
  }
  if (!drew) {
    message = "no predictive statistics to draw";
    return {};
  }
  panel.scatter(observedFrom->x, observedFrom->observed, "#222", "Observed");
  std::string title = dynamic(request, "_title1");
  if (title.empty()) title = request.label;
  return svgDocument(640, 400, {panel.render()}, title);
}

}  // namespace

bool bayesTemplate(const std::string& name) {
  return familyOf(name) != nullptr || name == "Nuv.Drav.Graphics.PriorPostDensity" ||
         name.rfind("Nuv.Drav.Graphics.PriorPostPredictive", 0) == 0;
}

std::string renderBayesGraph(const std::string& name, const GraphRequest& request,
                             std::string& message) {
  if (const Family* family = familyOf(name)) return diagnosticGraph(*family, request, message);
  if (name == "Nuv.Drav.Graphics.PriorPostDensity") return priorPosteriorDensity(request, message);
  if (name == "Nuv.Drav.Graphics.PriorPostPredictivePlot" ||
      name == "Nuv.Drav.Graphics.PriorPostPredictivePanel")
    return predictiveGraph(request, false, message);
  if (name == "Nuv.Drav.Graphics.PriorPostPredictiveActualPlot" ||
      name == "Nuv.Drav.Graphics.PriorPostPredictiveActualPanel")
    return predictiveGraph(request, true, message);
  message = "no graph template " + name;
  return {};
}

}  // namespace host
