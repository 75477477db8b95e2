// The simulated likelihood of `vxvetch`: a BY group's subjects with their observations and
// draws, and the evaluation that sums each draw's observation terms per subject, averages the
// draws' likelihoods on the log scale and weighs the draws' gradients by their shares.
#pragma once

#include <cstdint>
#include <vector>

#include "tidemark/host/vxvetch_abi.h"

namespace host {

class SimulatedLikelihood {
 public:
  // Copies the group's design; false when it is inconsistent (counts, subjects out of range).
  bool prepare(const MixedModelDesign& design);
  // 0, or 1 when a callback gave a nonzero status.
  int32_t evaluate(MixedEvaluation& evaluation);

 private:
  int32_t dimension_ = 0;
  int32_t draws_ = 0;
  bool shared_ = false;
  std::vector<std::vector<int32_t>> members_;  // each subject's observations
  std::vector<double> regressors_, normals_, weights_;
  std::vector<int32_t> rows_, columns_;
  // Work of an evaluation.
  std::vector<double> gamma_, logs_, drawGradients_, subjectGradient_, observationGradient_;
};

// The extension's table (registered as "vxvetch"); null when memory is exhausted.
MixedExtension* createMixedModelExtension();

}  // namespace host
