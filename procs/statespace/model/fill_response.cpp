// The response part of the model assembly. A response with DEPLAG lags carries its lagged
// values as lag states whose first row is the response's equation (the base state elements,
// then the lag terms with their coefficients) and whose other rows shift; a response carried in
// the state adds one state whose row loads the base state elements and itself. The lag states
// that lie before the sample at the first time point start at 0 with no variance when the
// pre-sample terms of the equations take their place (presample_terms.h).
#include "procs/statespace/model/fill_response.h"

#include "procs/statespace/model/lag_states.h"
#include "procs/statespace/model/presample_terms.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {
namespace {

int32_t regressionCount(const SspModelDecl& model) { return model.regressionVariables.count; }

bool takesPart(const SspContext& c, int32_t r) {
  return c.decls.deplagIndexedCount > 0 && c.decls.deplagIndex != nullptr &&
         r < c.decls.deplagIndex->n && c.decls.deplagIndex->takesPart[r] != 0;
}

void lagStatesAndColumns(SspAssembly& a) {
  SspContext& c = a.context;
  const int32_t d = c.model.augDim;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    SspModelDecl& model = c.decls.modelDecls[r];
    model.firstAugColumn = a.augColumn;
    if (takesPart(c, r)) {
      const int32_t L = c.decls.deplagIndex->largestLagUsed[r];
      if (!sspRoomFor(a, L, L)) return;
      model.columnAfterLagStates = a.augColumn + L;
      c.decls.deplagIndex->firstLagState[r] = a.stateIndex;
      sspLayLagStateStarts(sspLagShapeOf(*c.decls.deplagIndex), L, a.stateIndex, a.augColumn,
                           d >= 1 ? c.model.diffuseLoading : nullptr, d, c.model.initialCov);
      a.stateIndex += L;
      a.augColumn += L;
    }
    a.augColumn += regressionCount(model);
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

void lagFormResponses(SspAssembly& a) {
  SspContext& c = a.context;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    SspModelDecl& model = c.decls.modelDecls[r];
    if (model.accumulate == 0) continue;
    if (!sspRoomFor(a, 1, 0)) return;
    const int32_t own = a.stateIndex++;
    model.responseLagStateIndex = own;
    const bool lags = takesPart(c, r);
    if (!lags) model.columnAfterLagStates = model.firstAugColumn;
    SspLagStates lagStates;
    if (lags) lagStates = sspLagStatesOf(*c.decls.deplagIndex);
    sspLayResponseStateRow(lags ? &lagStates : nullptr, r, c.model.baseStateDim, own,
                           sspAssemblyRowSink(a));
  }
}

void stateFormResponses(SspAssembly& a) {
  SspContext& c = a.context;
  const int32_t d = c.model.augDim;
  for (int32_t r = 0; r < c.decls.modelCount; ++r) {
    SspModelDecl& model = c.decls.modelDecls[r];
    model.firstAugColumn = a.augColumn;
    if (model.distribute != 0) {
      if (!sspRoomFor(a, 1, 1)) return;
      const int32_t own = a.stateIndex;
      // The layout gave the response this state; a system that disagrees is not the one the
      // derivative blocks were built for.
      if (own != model.responseStateIndex) {
        a.overflow = 1;
        return;
      }
      model.columnAfterLagStates = a.augColumn;
      if (d >= 1 && c.model.diffuseLoading != nullptr)
        c.model.diffuseLoading[static_cast<int64_t>(own) * d + a.augColumn] = 1.0;
      sspLayResponseStateRow(nullptr, r, c.model.baseStateDim, own, sspAssemblyRowSink(a));
      ++a.stateIndex;
      ++a.augColumn;
    }
    a.augColumn += regressionCount(model);
  }
}

}  // namespace

int32_t sspAssembleResponses(SspAssembly& a) {
  SspContext& c = a.context;
  if (c.decls.modelDecls == nullptr) return 0;
  if (c.decls.stateFormResponseCount >= 1) {
    stateFormResponses(a);
  } else {
    lagStatesAndColumns(a);
    const bool indexed = c.decls.deplagIndexedCount > 0 && c.decls.deplagIndex != nullptr;
    if (indexed) deplagCoefficients(a);
    if (indexed) deplagRows(a);
    if (c.decls.lagFormResponseCount >= 1) lagFormResponses(a);
  }
  return a.overflow != 0 ? kSspAssemblyOverflow : 0;
}

}  // namespace ssm
