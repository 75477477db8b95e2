// Substitution of an exactly observed combination of the diffuse effects: the forward update,
// its derivative for the gradient filter and the smoother's way back.
#include "statespace/diffuse_pin.h"

#include <cmath>

#include "statespace/filter_pass_support.h"
#include "statespace/packed_rows.h"

using ssn_detail::packedSize;

namespace {

// Element (i, j) of a packed symmetric matrix.
inline int64_t at(int32_t i, int32_t j) { return i >= j ? packedSize(i) + j : packedSize(j) + i; }

// Row and column c of a packed symmetric matrix set to 0, with `diagonal` at (c, c).
void isolate(double* S, int32_t b, int32_t c, double diagonal) {
  for (int32_t k = 0; k < b; ++k) S[at(k, c)] = 0.0;
  S[at(c, c)] = diagonal;
}

}  // namespace

int32_t ssnPinnedColumn(const double* E, int32_t b, double varianceTolerance, const char* skip) {
  int32_t column = -1;
  double largest = 0.0;
  double squares = 0.0;
  for (int32_t j = 0; j < b; ++j) {
    if (skip != nullptr && skip[j] != 0) continue;
    squares += E[j] * E[j];
    if (std::fabs(E[j]) > largest) {
      largest = std::fabs(E[j]);
      column = j;
    }
  }
  return squares >= varianceTolerance ? column : -1;
}

namespace {

// The quotients m_k = E_k / E_c that a substitution takes, each formed once for up to kListed
// of them (past that, where it is taken): the same division of the same values wherever a loop
// takes m_k, instead of one in every element of the packed and the a by b updates.
class Quotients {
 public:
  Quotients(const double* E, double Ec, int32_t b) : E_(E), Ec_(Ec), listed_(b <= kListed) {
    if (listed_)
      for (int32_t k = 0; k < b; ++k) values_[k] = E[k] / Ec;
  }
  double operator()(int32_t k) const { return listed_ ? values_[k] : E_[k] / Ec_; }

 private:
  static constexpr int32_t kListed = 32;
  const double* E_;
  double Ec_;
  bool listed_;
  double values_[kListed];
};

// beta = d + M beta~ with d = -(v / E_c) e_c and M = I - e_c m' (m = E / E_c), column c of M
// replaced by e_c / E_c when `keepColumn` (the observation's error becomes coordinate c) and
// cleared otherwise: the sum of squares gains 2 s_c d + S_cc d^2, s <- M'(s + S d),
// S <- M'S M, x <- x + A_c d and A <- A M. Writes the pin record (column, s_c, column c of S,
// column c of A) first.
void substitute(FilterStateRecord* updated, FilterTotals* totals, const double* E, double v,
                int32_t c, bool keepColumn, double* record) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  double* s = totals->s;
  double* S = totals->S;
  double* A = updated->A;
  double* Sc = record + 2;
  double* Ac = record + 2 + b;
  record[0] = c;
  record[1] = s[c];
  for (int32_t k = 0; k < b; ++k) Sc[k] = S[at(k, c)];
  for (int32_t r = 0; r < a; ++r) Ac[r] = A[int64_t{r} * b + c];

  const double Ec = E[c];
  const double d = -v / Ec;
  const double Scc = Sc[c];
  const Quotients m(E, Ec, b);
  totals->sumSquaresBefore += (2.0 * s[c] + Scc * d) * d;
  totals->logDetBefore += 2.0 * std::log(std::fabs(Ec));
  // s <- M'(s + S d) and S <- M'S M.
  const double wc = s[c] + Scc * d;
  for (int32_t k = 0; k < b; ++k) s[k] += Sc[k] * d - m(k) * wc;
  s[c] = keepColumn ? wc / Ec : 0.0;
  for (int32_t i = 0; i < b; ++i) {
    const double mi = m(i);
    for (int32_t j = 0; j <= i; ++j) {
      const double mj = m(j);
      S[packedSize(i) + j] += -Sc[i] * mj - mi * Sc[j] + Scc * mi * mj;
    }
  }
  if (keepColumn) {
    for (int32_t k = 0; k < b; ++k) S[at(k, c)] = (Sc[k] - m(k) * Scc) / Ec;
    S[at(c, c)] = Scc / (Ec * Ec);
  } else {
    isolate(S, b, c, 1.0);
  }
  for (int32_t r = 0; r < a; ++r) {
    const double Arc = Ac[r];
    if (Arc == 0.0) continue;
    updated->x[r] += Arc * d;
    double* row = A + int64_t{r} * b;
    for (int32_t k = 0; k < b; ++k) row[k] -= Arc * m(k);
    row[c] = keepColumn ? Arc / Ec : 0.0;
  }
}

}  // namespace

int32_t ssnPinDiffuse(FilterStateRecord* updated, FilterTotals* totals, const double* E, double v,
                      double varianceTolerance, double* record) {
  const int32_t c = ssnPinnedColumn(E, updated->b, varianceTolerance);
  record[0] = c;
  if (c < 0) return -1;
  substitute(updated, totals, E, v, c, false, record);
  return c;
}

void ssnSubstituteDiffuse(FilterStateRecord* updated, FilterTotals* totals, const double* E,
                          double v, double F, int32_t c, double* record) {
  substitute(updated, totals, E, v, c, true, record);
  totals->logDetBefore += std::log(F);
  totals->S[at(c, c)] += 1.0 / F;
}

namespace {

// The derivative of substitute() (same `keepColumn`).
void substituteDerivative(ElementFilterRecord* e, int32_t a, int32_t b, const double* E, double v,
                          const double* dE, double dv, const double* record, bool keepColumn,
                          double* logDetTerm, double* quadraticTerm, double* work) {
  const int32_t c = static_cast<int32_t>(record[0]);
  const double sc = record[1];
  const double* Sc = record + 2;
  const double* Ac = record + 2 + b;
  const double Ec = E[c];
  const double dEc = dE[c];
  const double d = -v / Ec;
  const double dd = -(dv - v * dEc / Ec) / Ec;
  const double Scc = Sc[c];
  double* dm = work;           // b: derivative of m = E / E_c
  double* dSc = work + b;      // b: column c of dS before the substitution
  double* dAc = work + 2 * b;  // a: column c of dA before it
  for (int32_t k = 0; k < b; ++k) dm[k] = (dE[k] - E[k] * dEc / Ec) / Ec;
  dm[c] = 0.0;
  for (int32_t k = 0; k < b; ++k) dSc[k] = e->dS[at(k, c)];
  for (int32_t r = 0; r < a; ++r) dAc[r] = e->dA[int64_t{r} * b + c];
  const double dScc = dSc[c];
  const double dsc = e->ds[c];
  const Quotients m(E, Ec, b);

  *logDetTerm += 2.0 * dEc / Ec;
  *quadraticTerm += 2.0 * dsc * d + 2.0 * sc * dd + dScc * d * d + 2.0 * Scc * d * dd;

  // s' = w - m w_c with w = s + S_c d.
  const double wc = sc + Scc * d;
  const double dwc = dsc + dScc * d + Scc * dd;
  for (int32_t k = 0; k < b; ++k) {
    const double mk = m(k);
    e->ds[k] += dSc[k] * d + Sc[k] * dd - dm[k] * wc - mk * dwc;
  }
  e->ds[c] = keepColumn ? dwc / Ec - wc * dEc / (Ec * Ec) : 0.0;
  // S' = S - S_c m' - m S_c' + S_cc m m' off column c.
  for (int32_t i = 0; i < b; ++i) {
    const double mi = m(i);
    for (int32_t j = 0; j <= i; ++j) {
      const double mj = m(j);
      e->dS[packedSize(i) + j] += -dSc[i] * mj - Sc[i] * dm[j] - dm[i] * Sc[j] - mi * dSc[j] +
                                  dScc * mi * mj + Scc * (dm[i] * mj + mi * dm[j]);
    }
  }
  if (keepColumn) {
    // Column c: (S_c - m S_cc) / E_c, and S_cc / E_c^2 on the diagonal.
    for (int32_t k = 0; k < b; ++k) {
      const double mk = m(k);
      e->dS[at(k, c)] =
          (dSc[k] - dm[k] * Scc - mk * dScc) / Ec - (Sc[k] - mk * Scc) * dEc / (Ec * Ec);
    }
    e->dS[at(c, c)] = dScc / (Ec * Ec) - 2.0 * Scc * dEc / (Ec * Ec * Ec);
  } else {
    isolate(e->dS, b, c, 0.0);
  }
  // x' = x + A_c d and A' = A - A_c m' (column c: A_c / E_c or 0).
  for (int32_t r = 0; r < a; ++r) {
    e->dx[r] += dAc[r] * d + Ac[r] * dd;
    double* row = e->dA + int64_t{r} * b;
    for (int32_t k = 0; k < b; ++k) row[k] -= dAc[r] * m(k) + Ac[r] * dm[k];
    row[c] = keepColumn ? dAc[r] / Ec - Ac[r] * dEc / (Ec * Ec) : 0.0;
  }
}

}  // namespace

void ssnPinDerivative(ElementFilterRecord* e, int32_t a, int32_t b, const double* E, double v,
                      const double* dE, double dv, const double* record, double* logDetTerm,
                      double* quadraticTerm, double* work) {
  substituteDerivative(e, a, b, E, v, dE, dv, record, false, logDetTerm, quadraticTerm, work);
}

void ssnSubstituteDerivative(ElementFilterRecord* e, int32_t a, int32_t b, const double* E,
                             double v, double F, const double* dE, double dv, double dF,
                             const double* record, double* logDetTerm, double* quadraticTerm,
                             double* work) {
  substituteDerivative(e, a, b, E, v, dE, dv, record, true, logDetTerm, quadraticTerm, work);
  const int32_t c = static_cast<int32_t>(record[0]);
  e->dS[at(c, c)] -= dF / (F * F);
}

void ssnUnpinEstimate(int32_t b, const double* E, double v, int32_t column, double* betaHat,
                      double* betaCovariance, double* work) {
  const int32_t c = column;
  const double Ec = E[c];
  double residual = v;
  for (int32_t k = 0; k < b; ++k) residual += E[k] * betaHat[k];
  betaHat[c] -= residual / Ec;
  // L P L' changes row and column c only: (i, c) <- P_ic - (P m)_i, (c, c) <- P_cc - 2 (P m)_c
  // + m'P m.
  double* Pm = work;
  double mPm = 0.0;
  for (int32_t i = 0; i < b; ++i) {
    double sum = 0.0;
    for (int32_t k = 0; k < b; ++k) sum += betaCovariance[at(i, k)] * (E[k] / Ec);
    Pm[i] = sum;
    mPm += (E[i] / Ec) * sum;
  }
  const double Pcc = betaCovariance[at(c, c)];
  for (int32_t i = 0; i < b; ++i) {
    if (i != c) betaCovariance[at(i, c)] -= Pm[i];
  }
  betaCovariance[at(c, c)] = Pcc - 2.0 * Pm[c] + mPm;
}
