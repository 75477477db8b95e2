// Cross-covariances and cross-correlations of two series with missing values for lags 0..m in
// both directions, with the pair counts behind them, the standard errors of the correlations
// and, on request, significance indicators, t ratios and two-sided p-values. The workspace keeps
// its arrays between computations and grows them for a longer span or a larger lag.
#pragma once

#include <cstdint>
#include <vector>

// Which results the workspace keeps. Covariances are always formed; correlations and their
// standard errors when `correlations` is set; the tests need the standard errors.
struct CcfOptions {
  bool centre = true;  // work on centred copies (the caller's arrays stay untouched)
  bool correlations = true;
  bool indicators = false;  // 1 when r - 2s > 0, -1 when r + 2s < 0, else 0
  bool tRatios = false;     // r / s
  bool pValues = false;     // P(|Z| > |t|) (ivlTwoSidedPValue) and -log10 of it
};

// One direction: entry k is lag +k (first series leading) or lag -k (second series leading).
struct CcfDirection {
  std::vector<int32_t> lags;
  std::vector<int32_t> pairCounts;
  std::vector<double> covariances;
  std::vector<double> correlations;
  std::vector<double> standardErrors;
  std::vector<double> indicators;
  std::vector<double> tRatios;
  std::vector<double> pValues;
  std::vector<double> minusLog10P;
};

struct CrossCorrelationWorkspace {
  CcfOptions options;
  int64_t seriesCapacity = 0;
  int32_t lagCapacity = 0;
  CcfDirection positive;  // x[t + k] with y[t]
  CcfDirection negative;  // x[t] with y[t + k]
  std::vector<double> firstCopy;
  std::vector<double> secondCopy;
  int64_t span = 0;        // positions from the first to the last at which either has a value
  int64_t spanStart = 0;   // position of the span's first value in the caller's arrays
  double firstMean = 0.0;  // missing until computed
  double secondMean = 0.0;
  int32_t requestedLag = 0;
  int32_t lagsComputed = -1;
  int32_t status = 0;   // last error status
  int32_t warning = 0;  // 1 fewer lags than asked, 2 a correlation clamped, 3 degenerate lag 0
};

// Statuses.
enum : int32_t {
  kCcfBadArguments = -99,
  kCcfNoValues = -10,
  kCcfNoPairs = -11,
  kCcfNoCorrelation = -12,
  kCcfBadLag = -2,
  kCcfNoMemory = -1,
};

// Creates the workspace for spans of n and lags up to m (options null: the defaults). 0; -2 for
// m < 0 or above 715827882; -1 when memory fails.
int32_t dgsCcfCreate(int64_t n, int32_t m, const CcfOptions* options,
                     CrossCorrelationWorkspace* workspace);

// Computes lags 0..min(span, m) of x (first) and y (second), n values each. 0; 1 when fewer lags
// than m have a value (warning 1); -99 bad arguments; -10 no position where either has a value;
// -1 no memory; or the kernel's negative status. Results of a failed computation stay missing.
int32_t dgsCcfCompute(CrossCorrelationWorkspace* workspace, const double* x, const double* y,
                      int64_t n, int32_t m);

// The kernels. Positive lag k sums x[t + k] y[t], negative lag -k sums x[t] y[t + k], over the
// pairs with both present; a lag without pairs is missing with count 0. With the means asked
// for, both series are centred in place first; the divisor is then the lag's own pair count when
// a series has interior gaps and otherwise the pair count of the direction's first lag with
// pairs. Arrays hold m + 1 entries. Covariances: 0, -99, -10 (a series without values), -11 (no
// pairs at all), warning 2 (lag-0 pair count below 1) or 3 (degenerate lag-0 covariance).
// Correlations additionally divide by sqrt(sum x^2 / nx) sqrt(sum y^2 / ny) and give every
// standard error 1 / sqrt(lag-0 pair count): 0, -99, -10 or -12 (no pairs, a series without
// values while centring, or zero variance).
struct CcfKernelArrays {
  double* covariances;
  int32_t* pairCounts;
  double* correlations;    // correlation kernel only
  double* standardErrors;  // correlation kernel only
};
int32_t dgsCrossCovariances(double* x, double* y, int64_t n, int32_t m, double* meanX,
                            double* meanY, CcfKernelArrays positive, CcfKernelArrays negative);
int32_t dgsCrossCorrelations(double* x, double* y, int64_t n, int32_t m, double* meanX,
                             double* meanY, CcfKernelArrays positive, CcfKernelArrays negative);
