// The simulated tables of the Dickey-Fuller distributions (generated into df_tables.cpp by
// scripts/df_simulate.py, seeded): quantiles of the rho and tau statistics by case and season
// (per size for small samples, fitted response surfaces beyond), and the quantiles of the
// double-root statistics by season, case and size.
#pragma once

#include <cstdint>

namespace dgs_tables {

inline constexpr int32_t kDfLevelCount = 32;

// The quantiles of one statistic (tau when `tau` is 1, else rho) at the levels of kDfLevels:
// for N from firstRows to firstRows + smallCount - 1 the simulated quantiles of that N
// (small[N - firstRows]); from there on the fitted surface
// q_p(N) = c0 + c1/N + c2/N^2 + c3/N^3 (large[level]).
struct DfSurface {
  int32_t tau;
  int32_t season;
  int32_t deterministic;  // 0 zero mean, 1 single mean, 2 trend
  int32_t firstRows;
  int32_t smallCount;
  const double (*small)[kDfLevelCount];
  const double (*large)[4];
};

extern const double kDfLevels[kDfLevelCount];
extern const DfSurface kDfSurfaces[];
extern const int kDfSurfaceCount;

// [season - 1][case][size row]: the series length (50, 100, 200, 300, 400, 500, 800, 1000),
// then the quantiles of the double-root statistic at the levels 0.89, 0.90, .., 0.99.
extern const double kDoubleRootQuantiles[12][3][8][12];

}  // namespace dgs_tables
