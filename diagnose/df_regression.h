// The Dickey-Fuller regressions of the unit-root tests: the augmented regressions of the trend,
// single-mean and zero-mean cases (season 1, one accumulation of packed cross products serving
// the three cases by deleting rows and columns) and the two-step seasonal regressions of the
// single-mean and zero-mean cases (seasons 2 to 12); the rho and tau statistics with their
// probabilities, interpolated between seasons that have no approximation of their own; and the
// critical values and probabilities of the double-root statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Statuses of the regressions.
enum : int32_t {
  kDgsDfOk = 0,
  kDgsDfOverflow = -1,      // a cross product reached 1.3407807929943e154
  kDgsDfTooFew = -2,        // too few observations
  kDgsDfConstant = -3,      // a constant series (or dependent variable)
  kDgsDfConstantDiff = -4,  // constant differences
  kDgsDfUnsolvable = -5,    // the regression cannot be solved
  kDgsDfBadArgument = -99,  // a negative lag, or a case or season outside the supported range
};

struct DfStatisticsRow {
  double rho;
  double rhoProbability;
  double tau;
  double tauProbability;
};

struct DfCoefficient {
  double estimate;
  double standardError;
  double tValue;
  double spare;      // not read by the tests
  double estimated;  // 1 estimated, 0 dropped as collinear
};

// One regression: k regressors and the dependent variable as packed cross products of order
// k + 1, solved by sweeping; a regressor that cannot be swept is dropped and the sweep redone.
struct DfRegressionBlock {
  int32_t regressors = 0;
  int32_t order = 0;
  int32_t packedSize = 0;
  std::vector<double> row;          // k + 1 (also the sweep's scratch)
  std::vector<double> diagonal;     // k + 1
  std::string pivotFlags;           // k + 1
  std::vector<double> accumulator;  // packed cross products
  std::vector<double> swept;
  int32_t rank = 0;
  double errorVariance = 0.0;  // SSE / (N - rank)
  double rootMse = 0.0;
  double sseOverN = 0.0;
  double dependentSumOfSquares = 0.0;
  double sse = 0.0;
  int64_t rows = 0;       // N, the rows used
  int64_t errorDf = 0;    // N - rank
  std::string collinear;  // one character per regressor, '1' dropped
  std::vector<DfCoefficient> coefficients;
};

struct UnitRootWork {
  int32_t regressionType = 1;
  int32_t deterministic = 0;  // case of the regression being solved: 0, 1, 2
  int32_t season = 1;
  int32_t lag = 0;
  int32_t differencesFlag = 1;  // 1: the dependent is a difference (level coefficient = α - 1)
  int32_t lagCount = 0;
  const int32_t* lagList = nullptr;
  int32_t maximumLag = 0;
  int32_t deterministicTerms = 2;
  std::vector<double> filterBuffer;  // seasonal: filtered differences, levels, AR coefficients
  DfRegressionBlock auxiliary;       // seasonal: the autoregression of the seasonal differences
  DfRegressionBlock main;
  DfStatisticsRow statistics{};
  std::vector<DfStatisticsRow> results[3];  // zero mean, single mean, trend; one row per lag
};

// Sizes a regression block for k regressors (clears the accumulator).
void dgsSizeRegressionBlock(DfRegressionBlock* block, int32_t k);

// setUp 1: clears and sets up the record (deterministic terms -1 become 1 for a season above 1,
// else 2) for n observations; returns 0, or 1 when memory fails (nothing kept). setUp 0:
// releases every block and clears the record; returns 0.
int32_t dgsUnitRootWorkInit(int32_t setUp, int32_t regressionType, int32_t deterministicTerms,
                            int32_t season, int32_t maximumLag, int32_t lagCount,
                            const int32_t* lagList, int64_t n, UnitRootWork* work);

// The regressions of every lag of the work record's list on y (n values); differences receives
// n doubles (the simple or seasonal differences of y). Season 1: 0, or -99 (a negative lag),
// -2, -3, -4 before any regression; a lag or case that fails has missing rows. Seasons 2..12:
// single mean and zero mean per lag, 0 always (failures become missing rows).
int32_t dgsAdfRegressions(const double* y, int64_t n, UnitRootWork* work, double* differences);

// One seasonal regression (season S >= 2) of the work record's case and lag: 0, -99, -2, -3,
// -4, -1 overflow, -5 not solvable. The statistics row is filled on success.
int32_t dgsDfRegression(const double* y, int64_t n, UnitRootWork* work, double* differences);

// Solves the block's accumulated regression: 0, or -1 when the first remaining regressor cannot
// be swept. Fills rank and error degrees of freedom.
int32_t dgsSweepRegression(DfRegressionBlock* block);

// Fills the statistics row (rho, tau, their probabilities) from the solved main regression.
void dgsDfStatistics(UnitRootWork* work);

// Writes the probabilities of the row's rho and tau at N rows, case and season.
void dgsDfProbabilities(DfStatisticsRow* row, int64_t rows, int32_t deterministic, int32_t season);

// Critical values at 10 %, 5 % and 1 % and the probability of each case's double-root statistic
// for the season and series length n. block holds 15 doubles: per case the statistic (read),
// the three critical values and the probability (written). The table's sizes run from 50 to
// 1000; a length outside that range takes the quantiles of the nearest end.
void dgsDoubleRootCritical(int32_t season, int64_t n, double* block);

// The guarded division of the statistics: missing when an operand is missing; .I or .M (the sign
// of the quotient) instead of an overflow, 0 for 0 over a tiny divisor, missing for a zero one.
double dgsGuardedDivide(double a, double b);
