// The ParameterEstimates rows of a stored-model run.
#include "procs/statespace/stored/run_parameter_rows.h"

#include <algorithm>
#include <string>

#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/output/transformed_estimates.h"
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

using Items = SspComponentParmItems;

// A matrix option's free elements when they are the parameters the layout created for it.
SspParmGroup group(const SspModelPart& model, const SspMatrixSpec& spec, int32_t columns) {
  if (!ownParameters(model, spec.values, spec.firstElementParameter, spec.freeElements))
    return {};
  return {spec.form, spec.freeElements, spec.firstElementParameter, columns};
}

void stateItems(const SspModelPart& model, Items& items) {
  for (int32_t b = 0; b < model.stateCount && model.stateRecords != nullptr; ++b) {
    const SspElement& el = model.stateRecords[b];
    if (el.used == 0) continue;
    Items::State s;
    s.name = sspRunSymbolName(el.name);
    s.width = el.width;
    s.seriesCount = el.seriesCount;
    s.general = el.kind == kSspStateGeneral;
    if (el.kind == kSspStateCycle) {
      if (el.rhoSymbol == nullptr && ownParameter(model, el.rhoParm)) s.rho = el.rhoParm;
      if (el.periodSymbol == nullptr && ownParameter(model, el.periodParm)) s.period = el.periodParm;
    }
    if (el.kind == kSspStateVarma && el.arma != nullptr) s.varma = &el.arma->spec;
    s.transition = group(model, el.transition, 0);
    s.cov1 = group(model, el.cov1, el.cov1.order);
    s.cov = group(model, el.cov, el.cov.rank);
    s.slopeCov = group(model, el.slopeCov, el.slopeCov.rank);
    items.states.push_back(std::move(s));
  }
}

// A slot whose values are parameters the layout created (n of them).
bool freeSlot(const SspModelPart& model, const SspTrendParmSlot& slot, int32_t n) {
  return slot.fixed == 0 && slot.symbol == nullptr &&
         ownParameters(model, slot.values, slot.firstParm, n);
}

void trendItems(const SspModelPart& model, Items& items) {
  for (int32_t k = 0; k < model.trendCount && model.trendRecords != nullptr; ++k) {
    const SspTrend& t = model.trendRecords[k];
    if (t.used == 0) continue;
    Items::Trend r;
    r.name = sspRunSymbolName(t.name);
    for (int32_t s = 0; s < t.crossSymbols.count && t.crossSymbols.entries != nullptr; ++s)
      r.crossNames.push_back(sspRunSymbolName(t.crossSymbols.entries[s]));
    r.kind = t.kind;
    r.order = t.order;
    // One value per slot for all series when they share their parameters.
    r.series = t.shared != 0 ? 1 : std::max(1, t.seriesCount);
    const auto slot = [&](SspTrendSlot which, const SspTrendParmSlot* values) {
      if (values != nullptr && freeSlot(model, *values, r.series))
        r.first[static_cast<int32_t>(which)] = values->firstParm;
    };
    slot(SspTrendSlot::Variance, &t.variance);
    slot(SspTrendSlot::SlopeVariance, &t.slopeVariance);
    slot(SspTrendSlot::Damping, &t.damping);
    slot(SspTrendSlot::InitialLevel, t.initialVarianceGiven != 0 ? &t.initialVariance : nullptr);
    slot(SspTrendSlot::InitialSlope,
         t.initialVarianceGiven != 0 ? &t.secondInitialVariance : nullptr);
    for (int32_t s = 0; s < r.series && t.series != nullptr; ++s)
      r.armaTerms.push_back(&t.series[s].term);
    items.trends.push_back(std::move(r));
  }
}

// The variance parameter of IRREG item i: the unnamed parameter whose record it owns.
int32_t irregularParm(const SspModelPart& model, int32_t i) {
  for (int32_t at = 0; at < model.unnamedParmCount && model.unnamedParmRecords != nullptr; ++at) {
    const SspBuiltinParm& p = model.unnamedParmRecords[at];
    if (p.place.ownerKind == kSspOwnerIrreg && p.place.owner == i && p.place.parmClass == 0)
      return model.namedParmCount + at;
  }
  return -1;
}

void irregItems(const SspModelPart& model, Items& items) {
  for (int32_t i = 0; i < model.irregCount && model.irregRecords != nullptr; ++i) {
    const SspIrregular& irr = model.irregRecords[i];
    if (irr.used == 0 || irr.varianceSymbol != nullptr || irr.varianceFixed != 0) continue;
    const int32_t parm = irregularParm(model, i);
    if (ownParameter(model, parm)) items.irregulars.push_back({sspRunSymbolName(irr.name), parm});
  }
}

void deplagItems(const SspModelPart& model, Items& items) {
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
      for (int32_t l = 0; l < x->lagCount[cell]; ++l)
        if (ownParameter(model, x->firstParm[cell] + l))
          items.lags.push_back({component, response, x->lagLists[cell][l], x->firstParm[cell] + l});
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
  for (int32_t b = 0; b < model.stateCount; ++b) {
    SspElement& el = model.stateRecords[b];
    if (el.used != 0 && el.kind == kSspStateVarma && el.arma != nullptr)
      sspVarmaSpecAtValues(el.arma->spec, model.parmValues);
  }
}

std::vector<SspParmRow> sspRunComponentParmRows(const SspRunModel& run,
                                                const SspParmSource& source) {
  Items items;
  stateItems(run.model, items);
  trendItems(run.model, items);
  irregItems(run.model, items);
  deplagItems(run.model, items);
  return sspComponentParmRowsOf(items, source);
}

}  // namespace ssm
