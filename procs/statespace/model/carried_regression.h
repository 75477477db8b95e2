// The regression columns that reach the observation values through the state: a STATE block
// whose transition carries its states unchanged (an identity transition free of parameters)
// holds, beside its disturbances, its initial value plus the sum over the transitions so far of
// W_s beta (its W= columns times their diffuse coefficients) and c_s (its state input). Value k
// at time t, with the loading row Z_k, then has the mean Z_k (a_1 + sum_s W_s beta + sum_s c_s):
// the columns Z_k sum_s W_s beside its own regression columns X_k, and the known column
// Z_k sum_s c_s. The estimation's scale leaves out what these columns explain, as it does for X_k
// (a step of 1e6 that a pulse in W explains is no part of the disturbances). Both run paths.
#pragma once

#include <cstdint>
#include <vector>

namespace ssm {

// What decides whether a block's transition carries its states unchanged, read from either
// path's declaration record.
struct SspCarriedBlockView {
  int32_t kind = 0;              // SspStateKind
  int32_t transitionForm = 0;    // kSspForm*
  bool transitionFixed = false;  // the transition's values are given numbers
  const double* transitionValues = nullptr;
  bool transitionConstant = false;
  bool transitionParameterFree = true;
  bool hasInputs = false;  // W= columns or a state input
};

// Whether the block's transition is the identity, fixed for the whole run, and the block has
// W= columns or a state input to carry.
bool sspCarriesInputs(const SspCarriedBlockView& block);

// The sums over the transitions so far of the W columns and the state inputs of the carried
// states, and the rows they give the observation values.
class SspCarriedRegression {
 public:
  // `carried` marks the states of the blocks that sspCarriesInputs accepts (stateDim flags).
  SspCarriedRegression(int32_t stateDim, int32_t augDim, std::vector<uint8_t> carried);

  // Columns per value: the augDim regression columns and the state inputs' column.
  int32_t width() const { return augDim_ + 1; }

  // One transition: `w` the state-by-diffuse-column matrix (stateDim rows of augDim values, null
  // without W columns), `input` the state input (stateDim values, null without one), each read
  // on the carried states only. A missing value adds nothing: the filter's pass refuses it.
  void addTransition(const double* w, const double* input);

  // Value k's row of width() columns: x (augDim values, null as zeros) plus z (stateDim values)
  // times the sums, the inputs' column last.
  void writeRow(const double* z, const double* x, double* out) const;

 private:
  int32_t stateDim_;
  int32_t augDim_;
  std::vector<uint8_t> carried_;
  std::vector<double> sums_;  // stateDim rows of width() values
};

}  // namespace ssm
