// Two-phase simplex on a full tableau. Phase I minimises the sum of one artificial variable per
// row (rows turned to b >= 0 first); artificials left basic at zero are pivoted out where a
// structural column allows, else their row is redundant and stays inert. Phase II minimises the
// cost over the structural columns only. Bland's rule chooses the entering column (the first
// with a negative reduced cost) and the leaving row (least ratio, ties by the least basic index).
#include "statespace/linear_program.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

class Tableau {
 public:
  Tableau(const SsnLinearProgram& lp)
      : m_(static_cast<size_t>(lp.rows)),
        n_(static_cast<size_t>(lp.columns)),
        width_(n_ + m_ + 1),
        t_((m_ + 1) * width_, 0.0),
        basis_(m_) {
    double scale = 0;
    for (double v : lp.a) scale = std::max(scale, std::abs(v));
    for (double v : lp.b) scale = std::max(scale, std::abs(v));
    eps_ = 1e-11 * std::max(scale, 1.0);
    for (size_t i = 0; i < m_; ++i) {
      const double sign = lp.b[i] < 0 ? -1.0 : 1.0;
      for (size_t j = 0; j < n_; ++j) at(i, j) = sign * lp.a[i * n_ + j];
      at(i, n_ + i) = 1.0;
      at(i, width_ - 1) = sign * lp.b[i];
      basis_[i] = n_ + i;
    }
  }

  // Phase I: false when the constraints have no solution.
  bool feasible() {
    // Reduced costs of the artificial objective: minus the sum of the rows.
    for (size_t j = 0; j < width_; ++j) {
      double s = 0;
      for (size_t i = 0; i < m_; ++i) s += at(i, j);
      cost(j) = j >= n_ && j < n_ + m_ ? 0.0 : -s;
    }
    if (!iterate(n_ + m_, true)) return false;
    if (-cost(width_ - 1) > eps_ * 1e3 * static_cast<double>(m_ + 1)) return false;
    for (size_t i = 0; i < m_; ++i) {
      if (basis_[i] < n_) continue;
      for (size_t j = 0; j < n_; ++j)
        if (std::abs(at(i, j)) > eps_) {
          pivot(i, j);
          break;
        }
    }
    return true;
  }

  // Phase II: false when the cost is unbounded below.
  bool optimise(const std::vector<double>& c) {
    for (size_t j = 0; j < width_; ++j) cost(j) = j < n_ ? c[j] : 0.0;
    for (size_t i = 0; i < m_; ++i) {
      if (basis_[i] >= n_) continue;
      const double cb = c[basis_[i]];
      if (cb == 0) continue;
      for (size_t j = 0; j < width_; ++j) cost(j) -= cb * at(i, j);
    }
    return iterate(n_, false);
  }

  void solution(std::vector<double>& x) const {
    x.assign(n_, 0.0);
    for (size_t i = 0; i < m_; ++i)
      if (basis_[i] < n_) x[basis_[i]] = t_[i * width_ + width_ - 1];
  }

 private:
  double& at(size_t i, size_t j) { return t_[i * width_ + j]; }
  double& cost(size_t j) { return t_[m_ * width_ + j]; }

  void pivot(size_t row, size_t column) {
    const double p = at(row, column);
    for (size_t j = 0; j < width_; ++j) at(row, j) /= p;
    for (size_t i = 0; i <= m_; ++i) {
      if (i == row) continue;
      const double f = t_[i * width_ + column];
      if (f == 0) continue;
      for (size_t j = 0; j < width_; ++j) t_[i * width_ + j] -= f * at(row, j);
    }
    basis_[row] = column;
  }

  // Pivots while a column below `enter` has a negative reduced cost; false when unbounded. The
  // sum of Phase I cannot be: a column it finds without a pivot has a reduced cost that is
  // rounding noise, and is passed over.
  bool iterate(size_t enter, bool phaseOne) {
    double costScale = 1;
    for (size_t j = 0; j < width_; ++j) costScale = std::max(costScale, std::abs(cost(j)));
    const double costEps = 1e-12 * costScale;
    std::vector<bool> passed(enter, false);
    const size_t limit = 50 * (m_ + width_) + 1000;
    for (size_t step = 0; step < limit; ++step) {
      size_t column = enter;
      for (size_t j = 0; j < enter; ++j)
        if (!passed[j] && cost(j) < -costEps) {
          column = j;
          break;
        }
      if (column == enter) return true;
      size_t row = m_;
      double best = std::numeric_limits<double>::infinity();
      for (size_t i = 0; i < m_; ++i) {
        const double a = at(i, column);
        if (a <= eps_) continue;
        const double ratio = at(i, width_ - 1) / a;
        const bool tie = row < m_ && std::abs(ratio - best) <= eps_;
        if (tie ? basis_[i] < basis_[row] : ratio < best) {
          best = std::min(best, ratio);
          row = i;
        }
      }
      if (row == m_) {
        if (!phaseOne) return false;
        passed[column] = true;
        continue;
      }
      std::fill(passed.begin(), passed.end(), false);
      pivot(row, column);
    }
    return false;
  }

  size_t m_, n_, width_;
  std::vector<double> t_;
  std::vector<size_t> basis_;
  double eps_ = 1e-11;
};

}  // namespace

int32_t ssnSolveLinearProgram(const SsnLinearProgram& lp, std::vector<double>& x) {
  if (lp.rows < 0 || lp.columns < 0 ||
      lp.a.size() != static_cast<size_t>(lp.rows) * static_cast<size_t>(lp.columns) ||
      lp.b.size() != static_cast<size_t>(lp.rows) ||
      lp.cost.size() != static_cast<size_t>(lp.columns))
    return kSsnLpInfeasible;
  Tableau tableau(lp);
  if (!tableau.feasible()) return kSsnLpInfeasible;
  if (!tableau.optimise(lp.cost)) return kSsnLpUnbounded;
  tableau.solution(x);
  return kSsnLpOptimal;
}

