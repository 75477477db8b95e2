// The FilteredComponent and SmoothedComponent tables of the Results group.
#include "procs/statespace/output/component_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interval/probability.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/output/series_table_writer.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/output/time_column.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

OutputTextObject* textObject(const std::string& text) {
  return hostOutputName(text.c_str(), static_cast<int64_t>(text.size()));
}

// The estimates of one table: value and variance of row r at value[r * stride + shift].
struct Series {
  const double* value = nullptr;
  const double* variance = nullptr;
  int64_t stride = 1;
  int64_t shift = 0;
};

struct Component {
  std::string name;
  bool filteredRequest = false, smoothedRequest = false, shown = false;
  Series filtered, smoothed;
};

// The response whose first irregular term is IRREG item `index` (the last such), or -1.
int32_t irregularResponse(const SspStatementDecls& decls, int32_t index) {
  int32_t g = -1;
  for (int32_t i = 0; i < decls.modelCount && decls.modelDecls != nullptr; ++i)
    if (decls.modelDecls[i].irregTermCount > 0 && decls.modelDecls[i].irregTerm == index) g = i;
  return g;
}

Component componentOf(const SspContext& c, int32_t family, int32_t index) {
  Component k;
  const int64_t m = std::max(c.decls.modelCount, 1);
  switch (family) {
    case kSspFamilyTrend: {
      const SspTrendDecl& d = c.decls.trendDecls[index];
      k.name = sspOutSymbolName(d.name);
      k.filteredRequest = d.printFilter != 0;
      k.smoothedRequest = d.printSmooth != 0;
      k.shown = d.used != 0 && (k.filteredRequest || k.smoothedRequest);
      k.filtered = {d.filtValue, d.filtVar, m, 0};
      k.smoothed = {d.smoothValue, d.smoothVar, m, 0};
      break;
    }
    case kSspFamilyComp: {
      const SspCompDecl& d = c.decls.compDecls[index];
      k.name = sspOutSymbolName(d.name);
      k.filteredRequest = d.printFilter != 0;
      k.smoothedRequest = d.printSmooth != 0;
      k.shown = k.filteredRequest || k.smoothedRequest;
      k.filtered = {d.filtValue, d.filtVar, m, 0};
      k.smoothed = {d.smoothValue, d.smoothVar, m, 0};
      break;
    }
    case kSspFamilyIrregular: {
      const SspIrregDecl& d = c.decls.irregDecls[index];
      k.name = sspOutSymbolName(d.name);
      k.smoothedRequest = d.printSmooth != 0;
      k.shown = d.used != 0 && k.smoothedRequest;
      if (d.smoothValue != nullptr) {
        k.smoothed = {d.smoothValue, d.smoothVar, 1, 0};
      } else {
        const int32_t g = irregularResponse(c.decls, index);
        if (g >= 0) k.smoothed = {c.smoothing.irregEstimate, c.smoothing.irregVariance, m, g};
      }
      break;
    }
    default:
      break;
  }
  return k;
}

int32_t familySize(const SspStatementDecls& decls, int32_t family) {
  switch (family) {
    case kSspFamilyTrend:
      return decls.trendDecls != nullptr ? decls.trendDeclCount : 0;
    case kSspFamilyComp:
      return decls.compDecls != nullptr ? decls.compDeclCount : 0;
    case kSspFamilyIrregular:
      return decls.irregDecls != nullptr ? decls.irregDeclCount : 0;
    default:
      // STATE blocks keep no per-row values of their own here.
      return 0;
  }
}

// The rows of one component table as a plot: the estimate with its confidence band over time.
struct PlotRequest {
  const Series& series;
  int64_t first, rows;
  bool filtered;
  const SspConfidence& confidence;
  const std::string& title;
  const std::string& name;
};

void componentPlot(SspContext& c, void* manager, const PlotRequest& p) {
  const bool withId = sspHasIdValues(c);
  procs::OutputTableWriter t(manager, p.filtered ? "FilteredComponentPlotData"
                                                 : "SmoothedComponentPlotData",
                             textObject(p.title));
  double* estimate = t.doubleColumn("Estimate", textObject("Estimate"), -1, -1, 5);
  double* lower = t.doubleColumn("Lower", nullptr, -1, -1, 5);
  double* upper = t.doubleColumn("Upper", nullptr, -1, -1, 5);
  double* time = sspTimeColumn(t, c);
  int32_t* integerTime = withId ? nullptr : t.integerColumn("Time", nullptr, kColCount);
  procs::OutputRecords dynamics;
  dynamics.dynamicText("Time", textObject("Time"))
      .dynamicInteger("IntegerTime", withId ? 0 : 1)
      .dynamicInteger("CLM", 1)
      .dynamicText("ConfidenceLabel",
                   textObject(p.confidence.percentText().substr(p.confidence.percent > 9 ? 0 : 1) +
                              "% Confidence Limits"))
      .dynamicText("DEPVARNAME", textObject(p.name));
  void* items[2] = {nullptr, nullptr};
  t.publish("NUV.SSM.ComponentPlotData", dynamics, false, true, items);
  for (int64_t r = p.first; r < p.rows; ++r) {
    const int64_t x = r * p.series.stride + p.series.shift;
    const double e = p.series.value[x], v = p.series.variance[x];
    const bool spread = !sspOutNotFinite(v) && v > 0;
    *estimate = e;
    *lower = spread ? e - p.confidence.z * std::sqrt(v) : sspOutMissing();
    *upper = spread ? e + p.confidence.z * std::sqrt(v) : sspOutMissing();
    if (time != nullptr) *time = c.data.idValues[r];
    if (integerTime != nullptr) *integerTime = static_cast<int32_t>(r + 1);
    t.row();
  }
  t.finish();
  procs::OutputRecords graph;
  graph.dynamicText("title", textObject(p.title));
  procs::procCreateGraph(manager, p.filtered ? "FilteredComponentPlot" : "SmoothedComponentPlot",
                         textObject(p.title), textObject(p.title),
                         "nuv.SSM.Graphics.ComponentPlot", graph, items);
}

}  // namespace

int32_t sspTabComponentSeries(SspContext& context, int32_t family, int32_t index,
                              int32_t filtered) {
  SspContext& c = context;
  void* manager = sspOutManager(c);
  const SspEngineBinding* b = sspEngineOf(c);
  if (manager == nullptr || b == nullptr || index < 0 || index >= familySize(c.decls, family))
    return 0;
  const int32_t T = b->layout.n;
  const int64_t rows = c.smoothing.obsRowCount;
  int64_t first = 0;
  if (filtered != 0) {
    if (family == kSspFamilyIrregular || c.smoothing.diffuseEndTime >= T - 1) return 0;
    first = sspFirstRowOfTime(c, c.smoothing.diffuseEndTime + 1);
  }
  const Component k = componentOf(c, family, index);
  const Series& s = filtered != 0 ? k.filtered : k.smoothed;
  if (s.value == nullptr || s.variance == nullptr || first >= rows) return 0;

  const SspConfidence confidence = sspConfidence(sspOutputAlpha(c));
  const std::string label = sspOutText(filtered != 0 ? 1030 : 1031, {k.name});
  SspComponentRows table;
  table.name = k.name;
  table.filtered = filtered != 0;
  table.estimate = {s.value, s.stride, s.shift};
  table.variance = {s.variance, s.stride, s.shift};
  table.firstRow = first;
  sspWriteComponentTable({manager, rows, sspTimeColumnSpec(c), confidence}, table);
  if (c.options.plotNone == 0)
    componentPlot(c, manager, {s, first, rows, filtered != 0, confidence, label, k.name});
  return 0;
}

int32_t sspTabComponents(SspContext& context) {
  SspContext& c = context;
  if (c.options.noPrint != 0) return 0;
  for (int32_t family = kSspFamilyTrend; family <= kSspFamilyIrregular; ++family)
    for (int32_t i = 0; i < familySize(c.decls, family); ++i) {
      const Component k = componentOf(c, family, i);
      if (!k.shown) continue;
      sspOutputSubgroup(c, k.name);
      if (family != kSspFamilyIrregular && k.filteredRequest) sspTabComponentSeries(c, family, i, 1);
      if (k.smoothedRequest) sspTabComponentSeries(c, family, i, 0);
      sspCloseSubgroup(c);
    }
  return 0;
}

}  // namespace ssm
