// The order in which a model's blocks take their places, the one both run paths lay a model out
// in: the STATE blocks with state elements, the TRENDs and the irregulars carried in the state
// (in declaration order each), then the diffuse columns of the blocks in regression form (no
// state elements), then the responses' lag states, response states and regression columns.
// Each block takes the next free state index and diffuse column, and numbers its built-in
// parameters as it is met, so the parameter order follows the same walk. The paths keep their
// blocks in different records; each gives the walk a small view of them and the hooks that
// place one.
#pragma once

#include <cstdint>

namespace ssm {

// The next free state index and diffuse column: the path's own counters, which the walk moves
// past each block it places.
struct SspLayoutCursor {
  int32_t& state;
  int32_t& column;
};

// The states and diffuse columns there are, and the status of a block that does not fit.
struct SspLayoutBounds {
  int32_t states;
  int32_t columns;
  int32_t noRoom;
};

// A block as the walk sees it: whether a MODEL uses it, whether it takes states (a STATE block
// in regression form and an irregular outside the state do not), and what it takes.
struct SspLayoutBlock {
  bool used = false;
  bool inState = false;
  int32_t states = 0;
  int32_t columns = 0;
};

// The place of a block in regression form, on either path's record: no state, its first
// diffuse column.
template <class Record>
int32_t sspPlaceColumnsOnly(Record& block, int32_t column) {
  block.firstStateIndex = -1;
  block.firstAugmentationColumn = column;
  return 0;
}

// Walks the blocks in the layout's order. `Blocks` gives the view and the hooks:
//   int32_t elementCount(), trendCount(), irregularCount();
//   SspLayoutBlock element(g), trend(t), irregular(i);
//   int32_t placeElement(g, at), placeTrend(t, at), placeIrregular(i, at) and
//   placeColumns(g, at) (a block in regression form), each writing its block from the cursor
//   and giving 0 or its status; int32_t placeResponses(at), which moves the cursor itself.
// Every used irregular is placed, in the state or not (its variance may be a parameter). 0, the
// first hook's non-zero status, or bounds.noRoom when a block would end past the bounds.
template <class Blocks>
int32_t sspLayOutBlocks(Blocks& blocks, const SspLayoutBounds& bounds, SspLayoutCursor at) {
  const auto place = [&](int32_t states, int32_t columns, auto&& write) -> int32_t {
    if (states < 0 || columns < 0 || int64_t{at.state} + states > bounds.states ||
        int64_t{at.column} + columns > bounds.columns)
      return bounds.noRoom;
    if (const int32_t status = write(); status != 0) return status;
    at.state += states;
    at.column += columns;
    return 0;
  };
  int32_t status = 0;
  for (int32_t g = 0; g < blocks.elementCount() && status == 0; ++g) {
    const SspLayoutBlock b = blocks.element(g);
    if (b.used && b.inState)
      status = place(b.states, b.columns, [&] { return blocks.placeElement(g, at); });
  }
  for (int32_t t = 0; t < blocks.trendCount() && status == 0; ++t) {
    const SspLayoutBlock b = blocks.trend(t);
    if (b.used) status = place(b.states, b.columns, [&] { return blocks.placeTrend(t, at); });
  }
  for (int32_t i = 0; i < blocks.irregularCount() && status == 0; ++i) {
    const SspLayoutBlock b = blocks.irregular(i);
    if (b.used) status = place(b.inState ? 1 : 0, 0, [&] { return blocks.placeIrregular(i, at); });
  }
  for (int32_t g = 0; g < blocks.elementCount() && status == 0; ++g) {
    const SspLayoutBlock b = blocks.element(g);
    if (b.used && !b.inState)
      status = place(0, b.columns, [&] { return blocks.placeColumns(g, at); });
  }
  return status != 0 ? status : blocks.placeResponses(at);
}

}  // namespace ssm
