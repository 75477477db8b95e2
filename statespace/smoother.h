// The smoother over the stored results of the last forward pass of ssnDiffuseFilter: the
// backward recursion of the smoothing cumulants r, N and the augmented cumulant R (de Jong's
// augmented smoother, one series at a time), with the smoothed observation disturbances and, on
// request, the smoothed states and state disturbances; and the helpers with which callers turn
// a state record into the mean and variance of a component.
#pragma once

#include <cstdint>

#include "statespace/filter_records.h"

// Runs backward over the sample with the records of the forward pass. Gives 0; 1001 when the
// workspace kept nothing to smooth (mode 0, or no completed forward pass) or the run asks for
// smoothed states in a mode that kept no states (mode 1); 14 when the temporary store cannot be
// positioned or read; 1002 when the records disagree (lag-one covariances asked for without a
// mode-3 workspace among them); 1003 when regression effects (rows X or W) act after a collapse
// before the last observation (smooth such models over a pass with collapse while filtering off:
// the likelihood is the same).
int32_t ssnSmoother(const FilterSystem* system, FilterData* data, FilterRun* run);

// One observation's step of the cumulant N as ssnSmoother takes it (the same products in the same
// order, so the same bits): for the packed N of order a, the observation row Z, the filter's
// gain column K = P Z' and the error variance F, D = 1/F + K'N K / F^2 and
// N <- N + D Z'Z - (N K Z + Z'(N K)') / F. Returns D; `work` holds a doubles. A caller that runs
// the recursion N_t = T' N_{t+1} T + .. again over stored filter results (in blocks, from kept
// checkpoints) gets the smoother's N back bit for bit with this step and the system's
// propagateTransposed.
double ssnSmootherCumulantStep(double* N, const double* Z, const double* K, double F, int32_t a,
                               double* work);

// The mean (k values) and the packed k by k covariance (or, with the variances-only flag, the k
// variances) of a component G x + G_beta beta + offset, written to `output` one after the other.
// When `notCollapsed` is set and b > 0 the record is first collapsed with beta-hat and P_beta:
// x + A beta-hat, P + A P_beta A' and C = A P_beta (written into `cross`); otherwise `cross` is
// the record's C. `work1` holds a + a(a+1)/2 doubles; `work2` holds k(b + k) doubles.
void ssnStepOutputs(const FilterComponent* component, const double* x, const double* P,
                    const double* A, const double* betaHat, const double* betaCovariance,
                    double* cross, int32_t notCollapsed, double* work1, double* work2,
                    double* output);

// 1 when every element of row M (1 by a times a by k) is at most `tolerance` in magnitude,
// else 0. `work` holds k doubles.
int32_t ssnIsNegligible(const double* row, const double* matrix, int32_t a, int32_t k,
                        double tolerance, double* work);

// For k by m matrices A and R, packed k by k P and m by m M: flag 0: out = A M; flag 1:
// out = (A + P R) M. `work` holds k m doubles.
void ssnPredictProduct(int32_t k, int32_t m, int32_t flag, const double* A, const double* R,
                       const double* P, const double* M, double* out, double* work);
