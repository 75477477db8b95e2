// The ParameterEstimates rows of a stored-model run.
#include "procs/statespace/stored/run_parameter_rows.h"

#include <algorithm>
#include <string>

#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/transformed_estimates.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/stored/run_output_view.h"

namespace ssm {
namespace {

// Whether count parameters from `first` are the ones the layout created for a specification
// whose values live at `values` (its values then point at the parameters' slots).
bool ownParameters(const SspModelPart& model, const double* values, int32_t first,
                   int32_t count) {
  return count > 0 && model.parmValues != nullptr && first >= model.namedParmCount &&
         int64_t{first} + count <= model.parmCount && values == model.parmValues + first;
}

bool ownParameter(const SspModelPart& model, int32_t at) {
  return at >= model.namedParmCount && at < model.parmCount;
}

void covarianceRows(const SspModelPart& model, const SspMatrixSpec& spec, int32_t columns,
                    const std::string& component, int32_t type, int32_t diagonalLabel,
                    int32_t generalLabel, std::vector<SspParmRow>& rows) {
  if (!ownParameters(model, spec.values, spec.firstElementParameter, spec.freeElements)) return;
  sspCovarianceParmRows(spec.form, spec.freeElements, spec.firstElementParameter, columns,
                        component, type, diagonalLabel, generalLabel, rows);
}

void stateRows(const SspModelPart& model, const SspParmSource& source,
               std::vector<SspParmRow>& rows) {
  for (int32_t b = 0; b < model.stateCount && model.stateRecords != nullptr; ++b) {
    const SspElement& el = model.stateRecords[b];
    if (el.used == 0) continue;
    const std::string name = sspRunSymbolName(el.name);
    if (el.kind == kSspStateCycle) {
      if (el.rhoSymbol == nullptr && ownParameter(model, el.rhoParm))
        rows.push_back({name, sspOutText(1136), sspOutText(1134), el.rhoParm});
      if (el.periodSymbol == nullptr && ownParameter(model, el.periodParm))
        rows.push_back({name, sspOutText(1137), sspOutText(1135), el.periodParm});
    }
    if (el.kind == kSspStateVarma && el.arma != nullptr)
      sspVarmaSpecParmRows(el.arma->spec, source, name, rows);
    const bool general = el.kind == kSspStateGeneral;
    const SspMatrixSpec& t = el.transition;
    if (general && ownParameters(model, t.values, t.firstElementParameter, t.freeElements))
      sspTransitionParmRows(t.form, t.freeElements, t.firstElementParameter, el.width, name, rows);
    // Ordinary blocks have covariances of their whole width; the special kinds of one series
    // count each (cycle, season, local linear).
    const int32_t width = general ? el.width : std::max(1, el.seriesCount);
    if (general)
      covarianceRows(model, el.cov1, el.cov1.order >= 1 ? el.cov1.order : el.width, name, 1116,
                     1111, 1132, rows);
    covarianceRows(model, el.cov, el.cov.rank >= 1 ? el.cov.rank : width, name, 1117, 1112, 1133,
                   rows);
    covarianceRows(model, el.slopeCov, el.slopeCov.rank >= 1 ? el.slopeCov.rank : width, name,
                   1142, 1112, 1133, rows);
  }
}

// The component text of a TREND's series when the item has several: its name followed by the
// series' cross-section text, within the 32 characters of a cell.
std::string seriesName(const SspTrend& t, int32_t series, int32_t count) {
  const std::string name = sspRunSymbolName(t.name);
  if (count <= 1 || series >= t.crossSymbols.count || t.crossSymbols.entries == nullptr)
    return name;
  return sspOutCutName(name + sspOutText(1145, {sspRunSymbolName(t.crossSymbols.entries[series])}));
}

// A slot whose values are parameters the layout created (n of them).
bool freeSlot(const SspModelPart& model, const SspTrendParmSlot& slot, int32_t n) {
  return slot.fixed == 0 && slot.symbol == nullptr &&
         ownParameters(model, slot.values, slot.firstParm, n);
}

void trendRows(const SspModelPart& model, const SspParmSource& source,
               std::vector<SspParmRow>& rows) {
  for (int32_t k = 0; k < model.trendCount && model.trendRecords != nullptr; ++k) {
    const SspTrend& t = model.trendRecords[k];
    const int32_t type = sspTrendTypeMessage(t.kind);
    if (t.used == 0 || type == 0) continue;
    // One value per slot for all series when they share their parameters.
    const int32_t series = t.shared != 0 ? 1 : std::max(1, t.seriesCount);
    const std::string typeText = sspOutText(type);
    for (const SspTrendSlotRow& row : sspTrendSlotRows(t.kind, t.order)) {
      const SspTrendParmSlot* slot = nullptr;
      switch (row.slot) {
        case SspTrendSlot::Variance:
          slot = &t.variance;
          break;
        case SspTrendSlot::SlopeVariance:
          slot = &t.slopeVariance;
          break;
        case SspTrendSlot::Damping:
          slot = &t.damping;
          break;
        case SspTrendSlot::InitialLevel:
          slot = t.initialVarianceGiven != 0 ? &t.initialVariance : nullptr;
          break;
        case SspTrendSlot::InitialSlope:
          slot = t.initialVarianceGiven != 0 ? &t.secondInitialVariance : nullptr;
          break;
      }
      if (slot == nullptr || !freeSlot(model, *slot, series)) continue;
      for (int32_t s = 0; s < series; ++s)
        rows.push_back({seriesName(t, s, series), typeText, sspOutText(row.parameterLabel),
                        slot->firstParm + s});
    }
    if (t.kind == kSspTrendArma)
      for (int32_t s = 0; s < series && t.series != nullptr; ++s)
        sspArmaTermParmRows(source, t.series[s].term, seriesName(t, s, series), typeText, rows);
  }
}

// The variance parameter of IRREG item i: the unnamed parameter whose record it owns.
int32_t irregularParm(const SspModelPart& model, int32_t i) {
  for (int32_t at = 0; at < model.unnamedParmCount && model.unnamedParmRecords != nullptr; ++at) {
    const SspBuiltinParm& p = model.unnamedParmRecords[at];
    if (p.ownerKind == 2 && p.owner == i && p.role == 0) return model.namedParmCount + at;
  }
  return -1;
}

void irregRows(const SspModelPart& model, std::vector<SspParmRow>& rows) {
  for (int32_t i = 0; i < model.irregCount && model.irregRecords != nullptr; ++i) {
    const SspIrregular& irr = model.irregRecords[i];
    if (irr.used == 0 || irr.varianceSymbol != nullptr || irr.varianceFixed != 0) continue;
    const int32_t parm = irregularParm(model, i);
    if (!ownParameter(model, parm)) continue;
    rows.push_back({sspRunSymbolName(irr.name), sspOutText(1128), sspOutText(1113), parm});
  }
}

void deplagRows(const SspModelPart& model, std::vector<SspParmRow>& rows) {
  const SspLagTable* x = model.deplagStructure;
  if (x == nullptr || x->takesPart == nullptr || x->estimatedCount == nullptr ||
      x->estimated == nullptr || x->lagCount == nullptr || x->lagLists == nullptr ||
      x->firstParm == nullptr)
    return;
  const int32_t n = std::min(x->n, model.responseCount);
  for (int32_t r = 0; r < n; ++r) {
    if (x->takesPart[r] == 0 || x->estimatedCount[r] <= 0) continue;
    const std::string component = x->deplagName != nullptr ? sspRunSymbolName(x->deplagName[r]) : "";
    for (int32_t s = 0; s < n; ++s) {
      const int64_t cell = int64_t{r} * x->n + s;
      if (x->estimated[cell] == 0 || x->lagLists[cell] == nullptr) continue;
      const std::string response =
          model.responses != nullptr ? sspRunSymbolName(model.responses[s].name) : std::string();
      const std::string type = sspOutText(1173, {response});
      for (int32_t l = 0; l < x->lagCount[cell]; ++l)
        if (ownParameter(model, x->firstParm[cell] + l))
          rows.push_back({component, type, sspOutText(1172, {std::to_string(x->lagLists[cell][l])}),
                          x->firstParm[cell] + l});
    }
  }
}

}  // namespace

SspParmSource sspRunParmSource(const SspRunModel& run, const double* covariance) {
  const SspModelPart& model = run.model;
  return SspParmSource{model.parmValues, model.parmValues != nullptr ? model.parmCount : 0,
                       covariance, 0};
}

void sspRunVarmaAtEstimates(SspRunModel& run) {
  SspModelPart& model = run.model;
  if (model.parmValues == nullptr || model.stateRecords == nullptr) return;
  std::vector<double> work;
  for (int32_t b = 0; b < model.stateCount; ++b) {
    SspElement& el = model.stateRecords[b];
    if (el.used == 0 || el.kind != kSspStateVarma || el.arma == nullptr) continue;
    work.assign(static_cast<size_t>(sspVarmaWorkDoubles(el.arma->spec)), 0.0);
    // Values outside the parametrization's domain leave the record as it is: the optimizer
    // cannot end there, since the objective fails at such points.
    sspArmaTransitionPart(el.arma->spec, model.parmValues, work.data());
  }
}

std::vector<SspParmRow> sspRunComponentParmRows(const SspRunModel& run,
                                                const SspParmSource& source) {
  std::vector<SspParmRow> rows;
  stateRows(run.model, source, rows);
  trendRows(run.model, source, rows);
  irregRows(run.model, rows);
  deplagRows(run.model, rows);
  return rows;
}

}  // namespace ssm
