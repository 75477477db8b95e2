// The numerics of the combination engine: forecast-combination weights by each method over the
// fit span, the pairwise forecast-encompassing tests, and the combined standard errors. The
// fit span is given as a dense matrix of the sources' predictions (rows = positions, one column
// per source) with the actual values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engines/combine/combine_options.h"

namespace combine {

// The settings of the methods that have some (combine_options.h says what they mean).
struct MethodOptions {
  CombineAiccOptions aicc{kCombineAiccAll, 0, 0.0, 1.0};
  CombineLadOptions lad{kCombineLadL1, kCombineLadAbsolute};
  int32_t hessian = 0;  // restricted least squares: 0 exact, 1 finite differences
};

struct FitSpan {
  int64_t rows = 0;
  int32_t columns = 0;
  std::vector<double> forecasts;  // rows x columns, row by row
  std::vector<double> actual;     // rows
  std::vector<double> previous;   // rows: the actual value at the position before (or missing)
  double at(int64_t t, int32_t i) const { return forecasts[static_cast<size_t>(t * columns + i)]; }
};

// Weights over the columns in `use` (the others get 0); false when the method's system has no
// unique solution (or, for the restricted ones, no feasible one). Methods by their codes in
// engines/combine/combine_options.h; USERDEF and AICC take `given` (user weights, AICC values).
bool weights(const FitSpan& span, int32_t method, const std::vector<bool>& use,
             const std::vector<double>& given, const MethodOptions& options,
             std::vector<double>& out);

// The AICC method's choice of sources among those in `use` (by their AICC values `aicc`):
// clears the flags of the sources its select rule leaves out.
void aiccSelection(const std::vector<double>& aicc, const CombineAiccOptions& options,
                   std::vector<bool>& use);

// Solves the n x n system a x = b (row by row) by the LU factorization of the numeric library;
// false when a pivot is at most 1e-13 times the matrix's largest magnitude.
bool solveSystem(std::vector<double> a, std::vector<double> b, size_t n, std::vector<double>& x);

// Root mean square error of each column over the span.
std::vector<double> rootMeanSquareErrors(const FitSpan& span);

// The p-value of the null hypothesis that forecast i encompasses forecast j (j adds nothing to
// i), by the test's code; 1 when it cannot be computed.
double encompassingPValue(const FitSpan& span, int32_t test, int32_t i, int32_t j);

// Correlations of the columns' errors over the span (columns x columns, row by row; 1 on the
// diagonal, 0 where a column's errors have no spread).
std::vector<double> errorCorrelations(const FitSpan& span);

}  // namespace combine
