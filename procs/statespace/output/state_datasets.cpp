// The OUTPUT statement's per-time state data set (OUTSTATE$=) and the augmented-estimate data set
// (OUTDELTA$=). The state data set has, per filter time point, the observation number and ID of
// the time point's first observation, the smoothed state, its packed covariance, the smoothed
// state disturbance and its packed covariance; its rows come from one more filter and smoother
// pass at the final parameter values, the smoother going backwards in time. The augmented-
// estimate data set has one row per BY group: the diffuse vector's estimate (the diffuse
// elements of the state, then the responses' regression coefficients) and its packed
// covariance, as the filter left them.
#include <string>
#include <vector>

#include "procs/statespace/likelihood/filter_binding.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/model/model_services.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/dataset_table.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "runtime/missing.h"
#include "statespace/smoother.h"

namespace ssm {
namespace {

// A name and an element number for each position of a vector (the state or the diffuse
// vector), with the message of the label: positions no declaration claims keep an empty name.
struct Element {
  std::string item;
  int32_t k = 0;
  int32_t label = 0;
};

void claim(std::vector<Element>& elements, int32_t first, int32_t count, const std::string& item,
           int32_t label) {
  for (int32_t e = 0; e < count; ++e) {
    const int64_t position = int64_t{first} + e;
    if (first < 0 || position >= static_cast<int64_t>(elements.size())) return;
    elements[static_cast<size_t>(position)] = {item, e + 1, label};
  }
}

// The state vector by declaration: STATE blocks held in the state, then TREND components.
std::vector<Element> stateElements(const SspContext& c) {
  std::vector<Element> elements(static_cast<size_t>(std::max(c.model.stateDim, 0)));
  for (int32_t k = 0; k < c.decls.stateDeclCount && c.decls.stateDecls != nullptr; ++k) {
    const SspStateDecl& s = c.decls.stateDecls[k];
    if (s.used != 0 && s.noStateElements == 0)
      claim(elements, s.firstStateIndex, s.width, sspSymbolName(s.name), 1500);
  }
  for (int32_t k = 0; k < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++k) {
    const SspTrendDecl& t = c.decls.trendDecls[k];
    if (t.used != 0) claim(elements, t.firstStateIndex, t.width, sspSymbolName(t.name), 1503);
  }
  return elements;
}

// The diffuse vector by declaration: diffuse elements of STATE blocks and TREND components, then
// the regression coefficients of every response (label 0 marks a regression variable).
std::vector<Element> augmentedElements(const SspContext& c) {
  std::vector<Element> elements(static_cast<size_t>(std::max(c.model.augDim, 0)));
  for (int32_t k = 0; k < c.decls.stateDeclCount && c.decls.stateDecls != nullptr; ++k) {
    const SspStateDecl& s = c.decls.stateDecls[k];
    if (s.used != 0)
      claim(elements, s.firstAugmentationColumn, s.diffuseCount, sspSymbolName(s.name), 1509);
  }
  for (int32_t k = 0; k < c.decls.trendDeclCount && c.decls.trendDecls != nullptr; ++k) {
    const SspTrendDecl& t = c.decls.trendDecls[k];
    if (t.used != 0)
      claim(elements, t.firstAugmentationColumn, t.diffuseCount, sspSymbolName(t.name), 1509);
  }
  for (int32_t m = 0; m < c.decls.modelCount && c.decls.modelDecls != nullptr; ++m) {
    const SspModelDecl& model = c.decls.modelDecls[m];
    for (int32_t j = 0; j < model.regressionVariables.count; ++j) {
      const int64_t position = int64_t{model.firstAugColumn} + j;
      if (model.firstAugColumn < 0 || position >= static_cast<int64_t>(elements.size())) break;
      elements[static_cast<size_t>(position)] = {
          sspSymbolName(model.regressionVariables.items[j]), 0, 0};
    }
  }
  return elements;
}

void addPackedColumns(SspOutDataTable& table, int32_t n, int32_t name, int32_t label) {
  for (int32_t r = 1; r <= n; ++r)
    for (int32_t col = 1; col <= r; ++col) {
      const std::vector<std::string> args{std::to_string(r), std::to_string(col)};
      table.add(sspMessageText(name, args), sspMessageText(label, args));
    }
}

// The state vector's own columns: a name for a position no declaration claims.
std::string itemOf(const Element& e) { return e.item.empty() ? std::string("State") : e.item; }

// The smoother's per-time output: one row, written at once.
void stateRow(FilterRun* run, const SmootherStoredState*, const SmootherCumulants*,
              const SmoothedStateRecord* smoothed) {
  SspContext& c = *static_cast<SspContext*>(run->userContext);
  SspEngineBinding* b = sspEngineOf(c);
  if (b == nullptr) return;
  const int32_t t = b->smootherTime--;
  if (t < 0) return;
  sspPutStateRow(c, t, {c.data.timeStartObs, c.data.idValues, c.data.nObs}, smoothed);
}

}  // namespace

int32_t sspPutStateRow(SspContext& c, int32_t t, const SspStateRowTimes& times,
                       const SmoothedStateRecord* smoothed) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr || smoothed == nullptr || t < 0) return 0;
  const int32_t observation = times.firstRowOfTime != nullptr ? times.firstRowOfTime[t] : t;
  const double id = times.idValues != nullptr && observation >= 0 && observation < times.rows
                        ? times.idValues[observation]
                        : kRtMissing;
  SspOutDataTable& table = sets->state;
  const int32_t a = smoothed->a;
  const int64_t packed = int64_t{a} * (a + 1) / 2;
  const int64_t blocks = 2 * (a + packed);
  // The columns tell whether the data set has the ID column; a row never takes more values
  // than its columns hold.
  const bool withId = table.valueCount() == 2 + blocks;
  if (!withId && table.valueCount() != 1 + blocks) return 0;
  double* v = table.values();
  *v++ = observation + 1;
  if (withId) *v++ = id;
  const StateDisturbances* d = smoothed->stateDisturbances;
  for (int64_t i = 0; i < a; ++i) *v++ = smoothed->x[i];
  for (int64_t i = 0; i < packed; ++i) *v++ = smoothed->V[i];
  for (int64_t i = 0; i < a; ++i) *v++ = d != nullptr ? d->eta[i] : kRtMissing;
  for (int64_t i = 0; i < packed; ++i) *v++ = d != nullptr ? d->covariance[i] : kRtMissing;
  return table.put(c);
}

int32_t sspPutAuxRow(SspContext& c, int32_t d, const double* estimates,
                     const double* covariance) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr || !sets->aux.open() || d <= 0) return 0;
  SspOutDataTable& table = sets->aux;
  const int64_t packed = int64_t{d} * (d + 1) / 2;
  if (table.valueCount() != d + packed) return 0;
  table.setByValues(c, c.data.byFirstRow);
  double* v = table.values();
  for (int64_t i = 0; i < d + packed; ++i)
    v[i] = i < d ? (estimates != nullptr ? estimates[i] : kRtMissing)
                 : (covariance != nullptr ? covariance[i - d] : kRtMissing);
  return table.put(c);
}

void sspDefineStateOutData(SspContext& c, SspOutDataTable& table) {
  table.begin(c);
  const int32_t a = c.model.stateDim;
  if (a <= 0) return;
  table.add("Obs", sspMessageText(1001));
  if (c.decls.idCount > 0 && c.decls.idVar > 0) table.addInput(c, c.decls.idVar - 1);
  const std::vector<Element> elements = stateElements(c);
  for (int32_t i = 0; i < a; ++i) {
    const Element& e = elements[static_cast<size_t>(i)];
    const std::string k = std::to_string(e.k > 0 ? e.k : i + 1);
    const std::string item = itemOf(e);
    table.add(sspMessageText(1501, {std::to_string(i + 1), item, k}),
              e.label == 1503 ? sspMessageText(1503, {k, item}) : sspMessageText(1500, {item, k}));
  }
  addPackedColumns(table, a, 1502, 1504);
  for (int32_t j = 0; j < a; ++j) {
    const Element& e = elements[static_cast<size_t>(j)];
    const std::string k = std::to_string(e.k > 0 ? e.k : j + 1);
    const std::string item = itemOf(e);
    table.add(sspMessageText(1506, {std::to_string(j + 1), item, k}),
              sspMessageText(1505, {k, item}));
  }
  addPackedColumns(table, a, 1507, 1508);
}

void sspDefineAuxOutData(SspContext& c, SspOutDataTable& table) {
  table.begin(c);
  const int32_t d = c.model.augDim;
  if (d <= 0) return;
  const std::vector<Element> elements = augmentedElements(c);
  for (int32_t i = 0; i < d; ++i) {
    const Element& e = elements[static_cast<size_t>(i)];
    const std::string number = std::to_string(i + 1);
    if (e.label == 0 && !e.item.empty()) {
      table.add(sspMessageText(1514, {number, e.item}), sspMessageText(1513, {e.item}));
    } else {
      const std::string item = e.item.empty() ? std::string("Delta") : e.item;
      const std::string k = std::to_string(e.k > 0 ? e.k : i + 1);
      table.add(sspMessageText(1510, {number, item, k}), sspMessageText(1509, {k, item}));
    }
  }
  addPackedColumns(table, d, 1511, 1512);
}

int32_t sspRunStatePass(SspContext& c, const SspStatePassSteps& steps) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr || steps.run == nullptr) return 0;
  sets->state.setByValues(c, c.data.byFirstRow);
  int32_t status = steps.prepare();
  if (status != 0) return status;
  FilterRun& run = *steps.run;
  steps.clear(run);
  status = steps.filter(run);
  if (status != 0) return status;
  steps.clear(run);
  run.smootherOutput = steps.row;
  run.smoothedState = 1;
  run.smoothedDisturbances = 1;
  status = steps.rebuild();
  return status != 0 ? status : ssnSmoother(steps.system, steps.data, &run);
}

int32_t sspStateOutPass(SspContext& c) {
  SspOutputDataSets* sets = sspOutputDataSetsOf(c);
  if (sets == nullptr || !sets->state.open()) return 0;
  SspEngineBinding* b = sspEngineOf(c);
  FilterSystem* system = sspFilterSystemOf(c);
  FilterData* data = sspFilterDataOf(c);
  if (b == nullptr || b->workspace == nullptr || system == nullptr || data == nullptr)
    return kSspEngineNoRecords;
  // The system at the final values, then a filter pass that keeps what the smoother reads (no
  // collapse while filtering, as in the smoothing stage), then the smoother with the row writer.
  SspStatePassSteps steps;
  steps.system = system;
  steps.data = data;
  steps.run = &b->run;
  steps.prepare = [&c] {
    sspLoadParameterValues(c);
    int32_t status = sspRunProgramOnce(c);
    if (status == 0) status = sspSystemAtTime(0, 0.0, 1, 0, c);
    if (status == 0) status = sspPrepareLikelihood(c, 1);
    return status;
  };
  steps.clear = [&c](FilterRun& run) {
    sspResetFilterRun(c);
    run.userContext = &c;
  };
  steps.filter = [&c, system, data](FilterRun& run) { return sspFilterPass(c, system, data, &run); };
  steps.rebuild = [&c, b] {
    b->smootherTime = b->layout.n - 1;
    return sspSystemAtTime(0, 0.0, 1, 1, c);
  };
  steps.row = stateRow;
  return sspRunStatePass(c, steps);
}

int32_t sspFillAuxOutData(SspContext& c) {
  return sspPutAuxRow(c, c.model.augDim, c.estimation.diffuseEstimates,
                      c.estimation.diffuseCovariance);
}

}  // namespace ssm
