// The family of likelihood kernels a model takes, from the model's shape.
#pragma once

#include <cstdint>

namespace limdep {

enum class KernelFamily {
  kSampleSelection,
  kRandomParameters,
  kOneEquation,
  kBivariate,
  kMultivariate
};

// The model's shape as the family choice reads it.
struct KernelFamilyInputs {
  bool sampleSelection = false;
  bool twoStep = false;
  int32_t equationCount = 1;
  int32_t logisticDiscreteCount = 0;  // the logistic discrete equations (they cannot correlate)
  int32_t randomParameters = 0;
};

// The family whose kernels estimate the model (tested in this order): sample selection without
// two steps; random parameters on a one-equation model; one equation (one equation, one
// equation that can correlate, or a two-step stage); two correlated equations; more.
KernelFamily ldvChooseKernelFamily(const KernelFamilyInputs& model);

}  // namespace limdep
