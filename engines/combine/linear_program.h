// A small dense linear-program solver for the combination methods that are linear programs
// (least absolute and minimax deviations): min c'x subject to A x = b, x >= 0, by the two-phase
// simplex method on a full tableau with Bland's rule (no cycling). Meant for the few hundred
// rows of a fit span, not for large problems.
#pragma once

#include <cstdint>
#include <vector>

namespace combine {

enum : int32_t { kLpOptimal = 0, kLpInfeasible = 1, kLpUnbounded = 2 };

struct LinearProgram {
  int32_t rows = 0;
  int32_t columns = 0;
  std::vector<double> a;     // rows x columns, row by row
  std::vector<double> b;     // rows
  std::vector<double> cost;  // columns
};

// The status; with kLpOptimal the solution in x (columns values).
int32_t solveLinearProgram(const LinearProgram& lp, std::vector<double>& x);

}  // namespace combine
