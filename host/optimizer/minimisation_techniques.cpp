// The minimisation techniques of the optimizer server `qorcedar`. The Nelder-Mead simplex runs
// on NLopt's bounded variant; quasi-Newton (dense BFGS) is in dense_quasi_newton.cpp.
// Newton-Raphson with a line search, ridged Newton, Levenberg-Marquardt, the trust region
// (More-Sorensen style, with the secular equation solved by safeguarded bisection), the double
// dogleg of Dennis and Mei on a BFGS-updated Hessian and Polak-Ribiere conjugate gradients with
// a strong Wolfe line search are written here on small dense matrices; bounds enter them as
// projected steps over the free variables.
#include "host/optimizer/minimisation_techniques.h"

#include <nlopt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "host/optimizer/bounded_derivatives.h"
#include "host/optimizer/active_set_newton.h"
#include "host/optimizer/dense_quasi_newton.h"
#include "host/optimizer/search_support.h"
#include "statespace/orthonormal_basis.h"

namespace host::optserver {
namespace {

void clampInto(const Problem& p, std::vector<double>& x) {
  for (int32_t i = 0; i < p.n; ++i) x[i] = std::clamp(x[i], p.lower[i], p.upper[i]);
}

// Whether coordinate i is held on a bound: on it (onBound) with a gradient that pushes it out of
// the box. A coordinate on its bound whose gradient points inside is free to leave it.
bool heldOnBound(const Problem& p, int32_t i, double x, double g) {
  return (g > 0.0 && onBound(p, x, p.lower[i])) || (g < 0.0 && onBound(p, x, p.upper[i]));
}

// The variables a step may move: not held at a bound by a gradient pushing out of the box.
std::vector<int32_t> freeVariables(const Problem& p, const std::vector<double>& x,
                                   const std::vector<double>& g) {
  std::vector<int32_t> free;
  for (int32_t i = 0; i < p.n; ++i) {
    const bool heldLow = g[i] > 0.0 && onBound(p, x[i], p.lower[i]);
    const bool heldHigh = g[i] < 0.0 && onBound(p, x[i], p.upper[i]);
    const bool fixed = p.lower[i] >= p.upper[i];
    if (!heldLow && !heldHigh && !fixed) free.push_back(i);
  }
  return free;
}

// The reduced system over the free variables: H_F + ridge I (ridge diag(|H_F|) when scaled,
// the Marquardt form) and g_F.
void reduced(const std::vector<double>& h, int32_t n, const std::vector<int32_t>& free,
             double ridge, std::vector<double>& hf, bool scaled) {
  const int32_t k = static_cast<int32_t>(free.size());
  hf.assign(size_t(k) * size_t(k), 0.0);
  for (int32_t a = 0; a < k; ++a)
    for (int32_t b = 0; b < k; ++b) {
      const double diagonal = h[size_t(free[a]) * n + free[a]];
      const double shift = scaled ? ridge * std::max(std::fabs(diagonal), 1e-8) : ridge;
      hf[size_t(a) * k + b] = h[size_t(free[a]) * n + free[b]] + (a == b ? shift : 0.0);
    }
}

// The Newton step over the free variables with the least ridge that makes the reduced matrix
// positive definite (0 first); `decrement` gets g_Fᵀ (H_F + ridge)⁻¹ g_F.
bool newtonStep(const std::vector<double>& h, int32_t n, const std::vector<int32_t>& free,
                const std::vector<double>& g, double ridge, std::vector<double>& step,
                double& decrement, double* usedRidge, bool scaled = false) {
  const int32_t k = static_cast<int32_t>(free.size());
  double scale = 0.0;
  for (int32_t a = 0; a < k; ++a)
    scale = std::max(scale, std::fabs(h[size_t(free[a]) * n + free[a]]));
  scale = std::max(scale, 1e-8);
  std::vector<double> hf;
  for (int attempt = 0; attempt < 60; ++attempt) {
    reduced(h, n, free, ridge, hf, scaled);
    if (cholesky(hf, k)) {
      std::vector<double> rhs(static_cast<size_t>(k));
      for (int32_t a = 0; a < k; ++a) rhs[a] = g[free[a]];
      choleskySolve(hf, k, rhs);
      step.assign(size_t(n), 0.0);
      decrement = 0.0;
      for (int32_t a = 0; a < k; ++a) {
        step[free[a]] = -rhs[a];
        decrement += g[free[a]] * rhs[a];
      }
      if (usedRidge != nullptr) *usedRidge = ridge;
      return true;
    }
    ridge = ridge == 0.0 ? (scaled ? 1e-6 : 1e-6 * scale) : ridge * 4.0;
  }
  return false;
}

// Bends a step taken where the Hessian is indefinite (a ridge, a trust region's shift or
// Marquardt's damping made the model convex): a coordinate it sends past a bound it is not on
// goes halfway there instead, the others keep their step. Such a step is the shift's, not the
// objective's, and the projection would put every coordinate it sends past a bound onto it: on a
// likelihood with a degenerate edge (a frontier whose noise or inefficiency scale is zero) the
// search then stays in that corner, whose gradient points inside only slightly or not at all.
// A coordinate whose optimum is on the bound still gets there, halving its distance each time,
// and is held once on it.
void halfwayToBounds(const Problem& p, const std::vector<double>& x, std::vector<double>& step) {
  if (!p.cautiousBounds) return;
  for (int32_t i = 0; i < p.n; ++i) {
    const double to = step[i] < 0.0 ? p.lower[i] : p.upper[i];
    if (step[i] == 0.0 || !std::isfinite(to) || onBound(x[i], to)) continue;
    const double distance = std::fabs(to - x[i]);
    if (std::fabs(step[i]) > distance) step[i] = 0.5 * (to - x[i]);
  }
}

// x + alpha d, projected into the box.
std::vector<double> projectedPoint(const Problem& p, const std::vector<double>& x,
                                   const std::vector<double>& d, double alpha) {
  std::vector<double> y(x);
  for (int32_t i = 0; i < p.n; ++i) y[i] = std::clamp(x[i] + alpha * d[i], p.lower[i], p.upper[i]);
  return y;
}

// The objective at a trial point that projectedPoint made from x. Where it cannot be computed
// there and the projection put coordinates on their bounds, it is tried again with those
// coordinates half the on-bound layer inside (never past x): an objective may be uncomputable on
// the bound itself (a likelihood defined only from a floor a little above it), and within the
// layer a coordinate still counts as on its bound, where the next step holds it.
bool valueAtProjected(Evaluator& ev, const std::vector<double>& x, std::vector<double>& trial,
                      double& f) {
  if (ev.value(trial.data(), f)) return true;
  const Problem& p = ev.problem;
  if (ev.failed || !p.cautiousBounds) return false;
  bool moved = false;
  for (int32_t i = 0; i < p.n; ++i) {
    const double lower = p.lower[i], upper = p.upper[i];
    if (std::isfinite(lower) && trial[i] == lower && x[i] > lower) {
      trial[i] = std::min(x[i], lower + 0.5 * kOnBoundTolerance * std::max(1.0, std::fabs(lower)));
      moved = true;
    } else if (std::isfinite(upper) && trial[i] == upper && x[i] < upper) {
      trial[i] = std::max(x[i], upper - 0.5 * kOnBoundTolerance * std::max(1.0, std::fabs(upper)));
      moved = true;
    }
  }
  return moved && ev.value(trial.data(), f);
}

double maxRelativeChange(const std::vector<double>& a, const std::vector<double>& b) {
  double most = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    most = std::max(most, std::fabs(a[i] - b[i]) / std::max(1.0, std::fabs(a[i])));
  return most;
}

// The criteria that hold after a step from (fOld, xOld) to (f, x, g); -1 when none does.
int32_t convergedAfterStep(Evaluator& ev, double fOld, double f, const std::vector<double>& xOld,
                           const std::vector<double>& x, const std::vector<double>& g) {
  const Criteria& c = ev.criteria;
  if (maxProjectedGradient(ev.problem, x.data(), g.data()) <= c.absGradient) return kRunAbsGradient;
  if (f <= c.absObjective) return kRunAbsObjective;
  if (c.relFunction > 0.0 &&
      std::fabs(fOld - f) <= c.relFunction * std::max(std::fabs(fOld), kFunctionSize))
    return kRunRelFunction;
  if (c.stepSize > 0.0 && maxRelativeChange(xOld, x) <= c.stepSize) return kRunStepSize;
  return -1;
}

// The status of a search that ended without a criterion of its own: the gradient criteria
// at the final point (the decrement from the differenced Hessian), else `fallback`.
int32_t finalStatus(Evaluator& ev, const std::vector<double>& x, double f,
                    const std::vector<double>& g, int32_t fallback) {
  if (maxProjectedGradient(ev.problem, x.data(), g.data()) <= ev.criteria.absGradient)
    return kRunAbsGradient;
  if (f <= ev.criteria.absObjective) return kRunAbsObjective;
  std::vector<double> h, step;
  double decrement = 0.0;
  const int32_t calls = ev.out.functionCalls;
  const bool haveHessian = ev.hessian(x, h);
  ev.out.functionCalls = calls;  // the check is not part of the search
  if (haveHessian &&
      newtonStep(h, ev.n(), freeVariables(ev.problem, x, g), g, 0.0, step, decrement, nullptr) &&
      decrement <= ev.criteria.relGradient * std::max(std::fabs(f), kFunctionSize))
    return kRunRelGradient;
  return fallback;
}

// ---- Newton-type techniques --------------------------------------------------------------

// How often one DBLDOG search may replace its updated matrix by the differenced Hessian.
constexpr int32_t kMostHessianRefreshes = 10;

// Whether a DBLDOG search whose FCONV or GCONV has just held at (x, f, g) stands far from the
// minimum; if so its matrix `h` is replaced by the differenced Hessian there (made positive
// definite). A BFGS-updated matrix can keep the curvature of the start long after the search
// has left it: on an objective whose curvature falls by orders of magnitude on the way to its
// minimum (variances in the units of the data, started at 1) the matrix overstates the
// curvature, the dogleg crawls in steps that change f by less than FCONV, and the Newton
// decrement g' B^-1 g on that matrix is below GCONV, however far the minimum is. Either
// criterion holds only when the decrement on the differenced Hessian H meets it as well:
// g' H^-1 g <= `allowed`. The check costs one differenced Hessian, as the search's start did.
bool refreshedFarFromMinimum(Evaluator& ev, const std::vector<double>& x,
                             const std::vector<double>& g, double allowed, std::vector<double>& h) {
  const int32_t n = ev.n();
  std::vector<double> differenced, fresh, step;
  if (!ev.hessian(x, differenced) || !definiteFrom(std::move(differenced), n, fresh)) return false;
  double decrement = 0.0;
  if (!newtonStep(fresh, n, freeVariables(ev.problem, x, g), g, 0.0, step, decrement, nullptr) ||
      !(decrement > allowed))
    return false;
  h = std::move(fresh);
  return true;
}

// One search of NEWRAP, NRRIDG or TRUREG.
Outcome newtonSearch(const Problem& p, int32_t technique, const Criteria& c,
                     std::vector<double> x) {
  Outcome out;
  Evaluator ev{p, c, out};
  const int32_t n = p.n;
  double f = 0.0;
  std::vector<double> g;
  if (!ev.valueAndGradient(x.data(), f, g)) {
    out.status = kRunStartNotComputable;
    out.x = x;
    return out;
  }
  double ridge = 0.0;   // NRRIDG's damping, kept between iterations
  double radius = 0.0;  // TRUREG's radius
  {
    double norm = 0.0;
    for (double xi : x) norm += xi * xi;
    radius = std::max(1.0, std::sqrt(norm));
  }
  std::vector<double> h, step, trial, gTrial;
  int32_t refreshes = 0;  // of DBLDOG's updated matrix by the differenced Hessian
  out.status = kRunNoProgress;
  while (true) {
    if (maxProjectedGradient(p, x.data(), g.data()) <= c.absGradient) {
      out.status = kRunAbsGradient;
      break;
    }
    if (f <= c.absObjective) {
      out.status = kRunAbsObjective;
      break;
    }
    if (ev.atLimit()) {
      out.status = kRunLimit;
      break;
    }
    // DBLDOG starts from the differenced Hessian, shifted until it is positive definite (the
    // dogleg's Cauchy point and its predicted decrease need a convex model), and then updates
    // it (BFGS, which keeps it so).
    if (technique == kTechDoubleDogleg && h.empty()) {
      std::vector<double> differenced;
      if (!ev.hessian(x, differenced) || !definiteFrom(std::move(differenced), n, h)) {
        out.status = kRunKernelFailed;
        break;
      }
    } else if (technique != kTechDoubleDogleg && !ev.hessian(x, h)) {
      out.status = kRunKernelFailed;
      break;
    }
    const std::vector<int32_t> free = freeVariables(p, x, g);
    // Whether the Hessian over the free variables is indefinite: then no step of this iteration
    // goes more than halfway to a bound (halfwayToBounds).
    bool indefinite = false;
    {
      std::vector<double> hf;
      reduced(h, n, free, 0.0, hf, false);
      indefinite = !free.empty() && !cholesky(hf, static_cast<int32_t>(free.size()));
    }
    double decrement = 0.0;
    double fTrial = 0.0;
    bool accepted = false;
    if (technique == kTechNewtonRaphson) {
      if (!newtonStep(h, n, free, g, 0.0, step, decrement, nullptr)) break;
      if (decrement <= c.relGradient * std::max(std::fabs(f), kFunctionSize)) {
        out.status = kRunRelGradient;
        break;
      }
      if (indefinite) halfwayToBounds(p, x, step);
      // Backtracking (Armijo) along the projected path.
      for (double alpha = 1.0; alpha > 1e-12 && !ev.atLimit(); alpha *= 0.5) {
        trial = projectedPoint(p, x, step, alpha);
        double slope = 0.0;
        for (int32_t i = 0; i < n; ++i) slope += g[i] * (trial[i] - x[i]);
        if (valueAtProjected(ev, x, trial, fTrial) && fTrial <= f + 1e-4 * slope) {
          accepted = true;
          break;
        }
        if (ev.failed) break;
      }
    } else if (technique == kTechNewtonRidge) {
      // Damped Newton: the least ridge (from the last one, relaxed) that lowers f.
      ridge *= 0.25;
      if (ridge < 1e-10) ridge = 0.0;
      for (int attempt = 0; attempt < 40 && !ev.atLimit(); ++attempt) {
        double used = ridge;
        if (!newtonStep(h, n, free, g, ridge, step, decrement, &used)) break;
        ridge = used;
        if (attempt == 0 && ridge == 0.0 &&
            decrement <= c.relGradient * std::max(std::fabs(f), kFunctionSize)) {
          out.status = kRunRelGradient;
          break;
        }
        if (indefinite) halfwayToBounds(p, x, step);
        trial = projectedPoint(p, x, step, 1.0);
        if (valueAtProjected(ev, x, trial, fTrial) && fTrial < f) {
          accepted = true;
          break;
        }
        if (ev.failed) break;
        double scale = 0.0;
        for (int32_t i : free) scale = std::max(scale, std::fabs(h[size_t(i) * n + i]));
        ridge = ridge == 0.0 ? 1e-3 * std::max(scale, 1e-8) : ridge * 4.0;
      }
      if (out.status == kRunRelGradient) break;
    } else if (technique == kTechLevenbergMarquardt) {
      // Levenberg-Marquardt: (H + λ diag|H|) s = -g, λ divided by 10 after a success and
      // multiplied by 10 after a failure.
      if (ridge == 0.0) ridge = 1e-3;
      if (newtonStep(h, n, free, g, 0.0, step, decrement, nullptr) &&
          decrement <= c.relGradient * std::max(std::fabs(f), kFunctionSize)) {
        out.status = kRunRelGradient;
        break;
      }
      for (int attempt = 0; attempt < 40 && !ev.atLimit(); ++attempt) {
        if (!newtonStep(h, n, free, g, ridge, step, decrement, nullptr, true)) break;
        if (indefinite) halfwayToBounds(p, x, step);
        trial = projectedPoint(p, x, step, 1.0);
        if (valueAtProjected(ev, x, trial, fTrial) && fTrial < f) {
          accepted = true;
          ridge = std::max(ridge * 0.1, 1e-12);
          break;
        }
        if (ev.failed) break;
        ridge *= 10.0;
      }
    } else if (technique == kTechDoubleDogleg) {
      // Double dogleg (Dennis and Mei): between the Cauchy point and the quasi-Newton step
      // within the radius.
      if (!newtonStep(h, n, free, g, 0.0, step, decrement, nullptr)) break;
      if (decrement <= c.relGradient * std::max(std::fabs(f), kFunctionSize)) {
        if (refreshes < kMostHessianRefreshes &&
            refreshedFarFromMinimum(ev, x, g, c.relGradient * std::max(std::fabs(f), kFunctionSize),
                                    h)) {
          ++refreshes;
          continue;
        }
        out.status = kRunRelGradient;
        break;
      }
      const std::vector<double> newton = step;
      double gg = 0.0, gBg = 0.0, newtonNorm = 0.0;
      for (int32_t i : free) {
        gg += g[i] * g[i];
        double bg = 0.0;
        for (int32_t j : free) bg += h[size_t(i) * n + j] * g[j];
        gBg += g[i] * bg;
        newtonNorm += newton[i] * newton[i];
      }
      newtonNorm = std::sqrt(newtonNorm);
      const double gamma = gBg > 0.0 && decrement > 0.0 ? gg * gg / (gBg * decrement) : 1.0;
      const double eta = 0.2 + 0.8 * gamma;
      for (int attempt = 0; attempt < 40 && !ev.atLimit(); ++attempt) {
        step.assign(size_t(n), 0.0);
        if (newtonNorm <= radius) {
          step = newton;
        } else if (eta * newtonNorm <= radius) {
          for (int32_t i : free) step[i] = radius / newtonNorm * newton[i];
        } else {
          const double cauchyScale = gBg > 0.0 ? gg / gBg : radius / std::sqrt(gg);
          const double cauchyNorm = cauchyScale * std::sqrt(gg);
          if (cauchyNorm >= radius) {
            for (int32_t i : free) step[i] = -radius / std::sqrt(gg) * g[i];
          } else {
            // The point on the segment from the Cauchy point to eta times the Newton step
            // at distance `radius`.
            double aa = 0.0, ab = 0.0, bb = 0.0;
            for (int32_t i : free) {
              const double ci = -cauchyScale * g[i], di = eta * newton[i] - ci;
              aa += di * di;
              ab += ci * di;
              bb += ci * ci;
            }
            const double t =
                aa > 0.0 ? (-ab + std::sqrt(ab * ab + aa * (radius * radius - bb))) / aa : 0.0;
            for (int32_t i : free) {
              const double ci = -cauchyScale * g[i];
              step[i] = ci + t * (eta * newton[i] - ci);
            }
          }
        }
        if (indefinite) halfwayToBounds(p, x, step);
        trial = projectedPoint(p, x, step, 1.0);
        double predicted = 0.0, norm = 0.0;
        for (int32_t i = 0; i < n; ++i) {
          const double si = trial[i] - x[i];
          double hs = 0.0;
          for (int32_t j = 0; j < n; ++j) hs += h[size_t(i) * n + j] * (trial[j] - x[j]);
          predicted -= g[i] * si + 0.5 * si * hs;
          norm += si * si;
        }
        norm = std::sqrt(norm);
        const bool ok = valueAtProjected(ev, x, trial, fTrial);
        if (ev.failed) break;
        if (trustRegionAccepts(ok, f, fTrial, predicted, norm, radius)) {
          accepted = true;
          break;
        }
        if (radius < 1e-14) break;
      }
    } else {
      // Trust region: the step minimising the quadratic model within the radius.
      std::vector<double> hf;
      double lambdaLow = 0.0;
      {
        // The least eigenvalue of the reduced matrix sets the least admissible shift.
        const int32_t k = static_cast<int32_t>(free.size());
        std::vector<double> packed, values(static_cast<size_t>(k));
        std::vector<int32_t> dominant(static_cast<size_t>(k));
        for (int32_t a = 0; a < k; ++a)
          for (int32_t b = 0; b <= a; ++b) packed.push_back(h[size_t(free[a]) * n + free[b]]);
        if (k > 0) symmetricEigenvalues(k, packed.data(), values.data(), dominant.data());
        if (k > 0 && values[0] <= 0.0) lambdaLow = -values[0] * (1.0 + 1e-10) + 1e-12;
      }
      if (lambdaLow == 0.0 && newtonStep(h, n, free, g, 0.0, step, decrement, nullptr) &&
          decrement <= c.relGradient * std::max(std::fabs(f), kFunctionSize)) {
        out.status = kRunRelGradient;
        break;
      }
      for (int attempt = 0; attempt < 40 && !ev.atLimit(); ++attempt) {
        auto stepFor = [&](double lambda, std::vector<double>& s) {
          double d = 0.0;
          if (!newtonStep(h, n, free, g, lambda, s, d, nullptr)) return kInf;
          double norm = 0.0;
          for (double si : s) norm += si * si;
          return std::sqrt(norm);
        };
        double norm = stepFor(lambdaLow, step);
        if (norm > radius) {
          // Bisection on ||s(lambda)|| = radius (the norm falls as lambda grows).
          double lo = lambdaLow, hi = std::max(1.0, lambdaLow);
          while (stepFor(hi, step) > radius) hi *= 4.0;
          for (int it = 0; it < 80 && hi - lo > 1e-12 * std::max(1.0, hi); ++it) {
            const double mid = 0.5 * (lo + hi);
            if (stepFor(mid, step) > radius)
              lo = mid;
            else
              hi = mid;
          }
          norm = stepFor(hi, step);
        }
        if (indefinite) halfwayToBounds(p, x, step);
        trial = projectedPoint(p, x, step, 1.0);
        double predicted = 0.0;  // -(gᵀs + sᵀHs/2) for the projected step s
        for (int32_t i = 0; i < n; ++i) {
          const double si = trial[i] - x[i];
          double hs = 0.0;
          for (int32_t j = 0; j < n; ++j) hs += h[size_t(i) * n + j] * (trial[j] - x[j]);
          predicted -= g[i] * si + 0.5 * si * hs;
        }
        const bool ok = valueAtProjected(ev, x, trial, fTrial);
        if (ev.failed) break;
        const double ratio = ok && predicted > 0.0 ? (f - fTrial) / predicted : -1.0;
        if (ratio < 0.25)
          radius = 0.25 * std::min(radius, norm);
        else if (ratio > 0.75 && norm >= 0.99 * radius)
          radius *= 2.0;
        if (ok && ratio > 1e-4 && fTrial < f) {
          accepted = true;
          break;
        }
        if (radius < 1e-14) break;
      }
      if (out.status == kRunRelGradient) break;
    }
    if (ev.failed) {
      out.status = kRunKernelFailed;
      break;
    }
    if (!accepted) {
      out.status = ev.atLimit() ? kRunLimit : kRunNoProgress;
      break;
    }
    const std::vector<double> xOld = x;
    const double fOld = f;
    if (!ev.valueAndGradient(trial.data(), fTrial, gTrial)) {
      out.status = kRunKernelFailed;
      break;
    }
    if (technique == kTechDoubleDogleg) {
      // BFGS: B + y yᵀ / (yᵀs) − B s sᵀ B / (sᵀ B s), kept only with positive curvature.
      std::vector<double> s(static_cast<size_t>(n)), y(static_cast<size_t>(n)),
          bs(static_cast<size_t>(n), 0.0);
      double ys = 0.0, sbs = 0.0;
      for (int32_t i = 0; i < n; ++i) {
        s[i] = trial[i] - x[i];
        y[i] = gTrial[i] - g[i];
        ys += y[i] * s[i];
      }
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) bs[i] += h[size_t(i) * n + j] * s[j];
        sbs += s[i] * bs[i];
      }
      if (ys > 1e-12 * std::sqrt(sbs * sbs + ys * ys) && sbs > 0.0)
        for (int32_t i = 0; i < n; ++i)
          for (int32_t j = 0; j < n; ++j)
            h[size_t(i) * n + j] += y[i] * y[j] / ys - bs[i] * bs[j] / sbs;
    }
    x = trial;
    f = fTrial;
    g = gTrial;
    ev.record(f, fOld, x.data(), g.data(), stepLength(xOld, x));
    if (const int32_t done = convergedAfterStep(ev, fOld, f, xOld, x, g); done >= 0) {
      // FCONV bounds the change of f; the decrease a Newton step predicts is half the
      // decrement.
      if (technique == kTechDoubleDogleg && done == kRunRelFunction &&
          refreshes < kMostHessianRefreshes &&
          refreshedFarFromMinimum(ev, x, g,
                                  2.0 * c.relFunction * std::max(std::fabs(f), kFunctionSize), h)) {
        ++refreshes;
        continue;
      }
      out.status = done;
      break;
    }
  }
  if (out.status == kRunNoProgress) out.status = finalStatus(ev, x, f, g, kRunNoProgress);
  out.x = x;
  out.objective = f;
  out.gradient = g;
  return out;
}

// ---- Conjugate gradients -----------------------------------------------------------------

struct LinePoint {
  double alpha = 0.0, f = 0.0, slope = 0.0;
  std::vector<double> x, g;
};

// A strong Wolfe line search along d from (x, f, g), steps at most alphaMax (Nocedal and
// Wright, algorithms 3.5 and 3.6, with bisection in the zoom).
bool wolfeSearch(Evaluator& ev, const std::vector<double>& x, double f, double slope0,
                 const std::vector<double>& d, double alpha, double alphaMax, LinePoint& out) {
  constexpr double c1 = 1e-4, c2 = 0.1;
  auto at = [&](double a, LinePoint& pt) {
    pt.alpha = a;
    pt.x = x;
    for (size_t i = 0; i < x.size(); ++i) pt.x[i] += a * d[i];
    if (!ev.valueAndGradient(pt.x.data(), pt.f, pt.g)) return false;
    pt.slope = 0.0;
    for (size_t i = 0; i < x.size(); ++i) pt.slope += pt.g[i] * d[i];
    return true;
  };
  auto zoom = [&](LinePoint lo, LinePoint hi) {
    for (int it = 0; it < 40 && !ev.atLimit(); ++it) {
      LinePoint mid;
      const double a = 0.5 * (lo.alpha + hi.alpha);
      if (!at(a, mid) || mid.f > f + c1 * a * slope0 || mid.f >= lo.f) {
        if (ev.failed) return false;
        hi = mid;
        hi.alpha = a;
        continue;
      }
      if (std::fabs(mid.slope) <= -c2 * slope0) {
        out = mid;
        return true;
      }
      if (mid.slope * (hi.alpha - lo.alpha) >= 0.0) hi = lo;
      lo = mid;
    }
    if (lo.alpha > 0.0 && lo.f < f) {  // sufficient decrease without the curvature condition
      out = lo;
      return true;
    }
    return false;
  };
  LinePoint previous;
  previous.alpha = 0.0;
  previous.f = f;
  previous.slope = slope0;
  alpha = std::min(alpha, alphaMax);
  for (int it = 0; it < 40 && !ev.atLimit(); ++it) {
    LinePoint current;
    const bool ok = at(alpha, current);
    if (ev.failed) return false;
    if (!ok || current.f > f + c1 * alpha * slope0 || (it > 0 && current.f >= previous.f)) {
      if (!ok) current.f = kInf;
      return zoom(previous, current);
    }
    if (std::fabs(current.slope) <= -c2 * slope0) {
      out = current;
      return true;
    }
    if (current.slope >= 0.0) return zoom(current, previous);
    if (alpha >= alphaMax) {  // stopped by a bound: take the point on it
      out = current;
      return true;
    }
    previous = current;
    alpha = std::min(2.0 * alpha, alphaMax);
  }
  return false;
}

Outcome conjugateGradientSearch(const Problem& p, const Criteria& c, std::vector<double> x) {
  Outcome out;
  Evaluator ev{p, c, out};
  const int32_t n = p.n;
  double f = 0.0;
  std::vector<double> g;
  if (!ev.valueAndGradient(x.data(), f, g)) {
    out.status = kRunStartNotComputable;
    out.x = x;
    return out;
  }
  std::vector<double> d(size_t(n), 0.0), gPrevious;
  bool restart = true;
  int32_t sinceRestart = 0;
  double lastStep = 1.0;
  out.status = kRunNoProgress;
  while (true) {
    if (maxProjectedGradient(p, x.data(), g.data()) <= c.absGradient) {
      out.status = kRunAbsGradient;
      break;
    }
    if (ev.atLimit()) {
      out.status = kRunLimit;
      break;
    }
    const std::vector<int32_t> free = freeVariables(p, x, g);
    std::vector<bool> isFree(size_t(n), false);
    for (int32_t i : free) isFree[i] = true;
    // Polak-Ribiere+ direction over the free variables, restarted every n steps.
    double beta = 0.0;
    if (!restart && sinceRestart < n) {
      double num = 0.0, den = 0.0;
      for (int32_t i : free) {
        num += g[i] * (g[i] - gPrevious[i]);
        den += gPrevious[i] * gPrevious[i];
      }
      beta = den > 0.0 ? std::max(0.0, num / den) : 0.0;
    } else {
      sinceRestart = 0;
    }
    double slope = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      d[i] = isFree[i] ? -g[i] + beta * d[i] : 0.0;
      slope += g[i] * d[i];
    }
    if (!(slope < 0.0)) {
      for (int32_t i = 0; i < n; ++i) d[i] = isFree[i] ? -g[i] : 0.0;
      slope = 0.0;
      for (int32_t i = 0; i < n; ++i) slope += g[i] * d[i];
      sinceRestart = 0;
    }
    // The longest step that stays in the box.
    double alphaMax = kInf;
    for (int32_t i : free) {
      if (d[i] > 0.0 && std::isfinite(p.upper[i]))
        alphaMax = std::min(alphaMax, (p.upper[i] - x[i]) / d[i]);
      if (d[i] < 0.0 && std::isfinite(p.lower[i]))
        alphaMax = std::min(alphaMax, (p.lower[i] - x[i]) / d[i]);
    }
    double dNorm = 0.0;
    for (double di : d) dNorm = std::max(dNorm, std::fabs(di));
    const double alpha0 = out.iterations == 0 ? std::min(1.0, 1.0 / std::max(dNorm, 1e-12))
                                              : std::min(1e10, 2.0 * lastStep);
    LinePoint next;
    if (!(alphaMax > 0.0) ||
        !wolfeSearch(ev, x, f, slope, d, std::min(alpha0, alphaMax), alphaMax, next)) {
      if (ev.failed)
        out.status = kRunKernelFailed;
      else if (ev.atLimit())
        out.status = kRunLimit;
      else if (!restart) {
        restart = true;  // try once more along the steepest descent
        continue;
      }
      break;
    }
    const std::vector<double> xOld = x;
    const double fOld = f;
    gPrevious = g;
    x = next.x;
    clampInto(p, x);
    f = next.f;
    g = next.g;
    lastStep = next.alpha;
    restart = next.alpha >= alphaMax;  // a bound was reached: the free set changes
    ++sinceRestart;
    ev.record(f, fOld, x.data(), g.data(), stepLength(xOld, x));
    if (const int32_t done = convergedAfterStep(ev, fOld, f, xOld, x, g); done >= 0) {
      out.status = done;
      break;
    }
  }
  if (out.status == kRunNoProgress) out.status = finalStatus(ev, x, f, g, kRunNoProgress);
  out.x = x;
  out.objective = f;
  out.gradient = g;
  return out;
}

// ---- NLopt techniques --------------------------------------------------------------------

struct NloptRun {
  Evaluator* ev = nullptr;
  nlopt_opt opt = nullptr;
  bool derivativeFree = false;
  double best = kInf;
  std::vector<double> bestX;  // the best feasible point met (NLopt may end elsewhere)
  bool stoppedOnGradient = false, stoppedAtLimit = false, kernelFailed = false;
  std::vector<double> g;
};

// Whether x meets the linear constraints (to rounding).
bool feasible(const Problem& p, const double* x) {
  for (int32_t k = 0; k < p.constraintCount(); ++k) {
    const double* a = p.rows.data() + size_t(k) * size_t(p.n);
    double value = 0.0, size = std::fabs(p.rhs[k]);
    for (int32_t i = 0; i < p.n; ++i) {
      value += a[i] * x[i];
      size = std::max(size, std::fabs(a[i] * x[i]));
    }
    const double slack = value - p.rhs[k], tolerance = 1e-9 * std::max(1.0, size);
    if (k < p.equalityCount ? std::fabs(slack) > tolerance : slack < -tolerance) return false;
  }
  return true;
}

double nloptObjective(unsigned n, const double* x, double* grad, void* data) {
  auto* run = static_cast<NloptRun*>(data);
  Evaluator& ev = *run->ev;
  double f = 0.0;
  bool ok = false;
  if (run->derivativeFree && grad == nullptr) {
    ok = ev.value(x, f);
  } else {
    ok = ev.valueAndGradient(x, f, run->g);
  }
  if (ev.failed) {
    run->kernelFailed = true;
    nlopt_force_stop(run->opt);
  }
  if (!ok) {
    if (grad != nullptr) std::fill(grad, grad + n, 0.0);
    const double base = std::isfinite(run->best) ? run->best : 0.0;
    return base + 1e10 * (1.0 + std::fabs(base));
  }
  if (grad != nullptr) std::copy(run->g.begin(), run->g.end(), grad);
  if (f < run->best && feasible(ev.problem, x)) {
    const double previous = run->best;
    run->best = f;
    run->bestX.assign(x, x + n);
    if (std::isfinite(previous)) {
      ev.record(f, previous, x, run->derivativeFree ? nullptr : run->g.data(), 0.0);
      if (!run->derivativeFree &&
          maxProjectedGradient(ev.problem, x, run->g.data()) <= ev.criteria.absGradient) {
        run->stoppedOnGradient = true;
        nlopt_force_stop(run->opt);
      }
      if (f <= ev.criteria.absObjective || ev.out.iterations >= ev.criteria.maxIterations) {
        run->stoppedAtLimit = ev.out.iterations >= ev.criteria.maxIterations;
        nlopt_force_stop(run->opt);
      }
    }
  }
  // MAXTIME: checked at every evaluation, whether it improves or not.
  if (std::chrono::steady_clock::now() >= ev.criteria.deadline) {
    run->stoppedAtLimit = true;
    nlopt_force_stop(run->opt);
  }
  return f;
}

struct ConstraintRow {
  const Problem* problem;
  int32_t index;
};

// NLopt's constraints read c(x) <= 0 (inequalities) and c(x) = 0.
double nloptConstraint(unsigned n, const double* x, double* grad, void* data) {
  const auto* row = static_cast<const ConstraintRow*>(data);
  const Problem& p = *row->problem;
  const double* a = p.rows.data() + size_t(row->index) * size_t(n);
  const double sign = row->index < p.equalityCount ? 1.0 : -1.0;
  double value = 0.0;
  for (unsigned i = 0; i < n; ++i) value += a[i] * x[i];
  if (grad != nullptr)
    for (unsigned i = 0; i < n; ++i) grad[i] = sign * a[i];
  return sign * (value - p.rhs[row->index]);
}

Outcome nloptSearch(const Problem& p, int32_t technique, const Criteria& c, std::vector<double> x) {
  Outcome out;
  Evaluator ev{p, c, out};
  const int32_t n = p.n;
  double f0 = 0.0;
  std::vector<double> g0;
  if (!ev.valueAndGradient(x.data(), f0, g0)) {
    out.status = kRunStartNotComputable;
    out.x = x;
    return out;
  }
  if (maxProjectedGradient(p, x.data(), g0.data()) <= c.absGradient) {
    out.status = kRunAbsGradient;
    out.x = x;
    out.objective = f0;
    out.gradient = g0;
    return out;
  }
  const bool constrained = p.constraintCount() > 0;
  const bool simplex = technique == kTechNelderMead;
  const nlopt_algorithm algorithm =
      simplex ? NLOPT_LN_NELDERMEAD : (constrained ? NLOPT_LD_SLSQP : NLOPT_LD_LBFGS);
  NloptRun run;
  run.ev = &ev;
  run.derivativeFree = simplex;
  if (feasible(p, x.data())) {
    run.best = f0;
    run.bestX = x;
  }
  run.opt = nlopt_create(algorithm, static_cast<unsigned>(n));
  if (run.opt == nullptr) {
    out.status = kRunInternalFailure;
    out.x = x;
    return out;
  }
  nlopt_set_lower_bounds(run.opt, p.lower.data());
  nlopt_set_upper_bounds(run.opt, p.upper.data());
  nlopt_set_min_objective(run.opt, nloptObjective, &run);
  nlopt_set_maxeval(run.opt, std::max(1, c.maxFunctionCalls - out.functionCalls));
  nlopt_set_ftol_rel(run.opt, c.relFunction > 0.0 ? c.relFunction : (simplex ? 1e-14 : 1e-15));
  if (c.stepSize > 0.0)
    nlopt_set_xtol_rel(run.opt, c.stepSize);
  else if (simplex)
    nlopt_set_xtol_rel(run.opt, 1e-10);
  if (!simplex) nlopt_set_vector_storage(run.opt, 10);
  std::vector<ConstraintRow> rows;
  rows.reserve(size_t(p.constraintCount()));
  for (int32_t k = 0; k < p.constraintCount(); ++k) rows.push_back({&p, k});
  for (int32_t k = 0; k < p.constraintCount(); ++k) {
    if (k < p.equalityCount)
      nlopt_add_equality_constraint(run.opt, nloptConstraint, &rows[k], 1e-12);
    else
      nlopt_add_inequality_constraint(run.opt, nloptConstraint, &rows[k], 1e-12);
  }
  double minimum = f0;
  const nlopt_result result = nlopt_optimize(run.opt, x.data(), &minimum);
  nlopt_destroy(run.opt);
  if (!run.bestX.empty() && (!feasible(p, x.data()) || !(minimum <= run.best))) x = run.bestX;
  double f = 0.0;
  std::vector<double> g;
  const int32_t calls = out.functionCalls;
  if (run.kernelFailed || !ev.valueAndGradient(x.data(), f, g)) {
    out.status = kRunKernelFailed;
    out.x = x;
    return out;
  }
  out.functionCalls = calls;
  int32_t fallback = kRunNoProgress;
  if (run.stoppedAtLimit || result == NLOPT_MAXEVAL_REACHED)
    fallback = kRunLimit;
  else if (result == NLOPT_FTOL_REACHED && (c.relFunction > 0.0 || simplex))
    fallback = kRunRelFunction;
  else if (result == NLOPT_XTOL_REACHED && (c.stepSize > 0.0 || simplex))
    fallback = kRunStepSize;
  else if (result < 0 && result != NLOPT_FORCED_STOP && result != NLOPT_ROUNDOFF_LIMITED)
    fallback = kRunNoProgress;
  out.status = run.stoppedOnGradient   ? kRunAbsGradient
               : fallback == kRunLimit ? kRunLimit
                                       : finalStatus(ev, x, f, g, fallback);
  if (out.status == kRunNoProgress && f <= c.absObjective) out.status = kRunAbsObjective;
  out.x = x;
  out.objective = f;
  out.gradient = g;
  return out;
}

}  // namespace

ActiveSet activeSetAt(const Problem& problem, const double* x, const double* g, double tolerance) {
  const int32_t n = problem.n;
  ActiveSet set;
  auto near = [tolerance](double a, double b) {
    return std::isfinite(b) && std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
  };
  std::vector<std::vector<double>> rows;  // the active rows, bounds first
  for (int32_t i = 0; i < n; ++i) {
    const bool low = near(x[i], problem.lower[i]), high = near(x[i], problem.upper[i]);
    if (!low && !high) continue;
    const int32_t side = low && high ? 0 : (low ? -1 : 1);
    set.boundIndex.push_back(i);
    set.boundSide.push_back(side);
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    // A fixed coordinate takes the sign that the gradient asks of it.
    row[i] = side == -1 || (side == 0 && g[i] >= 0.0) ? 1.0 : -1.0;
    rows.push_back(std::move(row));
  }
  for (int32_t k = 0; k < problem.constraintCount(); ++k) {
    const double* a = problem.rows.data() + size_t(k) * size_t(n);
    double value = 0.0;
    for (int32_t i = 0; i < n; ++i) value += a[i] * x[i];
    if (k < problem.equalityCount || near(value, problem.rhs[k])) {
      set.constraints.push_back(k);
      rows.emplace_back(a, a + n);
    }
  }
  // Multipliers: least squares of Aᵀλ = g through the normal equations (a tiny ridge keeps
  // dependent active rows solvable).
  const int32_t m = static_cast<int32_t>(rows.size());
  if (m > 0) {
    std::vector<double> normal(size_t(m) * size_t(m)), rhs(static_cast<size_t>(m));
    double scale = 0.0;
    for (int32_t a = 0; a < m; ++a) {
      for (int32_t b = 0; b < m; ++b) {
        double s = 0.0;
        for (int32_t i = 0; i < n; ++i) s += rows[a][i] * rows[b][i];
        normal[size_t(a) * m + b] = s;
      }
      scale = std::max(scale, normal[size_t(a) * m + a]);
      double s = 0.0;
      for (int32_t i = 0; i < n; ++i) s += rows[a][i] * g[i];
      rhs[a] = s;
    }
    for (int32_t a = 0; a < m; ++a) normal[size_t(a) * m + a] += 1e-12 * scale;
    if (cholesky(normal, m))
      choleskySolve(normal, m, rhs);
    else
      std::fill(rhs.begin(), rhs.end(), 0.0);
    set.multipliers = rhs;
  }
  // Without an active row the complement is spanned by the unit vectors themselves and the
  // projected gradient is g: what the orthogonalisation below gives, without its n^3 work
  // (minutes for a model of a few thousand parameters).
  if (rows.empty()) {
    for (int32_t i = 0; i < n; ++i) {
      std::vector<double> unit(static_cast<size_t>(n), 0.0);
      unit[i] = 1.0;
      set.projectedGradient.push_back(g[i]);
      set.freeDirections.push_back(std::move(unit));
    }
    return set;
  }
  // An orthonormal basis of the active rows (modified Gram-Schmidt, twice), then its complement
  // from the unit vectors; the projected gradient is g in the complement's basis.
  const size_t length = static_cast<size_t>(n);
  std::vector<double> vectors((size_t(m) + length) * length);
  for (int32_t a = 0; a < m; ++a)
    std::copy_n(rows[a].begin(), length, vectors.begin() + a * length);
  const SsnOrthonormalOptions options{.length = n,
                                      .vectorStride = n,
                                      .rule = SsnDependenceRule::kLengthNotBelow,
                                      .tolerance = 1e-10,
                                      .completeWithComplement = true};
  const auto kept = std::make_unique<bool[]>(size_t(m) + length);
  ssnOrthonormalBasis(options, m, vectors.data(), kept.get(), nullptr);
  for (size_t j = size_t(m); j < size_t(m) + length; ++j) {
    if (!kept[j]) continue;
    const double* q = vectors.data() + j * length;
    double d = 0.0;
    for (int32_t i = 0; i < n; ++i) d += q[i] * g[i];
    set.projectedGradient.push_back(d);
    set.freeDirections.emplace_back(q, q + n);
  }
  return set;
}

bool onBound(double x, double bound) {
  return std::isfinite(bound) &&
         std::fabs(x - bound) <= kOnBoundTolerance * std::max(1.0, std::fabs(bound));
}

bool onBound(const Problem& problem, double x, double bound) {
  return problem.cautiousBounds ? onBound(x, bound) : std::isfinite(bound) && x == bound;
}

double maxProjectedGradient(const Problem& problem, const double* x, const double* g) {
  if (problem.constraintCount() == 0) {
    double most = 0.0;
    for (int32_t i = 0; i < problem.n; ++i)
      if (!heldOnBound(problem, i, x[i], g[i])) most = std::max(most, std::fabs(g[i]));
    return most;
  }
  const ActiveSet set = activeSetAt(problem, x, g);
  double most = 0.0;
  for (double v : set.projectedGradient) most = std::max(most, std::fabs(v));
  return most;
}

const char* techniqueName(int32_t technique) {
  switch (technique) {
    case kTechNone:
      return "NONE";
    case kTechTrustRegion:
      return "TRUREG";
    case kTechNewtonRaphson:
      return "NEWRAP";
    case kTechNewtonRidge:
      return "NRRIDG";
    case kTechOldNewton:
      return "OLDRAP";
    case kTechLevenbergMarquardt:
      return "LEVMAR";
    case kTechDoubleDogleg:
      return "DBLDOG";
    case kTechQuasiNewton:
      return "QUANEW";
    case kTechHybridQuasiNewton:
      return "HYQUAN";
    case kTechConjugateGradient:
      return "CONGRA";
    case kTechNelderMead:
      return "NMSIMP";
    case kTechNelderMeadConstrained:
      return "NMSIM2";
    case kTechQuadraticActiveSet:
      return "QUADAS";
    case kTechLinearComplementarity:
      return "LICOMP";
    case kTechVariableMetricWolfe:
      return "VMCWD";
    default:
      return "";
  }
}

std::string techniqueRefusal(int32_t technique, bool hasLinearConstraints) {
  const std::string name = techniqueName(technique);
  switch (technique) {
    case kTechNone:
    case kTechQuasiNewton:
      return "";
    case kTechTrustRegion:
    case kTechNewtonRaphson:
    case kTechNewtonRidge:
      return "";
    case kTechLevenbergMarquardt:
    case kTechDoubleDogleg:
    case kTechConjugateGradient:
    case kTechNelderMead:
      if (hasLinearConstraints)
        return "The optimization technique " + name +
               " is not available for problems with linear constraints in this installation; "
               "use TECHNIQUE=QUANEW, NEWRAP, NRRIDG or TRUREG.";
      return "";
    default:
      if (name.empty())
        return "The optimization technique code " + std::to_string(technique) + " is not known.";
      return "The optimization technique " + name +
             " is not available in this installation; use TECHNIQUE=QUANEW, NEWRAP, NRRIDG, "
             "TRUREG, LEVMAR, DBLDOG, CONGRA or NMSIMP.";
  }
}

Outcome minimise(const Problem& problem, int32_t technique, const Criteria& criteria,
                 std::vector<double> start) {
  clampInto(problem, start);
  if (!techniqueRefusal(technique, problem.constraintCount() > 0).empty()) {
    Outcome out;
    out.x = start;
    return out;
  }
  switch (technique) {
    case kTechNone: {
      Outcome out;
      Evaluator ev{problem, criteria, out};
      out.x = start;
      out.status = ev.valueAndGradient(start.data(), out.objective, out.gradient)
                       ? kRunNoSearch
                       : kRunStartNotComputable;
      return out;
    }
    case kTechTrustRegion:
    case kTechNewtonRaphson:
    case kTechNewtonRidge:
      if (problem.constraintCount() > 0)
        return activeSetNewton(problem, technique, criteria, std::move(start));
      return newtonSearch(problem, technique, criteria, std::move(start));
    case kTechLevenbergMarquardt:
    case kTechDoubleDogleg:
      return newtonSearch(problem, technique, criteria, std::move(start));
    case kTechConjugateGradient:
      return conjugateGradientSearch(problem, criteria, std::move(start));
    case kTechQuasiNewton:
      return quasiNewtonSearch(problem, criteria, std::move(start));
    default:
      return nloptSearch(problem, technique, criteria, std::move(start));
  }
}

}  // namespace host::optserver
