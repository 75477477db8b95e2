// Observations that fix a combination of the diffuse effects exactly. Before the collapse an
// observation whose proper prediction error variance F is zero (no noise, nothing proper known
// of the state it sees) while its diffuse row E is not zero carries no proper density, but it
// determines E beta = -v without error. The augmented filter cannot divide by its F, so the
// constraint is substituted instead: with c the column of the largest |E_c| and m = E / E_c,
//   beta = d + L beta~,  d = -(v / E_c) e_c,  L = I - e_c m',
// so that the state x + A beta becomes (x + A d) + (A L) beta~, whose column c is zero, and the
// quadratic form 2 s'beta + beta'S beta of the earlier observations becomes one in beta~ with
// the constant 2 s'd + d'S d. Column c keeps a unit diagonal in S and nothing else: it counts
// as identified, its estimate is 0 and it moves nothing. The log determinant gains 2 log |E_c|,
// the limit of log F + log det S as the observation's noise variance goes to zero, which is the
// exact diffuse likelihood's term for the observation (log F_inf with F_inf = E E' when the
// diffuse columns start as unit vectors).
//
// An observation with a proper variance F > 0 whose diffuse row outweighs it (E E' at least 10 F
// over the columns not yet substituted) is treated the same way in passes that only want the
// likelihood: the augmented filter would add v^2/F to the sum of squares and E'E/F to S, and
// with F tiny next to what the diffuse effects contribute later both swamp what they are
// subtracted from (the adjustment s'S^- s and the rank of S). Instead, after
// the ordinary update of x, P and A given beta, the observation's own error g = v + E beta (of
// variance F) replaces beta_c as a coordinate: beta = d + L beta~ + e_c g / E_c. Column c of A
// becomes A_c / E_c (the state's dependence on g), s and S move with the same map (their column
// c scaled by 1 / E_c), S_cc gains 1/F and the log determinant log F + 2 log |E_c|. No v^2/F is
// added anywhere, and the observation's weight 1/F sits alone on one diagonal element of S. Such
// a column holds a proper quantity from then on and is never substituted again; as F goes to 0
// the substitution becomes the exact one above (S_cc -> infinity fixes g = 0).
//
// The forward pass records, per series of the time point, what the gradient filter needs of the
// substitution (the pinned column, s_c, column c of S and column c of A before it), and the
// smoother undoes the substitutions backwards on beta-hat and its covariance, so that the
// stored diffuse columns of earlier times see the estimate in their own coordinates.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

// Doubles of one series' pin record: the column (or -1), s_c, b values of S and a of A.
inline constexpr int64_t ssnPinRecordSize(int32_t a, int32_t b) { return int64_t{a} + b + 2; }

// The column an observation with diffuse row E pins: the largest |E_j| when E E' reaches the
// variance tolerance; -1 when the row is zero (the observation then carries nothing at all).
// With `skip` (b flags, or null) the columns flagged nonzero neither count nor are chosen.
int32_t ssnPinnedColumn(const double* E, int32_t b, double varianceTolerance,
                        const char* skip = nullptr);

// The substitution in the updated record (x, A) and the totals (s, S, sum of squares and log
// determinant before the collapse) for the observation with error v and diffuse row E. Writes
// the series' pin record first; gives the pinned column, or -1 (record column -1) when E is zero.
int32_t ssnPinDiffuse(FilterStateRecord* updated, FilterTotals* totals, const double* E, double v,
                      double varianceTolerance, double* record);

// The substitution of column c by the error of an observation with proper variance F > 0,
// after the ordinary update of the updated record given beta (whose x and A it then moves).
// Adds log F + 2 log |E_c| to the log determinant and nothing for v^2/F. Writes the series' pin
// record (column c).
void ssnSubstituteDiffuse(FilterStateRecord* updated, FilterTotals* totals, const double* E,
                          double v, double F, int32_t c, double* record);

// The derivative of the substitution for one parameter element: dv and dE are the derivatives
// of the error and of the diffuse row, E and v their values, `record` the pin record. Moves the
// element's dx, dA, ds and dS, and adds the derivatives of the log determinant and quadratic
// terms to *logDetTerm and *quadraticTerm. `work` holds 2b + a doubles.
void ssnPinDerivative(ElementFilterRecord* e, int32_t a, int32_t b, const double* E, double v,
                      const double* dE, double dv, const double* record, double* logDetTerm,
                      double* quadraticTerm, double* work);

// The derivative of ssnSubstituteDiffuse (dF the derivative of F), taken after the element's
// ordinary update derivatives of dx and dA for the observation; arguments as ssnPinDerivative.
// The derivative dF/F of the observation's log F is the caller's, as for any observation.
void ssnSubstituteDerivative(ElementFilterRecord* e, int32_t a, int32_t b, const double* E,
                             double v, double F, const double* dE, double dv, double dF,
                             const double* record, double* logDetTerm, double* quadraticTerm,
                             double* work);

// Backwards over a pin: beta-hat (b) and its packed covariance move from the coordinates after
// the substitution to those before it: beta <- d + L beta, P_beta <- L P_beta L'. Both are
// unchanged when they already satisfy the pin, so a second smoother pass is harmless. `work`
// holds b doubles.
void ssnUnpinEstimate(int32_t b, const double* E, double v, int32_t column, double* betaHat,
                      double* betaCovariance, double* work);
