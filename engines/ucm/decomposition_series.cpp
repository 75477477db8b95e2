// The decomposition sums of a UCM's components from the state and its covariance.
#include "engines/ucm/decomposition_series.h"

#include <algorithm>

#include "interval/packed_index.h"
#include "runtime/missing.h"

namespace {

// The range is clipped to the n entries, so a start below 0 or a run past the end writes nothing
// outside the array, and a count of 0 or less marks nothing.
void mark(int32_t* classes, int32_t n, int32_t first, int32_t count, int32_t value) {
  for (int32_t i = std::max(first, 0); i < first + count && i < n; ++i) classes[i] = value;
}

// A null column list totals 0 whatever the count says.
int32_t columnTotal(int32_t count, const int32_t* columns) {
  int32_t total = 0;
  for (int32_t k = 0; k < count && columns != nullptr; ++k) total += columns[k];
  return total;
}

}  // namespace

void ucmDecompositionClasses(const WorkModel& m, const UcmRegressionDesign& design,
                             int32_t* classes) {
  const int32_t n = m.stateDim;
  // Class 3 is the default, so states no later call marks, such as plain and block seasons, enter
  // the last sum only. Later marks overwrite earlier ones, so the order of the calls matters.
  std::fill(classes, classes + n, 3);
  if (m.irregular.present && m.irregular.carried)
    mark(classes, n, m.irregular.stateIndex, std::max(m.irregular.armaDimension, 1), -1);
  if (m.level.present) mark(classes, n, m.level.stateIndex, 1, 0);
  if (m.slope.present) mark(classes, n, m.slope.stateIndex, 1, 0);
  if (m.autoreg.present) mark(classes, n, m.autoreg.stateIndex, 1, 2);
  for (int32_t i = 0; i < m.cycleCount; ++i)
    mark(classes, n, m.cycles[i].stateIndex, 2 * m.cycles[i].order, 2);
  // The input states: the random columns, then the fixed ones; each design ends with its
  // spline seasons, which belong to the seasons (the fixed design then closes with the
  // transfer-function columns, regression effects).
  const int32_t R = m.stateInputCount, F = m.inputCount;
  // The whole input range becomes regression first; the two spline-season runs inside it are then
  // set back to 3.
  mark(classes, n, m.firstInputState, R + F, 1);
  const int32_t randomSeasons =
      columnTotal(design.randomSplineSeasonCount, design.randomSplineSeasonColumns);
  const int32_t fixedSeasons = columnTotal(design.splineSeasonCount, design.splineSeasonColumns);
  mark(classes, n, m.firstInputState + R - randomSeasons, std::min(randomSeasons, R), 3);
  const int32_t afterSeasons = std::min(design.transferColumnCount, F);
  // With firstInputState 10, R = 5, F = 6, one transfer column and two fixed season columns, the
  // run starts at 10 + 5 + 6 - 1 - 2 = 18: states 18 and 19 become seasons and 20 stays
  // regression.
  mark(classes, n, m.firstInputState + R + F - afterSeasons - fixedSeasons,
       std::min(fixedSeasons, F - afterSeasons), 3);
}

bool ucmDecompositionAvailable(const WorkModel& m, int32_t sum) {
  // The trend is allowed even with dependent lags or no loading, because the moments can be read
  // straight from the level state.
  if (sum == 0) return m.level.present != 0;
  return sum > 0 && sum < kUcmDecompositionSums && !m.depLags.present && m.obsLoading != nullptr;
}

void ucmDecompositionMoments(const WorkModel& m, const int32_t* classes, const double* z,
                             int32_t sum, const double* x, const double* P, double* mean,
                             double* variance) {
  if (z == nullptr) {
    if (sum != 0 || !m.level.present) {
      *mean = *variance = kRtMissing;
      return;
    }
    const int32_t i = m.level.stateIndex;
    *mean = x[i];
    *variance = P[ivlPackedIndex(i, i)];
    return;
  }
  const int32_t n = m.stateDim;
  // The sums are nested: sum 1 takes classes 0 and 1, and class -1 never passes.
  auto weight = [&](int32_t i) { return classes[i] >= 0 && classes[i] <= sum ? z[i] : 0.0; };
  double mu = 0.0, v = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double wi = weight(i);
    if (wi == 0.0) continue;
    mu += wi * x[i];
    // j covers all states, not just j <= i, so each covariance counts twice, as the variance of a
    // sum requires. Unit weights, variances 4 and 9 and covariance -2 give 4 + 9 - 4 = 9.
    for (int32_t j = 0; j < n; ++j) {
      const double wj = weight(j);
      if (wj != 0.0) v += wi * wj * P[ivlPackedIndex(i, j)];
    }
  }
  *mean = mu;
  *variance = v;
}
