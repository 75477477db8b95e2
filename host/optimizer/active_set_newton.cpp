// Newton-type searches under linear constraints for the optimizer server: a primal active-set
// method (Gill, Murray and Wright, Practical Optimization, 5.2). Bounds and constraints held
// active form the working set; each iteration takes a Newton (NEWRAP), ridged Newton (NRRIDG)
// or trust-region (TRUREG) step in the null space of the working set, stops at the first
// inactive constraint on its way (which then joins the set), and releases the working
// inequality with the most negative multiplier once the reduced gradient vanishes. The rows of
// the working set (constraint_working_set.h) are built here too.
#include "host/optimizer/active_set_newton.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host/optimizer/search_support.h"
#include "host/optimizer/constraint_working_set.h"
#include "statespace/orthonormal_basis.h"

namespace host::optserver {

// Finds the multipliers by least squares: solving (A A') lambda = A g gives the combination of
// working rows closest to the gradient. Rows read a.x >= b, so a negative multiplier means the
// objective falls when x moves off the row into the feasible side. With the single row x >= 0 and
// g = -2, lambda is -2 and the row is dropped. The result is a position in `working`, not a row
// number, and working.size() means that nothing should go. Equality rows stay whatever their sign.
size_t workingRowToDrop(const Rows& r, const std::vector<size_t>& working,
                        const std::vector<double>& g, double absGradient) {
  const size_t m = working.size();
  std::vector<double> normal(m * m), lambda(m);
  for (size_t a = 0; a < m; ++a) {
    for (size_t b = 0; b < m; ++b) normal[a * m + b] = dot(r.a[working[a]], r.a[working[b]]);
    lambda[a] = dot(r.a[working[a]], g);
  }
  if (m > 0 && cholesky(normal, static_cast<int32_t>(m)))
    choleskySolve(normal, static_cast<int32_t>(m), lambda);
  size_t drop = m;
  double worst = -std::max(absGradient, 1e-10);
  for (size_t a = 0; a < m; ++a)
    if (!r.equality[working[a]] && lambda[a] < worst) {
      worst = lambda[a];
      drop = a;
    }
  return drop;
}

// Writes every restriction as a.x >= b. A coordinate within [0, 5] becomes the rows (1 | 0) and
// (-1 | -5); infinite bounds produce no row. Bound rows must come first, because boundRows is the
// only mark that tells them from general constraints.
Rows rowsOf(const Problem& p) {
  Rows r;
  const int32_t n = p.n;
  for (int32_t i = 0; i < n; ++i) {
    if (std::isfinite(p.lower[i])) {
      std::vector<double> row(static_cast<size_t>(n), 0.0);
      row[i] = 1.0;
      r.a.push_back(row);
      r.b.push_back(p.lower[i]);
      r.equality.push_back(false);
    }
    if (std::isfinite(p.upper[i])) {
      std::vector<double> row(static_cast<size_t>(n), 0.0);
      row[i] = -1.0;
      r.a.push_back(row);
      r.b.push_back(-p.upper[i]);
      r.equality.push_back(false);
    }
  }
  r.boundRows = r.a.size();
  r.cautious = p.cautiousBounds;
  // The coefficients are stored row after row, n to a row, with the equality constraints ahead of
  // the inequalities.
  for (int32_t k = 0; k < p.constraintCount(); ++k) {
    const double* a = p.rows.data() + size_t(k) * size_t(n);
    r.a.emplace_back(a, a + n);
    r.b.push_back(p.rhs[k]);
    r.equality.push_back(k < p.equalityCount);
  }
  return r;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Positive strictly inside the row, zero on it and negative when it is violated.
double slackOf(const Rows& r, size_t j, const std::vector<double>& x) {
  return dot(r.a[j], x) - r.b[j];
}

// Relative to the right-hand side but with a floor: b = 1000 allows 1e-6, b = 0 still allows 1e-9.
double toleranceOf(const Rows& r, size_t j) { return 1e-9 * std::max(1.0, std::fabs(r.b[j])); }

bool onBoundRow(const Rows& r, size_t j, const std::vector<double>& x) {
  if (j >= r.boundRows) return false;
  // A bound row is ±e_i: its coordinate and its bound.
  for (size_t i = 0; i < x.size(); ++i)
    if (r.a[j][i] != 0.0) {
      // Multiplying by the ±1 entry undoes the sign change of rowsOf: an upper bound of 5 is
      // stored as -1 and -5, which gives 5 again.
      const double bound = r.a[j][i] * r.b[j];
      return r.cautious ? onBound(x[i], bound) : x[i] == bound;
    }
  return false;
}

std::vector<size_t> startingWorkingSet(const Rows& r, const std::vector<double>& x,
                                       const std::vector<double>& g, int32_t n) {
  std::vector<size_t> working;
  for (size_t j = 0; j < r.a.size(); ++j) {
    // In cautious mode a bound joins only if x is on it and the descent direction -g points out of
    // the box; a bound that the search would leave at once stays free. All other rows join when
    // they are equalities or have no slack within tolerance.
    const bool holds = j < r.boundRows && r.cautious
                           ? onBoundRow(r, j, x) && dot(r.a[j], g) > 0.0
                           : r.equality[j] || std::fabs(slackOf(r, j, x)) <= toleranceOf(r, j);
    if (!holds) continue;
    std::vector<size_t> grown = working;
    grown.push_back(j);
    std::vector<std::vector<double>> ignored;
    // A row that depends on those already chosen is left out. The working rows must stay
    // independent, or the matrix A A' in workingRowToDrop would be singular.
    if (bases(r, grown, n, ignored)) working = std::move(grown);
  }
  return working;
}

bool joinReachedBounds(const Rows& r, const std::vector<double>& x, const std::vector<double>& s,
                       int32_t n, std::vector<size_t>& working) {
  bool grew = false;
  if (!r.cautious) return false;
  for (size_t j = 0; j < r.boundRows; ++j) {
    if (std::find(working.begin(), working.end(), j) != working.end()) continue;
    // Only a bound that the step s moved towards counts; one that x merely slid along or moved
    // away from is not added. The ratio test reports a single blocking row, so this picks up
    // further bounds reached in the same step.
    if (!(dot(r.a[j], s) < 0.0) || !onBoundRow(r, j, x)) continue;
    std::vector<size_t> grown = working;
    grown.push_back(j);
    std::vector<std::vector<double>> ignored;
    if (bases(r, grown, n, ignored)) {
      working = std::move(grown);
      grew = true;
    }
  }
  return grew;
}

// Orthonormal bases: `range` of the working rows (modified Gram-Schmidt, twice), `null` of its
// complement from the unit vectors. False when a working row depends on the others.
bool bases(const Rows& r, const std::vector<size_t>& working, int32_t n,
           std::vector<std::vector<double>>& null) {
  const size_t count = working.size();
  const size_t length = static_cast<size_t>(n);
  // The working rows fill the first `count` slots; the n slots after them receive the candidates
  // for the complement.
  std::vector<double> vectors((count + length) * length);
  for (size_t k = 0; k < count; ++k)
    std::copy_n(r.a[working[k]].begin(), length, vectors.begin() + k * length);
  const SsnOrthonormalOptions options{.length = n,
                                      .vectorStride = n,
                                      .rule = SsnDependenceRule::kLengthNotBelowUnitScale,
                                      .tolerance = 1e-10,
                                      .completeWithComplement = true};
  // A plain array, since std::vector<bool> has no bool pointer to pass.
  const auto kept = std::make_unique<bool[]>(count + length);
  ssnOrthonormalBasis(options, static_cast<int32_t>(count), vectors.data(), kept.get(), nullptr);
  null.clear();
  // `null` is filled even when the result is false. An empty working set yields n vectors that
  // span the whole space, and n independent rows yield none.
  for (size_t j = count; j < count + length; ++j)
    if (kept[j]) null.emplace_back(vectors.data() + j * length, vectors.data() + (j + 1) * length);
  return std::all_of(kept.get(), kept.get() + count, [](bool k) { return k; });
}

// The nearest point to x0 that meets every row (NLopt SLSQP on ½‖x − x0‖²); false when none
// is found.
bool feasibleStart(const Problem& p, const Rows& r, std::vector<double>& x) {
  bool feasible = true;
  for (size_t j = 0; j < r.a.size(); ++j) {
    const double s = slackOf(r, j, x);
    // A start that already meets every row within tolerance is returned unchanged, without calling
    // NLopt.
    if (r.equality[j] ? std::fabs(s) > toleranceOf(r, j) : s < -toleranceOf(r, j)) feasible = false;
  }
  if (feasible) return true;
  struct Data {
    const Rows* rows;
    size_t j;
  };
  const std::vector<double> x0 = x;
  nlopt_opt opt = nlopt_create(NLOPT_LD_SLSQP, static_cast<unsigned>(p.n));
  if (opt == nullptr) return false;
  nlopt_set_lower_bounds(opt, p.lower.data());
  nlopt_set_upper_bounds(opt, p.upper.data());
  auto distance = [](unsigned n, const double* y, double* g, void* data) {
    const auto* origin = static_cast<const std::vector<double>*>(data);
    double s = 0.0;
    for (unsigned i = 0; i < n; ++i) {
      const double d = y[i] - (*origin)[i];
      s += 0.5 * d * d;
      if (g != nullptr) g[i] = d;
    }
    return s;
  };
  nlopt_set_min_objective(opt, distance, const_cast<std::vector<double>*>(&x0));
  std::vector<Data> data;
  // NLopt keeps the addresses of these elements, so the vector is completed before the loop below
  // hands them out and must not grow afterwards.
  data.reserve(r.a.size());
  for (size_t j = 0; j < r.a.size(); ++j) data.push_back({&r, j});
  auto row = [](unsigned n, const double* y, double* g, void* raw) {
    const auto* d = static_cast<const Data*>(raw);
    const std::vector<double>& a = d->rows->a[d->j];
    // The sign turns a.y >= b into b - a.y <= 0. For y >= 2 at y = 1 the value is 1, a violation
    // of that size.
    const double sign = d->rows->equality[d->j] ? 1.0 : -1.0;  // NLopt: c(y) <= 0
    double v = 0.0;
    for (unsigned i = 0; i < n; ++i) {
      v += a[i] * y[i];
      if (g != nullptr) g[i] = sign * a[i];
    }
    return sign * (v - d->rows->b[d->j]);
  };
  for (Data& d : data) {
    if (r.equality[d.j])
      nlopt_add_equality_constraint(opt, row, &d, 1e-12);
    else
      nlopt_add_inequality_constraint(opt, row, &d, 1e-12);
  }
  nlopt_set_xtol_rel(opt, 1e-14);
  nlopt_set_maxeval(opt, 2000);
  double value = 0.0;
  const nlopt_result result = nlopt_optimize(opt, x.data(), &value);
  nlopt_destroy(opt);
  // NLOPT_ROUNDOFF_LIMITED is a negative code, but the point NLopt returns with it is usually
  // still useful, so it is accepted as well.
  return result > 0 || result == NLOPT_ROUNDOFF_LIMITED;
}

Outcome activeSetNewton(const Problem& p, int32_t technique, const Criteria& c,
                        std::vector<double> x) {
  Outcome out;
  Evaluator ev{p, c, out};
  const int32_t n = p.n;
  const Rows rows = rowsOf(p);
  if (!feasibleStart(p, rows, x)) {
    out.status = kRunNoProgress;
    out.x = x;
    return out;
  }
  double f = 0.0;
  std::vector<double> g;
  if (!ev.valueAndGradient(x.data(), f, g)) {
    out.status = kRunStartNotComputable;
    out.x = x;
    return out;
  }
  std::vector<size_t> working = startingWorkingSet(rows, x, g, n);
  // The first trust radius is the length of the start, but at least 1: (3, 4) gives 5.
  double radius = std::max(1.0, std::sqrt(dot(x, x)));
  double ridge = 0.0;
  std::vector<double> h;
  out.status = kRunNoProgress;
  for (int guard = 0; guard < 100000; ++guard) {
    if (ev.atLimit()) {
      out.status = kRunLimit;
      break;
    }
    std::vector<std::vector<double>> z;
    // The result can be ignored because every row was tested for independence before it joined.
    // With m working rows, k is n - m.
    bases(rows, working, n, z);
    const int32_t k = static_cast<int32_t>(z.size());
    std::vector<double> gz(static_cast<size_t>(k));
    double most = 0.0;
    for (int32_t a = 0; a < k; ++a) {
      gz[a] = dot(z[a], g);
      most = std::max(most, std::fabs(gz[a]));
    }
    if (!ev.hessian(x, h)) {
      out.status = kRunKernelFailed;
      break;
    }
    // The reduced matrix Zᵀ H Z.
    std::vector<double> hz(size_t(k) * size_t(k), 0.0);
    for (int32_t a = 0; a < k; ++a) {
      std::vector<double> hza(static_cast<size_t>(n), 0.0);
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) hza[i] += h[size_t(i) * n + j] * z[a][j];
      for (int32_t b = 0; b < k; ++b) hz[size_t(b) * k + a] = dot(z[b], hza);
    }
    // Solves (Zᵀ H Z + shift I) pz = -gz; false when not positive definite.
    auto solve = [&](double shift, std::vector<double>& pz, double& decrement) {
      // Works on a copy, since the factorization overwrites its matrix and hz is needed again for
      // other shifts and for the predicted reduction.
      std::vector<double> m = hz;
      for (int32_t a = 0; a < k; ++a) m[size_t(a) * k + a] += shift;
      if (!cholesky(m, k)) return false;
      pz = gz;
      choleskySolve(m, k, pz);
      // Taken before the sign change, so the decrement g'(H + shift I)^-1 g is positive for a
      // nonzero reduced gradient.
      decrement = dot(gz, pz);
      for (double& v : pz) v = -v;
      return true;
    };
    std::vector<double> pz;
    double decrement = 0.0;
    const bool definite = k > 0 && solve(0.0, pz, decrement);
    const bool stationary =
        k == 0 || most <= c.absGradient ||
        (definite && decrement <= c.relGradient * std::max(std::fabs(f), kFunctionSize));
    if (stationary) {
      // Being stationary within the working set is not yet a solution. Releasing a row keeps x and
      // starts a new pass with one more free direction; the search ends only when no row
      // qualifies.
      const size_t drop = workingRowToDrop(rows, working, g, c.absGradient);
      if (drop == working.size()) {
        out.status = most <= c.absGradient || k == 0 ? kRunAbsGradient : kRunRelGradient;
        break;
      }
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(drop));
      continue;
    }
    // The step in the null space by technique.
    double scale = 1e-8;
    // The ridges below are multiples of the largest diagonal size, so they follow the units of the
    // objective. Diagonals 2 and -500 give 500, and a first ridge of 1e-6 * scale is then 5e-4.
    for (int32_t a = 0; a < k; ++a) scale = std::max(scale, std::fabs(hz[size_t(a) * k + a]));
    // A combination of null-space vectors leaves a.x unchanged for every working row, so the step
    // cannot leave those rows.
    auto fullStep = [&](const std::vector<double>& reducedStep) {
      std::vector<double> s(static_cast<size_t>(n), 0.0);
      for (int32_t a = 0; a < k; ++a)
        for (int32_t i = 0; i < n; ++i) s[i] += reducedStep[a] * z[a][i];
      return s;
    };
    // The longest step along s that keeps every row outside the working set satisfied.
    auto ratioTest = [&](const std::vector<double>& s, size_t& blocking) {
      double most = kInf;
      blocking = rows.a.size();
      for (size_t j = 0; j < rows.a.size(); ++j) {
        if (rows.equality[j] || std::find(working.begin(), working.end(), j) != working.end())
          continue;
        const double rate = dot(rows.a[j], s);
        if (rate >= 0.0) continue;
        // A slack of 1 shrinking at rate -4 allows a step of 0.25. Slack slightly below zero from
        // rounding counts as zero, which prevents a negative step length.
        const double limit = std::max(0.0, slackOf(rows, j, x)) / -rate;
        if (limit < most) {
          most = limit;
          blocking = j;
        }
      }
      return most;
    };
    std::vector<double> step, trial;
    double fTrial = 0.0, alpha = 1.0;
    size_t blocking = rows.a.size();
    bool accepted = false;
    auto tryPoint = [&](double a) {
      trial = x;
      for (int32_t i = 0; i < n; ++i) trial[i] += a * step[i];
      return ev.value(trial.data(), fTrial);
    };
    if (technique == kTechNewtonRidge) {
      // The ridge carries over between iterations: it shrinks to a quarter each time and snaps to
      // zero once negligible, which restores the pure Newton step.
      ridge *= 0.25;
      if (ridge < 1e-10 * scale) ridge = 0.0;
      for (int attempt = 0; attempt < 40 && !ev.atLimit(); ++attempt) {
        double d = 0.0;
        while (!solve(ridge, pz, d)) ridge = ridge == 0.0 ? 1e-6 * scale : ridge * 4.0;
        step = fullStep(pz);
        alpha = std::min(1.0, ratioTest(step, blocking));
        if (tryPoint(alpha) && fTrial < f) {
          accepted = true;
          break;
        }
        if (ev.failed) break;
        // A larger ridge shortens the step and turns it towards steepest descent. With scale 100
        // and no ridge yet, failed attempts use 0.1, 0.4, 1.6 and so on.
        ridge = ridge == 0.0 ? 1e-3 * scale : ridge * 4.0;
      }
    } else if (technique == kTechTrustRegion) {
      for (int attempt = 0; attempt < 40 && !ev.atLimit(); ++attempt) {
        double lo = 0.0, d = 0.0;
        while (!solve(lo, pz, d)) lo = lo == 0.0 ? 1e-8 * scale : lo * 2.0;
        // The step gets shorter as the shift grows, so the shift that brings it to the radius can
        // be bracketed and then bisected.
        if (std::sqrt(dot(pz, pz)) > radius) {
          double hi = std::max(2.0 * lo, scale);
          while (solve(hi, pz, d) && std::sqrt(dot(pz, pz)) > radius) hi *= 4.0;
          for (int it = 0; it < 80; ++it) {
            const double mid = 0.5 * (lo + hi);
            if (solve(mid, pz, d) && std::sqrt(dot(pz, pz)) > radius)
              lo = mid;
            else
              hi = mid;
          }
          // The last midpoint may have been on the too-long side, so pz is computed again from hi,
          // the end of the bracket that meets the radius.
          solve(hi, pz, d);
        }
        step = fullStep(pz);
        alpha = std::min(1.0, ratioTest(step, blocking));
        std::vector<double> s = step;
        for (double& v : s) v *= alpha;
        std::vector<double> sz(static_cast<size_t>(k));
        for (int32_t a = 0; a < k; ++a) sz[a] = alpha * pz[a];
        // The decrease the quadratic model promises for the shortened step, -(g's + s'Hs / 2). It
        // uses hz without the shift, because the shift only limits the length and is not part of
        // the model.
        double predicted = -dot(gz, sz);
        for (int32_t a = 0; a < k; ++a)
          for (int32_t b = 0; b < k; ++b) predicted -= 0.5 * sz[a] * hz[size_t(a) * k + b] * sz[b];
        const bool ok = tryPoint(alpha);
        if (ev.failed) break;
        const double norm = std::sqrt(dot(s, s));
        if (trustRegionAccepts(ok, f, fTrial, predicted, norm, radius)) {
          accepted = true;
          break;
        }
        if (radius < 1e-14) break;
      }
    } else {  // NEWRAP: the least ridge that makes the reduced matrix definite, line search
      double shift = 0.0, d = 0.0;
      while (!solve(shift, pz, d)) shift = shift == 0.0 ? 1e-6 * scale : shift * 4.0;
      step = fullStep(pz);
      const double most = ratioTest(step, blocking);
      const double slope = dot(g, step);
      for (alpha = std::min(1.0, most); alpha > 1e-12 && !ev.atLimit(); alpha *= 0.5) {
        // Demands a small share of the decrease the slope predicts. With f = 10, slope -4 and
        // alpha 0.5, the trial must reach 9.9998 or less.
        if (tryPoint(alpha) && fTrial <= f + 1e-4 * alpha * slope) {
          accepted = true;
          break;
        }
        if (ev.failed) break;
      }
      // The step ended before the blocking row, so that row must not join the working set.
      if (alpha < most) blocking = rows.a.size();
    }
    if (ev.failed) {
      out.status = kRunKernelFailed;
      break;
    }
    if (!accepted) {
      out.status = ev.atLimit() ? kRunLimit : kRunNoProgress;
      break;
    }
    // A step cut short by a row makes that row part of the working set.
    if (blocking < rows.a.size() && std::fabs(slackOf(rows, blocking, trial)) <=
                                        1e-8 * std::max(1.0, std::fabs(rows.b[blocking]))) {
      // The other two techniques keep `blocking` even when a full step stops short of the row, so
      // the slack test above decides whether it was really reached.
      std::vector<size_t> grown = working;
      grown.push_back(blocking);
      std::vector<std::vector<double>> ignored;
      if (bases(rows, grown, n, ignored)) working = grown;
    }
    {
      // Needs the old x, so it has to run before x is replaced by the trial point.
      std::vector<double> s(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) s[i] = trial[i] - x[i];
      joinReachedBounds(rows, trial, s, n, working);
    }
    std::vector<double> gTrial;
    const std::vector<double> xOld = x;
    const double fOld = f;
    if (!ev.valueAndGradient(trial.data(), fTrial, gTrial)) {
      out.status = kRunKernelFailed;
      break;
    }
    // Point, value and gradient are replaced together, and only after the gradient succeeded; a
    // failure above therefore returns the previous consistent set.
    x = trial;
    f = fTrial;
    g = gTrial;
    ev.record(f, fOld, x.data(), g.data(), stepLength(xOld, x));
    if (f <= c.absObjective) {
      out.status = kRunAbsObjective;
      break;
    }
    // A relFunction of zero turns this test off. The floor kFunctionSize keeps the test usable
    // when the objective is near zero.
    if (c.relFunction > 0.0 &&
        std::fabs(fOld - f) <= c.relFunction * std::max(std::fabs(fOld), kFunctionSize)) {
      out.status = kRunRelFunction;
      break;
    }
  }
  out.x = x;
  out.objective = f;
  out.gradient = g;
  return out;
}

}  // namespace host::optserver
