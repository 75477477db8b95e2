#include "procs/statespace/model/observation_terms.h"

#include <cstring>

#include "procs/statespace/statements/component_records.h"
#include "statespace/dense_algebra.h"
#include "statespace/vector_kernels.h"

namespace ssm {

double sspOffsetCompValue(const SspOffsetComp& comp) {
  return comp.a0 != nullptr ? ssnVecDot(comp.coefficients, comp.a0, comp.width) : 0.0;
}

bool sspWriteOffsetCompColumns(const SspOffsetComp& comp, double* regressionRow, int32_t rowWidth) {
  const int32_t written = comp.a1 != nullptr ? comp.diffuseCount : comp.width;
  if (comp.firstColumn < 0 || comp.firstColumn + written > rowWidth) return false;
  double* target = regressionRow + comp.firstColumn;
  if (comp.a1 != nullptr)
    ssnMatMul(target, comp.coefficients, comp.a1, 1, comp.width, comp.diffuseCount);
  else
    std::memcpy(target, comp.coefficients, sizeof(double) * comp.width);
  return true;
}

int64_t sspVarmaObsWorkDoubles(int32_t width, const SspVarmaSpec* varma) {
  const int64_t w = width;
  int64_t extra = 4 * w * w;
  if (varma != nullptr && varma->p > 0 && (varma->q > 0 || varma->arDiagonal == 0))
    extra += 3 * w * w * w * w;
  return extra;
}

}  // namespace ssm
