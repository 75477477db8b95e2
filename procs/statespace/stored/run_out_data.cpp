// The stored-model and scoring paths' OUT= data set.
#include "procs/statespace/stored/run_out_data.h"

#include <algorithm>
#include <string>

#include "procs/statespace/frame/step_messages.h"
#include "procs/statespace/output/obs_columns.h"
#include "procs/statespace/smoothing/component_values.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_item_records.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/run_output_view.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// The IRREG item of response k whose columns the data set shows (its index), or -1.
int32_t responseIrregular(const SspRunModel& run, int32_t k) {
  const SspResponse& r = run.model.responses[k];
  if (r.irregCount <= 0 || r.irregs == nullptr || r.irregs[0] == nullptr ||
      r.irregs[0]->used == 0 || run.model.irregRecords == nullptr)
    return -1;
  for (int32_t i = 0; i < run.model.irregCount; ++i)
    if (&run.model.irregRecords[i] == r.irregs[0]) return i;
  return -1;
}

// Whether COMP item i has values, by the rule of both paths.
bool compHasValues(const SspRunModel& run, int32_t i) {
  const SspCompItem& c = run.model.compRecords[i];
  const bool known = run.model.stateRecords != nullptr && c.blockIndex >= 0 &&
                     c.blockIndex < run.model.stateCount;
  return sspCompGetsValues(c.used != 0, c.isTrend != 0,
                           known && run.model.stateRecords[c.blockIndex].noStateElements == 0);
}

// The per-value arrays of the current BY group, or null when the group's arrays do not cover
// rows * R values.
struct GroupArrays {
  const SspRunResults* results = nullptr;
  const SspRunItemModel* items = nullptr;
  const double* actual = nullptr;
};
GroupArrays groupArrays(const SspRunModel& run) {
  GroupArrays g;
  const int64_t values = int64_t{std::max(0, run.data.rowCount)} * run.model.responseCount;
  if (run.results != nullptr && run.results->valueCount == values) g.results = run.results;
  g.items = run.itemValues;
  const SspRunObservations* o = run.observations;
  if (o != nullptr && o->responses != nullptr && o->responseCount == run.model.responseCount &&
      o->timeCount == run.data.rowCount)
    g.actual = o->responses;
  return g;
}

// The observation columns with the current group's arrays (names alone before any group).
SspOutObsModel obsModel(const SspContext& context, const SspRunModel& run) {
  SspOutObsModel model;
  sspOutObsOptions(context, model);
  const GroupArrays g = groupArrays(run);
  const SspRunResults* res = g.results;
  const SspRunItemModel* items = g.items;
  for (int32_t k = 0; k < run.model.responseCount && run.model.responses != nullptr; ++k) {
    SspOutObsResponse s;
    sspNameOutResponse(context, sspRunSymbolName(run.model.responses[k].name), s);
    s.actual = g.actual;
    if (res != nullptr) {
      s.predicted = res->predictedValue;
      s.predictedVariance = res->predictedVariance;
      s.residual = res->residual;
      s.aoEstimate = res->aoEstimate;
      s.aoVariance = res->aoVariance;
    }
    if (items != nullptr && res != nullptr) {
      s.smoothed = items->smoothedSignal;
      s.smoothedVariance = items->smoothedSignalVariance;
    }
    const int32_t i = responseIrregular(run, k);
    if (i >= 0) {
      s.irregularName = sspRunSymbolName(run.model.irregRecords[i].name);
      // Held in the state, it has its own values per time point; else per value.
      const SspRunIrregRows* own = items != nullptr && items->irregs != nullptr &&
                                           i < items->irregCount &&
                                           items->irregs[i].smoothedValue != nullptr
                                       ? &items->irregs[i]
                                       : nullptr;
      s.irregularPerTime = own != nullptr;
      s.irregularValue = own != nullptr ? own->smoothedValue
                         : res != nullptr ? res->irregularValue
                                          : nullptr;
      s.irregularVariance = own != nullptr ? own->smoothedVariance
                            : res != nullptr ? res->irregularVariance
                                             : nullptr;
    }
    model.responses.push_back(s);
  }
  model.stateDim = run.model.stateDim;
  if (res != nullptr && items != nullptr) {
    model.shockChiSq = res->shockChiSq;
    model.valueOffsets = items->offsets;
  }
  const bool arrays = res != nullptr && items != nullptr;
  for (int32_t i = 0; i < run.model.trendCount && run.model.trendRecords != nullptr; ++i) {
    if (run.model.trendRecords[i].used == 0) continue;
    SspOutObsItem item{sspRunSymbolName(run.model.trendRecords[i].name)};
    if (arrays && items->trends != nullptr && i < items->trendCount) {
      const SspRunTrendRows& t = items->trends[i];
      item = {item.name, t.filteredValue, t.filteredVariance, t.smoothedValue, t.smoothedVariance};
    }
    model.items.push_back(item);
  }
  for (int32_t i = 0; i < run.model.compCount && run.model.compRecords != nullptr; ++i) {
    if (!compHasValues(run, i)) continue;
    SspOutObsItem item{sspRunSymbolName(run.model.compRecords[i].name)};
    if (arrays && items->comps != nullptr && i < items->compCount) {
      const SspRunCompRows& c = items->comps[i];
      item = {item.name, c.filteredValue, c.filteredVariance, c.smoothedValue, c.smoothedVariance};
    }
    model.items.push_back(item);
  }
  for (int32_t i = 0; i < run.evalCount && run.evalRecords != nullptr; ++i) {
    SspOutObsItem item{sspRunSymbolName(run.evalRecords[i].name)};
    if (arrays && items->evals != nullptr && i < items->evalCount) {
      const SspRunEvalRows& e = items->evals[i];
      item = {item.name, e.filteredValue, e.filteredVariance, e.smoothedValue, e.smoothedVariance};
    }
    model.items.push_back(item);
  }
  return model;
}

}  // namespace

int32_t sspCollectExecutorSymbols(HostProgramSymbol* const* symbols, int32_t count,
                                  std::vector<SspExeSymbol*>& out, KinbexProgram* program) {
  if (program == nullptr || program->ops == nullptr || program->ops->findSymbol == nullptr)
    return count > 0 ? -1 : 0;
  for (int32_t i = 0; i < count; ++i) {
    const HostProgramSymbol* s = symbols[i];
    SspExeSymbol* x =
        s != nullptr ? program->ops->findSymbol(program, s->name, s->length, 0) : nullptr;
    if (x == nullptr) return -1;
    out.push_back(x);
  }
  return 0;
}

void sspCreateOutDataB(SspContext& c, const SspRunModel& run) {
  ProcHost* host = c.host;
  if (c.decls.outputDecl == nullptr || c.decls.outputDecl->out.set == 0 ||
      c.decls.outputDecl->out.name == nullptr)
    return;
  if (host == nullptr || host->createOutput == nullptr || host->putRow == nullptr ||
      host->closeOutput == nullptr || host->variableName == nullptr ||
      host->variableKind == nullptr || c.data.inputData.handle == nullptr)
    return;
  if (c.output.outputDataSets == nullptr) c.output.outputDataSets = new SspOutputDataSets;
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets->out.open()) return;
  SspOutColumnsView view;
  view.idVariable = run.idInfo.variable > 0 ? run.idInfo.variable - 1 : -1;
  sets->programVariables.clear();
  sets->executorVariables.clear();
  if (c.decls.outputDecl->programVariables != 0) {
    // The compiler's variables the executor knows, up to the first it does not.
    std::vector<HostProgramSymbol*> variables = sspOutProgramVariables(c);
    sspCollectExecutorSymbols(variables.data(), static_cast<int32_t>(variables.size()),
                              sets->executorVariables, run.program);
    variables.resize(sets->executorVariables.size());
    sets->programVariables = variables;
  }
  view.programVariables.assign(sets->programVariables.begin(), sets->programVariables.end());
  view.model = obsModel(c, run);
  SspOutDataTable table;
  sspDefineOutColumns(c, table, view);
  sets->out = std::move(table);
  if (!sets->out.create(c, c.decls.outputDecl->out.name)) sets->refused = true;
}

SspOutRowsView sspRunOutRowsView(const SspContext& c, const SspRunModel& run) {
  SspOutRowsView view;
  const SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  const GroupArrays g = groupArrays(run);
  view.ready = sets != nullptr && sets->out.open() && c.decls.outputDecl != nullptr &&
               g.results != nullptr && g.items != nullptr && g.items->offsets != nullptr;
  if (!view.ready) return view;
  view.model = obsModel(c, run);
  view.rows = std::max(0, run.data.rowCount);
  view.times = std::max(1, g.results->timeCount);
  const bool withId = run.data.idVariable != 0 && run.data.timeValues != nullptr;
  view.firstRowOfTime = withId && g.items->hasId != 0 ? g.items->timeObservation : nullptr;
  view.idColumn = run.idInfo.variable > 0;
  view.idValues = withId ? run.data.timeValues : nullptr;
  const std::vector<SspExeSymbol*>& variables = sets->executorVariables;
  view.programColumns = variables.size();
  const SspItemProgramHooks& program = g.items->program;
  view.programRow = [&variables, &program, &run, withId](int32_t k, double* v) {
    // The program runs for the row so that its variables hold that row's values.
    if (program.runAt != nullptr) {
      int32_t problems = 0;
      const int32_t status =
          program.runAt(program.user, k, withId ? run.data.timeValues[k] : kRtMissing, &problems);
      if (status != 0) return status;
    }
    for (const SspExeSymbol* x : variables)
      *v++ = program.symbolValue != nullptr ? program.symbolValue(program.user, x) : kRtMissing;
    return 0;
  };
  return view;
}

}  // namespace ssm
