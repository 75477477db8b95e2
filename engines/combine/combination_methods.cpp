// Forecast-combination numerics.
//   AVERAGE  equal weights 1/k.
//   USERDEF  the user's weights scaled to sum to 1.
//   AICC     Akaike weights: w_i proportional to exp(-(AICC_i - min AICC) / 2) (Burnham and
//            Anderson, Model Selection and Multimodel Inference, 2002, section 2.9), tempered
//            by the option's lambda (exp(-lambda delta_i / 2)), over the sources its select rule
//            keeps.
//   OLS      least squares of the actual values on the forecasts without intercept and without
//            restriction (Granger and Ramanathan 1984, their regression without constant).
//   ERLS     least squares restricted to weights that sum to 1 (Granger and Ramanathan's
//            restricted regression).
//   NRLS     least squares restricted to nonnegative weights.
//   NERLS    least squares restricted to nonnegative weights that sum to 1.
//            The three restricted problems go to a nonlinear optimizer (active set with Newton
//            steps) whose Hessian is exact or differenced (restricted_least_squares.h).
//   RANKWGT  w_i proportional to 1 / rank_i, rank 1 the least RMSE over the fit span (Aiolfi
//            and Timmermann 2006).
//   RMSEWGT  w_i proportional to 1 / RMSE_i over the fit span.
//   LAD      least absolute deviations without intercept (L1), or the minimax (Chebyshev)
//            fit (LINF), of the absolute, absolute percentage or relative absolute errors;
//            both are linear programs (Charnes, Cooper and Ferguson 1955; Stiefel 1960),
//            solved exactly by the simplex method (statespace/linear_program.h).
// Encompassing tests of "i encompasses j" (j's forecast adds nothing to i's):
//   HLN  Harvey, Leybourne and Newbold (1998): d_t = e_i,t (e_i,t - e_j,t), the statistic
//        mean(d) / sqrt(var(d) / n) against t with n - 1 degrees of freedom, one-sided
//        (upper tail).
//   OLS  the regression e_i,t = lambda (e_i,t - e_j,t) + u_t without intercept; the t test of
//        lambda = 0, one-sided (upper tail), n - 1 degrees of freedom.
//   DSEP the regression y_t = a f_i,t + b f_j,t without intercept (Fair and Shiller 1990); the
//        two-sided t test of b = 0 with n - 2 degrees of freedom.
#include "engines/combine/combination_methods.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "engines/combine/combine_options.h"
#include "engines/combine/restricted_least_squares.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "statespace/dense_algebra.h"
#include "statespace/linear_program.h"

namespace combine {

bool solveSystem(std::vector<double> a, std::vector<double> b, size_t n, std::vector<double>& x) {
  double scale = 0;
  for (double v : a) scale = std::max(scale, std::abs(v));
  if (scale == 0 || n == 0) return false;
  const auto order = static_cast<int32_t>(n);
  SsnLuOptions options;
  options.scaledTolerance = 0.0;
  options.absoluteTolerance = scale * 1e-13;
  std::vector<int32_t> permutation(n);
  std::vector<double> work(2 * n);
  if (ssnLuFactor(a.data(), order, options, permutation.data(), work.data()) != 0) return false;
  ssnLuSolve(a.data(), permutation.data(), order, b.data(), 1, work.data());
  x = std::move(b);
  return true;
}

namespace {

// Least squares of the actual values on the columns `cols` without intercept: the
// coefficients and the sum of squared errors.
bool leastSquares(const FitSpan& s, const std::vector<int32_t>& cols, std::vector<double>& coef,
                  double& sse) {
  const size_t k = cols.size();
  std::vector<double> a(k * k, 0.0), b(k, 0.0);
  for (int64_t t = 0; t < s.rows; ++t) {
    for (size_t p = 0; p < k; ++p) {
      const double fp = s.at(t, cols[p]);
      b[p] += fp * s.actual[static_cast<size_t>(t)];
      for (size_t q = 0; q < k; ++q) a[p * k + q] += fp * s.at(t, cols[q]);
    }
  }
  if (!solveSystem(a, b, k, coef)) return false;
  sse = 0;
  for (int64_t t = 0; t < s.rows; ++t) {
    double f = 0;
    for (size_t p = 0; p < k; ++p) f += coef[p] * s.at(t, cols[p]);
    const double e = s.actual[static_cast<size_t>(t)] - f;
    sse += e * e;
  }
  return true;
}

// The scale of each row's error by the LAD error type (0 leaves the row out).
std::vector<double> errorScales(const FitSpan& s, int32_t errorType) {
  std::vector<double> scale(static_cast<size_t>(s.rows), 1.0);
  for (size_t t = 0; t < scale.size(); ++t) {
    double base = 1.0;
    if (errorType == kCombineLadPercentage) base = std::abs(s.actual[t]);
    if (errorType == kCombineLadRelative)
      base = t < s.previous.size() && std::isfinite(s.previous[t]) && !rtIsMissing(s.previous[t])
                 ? std::abs(s.actual[t] - s.previous[t])
                 : 0.0;
    scale[t] = base > 0 ? 1.0 / base : 0.0;
  }
  return scale;
}

// LAD as a linear program in the split weights w = w+ - w- (2k columns first). L1: one pair of
// deviation columns per row, c_t (y_t - f_t'w) = u_t - v_t, cost sum (u_t + v_t). Minimax: the
// bound z (column 2k) and two surplus columns per row, c_t f_t'w + z >= c_t y_t and
// -c_t f_t'w + z >= -c_t y_t, cost z.
bool leastAbsolute(const FitSpan& s, const std::vector<int32_t>& cols,
                   const CombineLadOptions& options, std::vector<double>& out) {
  const std::vector<double> scale = errorScales(s, options.errorType);
  std::vector<size_t> rows;
  for (size_t t = 0; t < scale.size(); ++t)
    if (scale[t] > 0) rows.push_back(t);
  const size_t k = cols.size(), n = rows.size();
  if (n == 0) return false;
  const bool minimax = options.objectiveType == kCombineLadMinimax;
  SsnLinearProgram lp;
  lp.rows = static_cast<int32_t>(minimax ? 2 * n : n);
  lp.columns = static_cast<int32_t>(2 * k + (minimax ? 1 : 0) + 2 * n);
  const auto width = static_cast<size_t>(lp.columns);
  lp.a.assign(static_cast<size_t>(lp.rows) * width, 0.0);
  lp.b.assign(static_cast<size_t>(lp.rows), 0.0);
  lp.cost.assign(width, 0.0);
  for (size_t r = 0; r < n; ++r) {
    const size_t t = rows[r];
    const double c = scale[t];
    const double y = c * s.actual[t];
    for (int side = 0; side < (minimax ? 2 : 1); ++side) {
      const double sign = side == 0 ? 1.0 : -1.0;
      double* row = &lp.a[(r + side * n) * width];
      for (size_t p = 0; p < k; ++p) {
        const double f = sign * c * s.at(static_cast<int64_t>(t), cols[p]);
        row[p] = f;
        row[k + p] = -f;
      }
      lp.b[r + side * n] = sign * y;
      if (minimax) {
        row[2 * k] = 1.0;
        row[2 * k + 1 + r + side * n] = -1.0;
      } else {
        row[2 * k + r] = 1.0;
        row[2 * k + n + r] = -1.0;
      }
    }
  }
  if (minimax) {
    lp.cost[2 * k] = 1.0;
  } else {
    for (size_t j = 2 * k; j < width; ++j) lp.cost[j] = 1.0;
  }
  std::vector<double> x;
  if (ssnSolveLinearProgram(lp, x) != kSsnLpOptimal) return false;
  for (size_t p = 0; p < k; ++p) out[static_cast<size_t>(cols[p])] = x[p] - x[k + p];
  return true;
}

void normalise(std::vector<double>& w) {
  const double total = std::accumulate(w.begin(), w.end(), 0.0);
  if (total != 0 && std::isfinite(total))
    for (double& v : w) v /= total;
}

double upperTailT(double t, int32_t df) {
  // One-sided upper tail from the two-sided probability of |T| > |t|.
  const double two = esmTwoSidedTProb(t * t, df);
  if (two < 0) return 1.0;
  return t > 0 ? two / 2 : 1 - two / 2;
}

}  // namespace

std::vector<double> rootMeanSquareErrors(const FitSpan& s) {
  std::vector<double> out(static_cast<size_t>(s.columns), 0.0);
  for (int32_t i = 0; i < s.columns; ++i) {
    double sum = 0;
    for (int64_t t = 0; t < s.rows; ++t) {
      const double e = s.actual[static_cast<size_t>(t)] - s.at(t, i);
      sum += e * e;
    }
    out[static_cast<size_t>(i)] = s.rows > 0 ? std::sqrt(sum / static_cast<double>(s.rows)) : 0;
  }
  return out;
}

void aiccSelection(const std::vector<double>& aicc, const CombineAiccOptions& options,
                   std::vector<bool>& use) {
  std::vector<size_t> order;
  for (size_t i = 0; i < use.size() && i < aicc.size(); ++i)
    if (use[i]) order.push_back(i);
  const double value = options.value;
  if (order.empty() || rtIsMissing(value) || !std::isfinite(value)) return;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return aicc[a] < aicc[b]; });
  size_t keep = order.size();
  switch (options.select) {
    case kCombineAiccAbsoluteWeight: {
      FitSpan none;
      none.columns = static_cast<int32_t>(use.size());
      std::vector<double> w;
      MethodOptions tempered;
      tempered.aicc = options;
      if (!weights(none, kCombineAicc, use, aicc, tempered, w)) return;
      for (size_t i : order)
        if (i != order.front() && w[i] < value) use[i] = false;
      return;
    }
    case kCombineAiccBestPercent:
      if (value <= 0) return;
      keep = static_cast<size_t>(
          std::ceil(static_cast<double>(order.size()) * std::min(value, 100.0) / 100.0 - 1e-12));
      break;
    case kCombineAiccBestCount:
      if (value < 1) return;
      keep = static_cast<size_t>(std::min(std::floor(value), static_cast<double>(order.size())));
      break;
    default:
      return;
  }
  keep = std::max<size_t>(keep, 1);
  for (size_t r = keep; r < order.size(); ++r) use[order[r]] = false;
}

bool weights(const FitSpan& s, int32_t method, const std::vector<bool>& use,
             const std::vector<double>& given, const MethodOptions& options,
             std::vector<double>& out) {
  out.assign(static_cast<size_t>(s.columns), 0.0);
  std::vector<int32_t> cols;
  for (int32_t i = 0; i < s.columns; ++i)
    if (use[static_cast<size_t>(i)]) cols.push_back(i);
  if (cols.empty()) return false;
  switch (method) {
    case kCombineAverage:
      for (int32_t i : cols) out[static_cast<size_t>(i)] = 1.0 / static_cast<double>(cols.size());
      return true;
    case kCombineUserDefined:
      for (int32_t i : cols) out[static_cast<size_t>(i)] = given[static_cast<size_t>(i)];
      normalise(out);
      return true;
    case kCombineAicc: {
      double least = std::numeric_limits<double>::infinity();
      for (int32_t i : cols) least = std::min(least, given[static_cast<size_t>(i)]);
      if (!std::isfinite(least)) return false;
      const double lambda = options.aicc.lambda > 0 && std::isfinite(options.aicc.lambda) &&
                                    !rtIsMissing(options.aicc.lambda)
                                ? options.aicc.lambda
                                : 1.0;
      for (int32_t i : cols)
        out[static_cast<size_t>(i)] =
            std::exp(-lambda * (given[static_cast<size_t>(i)] - least) / 2);
      normalise(out);
      return true;
    }
    case kCombineOls:
    case kCombineErls:
    case kCombineNrls:
    case kCombineNerls: {
      std::vector<double> coef;
      double sse = 0;
      RestrictedProblem restricted;
      restricted.sumToOne = method == kCombineErls || method == kCombineNerls;
      restricted.nonNegative = method == kCombineNrls || method == kCombineNerls;
      restricted.hessian = options.hessian;
      if (method == kCombineOls ? !leastSquares(s, cols, coef, sse)
                                : !restrictedLeastSquares(s, cols, restricted, coef))
        return false;
      for (size_t p = 0; p < cols.size(); ++p) out[static_cast<size_t>(cols[p])] = coef[p];
      return true;
    }
    case kCombineRankWeight:
    case kCombineRmseWeight: {
      const std::vector<double> rmse = rootMeanSquareErrors(s);
      std::vector<int32_t> order = cols;
      std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return rmse[static_cast<size_t>(a)] < rmse[static_cast<size_t>(b)];
      });
      for (size_t r = 0; r < order.size(); ++r) {
        const auto i = static_cast<size_t>(order[r]);
        if (method == kCombineRankWeight) {
          out[i] = 1.0 / static_cast<double>(r + 1);
        } else {
          if (rmse[i] <= 0) {  // a perfect source takes all the weight
            std::fill(out.begin(), out.end(), 0.0);
            out[i] = 1.0;
            return true;
          }
          out[i] = 1.0 / rmse[i];
        }
      }
      normalise(out);
      return true;
    }
    case kCombineLad:
      return leastAbsolute(s, cols, options.lad, out);
    default:
      return false;
  }
}

double encompassingPValue(const FitSpan& s, int32_t test, int32_t i, int32_t j) {
  const int64_t n = s.rows;
  if (n < 3) return 1.0;
  auto error = [&](int64_t t, int32_t c) { return s.actual[static_cast<size_t>(t)] - s.at(t, c); };
  switch (test) {
    case kEncompassHln: {
      double mean = 0;
      std::vector<double> d(static_cast<size_t>(n));
      for (int64_t t = 0; t < n; ++t) {
        d[static_cast<size_t>(t)] = error(t, i) * (error(t, i) - error(t, j));
        mean += d[static_cast<size_t>(t)];
      }
      mean /= static_cast<double>(n);
      double var = 0;
      for (double v : d) var += (v - mean) * (v - mean);
      var /= static_cast<double>(n - 1);
      if (var <= 0) return mean > 0 ? 0.0 : 1.0;
      return upperTailT(mean / std::sqrt(var / static_cast<double>(n)),
                        static_cast<int32_t>(n - 1));
    }
    case kEncompassOls: {
      double sxy = 0, sxx = 0;
      for (int64_t t = 0; t < n; ++t) {
        const double x = error(t, i) - error(t, j);
        sxy += x * error(t, i);
        sxx += x * x;
      }
      if (sxx <= 0) return 1.0;
      const double lambda = sxy / sxx;
      double sse = 0;
      for (int64_t t = 0; t < n; ++t) {
        const double u = error(t, i) - lambda * (error(t, i) - error(t, j));
        sse += u * u;
      }
      const double se = std::sqrt(sse / static_cast<double>(n - 1) / sxx);
      if (se <= 0) return lambda > 0 ? 0.0 : 1.0;
      return upperTailT(lambda / se, static_cast<int32_t>(n - 1));
    }
    case kEncompassDsep: {
      std::vector<double> coef;
      double sse = 0;
      if (!leastSquares(s, {i, j}, coef, sse)) return 1.0;
      double a11 = 0, a12 = 0, a22 = 0;
      for (int64_t t = 0; t < n; ++t) {
        a11 += s.at(t, i) * s.at(t, i);
        a12 += s.at(t, i) * s.at(t, j);
        a22 += s.at(t, j) * s.at(t, j);
      }
      const double det = a11 * a22 - a12 * a12;
      const double sigma2 = sse / static_cast<double>(n - 2);
      if (det <= 0 || sigma2 <= 0) return 1.0;
      const double se = std::sqrt(sigma2 * a11 / det);
      const double p =
          esmTwoSidedTProb((coef[1] / se) * (coef[1] / se), static_cast<int32_t>(n - 2));
      return p < 0 ? 1.0 : p;
    }
    default:
      return 1.0;
  }
}

std::vector<double> errorCorrelations(const FitSpan& s) {
  const auto k = static_cast<size_t>(s.columns);
  std::vector<double> mean(k, 0.0), out(k * k, 0.0);
  const auto n = static_cast<double>(s.rows);
  auto error = [&](int64_t t, size_t c) {
    return s.actual[static_cast<size_t>(t)] - s.at(t, static_cast<int32_t>(c));
  };
  for (size_t c = 0; c < k; ++c) {
    for (int64_t t = 0; t < s.rows; ++t) mean[c] += error(t, c);
    if (n > 0) mean[c] /= n;
  }
  std::vector<double> cov(k * k, 0.0);
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b)
      for (int64_t t = 0; t < s.rows; ++t)
        cov[a * k + b] += (error(t, a) - mean[a]) * (error(t, b) - mean[b]);
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b) {
      const double d = std::sqrt(cov[a * k + a] * cov[b * k + b]);
      out[a * k + b] = a == b ? 1.0 : d > 0 ? cov[a * k + b] / d : 0.0;
    }
  return out;
}

}  // namespace combine
