// Autocorrelations, their Bartlett standard errors and Ljung-Box statistics, and the
// Durbin-Levinson recursion (Levinson 1947, Durbin 1960) forward from autocorrelations or from
// partial autocorrelations, and backward from AR coefficients (the step-down recursion).
#include "interval/serial_correlation.h"

#include <cmath>

#include "interval/probability.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"

void ivlAutocorrelations(const double* c, int32_t m, double* r) {
  for (int32_t k = 1; k <= m; ++k) r[k - 1] = rtGuardedRatio(c[k], c[0]);
}

void ivlBartlettStandardErrors(const double* r, int32_t m, int64_t n, double* se) {
  if (m < 1) return;
  const double root = std::sqrt(static_cast<double>(n));
  se[0] = 1.0 / root;
  double d = 1.0;
  // The sum in d covers only the lags before the one being written: r[k - 1] is lag k, while se[k]
  // belongs to lag k + 1. With r = {0.5, 0.2} and n = 100, se is 0.1, then sqrt(1.5) / 10, about
  // 0.122.
  for (int32_t k = 1; k < m; ++k) {
    if (!rtIsMissing(r[k - 1])) d += 2.0 * r[k - 1] * r[k - 1];
    se[k] = rtIsMissing(r[k]) ? kRtMissing : std::sqrt(d) / root;
  }
}

void ivlLjungBox(const double* r, int32_t m, int64_t n, int32_t parameters, double* q, double* p) {
  const double count = static_cast<double>(n);
  double sum = 0;
  for (int32_t j = 1; j <= m; ++j) {
    // Needs m below n, as the divisor reaches 0 at j = n.
    sum += r[j - 1] * r[j - 1] / (count - j);
    q[j - 1] = count * (count + 2) * sum;
    const double df = static_cast<double>(j) - parameters;
    p[j - 1] = df > 0 ? ivlChiSquareUpperTail(q[j - 1], df) : kRtMissing;
  }
}

void ivlLevinsonExtend(double reflection, int32_t k, double* phi, double* work) {
  // Entries j and k - j each need the other's old value, so results go through work; writing
  // straight into phi would spoil the second of each pair.
  for (int32_t j = 1; j < k; ++j) work[j - 1] = phi[j - 1] - reflection * phi[k - j - 1];
  for (int32_t j = 1; j < k; ++j) phi[j - 1] = work[j - 1];
  phi[k - 1] = reflection;
}

void ivlLevinsonShrink(double reflection, int32_t k, const double* a, double* below) {
  const double denominator = 1.0 - reflection * reflection;
  for (int32_t j = 1; j < k; ++j)
    below[j - 1] = (a[j - 1] + reflection * a[k - j - 1]) / denominator;
}

double ivlDurbinLevinsonStep(const double* r, int32_t k, double* phi, double* variance,
                             double* work) {
  // For r = {0.5, 0.4} at k = 2, the numerator is 0.4 - 0.5 * 0.5 = 0.15 and the variance 0.75, so
  // the reflection is 0.2 and phi becomes {0.4, 0.2}.
  double numerator = r[k - 1];
  for (int32_t j = 1; j < k; ++j) numerator -= phi[j - 1] * r[k - j - 1];
  const double reflection = *variance != 0.0 ? numerator / *variance : 0.0;
  ivlLevinsonExtend(reflection, k, phi, work);
  *variance *= 1.0 - reflection * reflection;
  return reflection;
}

void ivlPartialAutocorrelations(const double* r, int32_t m, double* pacf, double* work) {
  double* phi = work;
  double variance = 1.0;
  for (int32_t k = 1; k <= m; ++k) {
    // Orders must rise one by one, since phi and variance carry over; the second half of work is
    // scratch.
    pacf[k - 1] = ivlDurbinLevinsonStep(r, k, phi, &variance, work + m);
  }
}

void ivlPacfToAr(const double* pacf, int32_t n, double* out, double* work) {
  for (int32_t k = 1; k <= n; ++k) ivlLevinsonExtend(pacf[k - 1], k, out, work);
}

int32_t ivlArToPacf(const double* phi, int32_t p, double* pacf, double* work) {
  double* current = work;
  double* previous = work + p;
  for (int32_t j = 0; j < p; ++j) current[j] = phi[j];
  for (int32_t k = p; k >= 1; --k) {
    const double r = current[k - 1];
    pacf[k - 1] = r;
    // Written as a negation so that NaN fails too. Testing before the shrink keeps its denominator
    // above 0; on failure the lower entries of pacf stay unwritten.
    if (!(std::fabs(r) < 1.0)) return kIvlArNotStationary;
    ivlLevinsonShrink(r, k, current, previous);
    // Shrinking cannot run in place, so the two halves of work trade roles at each order.
    double* swap = current;
    current = previous;
    previous = swap;
  }
  return 0;
}
