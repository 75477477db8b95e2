// The constraint rows that the optimizer server's active-set searches share: every bound and
// linear constraint as a row a·x >= b (or = b), the null-space basis of a working set of rows
// and the move of a start point onto the feasible set.
#pragma once

#include <cstddef>
#include <vector>

#include "host/optimizer/minimisation_techniques.h"

namespace host::optserver {

// Every constraint as a row a with a·x >= b (or = b): finite bounds first, then the linear
// constraints of the problem.
struct Rows {
  std::vector<std::vector<double>> a;
  std::vector<double> b;
  std::vector<bool> equality;
  size_t boundRows = 0;   // the first rows, those of the bounds
  bool cautious = false;  // the problem's cautiousBounds
};

Rows rowsOf(const Problem& p);

double dot(const std::vector<double>& a, const std::vector<double>& b);

// a_j·x − b_j: at least 0 where row j holds.
double slackOf(const Rows& r, size_t j, const std::vector<double>& x);

// How far from 0 a slack may lie and the row still count as met with equality.
double toleranceOf(const Rows& r, size_t j);

// Whether x is on the bound of row j (onBound as the problem sees it), a row that is no bound:
// never.
bool onBoundRow(const Rows& r, size_t j, const std::vector<double>& x);

// The rows a search starts with: every equality and every other constraint that holds with
// equality; with cautious bounds, of the bounds only those that x is on while the gradient g
// pushes it out (a bound whose gradient points inside holds nothing, and the coordinate is free
// to leave it).
std::vector<size_t> startingWorkingSet(const Rows& r, const std::vector<double>& x,
                                       const std::vector<double>& g, int32_t n);

// With cautious bounds, after a step s that ended at x: every bound that x is on and s moved
// toward joins the working set (unless it depends on the rows there). True when the set grew. A
// step that the objective stopped in the uncomputable layer next to a bound (kOnBoundTolerance) has
// reached the bound as much as one the ratio test cut short.
bool joinReachedBounds(const Rows& r, const std::vector<double>& x, const std::vector<double>& s,
                       int32_t n, std::vector<size_t>& working);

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
