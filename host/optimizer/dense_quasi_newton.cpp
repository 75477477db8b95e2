// The quasi-Newton technique of the optimizer server. A dense BFGS approximation B of the
// Hessian (from the outer product of the scores or a differenced Hessian at the start, updates
// kept positive definite) gives the step -B⁻¹g in the null space
// of a working set of bounds and linear constraints, as in the Newton-type active-set search;
// a line search for the strong Wolfe conditions with safeguarded cubic interpolation chooses
// the step length. A dense update keeps all curvature seen so far, which the likelihoods of
// badly scaled designs (spline bases beside incomes) need: a limited memory forgets it and
// crawls along the narrow valleys of such problems.
#include "host/optimizer/dense_quasi_newton.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/optimizer/search_support.h"
#include "host/optimizer/constraint_working_set.h"

namespace host::optserver {
namespace {

constexpr double kArmijo = 1e-4;    // sufficient decrease
constexpr double kCurvature = 0.9;  // strong Wolfe: |slope| <= 0.9 |slope at 0|
constexpr int kLineSearchTrials = 30;

struct LinePoint {
  double alpha = 0.0, f = kInf, slope = 0.0;
  bool ok = false;
  // The step met the strong Wolfe conditions or ran onto the first row in its way: its decrease
  // says how far the search still has to go. A point of mere decrease, left where the bracket
  // closed, says only that the line search stalled.
  bool acceptable = false;
  std::vector<double> x, g;
};

// The minimiser of the cubic through (a, fa, da) and (b, fb, db), or the midpoint when the
// cubic has none; kept at least a tenth of the interval from either end.
double interpolate(const LinePoint& lo, const LinePoint& hi) {
  const double a = lo.alpha, b = hi.alpha;
  double t = 0.5 * (a + b);
  if (lo.ok && hi.ok) {
    const double d1 = lo.slope + hi.slope - 3.0 * (lo.f - hi.f) / (a - b);
    const double radicand = d1 * d1 - lo.slope * hi.slope;
    if (radicand >= 0.0) {
      const double d2 = std::copysign(std::sqrt(radicand), b - a);
      const double denominator = hi.slope - lo.slope + 2.0 * d2;
      if (denominator != 0.0) {
        const double c = b - (b - a) * (hi.slope + d2 - d1) / denominator;
        if (std::isfinite(c)) t = c;
      }
    }
  }
  const double low = std::min(a, b), high = std::max(a, b), margin = 0.1 * (high - low);
  return std::clamp(t, low + margin, high - margin);
}

// A step along d from (x, f0) with slope0 < 0, of length at most alphaMax, that meets the
// strong Wolfe conditions (Nocedal and Wright, algorithms 3.5 and 3.6); where the bracket
// closes first, the best point of sufficient decrease, not marked acceptable. Points where the
// objective cannot be computed count as too long steps.
bool lineSearch(Evaluator& ev, const std::vector<double>& x, double f0, double slope0,
                const std::vector<double>& d, double alpha, double alphaMax, LinePoint& out) {
  auto at = [&](double a, LinePoint& pt) {
    pt.alpha = a;
    pt.x = x;
    for (size_t i = 0; i < x.size(); ++i) pt.x[i] += a * d[i];
    // A step that ends on a bound ends exactly there, not a rounding error off it.
    const Problem& p = ev.problem;
    for (size_t i = 0; i < x.size(); ++i)
      for (double bound : {p.lower[i], p.upper[i]})
        if (std::isfinite(bound) &&
            std::fabs(pt.x[i] - bound) <= 1e-13 * std::max(1.0, std::fabs(bound)))
          pt.x[i] = bound;
    pt.ok = ev.valueAndGradient(pt.x.data(), pt.f, pt.g);
    if (!pt.ok) {
      pt.f = kInf;
      return;
    }
    pt.slope = 0.0;
    for (size_t i = 0; i < x.size(); ++i) pt.slope += pt.g[i] * d[i];
  };
  auto sufficient = [&](const LinePoint& pt) {
    return pt.ok && pt.f <= f0 + kArmijo * pt.alpha * slope0;
  };
  auto zoom = [&](LinePoint lo, LinePoint hi) {
    for (int it = 0; it < kLineSearchTrials && !ev.atLimit(); ++it) {
      if (std::fabs(hi.alpha - lo.alpha) <= 1e-15 * std::max(lo.alpha, hi.alpha)) break;
      LinePoint mid;
      at(interpolate(lo, hi), mid);
      if (ev.failed) return false;
      if (!sufficient(mid) || mid.f >= lo.f) {
        hi = std::move(mid);
        continue;
      }
      if (std::fabs(mid.slope) <= -kCurvature * slope0) {
        out = std::move(mid);
        out.acceptable = true;
        return true;
      }
      if (mid.slope * (hi.alpha - lo.alpha) >= 0.0) hi = lo;
      lo = std::move(mid);
    }
    if (lo.alpha > 0.0 && lo.ok && lo.f < f0) {
      out = std::move(lo);
      return true;
    }
    return false;
  };
  LinePoint previous;
  previous.alpha = 0.0;
  previous.f = f0;
  previous.slope = slope0;
  previous.ok = true;
  previous.x = x;
  alpha = std::min(alpha, alphaMax);
  for (int it = 0; it < kLineSearchTrials && !ev.atLimit(); ++it) {
    LinePoint current;
    at(alpha, current);
    if (ev.failed) return false;
    if (!sufficient(current) || (it > 0 && current.f >= previous.f))
      return zoom(std::move(previous), std::move(current));
    if (std::fabs(current.slope) <= -kCurvature * slope0) {
      out = std::move(current);
      out.acceptable = true;
      return true;
    }
    if (current.slope >= 0.0) return zoom(std::move(current), std::move(previous));
    if (alpha >= alphaMax) {  // stopped by a bound or constraint: take the point on it
      out = std::move(current);
      out.acceptable = true;
      return true;
    }
    previous = std::move(current);
    alpha = std::min(4.0 * alpha, alphaMax);
  }
  return false;
}

// B s, B n-by-n row-major.
std::vector<double> times(const std::vector<double>& b, int32_t n, const std::vector<double>& s) {
  std::vector<double> out(static_cast<size_t>(n), 0.0);
  for (int32_t i = 0; i < n; ++i) {
    double v = 0.0;
    for (int32_t j = 0; j < n; ++j) v += b[size_t(i) * n + j] * s[j];
    out[i] = v;
  }
  return out;
}

// The BFGS update of B for the step s and gradient change y. A step of the Wolfe line search
// has yᵀs > 0 and takes the plain update, which also corrects a curvature that B overstates
// along s; a step without positive curvature (one cut short by a constraint) is Powell-damped:
// y is moved toward Bs until yᵀs = 0.2 sᵀBs, so that B stays positive definite.
void bfgsUpdate(std::vector<double>& b, int32_t n, const std::vector<double>& s,
                std::vector<double> y) {
  const std::vector<double> bs = times(b, n, s);
  const double sbs = dot(s, bs);
  double ys = dot(y, s);
  if (!(sbs > 0.0) || !std::isfinite(sbs)) return;
  if (!(ys > 1e-12 * sbs)) {
    const double theta = 0.8 * sbs / (sbs - ys);
    for (int32_t i = 0; i < n; ++i) y[i] = theta * y[i] + (1.0 - theta) * bs[i];
    ys = dot(y, s);
  }
  if (!(ys > 0.0) || !std::isfinite(ys)) return;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) b[size_t(i) * n + j] += y[i] * y[j] / ys - bs[i] * bs[j] / sbs;
}

std::vector<double> scaledIdentity(int32_t n, double scale) {
  std::vector<double> b(size_t(n) * size_t(n), 0.0);
  for (int32_t i = 0; i < n; ++i) b[size_t(i) * n + i] = scale;
  return b;
}

// The Hessian at x by forward differences of the gradient g there (n evaluations, each step
// turned back where the objective cannot be computed or a bound is in the way), symmetrised
// and made positive definite: a fresh start for B where the updated one gives no usable step
// or its gradient test needs confirming.
bool differencedStart(Evaluator& ev, const std::vector<double>& x, const std::vector<double>& g,
                      std::vector<double>& b) {
  const int32_t n = ev.n();
  const Problem& p = ev.problem;
  std::vector<double> j(size_t(n) * size_t(n)), point = x, gStep;
  for (int32_t i = 0; i < n; ++i) {
    double h = kHessianStep * std::max(1.0, std::fabs(x[i]));
    if (x[i] + h > p.upper[i]) h = -h;
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok; ++attempt, h = -h) {
      if (x[i] + h < p.lower[i] || x[i] + h > p.upper[i]) continue;
      point[i] = x[i] + h;
      double f = 0.0;
      ok = ev.valueAndGradient(point.data(), f, gStep);
      if (ev.failed) return false;
      if (ok)
        for (int32_t k = 0; k < n; ++k) j[size_t(i) * n + k] = (gStep[k] - g[k]) / h;
    }
    point[i] = x[i];
    if (!ok) return false;
  }
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < i; ++k)
      j[size_t(i) * n + k] = j[size_t(k) * n + i] =
          0.5 * (j[size_t(i) * n + k] + j[size_t(k) * n + i]);
  return definiteFrom(std::move(j), n, b);
}

// The outer product of the scores at x, when the problem has it: one pass over the data that
// has the Hessian's scale in every direction, so B starts with the curvature of all of them.
bool outerProductStart(Evaluator& ev, const std::vector<double>& x, std::vector<double>& b) {
  const Problem& p = ev.problem;
  if (!p.outerProduct) return false;
  const int32_t n = p.n;
  std::vector<double> packed(size_t(n) * size_t(n + 1) / 2, 0.0);
  ++ev.out.functionCalls;
  if (p.outerProduct(x.data(), packed.data()) != 0) return false;
  std::vector<double> full(size_t(n) * size_t(n));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k <= i; ++k) {
      const double v = packed[size_t(i) * (i + 1) / 2 + k];
      if (!std::isfinite(v)) return false;
      full[size_t(i) * n + k] = full[size_t(k) * n + i] = v;
    }
  return definiteFrom(std::move(full), n, b);
}

}  // namespace

Outcome quasiNewtonSearch(const Problem& p, const Criteria& c, std::vector<double> x) {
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
    out.status = ev.failed ? kRunKernelFailed : kRunStartNotComputable;
    out.x = x;
    return out;
  }
  std::vector<size_t> working = startingWorkingSet(rows, x, g, n);
  // B starts from the outer product of the scores, else from the differenced Hessian: a scaled
  // identity would claim the curvature of the steepest direction in every direction, and on
  // badly scaled problems the updates then take a great many steps to learn the flat ones,
  // while the gradient test that B gives (GCONV) already holds far from the optimum.
  std::vector<double> b;
  const bool fromScores = outerProductStart(ev, x, b);
  bool restarted = !fromScores && differencedStart(ev, x, g, b);  // B: differenced, not updated
  bool scaled = fromScores || restarted;  // B holds curvature, not the bare identity
  // B is a differenced Hessian, or grew from one by steps along which it predicted the
  // curvature the gradients showed (within a factor of 4): its gradient test then needs no
  // confirmation. From another start, or once a step finds the curvature far from B's (the
  // search has moved where B no longer holds), the test is confirmed.
  bool trusted = restarted;
  if (!scaled) b = scaledIdentity(n, 1.0);
  // A line search that stalls (no step, or a decrease without the Wolfe conditions) says that
  // x is as low as rounding lets it go within the working set, or that B points badly; it does
  // not say that x is optimal. A bound or inequality of the working set that holds x back from
  // a descent direction (its multiplier negative) leaves the set; otherwise B restarts from
  // the differenced Hessian, then from the bare identity (a steepest-descent step), and only
  // when both stall too does the search end, with the status that it could not progress.
  // What has been tried since the last acceptable step:
  bool triedDifferenced = false, triedSteepest = false;
  auto remedyStall = [&]() {
    const size_t drop = workingRowToDrop(rows, working, g, c.absGradient);
    if (drop < working.size()) {
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(drop));
      return true;
    }
    if (!restarted && !triedDifferenced) {
      triedDifferenced = true;
      if (differencedStart(ev, x, g, b)) {
        restarted = trusted = scaled = true;
        return true;
      }
      if (ev.failed) return false;
    }
    triedDifferenced = true;
    if (triedSteepest) return false;
    triedSteepest = true;
    b = scaledIdentity(n, 1.0);
    scaled = restarted = trusted = false;
    return true;
  };
  out.status = kRunNoProgress;
  for (int guard = 0; guard < 100000; ++guard) {
    if (ev.atLimit()) {
      out.status = kRunLimit;
      break;
    }
    // The null space of the working set; the identity when nothing is held.
    std::vector<std::vector<double>> z;
    const bool free = working.empty();
    if (!free) bases(rows, working, n, z);
    const int32_t k = free ? n : static_cast<int32_t>(z.size());
    std::vector<double> gz(static_cast<size_t>(k)), bz(size_t(k) * size_t(k));
    if (free) {
      gz = g;
      bz = b;
    } else {
      for (int32_t a = 0; a < k; ++a) gz[a] = dot(z[a], g);
      for (int32_t a = 0; a < k; ++a) {
        const std::vector<double> bza = times(b, n, z[a]);
        for (int32_t e = 0; e < k; ++e) bz[size_t(e) * k + a] = dot(z[e], bza);
      }
    }
    double most = 0.0;
    for (double v : gz) most = std::max(most, std::fabs(v));
    std::vector<double> pz = gz;
    const bool definite = k > 0 && cholesky(bz, k);
    if (k > 0 && !definite) {  // lost to rounding: start B again from the identity
      b = scaledIdentity(n, 1.0);
      scaled = trusted = false;
      continue;
    }
    double decrement = 0.0;
    if (k > 0) {
      choleskySolve(bz, k, pz);
      decrement = dot(gz, pz);
      for (double& v : pz) v = -v;
    }
    const bool stationary = k == 0 || most <= c.absGradient ||
                            ((scaled || restarted) &&
                             decrement <= c.relGradient * std::max(std::fabs(f), kFunctionSize));
    std::vector<double> d(static_cast<size_t>(n), 0.0);
    if (free)
      d = pz;
    else
      for (int32_t a = 0; a < k; ++a)
        for (int32_t i = 0; i < n; ++i) d[i] += pz[a] * z[a][i];
    // The longest step that keeps every row outside the working set.
    double alphaMax = kInf;
    size_t blocking = rows.a.size();
    for (size_t j = 0; j < rows.a.size(); ++j) {
      if (rows.equality[j] || std::find(working.begin(), working.end(), j) != working.end())
        continue;
      const double rate = dot(rows.a[j], d);
      if (rate >= 0.0) continue;
      const double limit = std::max(0.0, slackOf(rows, j, x)) / -rate;
      if (limit < alphaMax) {
        alphaMax = limit;
        blocking = j;
      }
    }
    // The relative gradient test on the updated B is confirmed on the differenced Hessian:
    // B can overstate the curvature of directions the steps have not explored, and the test
    // would then stop short of the optimum. When the confirmation fails, B restarts from it.
    if (stationary && k > 0 && most > c.absGradient && !trusted) {
      std::vector<double> fresh;
      if (differencedStart(ev, x, g, fresh)) {
        b = std::move(fresh);
        restarted = trusted = true;
        scaled = true;
        continue;
      }
      if (ev.failed) {
        out.status = kRunKernelFailed;
        break;
      }
    }
    if (stationary) {
      // The inequality with the most negative multiplier leaves the set, else the search has
      // converged.
      const size_t drop = workingRowToDrop(rows, working, g, c.absGradient);
      if (drop == working.size()) {
        out.status = most <= c.absGradient || k == 0 ? kRunAbsGradient : kRunRelGradient;
        // The step that the test measured is a Newton step on B, which holds the differenced
        // Hessian's curvature: one more evaluation takes it, and the estimates gain its digits.
        if (out.status == kRunRelGradient && alphaMax >= 1.0 && !ev.atLimit()) {
          std::vector<double> trial = x, gTrial;
          for (int32_t i = 0; i < n; ++i) trial[i] += d[i];
          double fTrial = 0.0;
          if (ev.valueAndGradient(trial.data(), fTrial, gTrial) && fTrial < f) {
            const std::vector<double> xOld = x;
            const double fOld = f;
            x = std::move(trial);
            f = fTrial;
            g = std::move(gTrial);
            ev.record(f, fOld, x.data(), g.data(), stepLength(xOld, x));
          }
          if (ev.failed) out.status = kRunKernelFailed;
        }
        break;
      }
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(drop));
      continue;
    }
    const double slope = dot(g, d);
    // The first step, on the unscaled identity, is kept to unit length.
    double alpha = 1.0;
    if (!scaled && !restarted) alpha = std::min(1.0, 1.0 / std::max(std::sqrt(dot(d, d)), 1e-300));
    // A step that B sends past a bound is confirmed on the differenced Hessian first. B from the
    // outer product of the scores far from the optimum, or updated along other directions, can
    // understate the curvature toward the bound, and a coordinate driven onto its bound by such
    // a step may land where the objective is flat in it (a scale at zero beside the other
    // parameters' restricted optimum), a stationary point that no multiplier test releases.
    // The fresh B steers the step only: taken far from the optimum, it does not vouch for the
    // gradient test of the updates that grow from it, which stays confirmed (`trusted` as it was).
    if (rows.cautious && alphaMax < alpha && blocking < rows.boundRows && !trusted &&
        !triedDifferenced) {
      triedDifferenced = true;
      std::vector<double> fresh;
      if (differencedStart(ev, x, g, fresh)) {
        b = std::move(fresh);
        restarted = scaled = true;
        continue;
      }
      if (ev.failed) {
        out.status = kRunKernelFailed;
        break;
      }
    }
    LinePoint next;
    const bool moved =
        slope < 0.0 && alphaMax > 0.0 && lineSearch(ev, x, f, slope, d, alpha, alphaMax, next);
    if (ev.failed) {
      out.status = kRunKernelFailed;
      break;
    }
    // A step that the Wolfe conditions cut to a thousandth of the one B proposed is accepted,
    // but B misjudged the curvature along it by that much, and its small change measures that.
    if (moved && next.acceptable && next.alpha < 1e-3 * std::min(alpha, alphaMax))
      next.acceptable = false;
    if (!moved) {
      if (ev.atLimit()) {
        out.status = kRunLimit;
        break;
      }
      if (remedyStall()) continue;
      out.status = ev.failed ? kRunKernelFailed : kRunNoProgress;
      break;
    }
    restarted = false;
    std::vector<double> s(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      s[i] = next.x[i] - x[i];
      y[i] = next.g[i] - g[i];
    }
    bool grew = false;  // the step ran onto a row, which joins the working set
    if (blocking < rows.a.size() && next.alpha >= alphaMax &&
        std::fabs(slackOf(rows, blocking, next.x)) <=
            1e-8 * std::max(1.0, std::fabs(rows.b[blocking]))) {
      std::vector<size_t> grown = working;
      grown.push_back(blocking);
      std::vector<std::vector<double>> ignored;
      if (bases(rows, grown, n, ignored)) {
        working = grown;
        grew = true;
      }
    }
    grew = joinReachedBounds(rows, next.x, s, n, working) || grew;
    const double ys = dot(y, s);
    if (!scaled && ys > 0.0) {
      // The usual first scaling (Nocedal and Wright, 6.20): yᵀy / yᵀs, the curvature along
      // the first step, for the identity before its first update.
      b = scaledIdentity(n, dot(y, y) / ys);
      scaled = true;
    }
    const double predicted = dot(s, times(b, n, s));
    if (!(ys > 0.0) || !(predicted <= 4.0 * ys && ys <= 4.0 * predicted)) trusted = false;
    bfgsUpdate(b, n, s, y);
    const std::vector<double> xOld = x;
    const double fOld = f;
    x = std::move(next.x);
    f = next.f;
    g = std::move(next.g);
    ev.record(f, fOld, x.data(), g.data(), stepLength(xOld, x));
    if (f <= c.absObjective) {
      out.status = kRunAbsObjective;
      break;
    }
    // With cautious bounds a line search that stopped on a bound has not stalled.
    if (grew && rows.cautious) continue;
    if (!next.acceptable) {
      // The point is lower, but its small change measures the stall, not the optimum.
      if (remedyStall()) continue;
      out.status = ev.failed ? kRunKernelFailed : kRunNoProgress;
      break;
    }
    triedDifferenced = triedSteepest = false;
    // A step cut short by a row it ran onto changes little for that reason alone.
    if (grew) continue;
    int32_t met = 0;
    if (c.relFunction > 0.0 &&
        std::fabs(fOld - f) <= c.relFunction * std::max(std::fabs(fOld), kFunctionSize))
      met = kRunRelFunction;
    if (met == 0 && c.stepSize > 0.0) {
      double change = 0.0;
      for (int32_t i = 0; i < n; ++i)
        change = std::max(change, std::fabs(x[i] - xOld[i]) / std::max(1.0, std::fabs(xOld[i])));
      if (change <= c.stepSize) met = kRunStepSize;
    }
    if (met != 0) {
      // Small changes within the working set are no optimum while a bound or inequality in it
      // holds x back from a descent direction (its multiplier negative): it leaves the set.
      const size_t drop = workingRowToDrop(rows, working, g, c.absGradient);
      if (drop == working.size()) {
        out.status = met;
        break;
      }
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(drop));
    }
  }
  out.x = x;
  out.objective = f;
  out.gradient = g;
  return out;
}

}  // namespace host::optserver
