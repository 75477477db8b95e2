// The constraint rows that the optimizer server's active-set searches share: every bound and
// linear constraint as a row a·x >= b (or = b), the null-space basis of a working set of rows
// and the move of a start point onto the feasible set.
#pragma once

#include <cstddef>
#include <vector>

#include "host/qorcedar_techniques.h"

namespace host::optserver {

// Every constraint as a row a with a·x >= b (or = b): finite bounds first, then the linear
// constraints of the problem.
struct Rows {
  std::vector<std::vector<double>> a;
  std::vector<double> b;
  std::vector<bool> equality;
};

Rows rowsOf(const Problem& p);

double dot(const std::vector<double>& a, const std::vector<double>& b);

// a_j·x − b_j: at least 0 where row j holds.
double slackOf(const Rows& r, size_t j, const std::vector<double>& x);

// How far from 0 a slack may lie and the row still count as met with equality.
double toleranceOf(const Rows& r, size_t j);

// An orthonormal basis `null` of the directions that keep the working rows. False when a
// working row depends on the others.
bool bases(const Rows& r, const std::vector<size_t>& working, int32_t n,
           std::vector<std::vector<double>>& null);

// At a stationary point of the working set: the multipliers λ of the working rows (least squares
// of Aᵀλ = g) decide which row leaves the set: the inequality with the most negative multiplier
// below −max(absGradient, 1e-10). working.size() when none does (a constrained optimum).
size_t workingRowToDrop(const Rows& r, const std::vector<size_t>& working,
                        const std::vector<double>& g, double absGradient);

// Moves x to the nearest point that meets every row; false when none is found.
bool feasibleStart(const Problem& p, const Rows& r, std::vector<double>& x);

}  // namespace host::optserver
