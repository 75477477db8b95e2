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
//
// A gradient run differentiates the same square-root form, one derivative per parameter element:
// d rho from the derivative of each rotation (a rotation by the angle theta of (R_jj, e) moves
// with d theta = (c de - s dR_jj) / r), started from the derivatives of the Cholesky factor and of
// z at the start, while the sums are still of ordinary size. The derivative filter runs after the
// main filter's step: the rotations keep which rows of the step they took and R, z as they stood
// before the first, and the derivative replays the step's rotations from there. It takes d rho in
// place of the sums' dq - 2 beta'ds + beta'dS beta (which loses the same digits as their
// difference) only when the collapse took rho and the derivative exists (a column still
// undetermined at the start whose sums' derivative is not consistent with that, or a rotation of
// rounding, has none); else the rotated rows' own terms of dq come back to the sums' derivative.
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
  // all zero) calls for the rotations: v^2/F at least kStartRatio in the run's unit of v^2/F
  // (`errorUnit`, FilterRun::errorUnit).
  static bool calledFor(const double* E, int32_t b, double v, double F, double errorUnit);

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
  // The collapse takes the residual into the likelihood.
  double take() {
    taken_ = true;
    return rho_;
  }
  bool taken() const { return taken_; }

  // The filter's calls, with the rows' place: observation `index` of time `time`. A failed
  // allocation leaves the rotations off.
  void startAt(int32_t time, int32_t index, int32_t b, const FilterTotals& totals);
  void addAt(int32_t time, int32_t index, const double* E, double v, double F);

  // Derivatives, for `count` parameter elements (set before the rotations start).
  void setElementCount(int32_t count) { elementCount_ = count > 0 ? count : 0; }
  // Whether observation `index` of time `time` was rotated in, and whether it started them.
  bool rotated(int32_t time, int32_t index) const;
  bool startedAt(int32_t time, int32_t index) const {
    return state_ != State::kOff && startTime_ == time && startIndex_ == index;
  }
  // At the row that started them: the derivatives of the start from the element's dS (packed)
  // and ds of the rows before it.
  void startDerivative(int32_t element, const double* dS, const double* ds);
  // A rotated row of the current step, in the order the filter rotated them, with its dE, dv, dF
  // and its own term of dq (2 v dv / F - v^2 dF / F^2), which comes back when rho is not taken.
  void addDerivative(int32_t element, const double* E, double v, double F, const double* dE,
                     double dv, double dF, double plainTerm);
  // Whether the element's derivative of rho exists: its start and every rotation since were
  // differentiable (else the sums' derivative is kept).
  bool derivativeHolds(int32_t element) const;
  // d rho less the dq of the rows before the start (the derivative filter counted those).
  double residualDerivative(int32_t element) const;
  // The rotated rows' terms of dq.
  double rotatedRowsTerm(int32_t element) const;

 private:
  enum class State { kOff, kActive, kAbandoned };
  State state_ = State::kOff;
  int32_t b_ = 0;
  std::vector<double> R_;  // b by b, row-major, upper triangle used
  std::vector<double> z_;  // b
  std::vector<double> row_;
  double rho_ = 0.0;
  bool taken_ = false;

  // The current step: its time, the rows rotated in it, and R, z before the first of them.
  int32_t startTime_ = -1;
  int32_t startIndex_ = -1;
  int32_t stepTime_ = -1;
  std::vector<int32_t> stepRows_;
  std::vector<double> stepR_;
  std::vector<double> stepZ_;
  // Per element: dR (b by b), dz (b), d rho less the earlier dq, the rotated rows' dq, and 1 while
  // the derivative holds.
  int32_t elementCount_ = 0;
  std::vector<double> derivatives_;
  // The values that the derivative replays, and which element and time they stand at.
  std::vector<double> replayR_;
  std::vector<double> replayZ_;
  std::vector<double> replayRow_;
  std::vector<double> replayDrow_;
  int32_t replayElement_ = -1;
  int32_t replayTime_ = -1;

  int64_t elementStride() const { return int64_t{b_} * b_ + b_ + 3; }
  double* elementDerivatives(int32_t element) {
    return derivatives_.data() + element * elementStride();
  }
  const double* elementDerivatives(int32_t element) const {
    return derivatives_.data() + element * elementStride();
  }
  bool derives(int32_t element) const {
    return state_ != State::kOff && element >= 0 && element < elementCount_ &&
           !derivatives_.empty();
  }
  void takeStepSnapshot(int32_t time);
};
