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
#include "procs/statespace/output/response_tables.h"
#include "procs/statespace/output/series_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/table_groups.h"
#include "procs/statespace/output/time_column.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

// The response whose first irregular term is IRREG item `index` (the last such), or -1.
int32_t irregularResponse(const SspStatementDecls& decls, int32_t index) {
  int32_t g = -1;
  for (int32_t i = 0; i < decls.modelCount && decls.modelDecls != nullptr; ++i)
    if (decls.modelDecls[i].irregTermCount > 0 && decls.modelDecls[i].irregTerm == index) g = i;
  return g;
}

// The name, requests and filtered and smoothed estimates (value and variance of row r at
// r * m) of a TREND, COMP or EVAL record.
template <typename Decl>
SspComponentSeries itemOf(const Decl& d, int64_t m) {
  SspComponentSeries k;
  k.name = sspOutSymbolName(d.name);
  k.filteredRequest = d.printFilter != 0;
  k.smoothedRequest = d.printSmooth != 0;
  k.shown = k.filteredRequest || k.smoothedRequest;
  k.filteredValue = {d.filtValue, m, 0};
  k.filteredVariance = {d.filtVar, m, 0};
  k.smoothedValue = {d.smoothValue, m, 0};
  k.smoothedVariance = {d.smoothVar, m, 0};
  return k;
}

// The component's name, requests and estimates (value and variance of row r at
// r * stride + shift).
SspComponentSeries componentOf(const SspContext& c, int32_t family, int32_t index) {
  SspComponentSeries k;
  const int64_t m = std::max(c.decls.modelCount, 1);
  switch (family) {
    case kSspFamilyTrend: {
      const SspTrendDecl& d = c.decls.trendDecls[index];
      k = itemOf(d, m);
      k.shown = k.shown && d.used != 0;
      break;
    }
    case kSspFamilyComp:
      k = itemOf(c.decls.compDecls[index], m);
      break;
    case kSspFamilyEval:
      // A linear combination of TREND, COMP and regression terms, shown like a component.
      k = itemOf(c.decls.evalDecls[index], m);
      break;
    case kSspFamilyIrregular: {
      const SspIrregDecl& d = c.decls.irregDecls[index];
      k.name = sspOutSymbolName(d.name);
      k.irregular = true;
      k.smoothedRequest = d.printSmooth != 0;
      k.shown = d.used != 0 && k.smoothedRequest;
      if (d.smoothValue != nullptr) {
        k.smoothedValue = {d.smoothValue, 1, 0};
        k.smoothedVariance = {d.smoothVar, 1, 0};
      } else if (const int32_t g = irregularResponse(c.decls, index); g >= 0) {
        k.smoothedValue = {c.smoothing.irregEstimate, m, g};
        k.smoothedVariance = {c.smoothing.irregVariance, m, g};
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
    case kSspFamilyEval:
      return decls.evalDecls != nullptr ? decls.evalDeclCount : 0;
    case kSspFamilyIrregular:
      return decls.irregDecls != nullptr ? decls.irregDeclCount : 0;
    default:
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
      view.filteredFirstRow = sspFirstRowAfterDiffuse(
          c.smoothing.diffuseEndTime, sspHasIdValues(c) ? c.data.timeStartObs : nullptr,
          b->layout.n, c.smoothing.obsRowCount);
  }
  for (int32_t family = kSspFamilyTrend; family <= kSspFamilyIrregular; ++family)
    for (int32_t i = 0; i < familySize(c.decls, family); ++i) {
      SspComponentSeries k = componentOf(c, family, i);
      // Without the engine binding the tables have no time points to show.
      k.hasTables = b != nullptr;
      view.components.push_back(std::move(k));
    }
}

}  // namespace ssm
