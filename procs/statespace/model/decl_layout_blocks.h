// The main path's declarations as the layout walk sees them (model/layout_order.h): the STATE,
// TREND and IRREGULAR declarations of the step, the place of a block in regression form and the
// responses' places. The layout's offsets and the model assembly add the hooks that place the
// others.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/layout_order.h"
#include "procs/statespace/model/response_places.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"

namespace ssm {

struct SspDeclLayoutBlocks {
  SspStatementDecls& decls;

  int32_t elementCount() const { return decls.stateDeclCount; }
  int32_t trendCount() const { return decls.trendDeclCount; }
  int32_t irregularCount() const { return decls.irregDeclCount; }
  SspLayoutBlock element(int32_t g) const {
    const SspStateDecl& d = decls.stateDecls[g];
    return {d.used != 0, d.noStateElements == 0, d.width, d.diffuseCount};
  }
  SspLayoutBlock trend(int32_t t) const {
    const SspTrendDecl& d = decls.trendDecls[t];
    return {d.used != 0, true, d.width, d.diffuseCount};
  }
  SspLayoutBlock irregular(int32_t i) const {
    const SspIrregDecl& d = decls.irregDecls[i];
    return {d.used != 0, d.carriedInState != 0, 1, 0};
  }
  int32_t placeColumns(int32_t g, const SspLayoutCursor& at) {
    return sspPlaceColumnsOnly(decls.stateDecls[g], at.column);
  }

  // The state form: some response is distributed (the statements allow no accumulated one
  // beside it).
  bool stateForm() const {
    for (int32_t m = 0; m < decls.modelCount; ++m)
      if (decls.modelDecls[m].distribute != 0) return true;
    return false;
  }
  // The MODEL declarations' responses.
  std::vector<SspResponseShape> responseShapes() const {
    std::vector<SspResponseShape> shapes(static_cast<size_t>(decls.modelCount));
    const SspDeplagIndex* lags = decls.deplagIndex;
    for (int32_t m = 0; m < decls.modelCount; ++m) {
      const SspModelDecl& model = decls.modelDecls[m];
      SspResponseShape& shape = shapes[m];
      if (lags != nullptr && m < lags->n && lags->takesPart[m] != 0)
        shape.lagStates = lags->largestLagUsed[m];
      shape.ownState = stateForm() ? model.distribute != 0 : model.accumulate != 0;
      shape.regressionColumns = model.regressionVariables.count;
    }
    return shapes;
  }
  // The places the responses take from the cursor, written into the MODEL declarations: the
  // first column and the one after the lag columns. Gives bounds.noRoom when they do not fit.
  int32_t placeResponseColumns(const SspLayoutBounds& bounds, SspLayoutCursor at,
                               std::vector<SspResponsePlace>& places) {
    if (decls.modelDecls == nullptr) return 0;
    const int32_t status = sspPlaceResponses(stateForm(), responseShapes(), bounds, at, places);
    if (status != 0) return status;
    for (int32_t m = 0; m < decls.modelCount; ++m) {
      decls.modelDecls[m].firstAugColumn = places[m].firstColumn;
      decls.modelDecls[m].columnAfterLagStates = places[m].regressionColumn;
    }
    return 0;
  }
};

}  // namespace ssm
