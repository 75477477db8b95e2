// The regression columns that reach the observation values through the state: a STATE block
// whose transition T is fixed (given numbers, constant over the run, free of parameters) holds,
// beside its disturbances and its initial value's path, C_t beta + c_t, where C_t = T C_{t-1} +
// W_t (its W= columns, whose coefficients beta are diffuse) and c_t = T c_{t-1} + s_t (its state
// input s), both 0 before the first time point. Value k at time t, with the loading row Z_k, then
// has the mean Z_k (T^t a_1 + C_t beta + c_t): the columns Z_k C_t beside its own regression
// columns X_k, and the known column Z_k c_t. The estimation's scale leaves out what these columns
// explain, as it does for X_k (a step of 1e6 that a pulse in W explains is no part of the
// disturbances). For an identity transition C_t is the running sum of the W columns. Both run
// paths.
#pragma once

#include <cstdint>
#include <vector>

namespace ssm {

// What decides whether a block's transition carries its inputs by a fixed rule, read from
// either path's declaration record.
struct SspCarriedBlockView {
  int32_t kind = 0;              // SspStateKind
  int32_t transitionForm = 0;    // kSspForm*
  bool transitionFixed = false;  // the transition's values are given numbers
  // kSspFormIdentity: one value c (T = c I); kSspFormDiagonal: width values; kSspFormFull:
  // width x width values, row by row.
  const double* transitionValues = nullptr;
  bool transitionConstant = false;
  bool transitionParameterFree = true;
  bool hasInputs = false;  // W= columns or a state input
  int32_t firstState = 0;  // the block's states
  int32_t width = 0;
};

// Whether the block's transition is fixed for the whole run (a general block's c I, diagonal or
// full T of finite given numbers, or a random walk's identity) and the block has W= columns or a
// state input to carry.
bool sspCarriesInputs(const SspCarriedBlockView& block);

// A block's transition as its path's record holds it (the fields the two paths' records name
// differently).
struct SspCarriedTransition {
  int32_t form = 0;
  bool fixed = false;
  const double* values = nullptr;
  bool parameterFree = true;
};

// Which of the model's inputs exist: W= columns the observation side loads, state inputs.
struct SspModelInputs {
  bool wColumns = false;
  bool stateInputs = false;
};

// The used blocks with state elements inside the first stateDim states whose fixed transition
// carries their W columns and state input (sspCarriesInputs), from either path's STATE block
// records (count of them, read by the field names both share; transitionOf gives a record's
// transition); empty when there are none.
template <class Block, class TransitionOf>
std::vector<SspCarriedBlockView> sspCarriedBlocks(const Block* blocks, int32_t count,
                                                  int32_t stateDim, SspModelInputs inputs,
                                                  TransitionOf transitionOf) {
  std::vector<SspCarriedBlockView> carried;
  for (int32_t s = 0; s < count; ++s) {
    const Block& block = blocks[s];
    if (block.used == 0 || block.noStateElements != 0 || block.firstStateIndex < 0 ||
        block.firstStateIndex + block.width > stateDim)
      continue;
    const SspCarriedTransition transition = transitionOf(block);
    SspCarriedBlockView view;
    view.kind = block.kind;
    view.transitionForm = transition.form;
    view.transitionFixed = transition.fixed;
    view.transitionValues = transition.values;
    view.transitionConstant = block.transitionConstant != 0;
    view.transitionParameterFree = transition.parameterFree;
    view.hasInputs =
        (block.wColumns > 0 && inputs.wColumns) ||
        (inputs.stateInputs && (block.sinputCount > 0 || block.sinputSymbols.count > 0));
    view.firstState = block.firstStateIndex;
    view.width = block.width;
    if (sspCarriesInputs(view)) carried.push_back(view);
  }
  return carried;
}

// Which rows of an evaluation move the carried sums on: the first row of each time point (the
// rows of a time point share its transition). `firstRows` holds the first row of each of
// `pointCount` time points in order; without it every row is a time point of its own.
class SspCarriedPoints {
 public:
  SspCarriedPoints(const int32_t* firstRows, int32_t pointCount)
      : firstRows_(firstRows), pointCount_(pointCount) {}

  // Whether `row` opens the next time point; rows are asked in order.
  bool opens(int32_t row) {
    if (firstRows_ == nullptr) return true;
    if (next_ >= pointCount_ || firstRows_[next_] != row) return false;
    ++next_;
    return true;
  }

 private:
  const int32_t* firstRows_;
  int32_t pointCount_;
  int32_t next_ = 0;
};

// C_t and c_t of the carried blocks, and the rows they give the observation values.
class SspCarriedRegression {
 public:
  // `blocks` are those that sspCarriesInputs accepts, inside the stateDim states.
  SspCarriedRegression(int32_t stateDim, int32_t augDim,
                       const std::vector<SspCarriedBlockView>& blocks);

  bool empty() const { return blocks_.empty(); }

  // Columns per value: the augDim regression columns and the state inputs' column.
  int32_t width() const { return augDim_ + 1; }

  // One transition: `w` the state-by-diffuse-column matrix (stateDim rows of augDim values, null
  // without W columns), `input` the state input (stateDim values, null without one), each read
  // on the carried states only. A missing value adds nothing: the filter's pass refuses it.
  void addTransition(const double* w, const double* input);

  // Value k's row of width() columns: x (augDim values, null as zeros) plus z (stateDim values)
  // times C_t and c_t, the inputs' column last.
  void writeRow(const double* z, const double* x, double* out) const;

 private:
  struct Block {
    int32_t first = 0;
    int32_t width = 0;
    bool identity = false;  // T = I: the running sum, without products
    std::vector<double> T;  // width x width, row by row
  };
  int32_t stateDim_;
  int32_t augDim_;
  std::vector<Block> blocks_;
  std::vector<uint8_t> carried_;  // per state: in a carried block
  std::vector<double> sums_;      // stateDim rows of width() values: C_t and c_t
  std::vector<double> product_;   // a block's T times its rows of sums_
};

}  // namespace ssm
