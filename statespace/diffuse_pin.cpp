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

int32_t ssnPinnedColumn(const double* E, int32_t b, double varianceTolerance) {
  int32_t column = -1;
  double largest = 0.0;
  double squares = 0.0;
  for (int32_t j = 0; j < b; ++j) {
    squares += E[j] * E[j];
    if (std::fabs(E[j]) > largest) {
      largest = std::fabs(E[j]);
      column = j;
    }
  }
  return squares >= varianceTolerance ? column : -1;
}

int32_t ssnPinDiffuse(FilterStateRecord* updated, FilterTotals* totals, const double* E, double v,
                      double varianceTolerance, double* record) {
  const int32_t a = updated->a;
  const int32_t b = updated->b;
  const int32_t c = ssnPinnedColumn(E, b, varianceTolerance);
  record[0] = c;
  if (c < 0) return -1;
  double* s = totals->s;
  double* S = totals->S;
  double* A = updated->A;
  double* Sc = record + 2;
  double* Ac = record + 2 + b;
  record[1] = s[c];
  for (int32_t k = 0; k < b; ++k) Sc[k] = S[at(k, c)];
  for (int32_t r = 0; r < a; ++r) Ac[r] = A[int64_t{r} * b + c];

  const double Ec = E[c];
  const double d = -v / Ec;
  const double Scc = Sc[c];
  totals->sumSquaresBefore += (2.0 * s[c] + Scc * d) * d;
  totals->logDetBefore += 2.0 * std::log(std::fabs(Ec));
  // s <- L'(s + S d) and S <- L'S L with m = E / E_c.
  const double wc = s[c] + Scc * d;
  for (int32_t k = 0; k < b; ++k) s[k] += Sc[k] * d - (E[k] / Ec) * wc;
  s[c] = 0.0;
  for (int32_t i = 0; i < b; ++i) {
    const double mi = E[i] / Ec;
    for (int32_t j = 0; j <= i; ++j) {
      const double mj = E[j] / Ec;
      S[packedSize(i) + j] += -Sc[i] * mj - mi * Sc[j] + Scc * mi * mj;
    }
  }
  isolate(S, b, c, 1.0);
  // x <- x + A d and A <- A L.
  for (int32_t r = 0; r < a; ++r) {
    const double Arc = Ac[r];
    if (Arc == 0.0) continue;
    updated->x[r] += Arc * d;
    double* row = A + int64_t{r} * b;
    for (int32_t k = 0; k < b; ++k) row[k] -= Arc * (E[k] / Ec);
    row[c] = 0.0;
  }
  return c;
}

void ssnPinDerivative(ElementFilterRecord* e, int32_t a, int32_t b, const double* E, double v,
                      const double* dE, double dv, const double* record, double* logDetTerm,
                      double* quadraticTerm, double* work) {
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

  *logDetTerm += 2.0 * dEc / Ec;
  *quadraticTerm += 2.0 * dsc * d + 2.0 * sc * dd + dScc * d * d + 2.0 * Scc * d * dd;

  // s' = w - m w_c with w = s + S_c d.
  const double wc = sc + Scc * d;
  const double dwc = dsc + dScc * d + Scc * dd;
  for (int32_t k = 0; k < b; ++k) {
    const double mk = E[k] / Ec;
    e->ds[k] += dSc[k] * d + Sc[k] * dd - dm[k] * wc - mk * dwc;
  }
  e->ds[c] = 0.0;
  // S' = S - S_c m' - m S_c' + S_cc m m'.
  for (int32_t i = 0; i < b; ++i) {
    const double mi = E[i] / Ec;
    for (int32_t j = 0; j <= i; ++j) {
      const double mj = E[j] / Ec;
      e->dS[packedSize(i) + j] += -dSc[i] * mj - Sc[i] * dm[j] - dm[i] * Sc[j] - mi * dSc[j] +
                                  dScc * mi * mj + Scc * (dm[i] * mj + mi * dm[j]);
    }
  }
  isolate(e->dS, b, c, 0.0);
  // x' = x + A_c d and A' = A - A_c m'.
  for (int32_t r = 0; r < a; ++r) {
    e->dx[r] += dAc[r] * d + Ac[r] * dd;
    double* row = e->dA + int64_t{r} * b;
    for (int32_t k = 0; k < b; ++k) row[k] -= dAc[r] * (E[k] / Ec) + Ac[r] * dm[k];
    row[c] = 0.0;
  }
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
