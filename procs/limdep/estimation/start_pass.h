// The shared pieces of the starting values' passes over a group's rows: the weighted moments
// of the design and responses, the reader of one stored row with its analysis weight, and the
// per-equation least-squares start both variants use.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "interval/packed_index.h"
#include "procs/limdep/estimation/starting_values.h"

namespace limdep {
namespace startpass {

inline int64_t packedSize(int32_t order) { return static_cast<int64_t>(order) * (order + 1) / 2; }

inline ParameterRecord* parameterOf(const PtrVector& list, int32_t k) {
  return static_cast<ParameterRecord*>(list.items[k]);
}

// Sets a start; the parameter's value pointer points at it.
inline void setValue(ParameterRecord& parameter, double value) {
  parameter.value = value;
  parameter.valuePointer = &parameter.value;
}

// Continuous, censored, truncated and frontier responses: their numbers are regressed.
inline bool continuousType(const ResponseRecord& response) {
  return response.kind != kResponseDiscrete && response.kind != kResponseUnset;
}

// Weighted sums of one pass: the design's packed cross products, per response slot the design
// column's products with the response, and the response's squares.
struct Moments {
  int32_t P = 0;
  size_t R = 0;
  std::vector<double> cross, crossResponse, squares;
  Moments(int32_t p, size_t r)
      : P(p),
        R(r),
        cross(static_cast<size_t>(packedSize(p)), 0.0),
        crossResponse(static_cast<size_t>(p) * r, 0.0),
        squares(r, 0.0) {}
  // One rank-one update of the design row; zero design values add nothing. Row a of the
  // packed triangle lies at ivlPackedIndex(a, 0) in one piece, so its products with columns
  // 0..a are added in one loop without a branch: a zero x[b] adds +0, which leaves every sum as
  // it was (a sum that starts at +0 and only ever adds never becomes -0). Two columns at a
  // time where SSE2 is there: the product masked by x[b] != 0 is the product or +0, the same
  // addition as the scalar loop's.
  void add(const double* x, const double* y, double w) {
    for (int32_t a = 0; a < P; ++a) {
      const double xa = x[a];
      if (xa == 0) continue;
      const double wx = w * xa;
      double* row = cross.data() + ivlPackedIndex(a, 0);
      int32_t b = 0;
#if defined(__SSE2__)
      const __m128d wide = _mm_set1_pd(wx);
      for (; b + 1 <= a; b += 2) {
        const __m128d xb = _mm_loadu_pd(x + b);
        const __m128d product = _mm_and_pd(_mm_mul_pd(wide, xb),
                                           _mm_cmpneq_pd(xb, _mm_setzero_pd()));
        _mm_storeu_pd(row + b, _mm_add_pd(_mm_loadu_pd(row + b), product));
      }
#endif
      for (; b <= a; ++b) row[b] += x[b] != 0 ? wx * x[b] : 0.0;
      for (size_t r = 0; r < R; ++r)
        if (y[r] != 0)
          crossResponse[r * static_cast<size_t>(P) + static_cast<size_t>(a)] += wx * y[r];
    }
    for (size_t r = 0; r < R; ++r) squares[r] += w * y[r] * y[r];
  }
};

// One stored row as the pass reads it.
struct RowReader {
  const StartRows& rows;
  const ObservationRowLayout& layout;
  std::vector<int32_t> levels;
  explicit RowReader(const StartRows& r)
      : rows(r),
        layout(*r.layout),
        levels(static_cast<size_t>(std::max(layout.responseCount, 0))) {}
  const double* row = nullptr;
  double f = 1, g = 1;
  void read(int64_t i) {
    row = rows.rows + i * (layout.rowSize / 8);
    f = layout.hasFrequency ? row[layout.frequencyOffset / 8] : 1.0;
    g = layout.hasWeight ? row[layout.weightOffset / 8] : 1.0;
    if (!levels.empty())
      std::memcpy(levels.data(), reinterpret_cast<const char*>(row) + layout.levelsOffset,
                  levels.size() * sizeof(int32_t));
  }
  // The analysis weight: selection models do not rescale a WEIGHT variable by the frequencies.
  double weight(bool selection) const {
    const GroupTotals& totals = *rows.totals;
    const auto n = static_cast<double>(totals.kept);
    if (layout.hasWeight && rows.weightNotNormalised) return g * f;
    if (layout.hasWeight && !selection)
      return g * totals.frequencySum * f / totals.weightFrequencySum;
    return f * (n / totals.weightSum) * g;
  }
  int32_t level(size_t r) const { return r < levels.size() ? levels[r] : 0; }
  // A response's regression value: its number, or a discrete response's level code.
  double value(const ResponseRecord& response, size_t r) const {
    const int32_t index = r < layout.valueIndex.size() ? layout.valueIndex[r] : -1;
    if (continuousType(response) && index >= 0) return row[layout.valuesOffset / 8 + index];
    return level(r);
  }
};

// The running sums of a continuous-type response and its censoring counts.
struct ResponseSums {
  double sum = 0, squares = 0;
  void add(double y, double w) {
    sum += w * y;
    squares += w * y * y;
  }
};

// Mean and standard deviation from the weighted sum and square sum over total weight t.
void meanAndDeviation(double sum, double squares, double t, double& mean, double& deviation);
// Adds an observation's weight to its censoring code's count.
void countCensored(const ResponseRecord& response, int32_t level, double w, size_t r,
                   StartResult& result);
size_t responseIndex(const ModelSetup& setup, const ResponseRecord* response);
EquationRecord* equationOf(ModelSetup& setup, const ResponseRecord* response);
// One equation's moment matrix copied out of the pass's moments (response slot `slot`), swept,
// and its variance terms checked for collinearity.
void equationStart(ProcedureContext& context, EquationRecord& equation, const Moments& moments,
                   size_t slot, double total, RegressionSummary& summary, int32_t& dropped);
// Limits 1, 2, 3, ...; correlations 0; the frontier's parameters 0.5.
void fixedStarts(ModelSetup& setup);
// False after message 2026 when the total weight is not positive.
bool totalUsable(ProcedureContext& context, double total);

}  // namespace startpass
}  // namespace limdep
