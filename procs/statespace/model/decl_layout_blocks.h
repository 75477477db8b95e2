// The main path's declarations as the layout walk sees them (model/layout_order.h): the STATE,
// TREND and IRREGULAR declarations of the step, and the place of a block in regression form. The
// layout's offsets and the model assembly add the hooks that place the others.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/layout_order.h"
#include "procs/statespace/statements/component_records.h"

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
};

}  // namespace ssm
