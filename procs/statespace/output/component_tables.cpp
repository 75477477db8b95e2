// The main path's components for the FilteredComponent and SmoothedComponent tables.
#include "procs/statespace/output/component_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "interval/probability.h"
#include "procs/common/output_protocol.h"
#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/output/series_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/output/time_column.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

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

}  // namespace

void sspComponentSeriesOf(const SspContext& c, SspSeriesView& view) {
  const SspEngineBinding* b = sspEngineOf(c);
  view.componentRows = c.smoothing.obsRowCount;
  view.componentPlots = c.options.plotNone == 0;
  if (b != nullptr) {
    view.filteredRows = c.smoothing.diffuseEndTime < b->layout.n - 1;
    if (view.filteredRows)
      view.filteredFirstRow = sspFirstRowOfTime(c, c.smoothing.diffuseEndTime + 1);
  }
  for (int32_t family = kSspFamilyTrend; family <= kSspFamilyIrregular; ++family)
    for (int32_t i = 0; i < familySize(c.decls, family); ++i) {
      const Component k = componentOf(c, family, i);
      SspComponentSeries s;
      s.name = k.name;
      s.irregular = family == kSspFamilyIrregular;
      s.filteredRequest = k.filteredRequest;
      s.smoothedRequest = k.smoothedRequest;
      s.shown = k.shown;
      // Without the engine binding the tables have no time points to show.
      s.hasTables = b != nullptr;
      s.filteredValue = {k.filtered.value, k.filtered.stride, k.filtered.shift};
      s.filteredVariance = {k.filtered.variance, k.filtered.stride, k.filtered.shift};
      s.smoothedValue = {k.smoothed.value, k.smoothed.stride, k.smoothed.shift};
      s.smoothedVariance = {k.smoothed.variance, k.smoothed.stride, k.smoothed.shift};
      view.components.push_back(std::move(s));
    }
}

}  // namespace ssm
