// The response part of the model assembly. A response with DEPLAG lags carries its lagged
// values as lag states whose first row is the response's equation (the base state elements,
// then the lag terms with their coefficients) and whose other rows shift; a response carried in
// the state adds one state whose row loads the base state elements and itself. The lag states
// that lie before the sample at the first time point start at 0 with no variance when the
// pre-sample terms of the equations take their place (presample_terms.h).
#include "procs/statespace/model/fill_response.h"

#include <vector>

#include "procs/statespace/model/builtin_parms.h"
#include "procs/statespace/model/decl_layout_blocks.h"
#include "procs/statespace/model/lag_states.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/model/response_places.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

void deplagCoefficients(SspAssembly& a) {
  sspNumberFreeLags(sspAssemblyParmStore(a), sspLagStatesOf(*a.context.decls.deplagIndex));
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

// The layout gave each distributed response its state; a system that disagrees is not the one
// the derivative blocks were built for.
bool ownStatesAsLaidOut(const SspContext& c, const std::vector<SspResponsePlace>& places) {
  for (int32_t r = 0; r < c.decls.modelCount; ++r)
    if (places[r].ownState >= 0 && places[r].ownState != c.decls.modelDecls[r].responseStateIndex)
      return false;
  return true;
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
  const bool stateForm = responses.stateForm();
  const std::vector<SspResponseShape> shapes = responses.responseShapes();
  const SspResponseStartTarget target{c.model.diffuseLoading, c.model.augDim, c.model.initialCov};
  SspDeplagIndex* x = c.decls.deplagIndexedCount > 0 ? c.decls.deplagIndex : nullptr;
  SspLagStates lags;
  if (stateForm) {
    if (!ownStatesAsLaidOut(c, places)) {
      a.overflow = 1;
      return kSspAssemblyOverflow;
    }
  } else if (x != nullptr) {
    for (int32_t r = 0; r < c.decls.modelCount; ++r)
      if (places[r].firstLagState >= 0) x->firstLagState[r] = places[r].firstLagState;
    sspLayResponseLagStarts(places, shapes, sspLagShapeOf(*x), target);
    deplagCoefficients(a);
    deplagRows(a);
    lags = sspLagStatesOf(*x);
  }
  for (int32_t r = 0; r < c.decls.modelCount; ++r)
    if (!stateForm && places[r].ownState >= 0)
      c.decls.modelDecls[r].responseLagStateIndex = places[r].ownState;
  sspLayResponseOwnStates(stateForm, places, shapes, x != nullptr ? &lags : nullptr,
                          c.model.baseStateDim, target, sspAssemblyRowSink(a));
  return a.overflow != 0 ? kSspAssemblyOverflow : 0;
}

}  // namespace ssm
