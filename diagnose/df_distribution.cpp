// Dickey-Fuller distribution functions from the simulated quantile tables: the quantiles of
// every tabulated level are taken at the sample size (per size, or the fitted surface), made
// monotone, and the statistic's normal score is interpolated between them (linearly beyond the
// end levels).
#include "diagnose/df_distribution.h"

#include <algorithm>
#include <array>

#include "diagnose/df_tables.h"
#include "interval/packed_index.h"
#include "interval/probability.h"

namespace {

constexpr double kLowestProbability = 0.0001;
constexpr double kHighestProbability = 0.9999;

// Smallest number of regression rows each season's surfaces cover; 0: no surface.
int64_t minimumRows(int32_t season) {
  switch (season) {
    case 1:
    case 2:
      return 5;
    case 4:
      return 8;
    case 6:
      return 12;
    case 12:
      return 24;
    default:
      return 0;
  }
}

const dgs_tables::DfSurface* findSurface(int32_t tau, int32_t season, int32_t deterministic) {
  for (int i = 0; i < dgs_tables::kDfSurfaceCount; ++i) {
    const dgs_tables::DfSurface& s = dgs_tables::kDfSurfaces[i];
    if (s.tau == tau && s.season == season && s.deterministic == deterministic) return &s;
  }
  return nullptr;
}

// P(statistic <= x) from the surface at n rows.
double surfaceProbability(const dgs_tables::DfSurface& surface, double x, int64_t n) {
  using dgs_tables::kDfLevelCount;
  std::array<double, kDfLevelCount> q{};
  const double inv = 1.0 / static_cast<double>(n);
  const int64_t smallIndex = n - surface.firstRows;
  for (int32_t j = 0; j < kDfLevelCount; ++j) {
    q[j] = smallIndex < surface.smallCount ? surface.small[smallIndex][j]
                                           : dgsPolyEval(surface.large[j], 3, inv);
    if (j > 0) q[j] = std::max(q[j], q[j - 1]);
  }
  auto score = [](int32_t j) { return esmNormalQuantile(dgs_tables::kDfLevels[j]); };
  // Interpolate (or extrapolate) on the segment [lo, lo + 1] that brackets x.
  int32_t lo = 0;
  if (x >= q[kDfLevelCount - 1]) {
    lo = kDfLevelCount - 2;
  } else if (x > q[0]) {
    lo = static_cast<int32_t>(std::upper_bound(q.begin(), q.end(), x) - q.begin()) - 1;
  }
  const double z0 = score(lo);
  const double z1 = score(lo + 1);
  const double width = q[lo + 1] - q[lo];
  const double z = width > 0.0 ? z0 + (x - q[lo]) * (z1 - z0) / width : 0.5 * (z0 + z1);
  return std::clamp(ivlNormalCdf(z), kLowestProbability, kHighestProbability);
}

int32_t probability(int32_t tau, int32_t deterministic, double x, int64_t n, int32_t season,
                    double* out) {
  *out = -1.0;
  const int64_t minimum = minimumRows(season);
  if (minimum == 0 || n < minimum) return 1;
  const dgs_tables::DfSurface* surface = findSurface(tau, season, deterministic);
  if (surface == nullptr) return 1;
  *out = surfaceProbability(*surface, x, n);
  return 0;
}

}  // namespace

int32_t dgsDfRhoProbZeroMean(double x, int64_t n, int32_t season, double* out) {
  return probability(0, 0, std::max(x, -28.0), n, season, out);
}

int32_t dgsDfRhoProbSingleMean(double x, int64_t n, int32_t season, double* out) {
  return probability(0, 1, std::max(x, -37.0), n, season, out);
}

int32_t dgsDfRhoProbTrend(double x, int64_t n, int32_t season, double* out) {
  // The smallest samples have no approximation for the far lower tail.
  if (n < 10 && x < -40.0) {
    *out = -1.0;
    return 1;
  }
  return probability(0, 2, std::clamp(x, -40.0, 40.0), n, season, out);
}

int32_t dgsDfTauProbZeroMean(double x, int64_t n, int32_t season, double* out) {
  return probability(1, 0, x, n, season, out);
}

int32_t dgsDfTauProbSingleMean(double x, int64_t n, int32_t season, double* out) {
  return probability(1, 1, x, n, season, out);
}

int32_t dgsDfTauProbTrend(double x, int64_t n, int32_t season, double* out) {
  return probability(1, 2, x, n, season, out);
}

double dgsPolyEval(const double* c, int32_t k, double u) {
  double value = c[k];
  for (int32_t i = k - 1; i >= 0; --i) value = value * u + c[i];
  return value;
}

void dgsPackedSandwichStrided(double* p, const double* q, const double* r, const double* s,
                              int32_t a, int32_t m) {
  std::fill(p, p + a * (a + 1) / 2, 0.0);
  for (int32_t i = 0; i < a; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < m; ++k) {
        for (int32_t l = 0; l < m; ++l) {
          sum += q[i + a * k] * r[ivlPackedIndex(k, l)] * s[j + a * l];
        }
      }
      p[ivlPackedIndex(i, j)] = sum;
    }
  }
}
