// The parameter estimates tables of the state space procedure.
#include "procs/statespace/output/parameter_tables.h"

#include <algorithm>

#include "procs/statespace/output/regression_tables.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/transformed_estimates.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

// One group of a STATE item's parameters: `count` free elements of `form` from position `first`
// (count 0: no rows), and the RANK=, NCOL= or ORDER= columns that the option gives (0: none).
struct SspParmGroup {
  int32_t form = 0;
  int32_t count = 0;
  int32_t first = 0;
  int32_t columns = 0;
};

// What ParameterEstimates shows of the items that create parameters: only the parameters that
// are estimated, at their positions in the parameter source (-1: none).
struct SspComponentParmItems {
  struct State {
    std::string name;
    int32_t width = 0;        // the block's width
    int32_t seriesCount = 0;  // the series of a special kind (cycle, season, local linear)
    bool general = false;     // a block of given matrices: transition and COV1 parameters
    int32_t rho = -1, period = -1;        // a cycle's damping and period
    const SspVarmaSpec* varma = nullptr;  // a VARMA block
    SspParmGroup transition, cov1, cov, slopeCov;
  };
  struct Trend {
    std::string name;
    std::vector<std::string> crossNames;  // the cross-section text of each series
    int32_t kind = 0, order = 0;
    int32_t series = 1;  // the series with parameters of their own (1 when they share them)
    // By SspTrendSlot: the first of the slot's `series` parameters.
    int32_t first[5] = {-1, -1, -1, -1, -1};
    std::vector<const SspTrendArmaTerm*> armaTerms;  // the ARMA kind: each series' term
  };
  struct Irregular {
    std::string name;
    int32_t position = -1;
  };
  struct DependentLag {
    std::string component, response;
    int32_t lag = 0;
    int32_t position = -1;
  };
  std::vector<State> states;
  std::vector<Trend> trends;
  std::vector<Irregular> irregulars;
  std::vector<DependentLag> lags;
};

using Items = SspComponentParmItems;

void stateRows(const Items::State& d, const SspParmSource& source, std::vector<SspParmRow>& rows) {
  if (d.rho >= 0) rows.push_back({d.name, sspOutText(1136), sspOutText(1134), d.rho});
  if (d.period >= 0) rows.push_back({d.name, sspOutText(1137), sspOutText(1135), d.period});
  if (d.varma != nullptr) sspVarmaSpecParmRows(*d.varma, source, d.name, rows);
  const auto group = [&](const SspParmGroup& g, int32_t columns, int32_t type, int32_t diagonal,
                         int32_t general) {
    sspCovarianceParmRows(g.form, g.count, g.first, g.columns >= 1 ? g.columns : columns, d.name,
                          type, diagonal, general, rows);
  };
  if (d.general) {
    const SspParmGroup& t = d.transition;
    sspTransitionParmRows(t.form, t.count, t.first, d.width, d.name, rows);
    group(d.cov1, d.width, 1116, 1111, 1132);
  }
  // Ordinary blocks have covariances of their whole width; the special kinds of one series
  // count each (cycle, season, local linear).
  const int32_t width = d.general ? d.width : std::max(1, d.seriesCount);
  group(d.cov, width, 1117, 1112, 1133);
  group(d.slopeCov, width, 1142, 1112, 1133);
}

// The component text of a TREND's series when it has several: its name followed by the
// series' cross-section text, within the 32 characters of a cell.
std::string seriesName(const Items::Trend& t, int32_t series) {
  if (t.series <= 1 || series >= static_cast<int32_t>(t.crossNames.size())) return t.name;
  return sspOutCutName(t.name + sspOutText(1145, {t.crossNames[static_cast<size_t>(series)]}));
}

void trendRows(const Items::Trend& t, const SspParmSource& source, std::vector<SspParmRow>& rows) {
  const int32_t type = sspTrendTypeMessage(t.kind);
  if (type == 0) return;
  const std::string typeText = sspOutText(type);
  for (const SspTrendSlotRow& slot : sspTrendSlotRows(t.kind, t.order)) {
    const int32_t first = t.first[static_cast<int32_t>(slot.slot)];
    if (first < 0) continue;
    for (int32_t s = 0; s < t.series; ++s)
      rows.push_back({seriesName(t, s), typeText, sspOutText(slot.parameterLabel), first + s});
  }
  // Each series its own coefficients; with shared coefficients there is one series.
  if (t.kind == kSspTrendArma)
    for (int32_t s = 0; s < t.series && s < static_cast<int32_t>(t.armaTerms.size()); ++s)
      if (t.armaTerms[static_cast<size_t>(s)] != nullptr)
        sspArmaTermParmRows(source, *t.armaTerms[static_cast<size_t>(s)], seriesName(t, s),
                            typeText, rows);
}

// The items of the main path's declarations.
Items componentItems(const SspContext& context) {
  Items items;
  for (int32_t b = 0; b < context.decls.stateDeclCount; ++b) {
    const SspStateDecl& d = context.decls.stateDecls[b];
    if (d.used == 0 || d.elementParameterCount <= 0) continue;
    Items::State s;
    s.name = sspOutSymbolName(d.name);
    s.width = d.width;
    s.seriesCount = d.seriesCount;
    s.general = d.kind == kSspStateGeneral;
    if (d.kind == kSspStateCycle) {
      if (d.rhoFixed == 0) s.rho = std::max(-1, d.rhoElementParameter);
      if (d.periodFixed == 0) s.period = std::max(-1, d.periodElementParameter);
    }
    if (d.kind == kSspStateVarma) s.varma = d.varma;
    s.transition = {d.tForm, d.tFreeElements, d.tFirstElementParameter, 0};
    const auto group = [](const SspCovarianceSpec& c, int32_t columns) {
      return SspParmGroup{c.form, c.freeElements, c.firstElementParameter, columns};
    };
    s.cov1 = group(d.cov1, d.cov1.order);
    s.cov = group(d.cov, d.cov.rank);
    s.slopeCov = group(d.slopeCov, d.slopeCov.rank);
    items.states.push_back(std::move(s));
  }
  for (int32_t k = 0; k < context.decls.trendDeclCount; ++k) {
    const SspTrendDecl& t = context.decls.trendDecls[k];
    if (t.used == 0) continue;
    Items::Trend r;
    r.name = sspOutSymbolName(t.name);
    for (int32_t e = 0; e < t.crossSymbols.count; ++e)
      r.crossNames.push_back(sspSymbolName(t.crossSymbols.items[e]));
    r.kind = t.kind;
    r.order = t.order;
    r.series = t.match != 0 ? 1 : std::max(1, t.seriesCount);
    const auto slot = [&r](SspTrendSlot which, int32_t first, bool estimated) {
      if (estimated && first >= 0) r.first[static_cast<int32_t>(which)] = first;
    };
    slot(SspTrendSlot::Variance, t.varianceElementParameter,
         t.varianceSymbol == nullptr && t.varianceFixed == 0);
    slot(SspTrendSlot::SlopeVariance, t.slopeVarianceElementParameter,
         t.slopeVarianceSymbol == nullptr && t.slopeVarianceFixed == 0);
    slot(SspTrendSlot::Damping, t.dampingElementParameter,
         t.dampingSymbol == nullptr && t.dampingFixed == 0);
    // The initial-state parameters of a trend without diffuse initial state.
    const bool initial =
        t.noDiffuse != 0 && t.kind != kSspTrendArma && t.initialVariancesFixed == 0;
    slot(SspTrendSlot::InitialLevel, t.fourthElementParameter, initial);
    slot(SspTrendSlot::InitialSlope, t.fifthElementParameter, initial);
    for (int32_t e = 0; e < r.series && t.armaTerms != nullptr; ++e)
      r.armaTerms.push_back(&t.armaTerms[e]);
    items.trends.push_back(std::move(r));
  }
  for (int32_t k = 0; k < context.decls.irregDeclCount; ++k) {
    const SspIrregDecl& irreg = context.decls.irregDecls[k];
    if (irreg.used == 0 || irreg.varianceSymbol != nullptr || irreg.varianceFixed != 0 ||
        irreg.varianceElementParameter < 0)
      continue;
    items.irregulars.push_back({sspOutSymbolName(irreg.name), irreg.varianceElementParameter});
  }
  if (const SspDeplagIndex* x = context.decls.deplagIndex; x != nullptr)
    for (int32_t r = 0; r < x->n && r < context.decls.modelCount; ++r) {
      if (x->takesPart[r] == 0 || x->estimatedCount[r] <= 0) continue;
      const std::string component = sspOutSymbolName(x->deplagName[r]);
      for (int32_t s = 0; s < x->n && s < context.decls.modelCount; ++s) {
        const int64_t cell = int64_t{r} * x->n + s;
        if (x->estimated[cell] == 0) continue;
        const std::string response = sspSymbolName(context.decls.modelDecls[s].response);
        for (int32_t l = 0; l < x->lagCount[cell]; ++l)
          items.lags.push_back(
              {component, response, x->lagLists[cell][l], x->firstElementParameter[cell] + l});
      }
    }
  return items;
}

// The names of the named parameters (at most q of them).
std::vector<std::string> namedParmNames(const SspContext& context, int32_t q) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < q && i < context.decls.parmSymbols.count; ++i)
    names.push_back(sspOutSymbolName(context.decls.parmSymbols.items[i]));
  return names;
}

// The rows of ParameterEstimates in table order (STATE items, TREND items, IRREG items,
// dependent lags); `source` holds the values the VARMA and ARMA trend coefficient rows are
// formed from.
std::vector<SspParmRow> componentRows(const Items& items, const SspParmSource& source) {
  std::vector<SspParmRow> rows;
  for (const Items::State& s : items.states) stateRows(s, source, rows);
  for (const Items::Trend& t : items.trends) trendRows(t, source, rows);
  for (const Items::Irregular& i : items.irregulars)
    rows.push_back({i.name, sspOutText(1128), sspOutText(1113), i.position});
  for (const Items::DependentLag& l : items.lags)
    rows.push_back({l.component, sspOutText(1173, {l.response}),
                    sspOutText(1172, {std::to_string(l.lag)}), l.position});
  return rows;
}

}  // namespace

std::vector<SspParmRow> sspComponentParmRows(const SspContext& context) {
  return componentRows(
      componentItems(context), sspComponentSource(context, context.estimation.parmCovariance));
}

SspParameterView sspParameterViewOf(SspContext& context) {
  SspParameterView view;
  const int32_t p = context.estimation.parmCount;
  const double* values = context.estimation.parmValue;
  const double* covariance = context.estimation.parmCovariance;
  if (p <= 0 || values == nullptr || covariance == nullptr) return view;
  const int32_t q = std::clamp(context.estimation.parmsParmCount, 0, p);
  view.names = namedParmNames(context, q);
  view.values = values;
  view.covariance = covariance;
  view.componentCount = p - q;
  if (view.componentCount > 0) {
    sspVarmaAtEstimates(context);
    view.rows = sspComponentParmRows(context);
    view.source = SspParmSource{values + q, view.componentCount, covariance, q};
  }
  return view;
}

int32_t sspWriteParameterTables(SspContext& context, const SspParameterView& view) {
  if (context.options.noPrint != 0) return 0;
  void* manager = sspOutManager(context);
  if (manager == nullptr) return 0;
  if (!view.names.empty())
    sspWriteNamedParameterTable(manager, context.decls.maxParmNameLen, view.names, view.values,
                                view.covariance);
  if (view.componentCount > 0)
    sspWriteComponentParameterTable(manager, sspParmRowWidths(view.rows), view.componentCount,
                                    view.rows, view.source);
  return 0;
}

int32_t sspTabParameterEstimates(SspContext& context) {
  if (context.options.noPrint != 0) return 0;
  sspWriteRegressionTables(context, sspRegressionViewOf(context));
  return sspWriteParameterTables(context, sspParameterViewOf(context));
}

}  // namespace ssm
