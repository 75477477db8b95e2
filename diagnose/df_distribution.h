// Distribution functions of the Dickey-Fuller statistics under the unit-root null: the
// normalized bias rho = N (alpha - 1) and the studentized tau, for the zero-mean, single-mean
// and trend regressions, season lengths 1, 2, 4, 6 and 12, from N = 5 rows up (8, 12 and 24
// for seasons 4, 6 and 12). Each function inverts the simulated quantiles of df_tables.h at N
// by interpolation in normal scores. Also the polynomial evaluator and the
// packed sandwich product that the double-root tests use. Pure functions, no allocation.
#pragma once

#include <cstdint>

// Each distribution function: statistic x, regression rows n, season S, result cell. Returns 0
// with P(statistic <= x) in the cell (within [0.0001, 0.9999]); 1 when the season or the size
// has no approximation (the cell then holds -1). The trend functions accept only S = 1.
int32_t dgsDfRhoProbZeroMean(double x, int64_t n, int32_t season, double* out);
int32_t dgsDfRhoProbSingleMean(double x, int64_t n, int32_t season, double* out);
int32_t dgsDfRhoProbTrend(double x, int64_t n, int32_t season, double* out);
int32_t dgsDfTauProbZeroMean(double x, int64_t n, int32_t season, double* out);
int32_t dgsDfTauProbSingleMean(double x, int64_t n, int32_t season, double* out);
int32_t dgsDfTauProbTrend(double x, int64_t n, int32_t season, double* out);

// c_0 + c_1 u + .. + c_k u^k by Horner's rule.
double dgsPolyEval(const double* c, int32_t k, double u);

// P = Q' R S (lower triangle, packed, order a) with Q and S m-by-a matrices of row stride a
// (element (k, i) at i + a k) and R packed symmetric of order m. With a = 1 and Q = S = b it is
// the quadratic form b' R b.
void dgsPackedSandwichStrided(double* p, const double* q, const double* r, const double* s,
                              int32_t a, int32_t m);
