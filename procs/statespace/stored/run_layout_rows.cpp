// The response pass of the stored-model layout (the lagged responses' states, coefficients and
// rows among it) and its closing steps, by the rules both paths share (model/response_places.h,
// model/lag_states.h, model/builtin_parms.h, model/system_assembly.h).
#include <vector>

#include "procs/statespace/model/lag_states.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/model/response_places.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/stored/run_layout_parts.h"
#include "statespace/sparse_rows.h"
#include "tidemark/host/abi.h"

namespace ssm {
namespace {

// The number of lag states of response j (0 when it is not lagged).
int32_t lagStates(const SspModelPart& model, int32_t j) {
  const SspLagTable* x = model.deplagStructure;
  if (x == nullptr || j >= x->n || x->takesPart == nullptr || x->takesPart[j] == 0 ||
      x->largestLagUsed == nullptr)
    return 0;
  return x->largestLagUsed[j] > 0 ? x->largestLagUsed[j] : 0;
}

}  // namespace

int32_t sspLagRows(int32_t t0, SspRunSystem& system, int32_t& k, SspModelPart& model) {
  SspLagTable* table = model.deplagStructure;
  if (table == nullptr || table->n <= 0) return 0;
  SspLagTable& x = *table;
  const int32_t n = x.n;
  const auto lagged = [&](int32_t i) { return x.takesPart != nullptr && x.takesPart[i] != 0; };
  const auto lagsOf = [&](int32_t i) {
    return x.largestLagUsed != nullptr ? x.largestLagUsed[i] : 0;
  };
  if (!sspPlaceLagStates(sspLagStatesOf(x), t0)) return kSspEntriesNoRoom;  // a lag past the states
  // Free coefficients: one parameter per lag of a free pair, numbered as both paths number them.
  SspRunParmCursor cursor{model, k};
  if (!sspNumberFreeLags(sspRunParmStore(cursor), sspLagStatesOf(x))) return kSspEntriesNoRoom;
  // The rows: per lagged response its first lag row, then the shift rows.
  SspTransitionRows rows(system);
  for (int32_t i = 0; i < n; ++i)
    if (lagged(i) && lagsOf(i) > 0) sspLayLagRows(sspLagStatesOf(x), i, t0, rows.sink());
  if (!rows.ok()) return kSspEntriesNoRoom;
  return 0;
}

int32_t sspLayoutResponses(SspModelPart& model, SspLayoutInputs& in, SspRunLayout& L, int32_t& e,
                           int32_t& c, int32_t& k) {
  SspRunSystem& s = L.system;
  const int32_t t0 = e;
  L.signalStates = t0;
  const int32_t n = model.responseCount;
  if (n <= 0) return 0;
  if (in.responses == nullptr || model.responses == nullptr) return kSspEntriesNoRoom;
  const bool stateForm = in.responseStateMode != 0;
  std::vector<SspResponseShape> shapes(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    const SspLayoutResponse& r = in.responses[j];
    if (!stateForm) shapes[j].lagStates = lagStates(model, j);
    shapes[j].ownState =
        stateForm ? r.modeState != 0 : in.responseStateRows != 0 && r.rowState != 0;
    shapes[j].regressionColumns = r.regressionColumns;
  }
  std::vector<SspResponsePlace> places;
  if (sspPlaceResponses(stateForm, shapes, {s.stateDim, s.diffuseCount, kSspEntriesNoRoom}, {e, c},
                        places) != 0)
    return kSspEntriesNoRoom;
  bool lagged = false;
  for (int32_t j = 0; j < n; ++j) {
    const SspResponsePlace& place = places[j];
    in.responses[j].firstDiffuse = place.firstColumn;
    in.responses[j].firstRegression = place.regressionColumn;
    model.responses[j].responseStateIndex = stateForm ? place.ownState : -1;
    model.responses[j].responseLagStateIndex = stateForm ? -1 : place.ownState;
    lagged = lagged || place.firstLagState >= 0;
  }
  const SspResponseStartTarget target{s.diffuseLoading, s.diffuseCount, s.initialCov};
  SspLagStates lags;
  if (lagged) {
    sspLayResponseLagStarts(places, shapes, sspLagShapeOf(*model.deplagStructure), target);
    const int32_t status = sspLagRows(t0, s, k, model);
    if (status != 0) return status;
    lags = sspLagStatesOf(*model.deplagStructure);
  }
  // The rows of the responses' own states, after the lag rows.
  SspTransitionRows rows(s);
  sspLayResponseOwnStates(stateForm, places, shapes, lagged ? &lags : nullptr, t0, target,
                          rows.sink());
  return rows.ok() ? 0 : kSspEntriesNoRoom;
}

int32_t sspLayoutFinish(SspRunModel& run, const SspLayoutInputs& in, HostPool* pool,
                        SspRunLayout& L) {
  SspModelPart& model = run.model;
  SspRunSystem& s = L.system;
  const int32_t a = in.stateDim, D = in.diffuseDim;
  if (a >= 1) {
    // T holds the entries the passes wrote; the capacity beyond them stays unused (the
    // pattern is fixed from here on), so the header counts what is there.
    s.transition->entryCount = s.entryCursor;
    SspTransitionPairLists lists;
    const int32_t status =
        sspTransposeAndPairs(s.transition, &L.transitionT, in.transitionCapacity, pool, lists);
    if (status != 0) return status;
    L.productCountT = lists.forwardCount;
    L.productCountTt = lists.backwardCount;
    L.productCount = lists.forwardCount + lists.backwardCount;
    L.productsT = lists.forward;
    L.productsTt = lists.backward;
  }
  // Derivative kinds: a named parameter by the families it reaches, a built-in one by its role.
  // A named parameter in the transition family counts as reaching both matrices: through a
  // TREND rate or a cycle damping it moves the covariances too, which no covariance family of
  // its own lists.
  if (L.derivativeKinds != nullptr) {
    for (int32_t j = 0; j < model.parmCount; ++j) {
      if (j < model.namedParmCount) {
        const SspNamedParm* p =
            model.namedParmRecords != nullptr ? &model.namedParmRecords[j] : nullptr;
        L.derivativeKinds[j] = p != nullptr && p->transition.count > 0 ? 2 : 0;
      } else if (model.unnamedParmRecords != nullptr) {
        L.derivativeKinds[j] = model.unnamedParmRecords[j - model.namedParmCount].place.parmClass;
      }
    }
  }
  // The diffuse loading check: in a simple model (or with the unit-initial-variance option)
  // every state with a unit loading starts with unit variance, and then each diffuse column
  // needs its unit row unless regression or cross columns take the rest.
  if (D < 1 || a < 1) return 0;
  SspSimpleModelCounts counts;
  for (int32_t g = 0; g < model.stateCount; ++g)
    counts.usedStates += model.stateRecords[g].used != 0 ? 1 : 0;
  for (int32_t g = 0; g < model.trendCount; ++g)
    counts.usedTrends += model.trendRecords[g].used != 0 ? 1 : 0;
  counts.irregDeclarations = model.irregCount;
  counts.freeDiffuseColumns = in.freeDiffuseColumns;
  counts.diffuseColumns = D;
  if (!sspSimpleDiffuseModel(counts) && in.unitInitialVariance == 0) return 0;
  const int32_t check =
      sspUnitDiffuseRows(s.diffuseLoading, a, D, s.initialCov,
                         model.regressionColumnCount != 0 || in.crossTermCount != 0, &L.unitRows);
  return check == kSspAssemblyDiffuseMismatch ? kSspLayoutDiffuseMismatch : 0;
}

}  // namespace ssm
