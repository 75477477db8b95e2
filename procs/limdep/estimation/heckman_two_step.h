// Heckman's two-step estimator of a sample-selection model, its numeric core: the inverse Mills
// ratio of the selection probit, the weighted sums of the second-stage regression over the
// selected observations, and that regression swept for its coefficients with the ordinary
// least-squares or Heckman's corrected covariance of the estimates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace limdep {

struct ProcedureContext;

// lambda = phi(z) / Phi(z) at the selection equation's linear predictor z; NaN when z is not
// finite or Phi(z) underflows to 0 (z below about -37.6).
double ldvInverseMillsRatio(double z);

// The weighted sums of the second stage. x* holds the outcome's active regressors with the
// inverse Mills ratio last (e values); x_S the selection equation's active regressors (m values,
// needed for the corrected covariance only).
struct TwoStepMoments {
  int32_t e = 0, m = 0;
  bool corrected = false;
  std::vector<double> cross;   // packed X*'V X*
  std::vector<double> crossY;  // X*'V y
  double yy = 0, sumV = 0, sumVy = 0, sumDelta = 0;
  std::vector<double> a1;  // packed sum delta x* x*'
  std::vector<double> a2;  // e x m, sum delta x* x_S', element (i, k) at i + e k
  TwoStepMoments(int32_t regressors, int32_t selectionRegressors, bool correctedCovariance);
  // One selected observation of analysis weight v: delta = (z + lambda) lambda v.
  void add(const double* xStar, const double* xS, double y, double v, double z, double lambda);
};

// The second-stage regression: coefficients (0 for a collinear column), the sweep's status per
// column ('1' pivoted, '0' collinear), the packed generalised inverse B of X*'V X* (collinear
// rows and columns 0), the packed covariance of the estimates and the sums of squares.
struct TwoStepRegression {
  std::vector<double> coefficients;
  std::string status;
  std::vector<double> inverse;
  std::vector<double> swept;  // the swept e x e block as the sweep leaves it (dependencies)
  std::vector<double> covariance;
  int32_t dropped = 0;
  double rss = 0, sst = 0;
  double sigmaSquare = 0, rhoSquare = 0;  // the corrected form's error variance and rho^2
};

// Sweeps [X*'V X*, X*'V y; y'V y] and forms the covariance: uncorrected s^2 B with
// s^2 = RSS / (n - e); corrected sigma^2 B W B with sigma^2 = (RSS + b_lambda^2 sum delta) / n,
// rho^2 = b_lambda^2 / sigma^2 and W = X*'V X* - rho^2 A1 + rho^2 A2 V_gamma A2', V_gamma the
// packed covariance of the selection estimates (m x m; read only when corrected). n is the
// selected frequency sum. 0 done; 1 when the sweep reported a failure (the results are formed
// all the same).
int32_t ldvTwoStepRegression(const TwoStepMoments& moments, double n,
                             const double* selectionCovariance, TwoStepRegression& out);

// The second stage of one group: the selected observations' counts, the regression, and the
// two-step parameters (the outcome's regressors and the ratio's coefficient) with the standard
// errors and packed covariance of the estimated ones (by their activeIndex).
struct TwoStepGroupResult {
  double observations = 0;   // the analysis weight of the observations used
  double selectedCount = 0;  // the selected observations used
  double frequencySum = 0;   // N: their frequency sum
  TwoStepRegression regression;
  std::vector<std::string> columnNames;  // the regression's columns, as `regression` has them
  std::vector<double> stdErrors, covariance;
  // Per stored row of the group, its inverse Mills ratio (0 when the row was skipped, NaN when
  // the ratio cannot be formed).
  std::vector<double> lambdas;
};

}  // namespace limdep
