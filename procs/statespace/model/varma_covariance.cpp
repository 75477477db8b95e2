// VARMA block covariances: the disturbance covariance of the (signal, x) state and the
// stationary initial covariance.
#include "procs/statespace/model/varma_covariance.h"

#include <algorithm>

#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/model/varma_products.h"
#include "statespace/dense_algebra.h"
#include "statespace/packed_symmetric.h"

namespace ssm {

namespace {

inline int64_t packedCount(int64_t n) { return n * (n + 1) / 2; }

// The MA block covariance [[S, S J'], [J S, J S J']] into q (packed 2k); returns J S J'
// (k x k, in the scratch) for the MA-only initial covariance.
double* writeMaBlock(const SspVarmaSpec& spec, const double* sigma, double* q,
                     SspVarmaScratch& scratch) {
  const int32_t k = spec.seriesCount;
  const int64_t square = static_cast<int64_t>(k) * k;
  double* j = scratch.take(square);
  int32_t count = 0, diagonal = 0;
  sspVarmaCombinedMatrix(spec, j, &count, &diagonal);
  double* js = scratch.take(square);
  double* jsj = scratch.take(square);
  double* packed = scratch.take(packedCount(k));
  sspVarmaTimesSigma(js, j, diagonal, sigma, k);
  sspVarmaTimesTransposed(jsj, js, j, diagonal, k);
  sspPackedInsertBlock(q, 0, sigma, k);
  sspPackedSetLowerBlock(q, k, js);
  sspPackLowerRows(jsj, packed, k, k);
  sspPackedInsertBlock(q, k, packed, k);
  return jsj;
}

// P0 = Q with J S J' added to its upper-left k x k block (the MA-only block).
void maOnlyInitial(const double* q, const double* jsj, int32_t k, double* p0) {
  std::copy_n(q, packedCount(2 * static_cast<int64_t>(k)), p0);
  for (int64_t i = 0; i < k; ++i)
    for (int64_t j = 0; j <= i; ++j) p0[packedCount(i) + j] += jsj[i * k + j];
}

// Forms I - T kron T in the operator storage, factors and inverts it there, and solves for P0.
int32_t stationarySolve(SspVarmaSpec& spec, const double* q, double* p0, SspVarmaScratch& scratch) {
  double* g = spec.kroneckerWorkDoubles;
  int32_t* pivots = spec.kroneckerWorkIntegers;
  const double* t = spec.transition;
  if (g == nullptr || pivots == nullptr || t == nullptr) return 1;
  const int64_t e = spec.width;
  const int64_t n = e * e;
  for (int64_t i = 0; i < e; ++i)
    for (int64_t j = 0; j < e; ++j)
      for (int64_t l = 0; l < e; ++l)
        for (int64_t m = 0; m < e; ++m)
          g[(i * e + j) * n + l * e + m] =
              (i == l && j == m ? 1.0 : 0.0) - t[i * e + l] * t[j * e + m];
  const int32_t order = static_cast<int32_t>(n);
  // Every pivot of magnitude at most the tolerance is counted, the count being the status.
  SsnLuOptions options;
  options.scaledTolerance = 0.0;
  options.absoluteTolerance = kSspVarmaSolveTolerance;
  options.continueAfterFailure = true;
  double* lineWork = scratch.take(n);  // the row scales, then the inverse's work
  const int32_t singular = ssnLuFactor(g, order, options, pivots, lineWork);
  if (singular != 0) return singular;
  ssnLuInverse(g, pivots, order, lineWork);
  return sspStationaryCovDerivative(static_cast<int32_t>(e), g, t, q, nullptr, q, p0,
                                    scratch.take(5 * n));
}

}  // namespace

int32_t sspDiagAr1CovDerivative(int32_t k, const double* phi, const double* dphi,
                                const double* sigma, const double* dQ, double* dP0) {
  if (dphi == nullptr && dQ == nullptr) return 0;
  for (int64_t i = 0; i < k; ++i)
    for (int64_t j = 0; j <= i; ++j) {
      const double x = 1.0 - phi[i] * phi[j];
      // Written so that a value that is not a number fails too.
      if (!(x > 0.0)) return 1;
      const int64_t at = packedCount(i) + j;
      double value = 0.0;
      if (dQ != nullptr) value += dQ[at] / x;
      if (dphi != nullptr) value += (dphi[i] * phi[j] + phi[i] * dphi[j]) * sigma[at] / (x * x);
      dP0[at] = value;
    }
  return 0;
}

int32_t sspStationaryCovDerivative(int32_t e, const double* M, const double* T, const double* q,
                                   const double* dT, const double* dQ, double* dP0, double* work) {
  const int64_t n = static_cast<int64_t>(e) * e;
  std::fill_n(dP0, packedCount(e), 0.0);
  if (dT == nullptr && dQ == nullptr) return 0;
  double* rhs = work;
  double* full = rhs + n;
  double* p0 = full + n;
  double* x = p0 + n;
  double* y = x + n;
  if (dQ != nullptr)
    sspPackedToFull(dQ, e, rhs);
  else
    std::fill_n(rhs, n, 0.0);
  if (dT != nullptr) {
    // vec(dT P0 T' + T P0 dT') with vec(P0) = M vec(Q).
    sspPackedToFull(q, e, full);
    ssnMatMul(p0, M, full, static_cast<int32_t>(n), static_cast<int32_t>(n), 1);
    ssnMatMul(x, dT, p0, e, e, e);
    ssnMatMulABt(y, x, T, e, e, e);
    for (int64_t i = 0; i < n; ++i) rhs[i] += y[i];
    ssnMatMul(x, T, p0, e, e, e);
    ssnMatMulABt(y, x, dT, e, e, e);
    for (int64_t i = 0; i < n; ++i) rhs[i] += y[i];
  }
  ssnMatMul(x, M, rhs, static_cast<int32_t>(n), static_cast<int32_t>(n), 1);
  sspPackLowerRows(x, dP0, e, e);
  return 0;
}

int32_t sspArmaCovariancePart(SspVarmaSpec& spec, const double* sigma, double* q, int32_t initial,
                              double* p0, double* work) {
  const int32_t k = spec.seriesCount;
  SspVarmaScratch scratch(work);
  double* jsj = nullptr;
  if (spec.q == 1) jsj = writeMaBlock(spec, sigma, q, scratch);
  if (initial == 0) return 0;
  std::fill_n(p0, packedCount(spec.width), 0.0);
  if (spec.diffuse != 0 || spec.arIdentity != 0) return 0;
  if (spec.p != 1) {
    if (spec.q == 1)
      maOnlyInitial(q, jsj, k, p0);
    else
      std::copy_n(sigma, packedCount(k), p0);  // no dynamics: the state is the innovation
    return 0;
  }
  if (spec.pureDiagonalAr != 0)
    return sspDiagAr1CovDerivative(k, spec.arValues, nullptr, sigma, sigma, p0);
  return stationarySolve(spec, spec.q == 1 ? q : sigma, p0, scratch);
}

int32_t sspVarmaBlockCovariance(const SspVarmaSpec& spec, int32_t wantInitial,
                                const double* innovation, double* q, double* p0, double* work) {
  const int32_t k = spec.seriesCount;
  SspVarmaScratch scratch(work);
  double* jsj = nullptr;
  if (spec.q == 1)
    jsj = writeMaBlock(spec, innovation, q, scratch);
  else
    std::copy_n(innovation, packedCount(k), q);
  if (wantInitial == 0) return 0;
  std::fill_n(p0, packedCount(spec.width), 0.0);
  if (spec.diffuse != 0 || spec.arIdentity != 0) return 0;
  if (spec.p != 1) {
    if (spec.q == 1)
      maOnlyInitial(q, jsj, k, p0);
    else
      std::copy_n(innovation, packedCount(k), p0);
    return 0;
  }
  if (spec.pureDiagonalAr != 0)
    return sspDiagAr1CovDerivative(k, spec.arValues, nullptr, innovation, innovation, p0);
  if (spec.kroneckerWorkDoubles == nullptr || spec.transition == nullptr) return 1;
  return sspStationaryCovDerivative(spec.width, spec.kroneckerWorkDoubles, spec.transition, q,
                                    nullptr, q, p0,
                                    scratch.take(5 * int64_t{spec.width} * spec.width));
}

int32_t sspVarmaCovariancesAt(SspVarmaSpec& spec, int32_t k, int32_t first, int32_t initial,
                              const double* sigma, double* blockCov, double* stationary,
                              double* work, double* Q, double* P0) {
  const int32_t e = spec.q > 0 ? 2 * k : k;
  const int32_t status = sspArmaCovariancePart(spec, sigma, blockCov, initial, stationary, work);
  if (status != 0) return status;
  if (spec.q > 0) sspPackedInsertBlock(Q, first, blockCov, e);
  // A block that starts diffuse keeps a zero initial covariance.
  if (initial != 0 && spec.diffuse == 0) sspPackedInsertBlock(P0, first, stationary, e);
  return 0;
}

}  // namespace ssm
