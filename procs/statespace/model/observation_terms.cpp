/*
 * Evaluates a COMP's fixed offset and regression entries, and sizes the observation work area,
 * whose VARMA part arrives already summed in the shape's varmaWork.
 */
#include "procs/statespace/model/observation_terms.h"

#include <algorithm>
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
  // Checked before any write, so a false return leaves the row as it was.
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
  // A Kronecker system has w^2 by w^2 entries: width 2 gives 16 doubles above plus 48 here, 64 in
  // all.
  if (varma != nullptr && varma->p > 0 && (varma->q > 0 || varma->arDiagonal == 0))
    extra += 3 * w * w * w * w;
  return extra;
}

int64_t sspObservationWorkDoubles(const SspObservationArrayShape& shape) {
  const int64_t v = shape.perPoint, a = shape.a, b = shape.b, p = shape.parms;
  return 2 * v * v + shape.rows + 4 * ((a + 8 * v) * (b + a) + p * p) + shape.varmaWork;
}

bool sspObservationArraysFit(const SspObservationArrayShape& shape) {
  constexpr int64_t kLargestBytes = 0x7FFFFFFF;
  // The floor of 1 still bounds arrays of one double per value when a and b are 0; with a = 10 and
  // b smaller, this half admits up to 26843545 values.
  return shape.values * 8 * std::max<int64_t>({shape.a, shape.b, 1}) <= kLargestBytes &&
         sspObservationWorkDoubles(shape) * 8 <= kLargestBytes;
}

}  // namespace ssm
