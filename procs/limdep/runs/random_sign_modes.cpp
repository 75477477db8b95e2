// Sign modes of the random-parameters likelihood.
//
// The coefficients of subject s at draw r are b + C'u_sr, so row a of C multiplies u_a alone:
// negating the row is the change of variable u_a -> -u_a, under which the exact (integrated)
// likelihood does not change (u is standard normal) and C'C stays. Draws that are not symmetric
// about 0 make the simulated likelihoods of the two signs differ, each with its own maximum;
// the fit should report the best of them whatever its start or the data's units.
#include "procs/limdep/runs/random_sign_modes.h"

#include <cmath>
#include <cstdint>

#include "procs/limdep/likelihood/random_parameters.h"

namespace limdep {

double ldvRandomObjectiveAt(LdvLikelihoodContext& likelihood) {
  LdvKernelCall call{&likelihood};
  if (ldvRandObjective(call) != 0 || !std::isfinite(call.objective)) return std::nan("");
  return call.objective;
}

bool ldvBetterRandomSignMode(LdvLikelihoodContext& likelihood, std::vector<double>& values,
                             const std::vector<double>& lower, const std::vector<double>& upper,
                             const std::vector<bool>& tied) {
  const auto* fit = static_cast<const RandomFitState*>(likelihood.randomState);
  if (fit == nullptr || fit->cholesky.size() != fit->choleskyRow.size()) return false;
  const int32_t q = fit->dimension();
  if (q < 1 || q > 30) return false;
  // The active slots of each row of C; a row with a held (or inactive) nonzero element cannot
  // change sign.
  std::vector<std::vector<size_t>> rows(static_cast<size_t>(q));
  std::vector<bool> movable(static_cast<size_t>(q), true);
  for (size_t j = 0; j < fit->cholesky.size(); ++j) {
    const ParameterRecord* p = fit->cholesky[j];
    const int32_t a = fit->choleskyRow[j];
    if (p == nullptr || a < 0 || a >= q) return false;
    const int32_t k = p->activeIndex;
    const bool active = k >= 0 && static_cast<size_t>(k) < values.size() &&
                        p->valuePointer == &values[static_cast<size_t>(k)];
    if (active && k < static_cast<int32_t>(tied.size()) && tied[static_cast<size_t>(k)])
      movable[static_cast<size_t>(a)] = false;
    else if (active)
      rows[static_cast<size_t>(a)].push_back(static_cast<size_t>(k));
    else if (ldvParameterValue(p) != 0)
      movable[static_cast<size_t>(a)] = false;
  }
  const std::vector<double> estimates = values;
  const double base = ldvRandomObjectiveAt(likelihood);
  if (std::isnan(base)) return false;
  // Sets values to the estimates with the rows in `mask` negated; false when that leaves a
  // bound or negates a row that cannot move (or a row of zeros, which changes nothing).
  auto place = [&](uint64_t mask) {
    values = estimates;
    for (int32_t a = 0; a < q; ++a) {
      if ((mask >> a & 1U) == 0) continue;
      const auto& row = rows[static_cast<size_t>(a)];
      if (!movable[static_cast<size_t>(a)] || row.empty()) return false;
      bool nonzero = false;
      for (size_t k : row) {
        values[k] = -estimates[k];
        nonzero = nonzero || values[k] != 0;
        if (values[k] < lower[k] || values[k] > upper[k]) return false;
      }
      if (!nonzero) return false;
    }
    return true;
  };
  std::vector<uint64_t> masks;
  if (q <= kAllSignPatternRows)
    for (uint64_t m = 1; m < (uint64_t{1} << q); ++m) masks.push_back(m);
  else
    for (int32_t a = 0; a < q; ++a) masks.push_back(uint64_t{1} << a);
  // Differences below this are the rounding of a sum over the subjects and the optimizer's own
  // stopping tolerance, not another maximum (exactly symmetric draws, as quadrature points, give
  // equal values up to rounding).
  const double rounding = 1e-7 * (1.0 + std::fabs(base));
  double best = base;
  uint64_t bestMask = 0;
  for (uint64_t m : masks) {
    if (!place(m)) continue;
    const double value = ldvRandomObjectiveAt(likelihood);
    if (!std::isnan(value) && value < best - rounding) {
      best = value;
      bestMask = m;
    }
  }
  place(bestMask);
  ldvRandomObjectiveAt(likelihood);
  return bestMask != 0;
}

}  // namespace limdep
