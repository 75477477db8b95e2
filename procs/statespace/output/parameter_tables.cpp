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

// The rows of one covariance option of a declaration.
void covarianceRows(const SspCovarianceSpec& spec, int32_t columns, const std::string& component,
                    int32_t type, int32_t diagonalLabel, int32_t generalLabel,
                    std::vector<SspParmRow>& rows) {
  sspCovarianceParmRows(spec.form, spec.freeElements, spec.firstElementParameter, columns,
                        component, type, diagonalLabel, generalLabel, rows);
}

void stateRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  for (int32_t b = 0; b < context.decls.stateDeclCount; ++b) {
    const SspStateDecl& d = context.decls.stateDecls[b];
    if (d.used == 0 || d.elementParameterCount <= 0) continue;
    const std::string name = sspOutSymbolName(d.name);
    if (d.kind == kSspStateCycle) {
      if (d.rhoFixed == 0 && d.rhoElementParameter >= 0)
        rows.push_back({name, sspOutText(1136), sspOutText(1134), d.rhoElementParameter});
      if (d.periodFixed == 0 && d.periodElementParameter >= 0)
        rows.push_back({name, sspOutText(1137), sspOutText(1135), d.periodElementParameter});
    }
    if (d.kind == kSspStateVarma) sspVarmaParmRows(context, b, name, rows);
    const bool general = d.kind == kSspStateGeneral;
    if (general)
      sspTransitionParmRows(d.tForm, d.tFreeElements, d.tFirstElementParameter, d.width, name,
                            rows);
    // Ordinary blocks have covariances of their whole width; the special kinds of one series
    // count each (cycle, season, local linear).
    const int32_t width = general ? d.width : std::max(1, d.seriesCount);
    if (general)
      covarianceRows(d.cov1, d.cov1.order >= 1 ? d.cov1.order : d.width, name, 1116, 1111, 1132,
                     rows);
    covarianceRows(d.cov, d.cov.rank >= 1 ? d.cov.rank : width, name, 1117, 1112, 1133, rows);
    covarianceRows(d.slopeCov, d.slopeCov.rank >= 1 ? d.slopeCov.rank : width, name, 1142, 1112,
                   1133, rows);
  }
}

// The element label appended to a TREND's name when it has several elements.
std::string elementName(const SspTrendDecl& t, int32_t element, int32_t elements) {
  const std::string name = sspOutSymbolName(t.name);
  if (elements <= 1 || element >= t.crossSymbols.count) return name;
  const std::string full = name + sspOutText(1145, {sspSymbolName(t.crossSymbols.items[element])});
  return full.substr(0, 32);
}

void trendRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  for (int32_t k = 0; k < context.decls.trendDeclCount; ++k) {
    const SspTrendDecl& t = context.decls.trendDecls[k];
    const int32_t type = sspTrendTypeMessage(t.kind);
    if (t.used == 0 || type == 0) continue;
    const int32_t elements = t.match != 0 ? 1 : std::max(1, t.seriesCount);
    const std::string typeText = sspOutText(type);
    auto family = [&](int32_t label, int32_t first, bool present) {
      if (!present || first < 0) return;
      for (int32_t e = 0; e < elements; ++e)
        rows.push_back({elementName(t, e, elements), typeText, sspOutText(label), first + e});
    };
    const bool variance = t.varianceSymbol == nullptr && t.varianceFixed == 0;
    const bool slope = t.slopeVarianceSymbol == nullptr && t.slopeVarianceFixed == 0;
    const bool damping = t.dampingSymbol == nullptr && t.dampingFixed == 0;
    // The initial-state parameters of a trend without diffuse initial state.
    const bool initial =
        t.noDiffuse != 0 && t.kind != kSspTrendArma && t.initialVariancesFixed == 0;
    for (const SspTrendSlotRow& slot : sspTrendSlotRows(t.kind, t.order)) {
      switch (slot.slot) {
        case SspTrendSlot::Variance:
          family(slot.parameterLabel, t.varianceElementParameter, variance);
          break;
        case SspTrendSlot::SlopeVariance:
          family(slot.parameterLabel, t.slopeVarianceElementParameter, slope);
          break;
        case SspTrendSlot::Damping:
          family(slot.parameterLabel, t.dampingElementParameter, damping);
          break;
        case SspTrendSlot::InitialLevel:
          family(slot.parameterLabel, t.fourthElementParameter, initial);
          break;
        case SspTrendSlot::InitialSlope:
          family(slot.parameterLabel, t.fifthElementParameter, initial);
          break;
      }
    }
    // Each element its own coefficients; with shared coefficients there is one element.
    if (t.kind == kSspTrendArma)
      for (int32_t e = 0; e < elements && t.armaTerms != nullptr; ++e)
        sspArmaTrendParmRows(context, t.armaTerms[e], elementName(t, e, elements), typeText,
                             rows);
  }
}

void irregRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  for (int32_t k = 0; k < context.decls.irregDeclCount; ++k) {
    const SspIrregDecl& irreg = context.decls.irregDecls[k];
    if (irreg.used == 0 || irreg.varianceSymbol != nullptr || irreg.varianceFixed != 0 ||
        irreg.varianceElementParameter < 0)
      continue;
    rows.push_back({sspOutSymbolName(irreg.name), sspOutText(1128), sspOutText(1113),
                    irreg.varianceElementParameter});
  }
}

void deplagRows(const SspContext& context, std::vector<SspParmRow>& rows) {
  const SspDeplagIndex* x = context.decls.deplagIndex;
  if (x == nullptr) return;
  for (int32_t r = 0; r < x->n && r < context.decls.modelCount; ++r) {
    if (x->takesPart[r] == 0 || x->estimatedCount[r] <= 0) continue;
    const std::string component = sspOutSymbolName(x->deplagName[r]);
    for (int32_t s = 0; s < x->n && s < context.decls.modelCount; ++s) {
      const int64_t cell = int64_t{r} * x->n + s;
      if (x->estimated[cell] == 0) continue;
      const std::string type =
          sspOutText(1173, {sspSymbolName(context.decls.modelDecls[s].response)});
      for (int32_t l = 0; l < x->lagCount[cell]; ++l)
        rows.push_back({component, type, sspOutText(1172, {std::to_string(x->lagLists[cell][l])}),
                        x->firstElementParameter[cell] + l});
    }
  }
}

// The names of the named parameters (at most q of them).
std::vector<std::string> namedParmNames(const SspContext& context, int32_t q) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < q && i < context.decls.parmSymbols.count; ++i)
    names.push_back(sspOutSymbolName(context.decls.parmSymbols.items[i]));
  return names;
}

}  // namespace

std::vector<SspParmRow> sspComponentParmRows(const SspContext& context) {
  std::vector<SspParmRow> rows;
  stateRows(context, rows);
  trendRows(context, rows);
  irregRows(context, rows);
  deplagRows(context, rows);
  return rows;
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
