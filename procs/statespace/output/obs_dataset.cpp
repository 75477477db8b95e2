// The OUT= data set: per observation its number, the ID value, and per response the observed
// value, the one-step-ahead prediction, residual, standard error and limits, the smoothed value
// with its standard error, the additive-outlier estimate with its standard error, and for a
// response with an observation error outside the state the smoothed error with its limits; with
// the maximal-shock option the shock statistic of the time point; then for every TREND item the
// model uses, every COMP item with values and every EVAL item its one-step-ahead (filtered) value
// and standard error and its smoothed value with standard error and limits. With OUTPUT PDV the
// program's own numeric variables come before Obs, as the program computes them for each row.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "procs/statespace/smoothing/component_values.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/output/dataset_table.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/obs_columns.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// The IRREGULAR term of a response whose values the data set shows, or null.
const SspIrregDecl* linkedIrregular(const SspStatementDecls& decls, int32_t response) {
  const SspModelDecl& model = decls.modelDecls[response];
  if (model.irregTermCount <= 0 || decls.irregDecls == nullptr || model.irregTerm < 0 ||
      model.irregTerm >= decls.irregDeclCount)
    return nullptr;
  const SspIrregDecl& irregular = decls.irregDecls[model.irregTerm];
  return irregular.used != 0 ? &irregular : nullptr;
}

// A TREND, COMP or EVAL item with columns of its own: its name and the smoothing stage's
// per-value arrays (null before the stage has run).
struct ItemValues {
  const HostProgramSymbol* name;
  const double *filtValue, *filtVar, *smoothValue, *smoothVar;
};

// The items in column order: the TREND items the model uses, the COMP items that get values (a
// COMP item of a STATE block held among the augmented columns has none), every EVAL item. The
// same tests decide which arrays the smoothing stage allocates.
std::vector<ItemValues> itemsWithColumns(const SspContext& c) {
  std::vector<ItemValues> out;
  for (int32_t i = 0; i < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++i) {
    const SspTrendDecl& d = c.decls.trendDecls[i];
    if (d.used != 0) out.push_back({d.name, d.filtValue, d.filtVar, d.smoothValue, d.smoothVar});
  }
  for (int32_t i = 0; i < c.decls.compDeclCount && c.decls.compDecls != nullptr; ++i) {
    const SspCompDecl& d = c.decls.compDecls[i];
    if (sspCompHasValues(c, d))
      out.push_back({d.name, d.filtValue, d.filtVar, d.smoothValue, d.smoothVar});
  }
  for (int32_t i = 0; i < c.decls.evalDeclCount && c.decls.evalDecls != nullptr; ++i) {
    const SspEvalDecl& d = c.decls.evalDecls[i];
    out.push_back({d.name, d.filtValue, d.filtVar, d.smoothValue, d.smoothVar});
  }
  return out;
}

// The observation columns' sources on the main path.
SspOutObsModel obsModel(const SspContext& c) {
  SspOutObsModel model;
  sspOutObsOptions(c, model);
  const auto* setup = static_cast<const SspFilterSetup*>(c.model.filterData);
  const double* observed =
      setup != nullptr && setup->observations != nullptr ? setup->observations->responses : nullptr;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    SspOutObsResponse s;
    sspNameOutResponse(c, sspSymbolName(c.decls.modelDecls[r].response), s);
    s.actual = observed;
    s.predicted = c.smoothing.predicted;
    s.predictedVariance = c.smoothing.predictedVar;
    s.residual = c.smoothing.residual;
    s.smoothed = c.smoothing.smoothedSignal;
    s.smoothedVariance = c.smoothing.smoothedSignalVar;
    s.aoEstimate = c.smoothing.aoEstimate;
    s.aoVariance = c.smoothing.aoVariance;
    if (const SspIrregDecl* irregular = linkedIrregular(c.decls, r)) {
      // An observation error held in the state has its smoothed values per time point, with
      // the component values; one outside it has them per value.
      s.irregularName = sspSymbolName(irregular->name);
      s.irregularPerTime = irregular->carriedInState != 0;
      s.irregularValue = s.irregularPerTime ? irregular->smoothValue : c.smoothing.irregEstimate;
      s.irregularVariance = s.irregularPerTime ? irregular->smoothVar : c.smoothing.irregVariance;
    }
    model.responses.push_back(s);
  }
  model.stateDim = c.model.stateDim;
  model.shockChiSq = c.smoothing.maxShockChiSq;
  model.valueOffsets = c.smoothing.valueOffsets;
  for (const ItemValues& item : itemsWithColumns(c))
    model.items.push_back({sspSymbolName(item.name), item.filtValue, item.filtVar,
                           item.smoothValue, item.smoothVar});
  return model;
}

bool sameSymbol(const HostProgramSymbol* a, const HostProgramSymbol* b) {
  return a != nullptr && b != nullptr &&
         (a == b || (a->length == b->length && a->kind == b->kind &&
                     std::memcmp(a->name, b->name, a->length) == 0));
}

// The names the program's own variables exclude: the ID, the declarations' names (EVAL, TREND,
// STATE, COMP with the TREND a COMP refers to, IRREGULAR), the responses, the procedure's zero
// symbol and the automatic variables the program has.
std::vector<const HostProgramSymbol*> excludedSymbols(const SspContext& c) {
  std::vector<const HostProgramSymbol*> out{c.decls.idSymbol};
  if (c.zeroSymbolDefined != 0) out.push_back(c.zeroSymbol);
  for (int32_t k = 0; k < c.decls.evalDeclCount && c.decls.evalDecls != nullptr; ++k)
    out.push_back(c.decls.evalDecls[k].name);
  for (int32_t k = 0; k < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++k)
    out.push_back(c.decls.trendDecls[k].name);
  for (int32_t k = 0; k < c.decls.stateDeclCount && c.decls.stateDecls != nullptr; ++k)
    out.push_back(c.decls.stateDecls[k].name);
  for (int32_t k = 0; k < c.decls.compDeclCount && c.decls.compDecls != nullptr; ++k) {
    out.push_back(c.decls.compDecls[k].name);
    out.push_back(c.decls.compDecls[k].stateSymbol);
  }
  for (int32_t k = 0; k < c.decls.irregDeclCount && c.decls.irregDecls != nullptr; ++k)
    out.push_back(c.decls.irregDecls[k].name);
  for (int32_t k = 0; k < c.decls.modelCount && c.decls.modelDecls != nullptr; ++k)
    out.push_back(c.decls.modelDecls[k].response);
  const HostCompilerOps* ops = c.compilerOps;
  if (ops != nullptr && ops->findSymbol != nullptr && c.compiler != nullptr)
    for (const char* name : {"_N_", "_ERROR_", "_LIST_", "_DELTA_", "_I_", "_DER_"})
      if (const HostProgramSymbol* s =
              ops->findSymbol(name, static_cast<int32_t>(std::strlen(name)), c.compiler))
        out.push_back(s);
  return out;
}

}  // namespace

std::vector<HostProgramSymbol*> sspOutProgramVariables(const SspContext& c) {
  std::vector<HostProgramSymbol*> out;
  const HostCompilerOps* ops = c.compilerOps;
  if (ops == nullptr || ops->firstSymbol == nullptr || c.compiler == nullptr) return out;
  const std::vector<const HostProgramSymbol*> excluded = excludedSymbols(c);
  for (HostProgramSymbol* s = ops->firstSymbol(c.compiler); s != nullptr; s = s->next) {
    if (s->kind != 0 || s->type != 'n' || s->value == nullptr) continue;
    if (std::none_of(excluded.begin(), excluded.end(),
                     [&](const HostProgramSymbol* e) { return sameSymbol(s, e); }))
      out.push_back(s);
  }
  return out;
}

namespace {

// Runs the program for row k of time point `point`, so that its variables hold what it computes
// for that row (_ID_DELTA_ the gap before the time point, 1 at the first): 0, the run's host
// status, or 1 when the program set its error flag.
int32_t runProgramForRow(SspContext& c, int32_t k, int32_t point) {
  const HostCompilerOps* ops = c.compilerOps;
  if (ops == nullptr || c.compiler == nullptr || ops->run == nullptr) return 0;
  if (ops->newObs != nullptr) ops->newObs(c.compiler);
  if (c.data.idDeltaSymbol != nullptr && c.data.idDeltaSymbol->value != nullptr)
    *c.data.idDeltaSymbol->value = sspGapBefore(c, point);
  sspPlaceObservation(c, k);
  HostRunResult result{};
  ops->run(c.compiler, &result);
  if (result.status != 0) return result.status;
  return result.errorFlag != 0 ? 1 : 0;
}

}  // namespace

void sspDefineOutColumns(SspContext& c, SspOutDataTable& table, const SspOutColumnsView& view) {
  table.begin(c);
  if (view.idVariable >= 0) table.addInput(c, view.idVariable);
  for (const HostProgramSymbol* symbol : view.programVariables) {
    if (symbol->dataVariable >= 1)
      table.addInput(c, symbol->dataVariable - 1);
    else
      table.addNamed(sspSymbolName(symbol));
  }
  sspAddOutObsColumns(table, view.model, &c);
}

void sspDefineOutData(SspContext& c, SspOutDataTable& table,
                      std::vector<HostProgramSymbol*>& variables) {
  variables.clear();
  if (c.decls.outputDecl->programVariables != 0) variables = sspOutProgramVariables(c);
  SspOutColumnsView view;
  view.idVariable = c.decls.idCount > 0 && c.decls.idVar > 0 ? c.decls.idVar - 1 : -1;
  view.programVariables.assign(variables.begin(), variables.end());
  view.model = obsModel(c);
  sspDefineOutColumns(c, table, view);
}

SspOutRowsView sspOutRowsViewOf(SspContext& c) {
  SspOutRowsView view;
  const SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  view.ready = sets != nullptr && sets->out.open() && c.decls.outputDecl != nullptr &&
               c.smoothing.predicted != nullptr && c.smoothing.valueOffsets != nullptr;
  if (!view.ready) return view;
  view.model = obsModel(c);
  const int32_t m = std::max(c.decls.modelCount, 1);
  view.rows = static_cast<int32_t>(c.smoothing.smoothValueCount / m);
  const SspEngineBinding* binding = sspEngineOf(c);
  view.times = binding != nullptr ? binding->layout.n : view.rows;
  view.firstRowOfTime = c.data.timeStartObs;
  view.idColumn = c.decls.idCount > 0 && c.decls.idVar > 0;
  view.idValues = c.data.idValues;
  const std::vector<HostProgramSymbol*>& variables = sets->programVariables;
  view.programColumns = variables.size();
  view.programRow = [&c, &variables,
                     points = sspOutRowTimePoints(view.firstRowOfTime, view.rows, view.times)](
                        int32_t k, double* v) {
    const int32_t run = runProgramForRow(c, k, points[static_cast<size_t>(k)]);
    if (run != 0) return run;
    for (const HostProgramSymbol* s : variables) *v++ = *s->value;
    return 0;
  };
  return view;
}

}  // namespace ssm
