/*
 * Solves least squares through the normal equations: D'D and D'x are formed in the caller's
 * workspace, D'D is decomposed in place, and beta is assembled from the directions with large
 * enough weights.
 */
#include "engines/ucm/least_squares.h"

#include "runtime/numeric_limits.h"
#include "statespace/dense_algebra.h"
#include "statespace/svd.h"

namespace {
constexpr double kSingularPivot = kRtSqrtHalfEpsilonRounded;
}  // namespace

int32_t ucmLeastSquares(const double* D, const double* x, int32_t n, int32_t p, double* beta,
                        double* work, int32_t* dropped) {
  if (dropped != nullptr) *dropped = 0;
  if (p <= 0) return 0;
  // The workspace is cut into D'D, w, e and D'x, p * p + 3p doubles in all: 18 for p = 3.
  double* DtD = work;
  double* w = DtD + int64_t{p} * p;
  double* e = w + p;
  double* Dtx = e + p;
  ssnMatMulAtB(DtD, D, D, p, n, p);
  ssnMatMulAtB(Dtx, D, x, p, n, 1);
  const int32_t status = ssnLeastSquaresSolve(p, p, DtD, DtD, w, e);
  if (status != 0) return status;
  // beta = V diag(1/w) V' D'x over the directions kept.
  for (int32_t j = 0; j < p; ++j) {
    double projection = 0.0;
    for (int32_t i = 0; i < p; ++i) projection += DtD[int64_t{i} * p + j] * Dtx[i];
    const bool kept = w[j] > kSingularPivot;
    if (!kept && dropped != nullptr) ++*dropped;
    e[j] = kept ? projection / w[j] : 0.0;
  }
  ssnMatMul(beta, DtD, e, p, p, 1);
  return 0;
}
