// What the adjoints of the closing steady run (steady_adjoint.h) and of the run after the
// collapse (collapsed_adjoint.h) share: the backward steps of the increment state's recursion
// for the derivatives of the gains, the tape's form of an advance, the columns of dT_j and the
// sums an adjoint's terms go to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "statespace/block_transition.h"
#include "statespace/filter_pass_support.h"
#include "statespace/gradient_filter.h"
#include "statespace/vector_kernels.h"

namespace ssn_detail {

// One advance of the increment as the tapes keep it (4 + 3a doubles): m, u, 1 / F, 1 / F', then
// y, g' and w (a values each).
inline void writeAdvance(double* advance, const GradientIncrementStep& s, int32_t order) {
  advance[0] = s.m;
  advance[1] = s.u;
  advance[2] = 1.0 / s.varianceBefore;
  advance[3] = 1.0 / s.varianceAfter;
  withStateOrder(order, [&](auto a) {
    for (int32_t i = 0; i < a; ++i) advance[4 + i] = s.y[i];
    for (int32_t i = 0; i < a; ++i) advance[4 + a + i] = s.gainAfter[i];
    for (int32_t i = 0; i < a; ++i) advance[4 + 2 * a + i] = s.w[i];
  });
}

// The co-state of one functional of the increment derivatives: D for dy, mm for dm, G for dK,
// and Mw, the sum of D(t+1) w(t)', which the elements' dT_j w forcings meet.
struct CoState {
  double* D;
  double* G;
  double* Mw;
  double mm;
};

// The entries (r, c) of the a by a matrices that some active element's dT_j reaches: the sums
// that meet dT_j (of lambda x' and D w') are formed there alone.
struct TransitionReach {
  std::vector<int32_t> rows, columns;
  int32_t count() const { return static_cast<int32_t>(rows.size()); }
};

// M (a by a, row-major) += u v' at the reached entries.
template <class Order>
inline void addReachedOuter(double* __restrict M, const double* __restrict u,
                            const double* __restrict v, const TransitionReach& reach, Order a) {
  const int32_t* rows = reach.rows.data();
  const int32_t* columns = reach.columns.data();
  for (int32_t i = 0; i < reach.count(); ++i)
    M[int64_t{rows[i]} * a + columns[i]] += u[rows[i]] * v[columns[i]];
}

// One increment advance after step t (its record as writeAdvance keeps it), taken backward:
// `c` holds the co-state of step t + 1 and leaves with that of step t, whose own terms weigh dK
// by A (null: zero) and dF by B; its D w' goes into Mw at the reached entries. Gives the weight
// of dF, which the step's dH meets. The forward advance (ssnGradientIncrementAdvance) is
//   du = Z dy, dF = Z dK + dH, dF' = dF + 2 m u du + u^2 dm,
//   s = du / F' - u dF' / F'^2, dK' = dK + m u dy + (u dm + m du) y,
//   dw = dy - (u / F') dK' - s g', dy' = T dw + dT_j w,
//   dm' = dm + (2 m u^2 dm + 2 m^2 u du) / F - m^2 u^2 dF / F^2.
template <class Order>
inline double backThroughAdvance(const double* advance, const BlockDiagonalTransition& T,
                                 const double* z, Order a, const TransitionReach& reach,
                                 const double* A, double B, CoState& c, double* dw, double* Gt) {
  const double m = advance[0];
  const double u = advance[1];
  const double f = advance[2];
  const double f1 = advance[3];
  const double* y = advance + 4;
  const double* g = y + a;
  const double* w = g + a;
  addReachedOuter(c.Mw, c.D, w, reach, a);
  ssnBlockTransitionTransposeTimesVector(T, c.D, dw);
  for (int32_t r = 0; r < a; ++r) Gt[r] = c.G[r] - u * f1 * dw[r];
  const double sBar = -ssnVecDot(g, dw, a);
  const double dF1Bar = -u * f1 * f1 * sBar;
  const double yBar = ssnVecDot(Gt, y, a);
  const double dFBar = B - c.mm * m * m * u * u * f * f + dF1Bar;
  const double duBar = 2.0 * m * m * u * f * c.mm + m * yBar + f1 * sBar + 2.0 * m * u * dF1Bar;
  c.mm = c.mm * (1.0 + 2.0 * m * u * u * f) + u * yBar + u * u * dF1Bar;
  for (int32_t r = 0; r < a; ++r) {
    c.D[r] = dw[r] + m * u * Gt[r] + duBar * z[r];
    c.G[r] = Gt[r] + (A != nullptr ? A[r] : 0.0) + dFBar * z[r];
  }
  return dFBar;
}

// A step whose gains stay fixed: its terms weigh dK by A and dF by B.
template <class Order>
inline double fixedGains(const double* z, Order a, const double* A, double B, CoState& c) {
  for (int32_t r = 0; r < a; ++r) c.G[r] += (A != nullptr ? A[r] : 0.0) + B * z[r];
  return B;
}

// Column `col` of dT_j (a values) into `column`, by the element's product with a unit vector.
inline void transitionDerivativeColumn(const StateBlockOps* element, int32_t j, int32_t col,
                                       int32_t a, double* unit, double* column) {
  std::fill(unit, unit + a, 0.0);
  std::fill(column, column + a, 0.0);
  unit[col] = 1.0;
  element->derivativeTimesColumns(element, j, unit, 1, column, 1);
}

// The entries of dT that the active elements reach, row by row; `unit` and `column` are a
// values of work each.
inline void findTransitionReach(const FilterModelState* model, int32_t a, double* unit,
                                double* column, TransitionReach* reach) {
  reach->rows.clear();
  reach->columns.clear();
  const StateBlockOps* element = model->elementOps;
  if (element == nullptr) return;
  std::vector<char> reached(size_t(a) * size_t(a), 0);
  for (int32_t j = 0; j < model->elementCount; ++j) {
    if (!elementIsActive(model, j)) continue;
    if (model->elementKinds != nullptr && model->elementKinds[j] == 0) continue;
    for (int32_t c = 0; c < a; ++c) {
      transitionDerivativeColumn(element, j, c, a, unit, column);
      for (int32_t r = 0; r < a; ++r)
        if (column[r] != 0.0) reached[size_t(r) * size_t(a) + size_t(c)] = 1;
    }
  }
  for (int32_t r = 0; r < a; ++r)
    for (int32_t c = 0; c < a; ++c)
      if (reached[size_t(r) * size_t(a) + size_t(c)] != 0) {
        reach->rows.push_back(r);
        reach->columns.push_back(c);
      }
}

// Element j's terms of the run after the collapse, into the model state's sums.
inline void addCollapsedTerms(FilterModelState* model, int32_t j, double logDet, double quadratic) {
  addTo(model->collapsedGradient, j, logDet + quadratic);
  addTo(model->collapsedLogDetTerms, j, logDet);
  addTo(model->collapsedQuadraticTerms, j, quadratic);
}

}  // namespace ssn_detail
