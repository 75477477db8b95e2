// The outlier scan of an ARMA noise series: the series w follows phi(B) w = theta(B) eta; it is
// put into state-space form, run through the shared Kalman filter (outlier_filter.h) and a
// backward recursion of the smoother's costs, and for every
// position and every outlier kind (additive outlier, level shift, temporary level shift) the
// chi-square statistic of an outlier there is formed from the smoothed (auxiliary) residuals:
// with u = Omega^-1 w (Omega the covariance of w for unit innovation variance) and a pattern x,
// g = x'u, V = x'Omega^-1 x, tau^2 = g^2 / (sigma^2 V) and the effect g / V. The most
// significant outlier is recorded, removed from the series, and the scan repeats.
#pragma once

#include <cstdint>
#include <vector>

#include "diagnose/outlier_filter.h"

struct HostPool;

enum : uint8_t { kOutlierAdditive = 1, kOutlierLevelShift = 2, kOutlierTemporaryShift = 3 };

// Outliers of a model, in the order found. Positions count from the start of the model's series.
struct DiagOutlierList {
  std::vector<int32_t> positions;
  std::vector<int32_t> durations;  // of a temporary level shift; 0 for the other kinds
  std::vector<uint8_t> kinds;
  std::vector<double> effects;
  std::vector<double> pValues;     // upper tail of chi-square(1) at the statistic
  std::vector<double> statistics;  // chi-square statistic
  int32_t count() const { return static_cast<int32_t>(positions.size()); }
  void clear();
  // Appends one outlier; false when memory fails (the list is then unchanged).
  bool append(int32_t position, int32_t duration, uint8_t kind, double effect, double pValue,
              double statistic);
  // Appends entry `index` of another list; false when memory fails.
  bool appendFrom(const DiagOutlierList& from, int32_t index);
};

struct OutlierSearchOptions {
  bool additive = true;
  bool levelShift = true;
  bool temporaryShift = false;
  std::vector<int32_t> durations;  // durations of temporary level shifts, tried in order
  int32_t report = 1;              // number of outliers to find
  double significance = 0.05;      // of one observation
  bool robustScale = true;         // sigma^2 from the median of e^2/f instead of the filter's
  // The smoother keeps every cost matrix while n m^2 values fit in this many (none is then
  // recomputed), else every sqrt(n)-th (OutlierWork::costStride).
  int64_t keptCostLimit = int64_t{1} << 22;
};

// The statistics of one kind over every series position (0, 1 and 0 where none is formed) and
// the position of the first largest statistic.
struct OutlierKindScan {
  uint8_t kind = kOutlierAdditive;
  int32_t duration = 0;
  std::vector<double> statistics;
  std::vector<double> pValues;
  std::vector<double> effects;
  int32_t best = 0;
};

// Everything one scan works in, sized once per search. The filter output of every position is
// kept (gains, innovations and their variances) and the smoother's cost matrices with it, so
// that the statistics of every pattern reuse them.
struct OutlierWork {
  OutlierSearchOptions options;
  int32_t arDegree = 0;  // L
  int32_t maDegree = 0;  // K
  int32_t m = 1;         // state dimension max(L, K + 1)
  int32_t length = 0;    // series length; the filter runs over start .. length - 1
  int32_t start = 0;
  int32_t n = 0;                // filter positions
  std::vector<double> phi;      // AR coefficients of the transition row, phi_l = -a_l
  std::vector<double> z;        // (1, b_1, .., b_K, 0, ..)
  std::vector<double> initial;  // stationary state covariance, m x m
  std::vector<double> delta;    // expanded differencing operator, delta[0] = 1
  int32_t differenceDegree = 0;
  std::vector<double> original;  // the series as handed in
  std::vector<double> series;    // the series with found outliers removed
  // Filter: per position the innovation, its variance (0 where the value is missing) and the
  // gain K (m values) with a_{k+1} = T a_k + K_k e_k.
  std::vector<double> innovations;
  std::vector<double> variances;
  std::vector<double> gains;
  int32_t missingCount = 0;
  double logLikelihood = 0.0;  // -0.5 (sum log f + sum e^2/f)
  double sigma2 = 0.0;         // scale of the statistics
  double filterSigma2 = 0.0;   // sum e^2/f over the valid positions
  // Smoother, n + 1 entries (the last is the zero after the end): cost matrices G_k (m x m)
  // of a state deviation from position k on (the shared smoother's cumulant N of the predicted
  // state at k), the cost of a unit step from k on as
  // a'G a - 2 h'a + c, the auxiliary residuals u_k, their variances D_k and the suffix sums of u.
  // The G_k are kept at every costStride-th position and at n (costCheckpoints); a block of
  // costStride of them is recomputed from the checkpoint above it by the smoother's own steps
  // when read (costBlock, holding positions costBlockStart on), so it holds the bits the
  // smoother gave. The stride is 1 (all kept) while n m^2
  // stays within options.keptCostLimit values; beyond that sqrt(n), so that the smoother's
  // memory grows with n m + sqrt(n) m^2 rather than n m^2.
  int32_t costStride = 1;
  int32_t costBlockStart = -1;  // -1: no block computed since the last smoother run
  std::vector<double> costCheckpoints;
  std::vector<double> costBlock;
  std::vector<double> stepLinear;
  std::vector<double> stepConstant;
  std::vector<double> residuals;
  std::vector<double> residualVariances;
  std::vector<double> residualSums;
  std::vector<double> work;
  // The noise model's records for the shared filter (they point into this work: it must not
  // move once created).
  OutlierFilterModel filter;
  OutlierKindScan kinds[3];
  OutlierKindScan durationScan;
};

// Sizes the work for AR degree L, MA degree K, a series of `length` positions whose first
// usable position is `start`; the filter's workspace comes from `pool`. 0; -1 when no kind is
// switched on or the sizes are bad; -991 when memory fails.
int32_t dgsOutlierWorkCreate(int32_t arDegree, int32_t maDegree, int32_t length, int32_t start,
                             const OutlierSearchOptions& options, HostPool* pool,
                             OutlierWork* work);

// Scans the series (length values, missing values allowed; positions before the start are not
// read). ar and ma are dense operators 1 + a_1 B + .. + a_L B^L and 1 + b_1 B + .. + b_K B^K
// (index 0 not read); lags the differencing lags the noise series went through, over which the
// outlier patterns are differenced too. Returns the number of outliers found into *found, or
// -1 when the AR part is not stationary or the first filter fails.
int32_t dgsOutlierScan(const double* ar, const double* ma, const std::vector<int32_t>& lags,
                       const double* series, OutlierWork* work, DiagOutlierList* found);

// The shared Kalman filter over the work's current series: 0, or 1 when some f_k <= 0 or every
// value is missing (or the filter fails). dgsOutlierSmoother then runs the shared smoother
// backwards over its output (0, or 1 when it fails); dgsOutlierScale sets sigma^2.
int32_t dgsOutlierFilter(OutlierWork* work);
int32_t dgsOutlierSmoother(OutlierWork* work);
void dgsOutlierScale(OutlierWork* work);

// Fills the kind record (kind and duration set by the caller) over every series position.
void dgsOutlierStatistics(OutlierWork* work, OutlierKindScan* scan);

// Index of the first largest value (0 when count < 2); NaN never becomes the largest unless it
// is the first.
int32_t dgsArgMax(const double* values, int32_t count);
