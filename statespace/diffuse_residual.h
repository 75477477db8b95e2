// The quadratic part of the diffuse likelihood before the collapse by orthogonal rotations.
//
// Before the collapse the filter keeps q = sum v_t^2 / F_t, s = sum E_t' v_t / F_t and
// S = sum E_t' E_t / F_t over the observations (E_t the diffuse row of error v_t), and the
// likelihood takes q - s'S^- s: the residual sum of squares of the weighted regression of the
// errors on the diffuse rows, from its normal equations. An observation whose proper variance F
// is tiny next to its diffuse part (a response observed with almost no noise while the state it
// sees is still diffuse) adds a v^2/F that the regression then explains almost wholly: q and
// s'S^- s both hold it, and their difference keeps only eps v^2/F of it. With F of 1e-8 of the
// response's variance that is the likelihood's fifth digit, enough to move a search's maximum.
//
// The same residual from the square-root form: the rows [E_t v_t] / sqrt(F_t) are rotated (Givens)
// into an upper triangular R and its right-hand side z, R'R = S and R'z = s, and what each row
// leaves after the rotations is squared into the residual rho. No sum of squares of a row is
// ever formed, so the rounding is of order eps |row| times the residual rather than eps |row|^2
// (Golub and Van Loan, Matrix Computations, 5.3 and 6.5). The rotations start at the first
// observation whose v^2/F reaches kStartRatio, from a Cholesky factor of the sums so far (then
// of ordinary size): R from S = R'R, z from R'z = s and rho = q - z'z. In ordinary models every
// v^2/F stays far below it (about 1 for an observation the model predicts as it should), so
// their sums and results keep every bit.
//
// The filter hands the residual to the totals at the collapse when every diffuse column was
// identified and the rotations saw every observation since they started; an exact pin or a
// substitution while they run rewrites the sums in other coordinates and ends them
// (the sums' own difference is then kept, as before).
#pragma once

#include <cstdint>
#include <vector>

struct FilterTotals;

class DiffuseResidualRotation {
 public:
  // An observation's v^2/F from which on the normal equations lose more than 2^-26 of q - s'S^- s
  // in absolute terms, about 1e-8: below it their difference keeps the digits a listing shows.
  static constexpr double kStartRatio = 0x1p26;

  // Whether an observation with error v, proper variance F > 0 and diffuse row E (b values, not
  // all zero) calls for the rotations: v^2/F at least kStartRatio.
  static bool calledFor(const double* E, int32_t b, double v, double F);

  bool active() const { return state_ == State::kActive; }
  // Whether the rotations were started and then ended by a change of coordinates.
  bool abandoned() const { return state_ == State::kAbandoned; }

  // Starts from the totals' s, S and q (b diffuse columns). A failed allocation leaves the
  // rotations off, which keeps the sums' own difference.
  void start(int32_t b, const FilterTotals& totals);
  // Rotates the observation with error v, diffuse row E and proper variance F > 0 in.
  void add(const double* E, double v, double F);
  // The sums changed coordinates: the rotations no longer describe them.
  void abandon() {
    if (state_ == State::kActive) state_ = State::kAbandoned;
  }
  // q - s'S^- s of the observations so far, when active.
  double residual() const { return rho_; }

 private:
  enum class State { kOff, kActive, kAbandoned };
  State state_ = State::kOff;
  int32_t b_ = 0;
  std::vector<double> R_;  // b by b, row-major, upper triangle used
  std::vector<double> z_;  // b
  std::vector<double> row_;
  double rho_ = 0.0;
};
