// The response part of the model assembly. A response with DEPLAG lags carries its lagged
// values as lag states whose first row is the response's equation (the base state elements,
// then the lag terms with their coefficients) and whose other rows shift; a response carried in
// the state adds one state whose row loads the base state elements and itself. The lag states
// that lie before the sample at the first time point start at 0 with no variance when the
// pre-sample terms of the equations take their place (presample_terms.h).
#include "procs/statespace/model/fill_response.h"

#include <vector>

#include "procs/statespace/model/decl_layout_blocks.h"
#include "procs/statespace/model/lag_states.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/model/response_places.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

bool takesPart(const SspContext& c, int32_t r) {
  return c.decls.deplagIndexedCount > 0 && c.decls.deplagIndex != nullptr &&
         r < c.decls.deplagIndex->n && c.decls.deplagIndex->takesPart[r] != 0;
}

// The lag states of the lagged responses at their places, with their diffuse loading and P0.
void lagStates(SspAssembly& a, const std::vector<SspResponsePlace>& places) {
  SspContext& c = a.context;
  SspDeplagIndex* x = c.decls.deplagIndex;
  const int32_t d = c.model.augDim;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    const SspResponsePlace& place = places[r];
    if (x == nullptr || place.firstLagState < 0) continue;
    x->firstLagState[r] = place.firstLagState;
    sspLayLagStateStarts(sspLagShapeOf(*x), x->largestLagUsed[r], place.firstLagState,
                         place.firstColumn, d >= 1 ? c.model.diffuseLoading : nullptr, d,
                         c.model.initialCov);
  }
}

void deplagCoefficients(SspAssembly& a) {
  SspDeplagIndex& x = *a.context.decls.deplagIndex;
  sspForEachFreeLag(sspLagStatesOf(x),
                    [&](int64_t cell, int32_t, int32_t k, int32_t row, int32_t column) {
                      if (k == 0) x.firstElementParameter[cell] = a.slot;
                      sspNewElementParm(a, 1, kSspOwnerDeplag, 0, 0, row, column);
                      return true;
                    });
}

void deplagRows(SspAssembly& a) {
  SspContext& c = a.context;
  SspDeplagIndex& x = *c.decls.deplagIndex;
  for (int32_t r = 0; r < x.n; ++r) {
    if (x.takesPart[r] == 0) continue;
    const int32_t f = x.firstLagState[r];
    const int32_t L = x.largestLagUsed[r];
    if (f < 0 || static_cast<int64_t>(f) + L > c.model.stateDim) {
      a.overflow = 1;
      return;
    }
    sspLayLagRows(sspLagStatesOf(x), r, c.model.baseStateDim, sspAssemblyRowSink(a));
  }
}

// The rows of the accumulated responses' own states.
void lagFormResponses(SspAssembly& a, const std::vector<SspResponsePlace>& places) {
  SspContext& c = a.context;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    const int32_t own = places[r].ownState;
    if (own < 0) continue;
    c.decls.modelDecls[r].responseLagStateIndex = own;
    const bool lags = takesPart(c, r);
    SspLagStates lagStates;
    if (lags) lagStates = sspLagStatesOf(*c.decls.deplagIndex);
    sspLayResponseStateRow(lags ? &lagStates : nullptr, r, c.model.baseStateDim, own,
                           sspAssemblyRowSink(a));
  }
}

// The distributed responses' own states with their unit loadings and rows.
void stateFormResponses(SspAssembly& a, const std::vector<SspResponsePlace>& places) {
  SspContext& c = a.context;
  const int32_t d = c.model.augDim;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    const int32_t own = places[r].ownState;
    if (own < 0) continue;
    // The layout gave the response this state; a system that disagrees is not the one the
    // derivative blocks were built for.
    if (own != c.decls.modelDecls[r].responseStateIndex) {
      a.overflow = 1;
      return;
    }
    if (d >= 1 && c.model.diffuseLoading != nullptr)
      c.model.diffuseLoading[static_cast<int64_t>(own) * d + places[r].regressionColumn] = 1.0;
    sspLayResponseStateRow(nullptr, r, c.model.baseStateDim, own, sspAssemblyRowSink(a));
  }
}

}  // namespace

int32_t sspAssembleResponses(SspAssembly& a) {
  SspContext& c = a.context;
  if (c.decls.modelDecls == nullptr) return 0;
  SspDeclLayoutBlocks responses{c.decls};
  std::vector<SspResponsePlace> places;
  if (responses.placeResponseColumns({c.model.stateDim, c.model.augDim, kSspAssemblyOverflow},
                                     {a.stateIndex, a.augColumn}, places) != 0) {
    a.overflow = 1;
    return kSspAssemblyOverflow;
  }
  if (responses.stateForm()) {
    stateFormResponses(a, places);
  } else {
    lagStates(a, places);
    const bool indexed = c.decls.deplagIndexedCount > 0 && c.decls.deplagIndex != nullptr;
    if (indexed) deplagCoefficients(a);
    if (indexed) deplagRows(a);
    lagFormResponses(a, places);
  }
  return a.overflow != 0 ? kSspAssemblyOverflow : 0;
}

}  // namespace ssm
