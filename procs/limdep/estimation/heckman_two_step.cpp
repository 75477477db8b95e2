// The numeric core of Heckman's two-step estimator: inverse Mills ratios, the second stage's
// weighted sums (packed rank-one updates that skip zero entries), and the swept regression with
// the ordinary least-squares covariance or Heckman's (1979) corrected covariance, which accounts
// for the estimated selection coefficients.
#include "procs/limdep/estimation/heckman_two_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "diagnose/df_distribution.h"
#include "interval/packed_index.h"
#include "interval/probability.h"
#include "procs/limdep/numeric/sweep.h"
#include "statespace/packed_symmetric.h"

namespace limdep {
namespace {

// Entries in a packed lower triangle of order n, 6 for n = 3; the factors are widened before they
// are multiplied.
size_t packed(int32_t n) { return static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2; }

// x x' times w added to the packed lower triangle; zero entries skipped.
void addPackedOuter(std::vector<double>& p, const double* x, int32_t n, double w) {
  for (int32_t i = 0; i < n; ++i) {
    if (x[i] == 0) continue;
    const double wx = w * x[i];
    double* row = p.data() + ivlPackedIndex(i, 0);
    for (int32_t j = 0; j <= i; ++j)
      if (x[j] != 0) row[j] += wx * x[j];
  }
}

}  // namespace

// NaN is the one failure signal, for a non-finite z as well as for a ratio that cannot be formed,
// so callers must test for it before using the result.
double ldvInverseMillsRatio(double z) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  // Where Phi(z) underflows the selection probability is 0: no ratio, though one could be formed.
  if (!std::isfinite(z) || !(ivlNormalCdf(z) > 0)) return kNan;
  double lambda = 0;
  if (ivlInverseMillsRatio(z, &lambda) != kIvlMillsOk) return kNan;
  return lambda;
}

// cross and crossY are sized from e, so e must be declared before them in the class.
TwoStepMoments::TwoStepMoments(int32_t regressors, int32_t selectionRegressors,
                               bool correctedCovariance)
    : e(std::max(regressors, 0)),
      m(std::max(selectionRegressors, 0)),
      corrected(correctedCovariance),
      cross(packed(e), 0.0),
      crossY(static_cast<size_t>(e), 0.0) {
  // Without the corrected covariance a1 and a2 stay empty, and add() must return before it touches
  // them.
  if (corrected) {
    a1.assign(packed(e), 0.0);
    a2.assign(static_cast<size_t>(e) * static_cast<size_t>(m), 0.0);
  }
}

void TwoStepMoments::add(const double* xStar, const double* xS, double y, double v, double z,
                         double lambda) {
  // The weighted variance reduction caused by selection: at z = 0, lambda is about 0.798 and delta
  // about 0.637 v.
  const double delta = (z + lambda) * lambda * v;
  sumV += v;
  sumDelta += delta;
  sumVy += v * y;
  yy += v * y * y;
  addPackedOuter(cross, xStar, e, v);
  for (int32_t i = 0; i < e; ++i)
    if (xStar[i] != 0) crossY[static_cast<size_t>(i)] += v * y * xStar[i];
  if (!corrected) return;
  addPackedOuter(a1, xStar, e, delta);
  for (int32_t k = 0; k < m; ++k) {
    if (xS[k] == 0) continue;
    // a2 is stored by columns, with element (i, k) at i + e * k; the sandwich in
    // ldvTwoStepRegression reads the same layout.
    double* column = a2.data() + static_cast<size_t>(e) * static_cast<size_t>(k);
    for (int32_t i = 0; i < e; ++i)
      if (xStar[i] != 0) column[i] += delta * xStar[i] * xS[k];
  }
}

int32_t ldvTwoStepRegression(const TwoStepMoments& moments, double n,
                             const double* selectionCovariance, TwoStepRegression& out) {
  const int32_t e = moments.e;
  // Clears results of an earlier call, so a model without regressors returns an empty record and
  // status 0.
  out = TwoStepRegression{};
  if (e < 1) return 0;
  // M = [X*'V X*, X*'V y; y'V y], swept on its first e pivots: row e then holds the
  // coefficients and M(e, e) the residual sum of squares.
  std::vector<double> matrix(packed(e + 1), 0.0);
  // Row-packed triangles nest, so cross fills the front of the larger matrix unchanged. For e = 2
  // it takes positions 0 to 2, crossY goes to 3 and 4, and yy to 5.
  std::copy(moments.cross.begin(), moments.cross.end(), matrix.begin());
  for (int32_t i = 0; i < e; ++i)
    matrix[static_cast<size_t>(ivlPackedIndex(e, i))] = moments.crossY[static_cast<size_t>(i)];
  matrix[static_cast<size_t>(ivlPackedIndex(e, e))] = moments.yy;
  std::vector<char> flags(static_cast<size_t>(e + 1), '0');
  std::vector<double> work(3 * static_cast<size_t>(e + 1), 0.0);
  // The workspace only points into flags and work, which therefore have to outlive the sweep.
  SweepWorkspace workspace{};
  workspace.capacity = e + 1;
  workspace.pivotFlags = flags.data();
  workspace.tolerance = 1e-10;
  workspace.work = work.data();
  std::memcpy(workspace.mode, "  ", 3);
  const int32_t status = zswpn(matrix.data(), e, e + 1, &workspace);

  out.status.assign(flags.data(), static_cast<size_t>(e));
  out.coefficients.assign(static_cast<size_t>(e), 0.0);
  out.inverse.assign(packed(e), 0.0);
  for (int32_t i = 0; i < e; ++i) {
    // A regressor that was not pivoted keeps a zero coefficient and zero rows and columns in the
    // inverse, which carry through to zero covariances below.
    const bool pivoted = out.status[static_cast<size_t>(i)] == '1';
    if (!pivoted) ++out.dropped;
    if (pivoted)
      out.coefficients[static_cast<size_t>(i)] = matrix[static_cast<size_t>(ivlPackedIndex(e, i))];
    for (int32_t j = 0; j <= i; ++j)
      if (pivoted && out.status[static_cast<size_t>(j)] == '1')
        out.inverse[static_cast<size_t>(ivlPackedIndex(i, j))] =
            matrix[static_cast<size_t>(ivlPackedIndex(i, j))];
  }
  // Unlike inverse, this keeps the swept triangle as it stands, including the entries of
  // regressors that were not pivoted.
  out.swept.assign(matrix.begin(), matrix.begin() + static_cast<std::ptrdiff_t>(packed(e)));
  out.rss = matrix[static_cast<size_t>(ivlPackedIndex(e, e))];
  // Total sum of squares about the weighted mean: y = 1 and 3 with unit weights give 10 - 16 / 2 =
  // 2.
  out.sst = moments.sumV > 0 ? moments.yy - moments.sumVy * moments.sumVy / moments.sumV : 0;

  out.covariance.assign(packed(e), 0.0);
  if (!moments.corrected) {
    const double s2 = out.rss / (n - e);
    for (size_t k = 0; k < out.covariance.size(); ++k) out.covariance[k] = s2 * out.inverse[k];
    return status;
  }
  // The inverse Mills ratio has to be the last entry of xStar, because its coefficient is taken
  // from position e - 1.
  const double bLambda = out.coefficients[static_cast<size_t>(e - 1)];
  // Residuals of the selected rows understate the error variance, so the part removed by selection
  // is added back. With rss 90, bLambda 0.5, sumDelta 40 and n 100, sigmaSquare is 1 and rhoSquare
  // 0.25.
  out.sigmaSquare = (out.rss + bLambda * bLambda * moments.sumDelta) / n;
  out.rhoSquare = bLambda * bLambda / out.sigmaSquare;
  std::vector<double> w(moments.cross);
  // Adds the uncertainty of the estimated selection coefficients, rhoSquare times a2 C a2' with C
  // their covariance; without C only the unequal error variances are corrected for.
  if (moments.m > 0 && selectionCovariance != nullptr) {
    std::vector<double> q(packed(e), 0.0);
    dgsPackedSandwichStrided(q.data(), moments.a2.data(), selectionCovariance, moments.a2.data(), e,
                             moments.m);
    for (size_t k = 0; k < w.size(); ++k) w[k] += out.rhoSquare * q[k];
  }
  // Together with cross this gives each row the weight v - rhoSquare * delta, its error variance
  // relative to sigmaSquare.
  for (size_t k = 0; k < w.size(); ++k) w[k] -= out.rhoSquare * moments.a1[k];
  // w must be complete here: the covariance is sigmaSquare times inverse * w * inverse, with the
  // scale applied last.
  ssnSymSandwichPacked(out.covariance.data(), out.inverse.data(), w.data(), out.inverse.data(), e);
  for (double& c : out.covariance) c *= out.sigmaSquare;
  return status;
}

}  // namespace limdep
