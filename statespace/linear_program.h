// A small dense linear-program solver: min c'x subject to A x = b, x >= 0, by the two-phase
// simplex method on a full tableau with Bland's rule (no cycling). The combination methods that
// are linear programs (least absolute and minimax deviations) solve theirs with it, and the
// limited dependent variable procedure decides with it whether discrete data are separated.
// Meant for problems whose tableau (rows by rows + columns) is a few million numbers at most.
#pragma once

#include <cstdint>
#include <vector>

enum : int32_t { kSsnLpOptimal = 0, kSsnLpInfeasible = 1, kSsnLpUnbounded = 2 };

struct SsnLinearProgram {
  int32_t rows = 0;
  int32_t columns = 0;
  std::vector<double> a;     // rows x columns, row by row
  std::vector<double> b;     // rows
  std::vector<double> cost;  // columns
};

// The status; with kSsnLpOptimal the solution in x (columns values).
int32_t ssnSolveLinearProgram(const SsnLinearProgram& lp, std::vector<double>& x);
