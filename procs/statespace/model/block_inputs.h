// The state input and the W= columns of the used STATE blocks at an observation row, for both
// run paths: each path describes its blocks once per BY group, and after a run of the program
// the values go into a state vector (the state input) and a matrix of stateDim rows of the
// regression columns (W), at the first observation the initial state and the layout's state
// regression block, at every time point the carried regression's transition
// (carried_regression.h). Missing values are copied as they are: the filter refuses them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "procs/statespace/model/carried_regression.h"
#include "procs/statespace/model/observation_terms.h"
#include "procs/statespace/model/term_symbols.h"

namespace ssm {

template <class Symbol>
struct SspBlockInputView {
  int32_t firstState = 0;
  int32_t width = 0;
  // The state input: given values (sinputCount of them), else symbols; neither: none.
  const double* sinputValues = nullptr;
  int32_t sinputCount = 0;
  SspTermSymbols<Symbol> sinputSymbols;
  // The W= columns, wColumns of them from regression column `column`: given values (width rows
  // of wColumns), else symbols placed by the form of W (sspPlaceWRow).
  int32_t wColumns = 0;
  int32_t column = 0;
  const double* wValues = nullptr;
  SspTermSymbols<Symbol> wSymbols;
  bool wIdentity = false;
  bool wDiagonal = false;
};

// The view of a STATE block record of either run path, read by the field names both records
// share; symbolsOf gives one of the record's symbol lists as SspTermSymbols<Symbol>.
template <class Symbol, class Block, class SymbolsOf>
SspBlockInputView<Symbol> sspBlockInputViewOf(const Block& block, SymbolsOf symbolsOf) {
  SspBlockInputView<Symbol> view;
  view.firstState = block.firstStateIndex;
  view.width = block.width;
  view.sinputValues = block.sinputValues;
  view.sinputCount = block.sinputCount;
  view.sinputSymbols = symbolsOf(block.sinputSymbols);
  view.wColumns = block.wColumns;
  // The W columns are the last of the block's diffuse columns.
  view.column = block.firstAugmentationColumn + block.diffuseCount - block.wColumns;
  view.wValues = block.wValues;
  view.wSymbols = symbolsOf(block.wSymbols);
  view.wIdentity = block.wIdentity != 0;
  view.wDiagonal = block.wDiagonal != 0;
  return view;
}

// The views of either path's used STATE blocks with state elements (count records), the inputs
// the model has none of left out: a block's state input without `inputs.stateInputs`, its W
// columns without `inputs.wColumns`.
template <class Symbol, class Block, class SymbolsOf>
std::vector<SspBlockInputView<Symbol>> sspBlockInputViews(const Block* blocks, int32_t count,
                                                          SspModelInputs inputs,
                                                          SymbolsOf symbolsOf) {
  std::vector<SspBlockInputView<Symbol>> views;
  for (int32_t s = 0; s < count; ++s) {
    const Block& block = blocks[s];
    if (block.used == 0 || block.noStateElements != 0) continue;
    SspBlockInputView<Symbol> view = sspBlockInputViewOf<Symbol>(block, symbolsOf);
    if (!inputs.stateInputs) {
      view.sinputValues = nullptr;
      view.sinputCount = 0;
      view.sinputSymbols = {};
    }
    if (!inputs.wColumns) view.wColumns = 0;
    views.push_back(view);
  }
  return views;
}

// Writes the blocks' state inputs into `input` (null: none are written) and their W rows into
// `w` (rows of wWidth values); a block with W columns and no matrix, or columns past its rows,
// is an inconsistent model.
template <class Symbol, class Reader>
SspTermFailure<Symbol> sspLoadBlockInputs(const std::vector<SspBlockInputView<Symbol>>& blocks,
                                          Reader valueOf, double* input, double* w,
                                          int32_t wWidth) {
  using Failure = SspTermFailure<Symbol>;
  for (const SspBlockInputView<Symbol>& block : blocks) {
    const int32_t width = block.width;
    if (input != nullptr && (block.sinputCount > 0 || block.sinputSymbols.count > 0)) {
      double* target = input + block.firstState;
      if (block.sinputValues != nullptr) {
        std::copy(block.sinputValues, block.sinputValues + std::min(width, block.sinputCount),
                  target);
      } else {
        const int32_t count = std::min(width, block.sinputSymbols.count);
        for (int32_t k = 0; k < count; ++k) {
          Symbol* symbol = block.sinputSymbols.items[k];
          const double value = *valueOf(symbol);
          if (sspRefusedValue(value)) return Failure{SspTermFault::kNotFinite, symbol, value};
          target[k] = value;
        }
      }
    }
    const int32_t g = block.wColumns;
    if (g <= 0) continue;
    if (w == nullptr || block.column < 0 || block.column + g > wWidth)
      return sspInconsistentTerms<Symbol>();
    for (int32_t row = 0; row < width; ++row) {
      double* out = w + int64_t{block.firstState + row} * wWidth + block.column;
      if (block.wValues != nullptr) {
        std::copy(block.wValues + int64_t{row} * g, block.wValues + int64_t{row + 1} * g, out);
        continue;
      }
      Failure failure;
      const auto put = [&](int32_t index, int32_t at) -> int32_t {
        Symbol* symbol = block.wSymbols.items[index];
        const double value = *valueOf(symbol);
        if (sspRefusedValue(value)) {
          failure = Failure{SspTermFault::kNotFinite, symbol, value};
          return 1;
        }
        out[at] = value;
        return 0;
      };
      if (sspPlaceWRow(block.wIdentity, block.wDiagonal, row, g, block.wSymbols.count, put) != 0)
        return failure;
    }
  }
  return Failure{};
}

}  // namespace ssm
