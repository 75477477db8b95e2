// The choice of the likelihood kernels' family from the model's shape.
#include "procs/limdep/likelihood/kernel_family.h"

namespace limdep {

KernelFamily ldvChooseKernelFamily(const KernelFamilyInputs& model) {
  const int32_t correlatable = model.equationCount - model.logisticDiscreteCount;
  if (model.sampleSelection && !model.twoStep) return KernelFamily::kSampleSelection;
  const bool oneEquation = model.equationCount == 1 || correlatable == 1 || model.twoStep;
  if (oneEquation && model.randomParameters != 0) return KernelFamily::kRandomParameters;
  if (oneEquation) return KernelFamily::kOneEquation;
  if (correlatable == 2) return KernelFamily::kBivariate;
  return KernelFamily::kMultivariate;
}

}  // namespace limdep
