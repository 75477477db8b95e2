// The system matrices of the state space model at one time point. The model assembly lays out
// the sparsity pattern of T and every constant entry once per BY group; what depends on the
// parameter values, on the program's current values or on the time gap between two observations
// is rewritten here in place: T and its transposed copy, Q, P0 (initial calls only), the state
// input, the state-by-augmentation matrix and the rows of the responses carried in the state.
// Nothing is allocated: scratch space comes from the context's systemWork.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/state_cov_blocks.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {

// Statuses of sspSystemAtTime besides 0 and the VARMA covariance status it passes on.
inline constexpr int32_t kSspSystemMissingLag = 1;  // message 229 was issued
// A disturbance variance, or on an initial call an initial variance, below zero.
inline constexpr int32_t kSspSystemNegativeVariance = -2;

// Rewrites the system for time index t (0-based). `gap` is the time since the previous time
// point in the model's time unit (1 for equally spaced data, 0 on the initial calls); `initial`
// 1 rewrites every block and P0 (a filter pass starts with it); `withTranspose` 1 keeps the
// transposed copy in step. 0, the VARMA covariance status (the matrices are then partly
// rewritten), kSspSystemMissingLag after message 229, or kSspSystemNegativeVariance.
int32_t sspSystemAtTime(int32_t t, double gap, int32_t initial, int32_t withTranspose,
                        SspContext& model);

// Whether a build left a variance below zero (beyond the rounding of the products that form it)
// on Q's diagonal or, in an initial build, on P0's, on both run paths. No covariance matrix has
// one; a variance the program computes from a PARMS parameter is held by no bound and can. The
// filter would take the steps whose prediction variance it makes non-positive as carrying no
// information and report the likelihood of the rest of the data, so the build fails instead.
bool sspBuiltVarianceNegative(const double* Q, const double* P0, int32_t n, bool initial);

// What a time-point build leaves for the filter to read: T, the packed Q of order n, the state
// input (n values; null without one) and the state-by-augmentation matrix (crossCount values;
// null without one).
struct SspBuiltSystemValues {
  const SparseRows* T = nullptr;
  const double* Q = nullptr;
  int32_t n = 0;
  const double* stateInput = nullptr;
  const double* cross = nullptr;
  int64_t crossCount = 0;
};
// Whether every one of those values is finite, on both run paths. A value the program computes
// for a time point can be missing there (a variance from a missing observation, a state input or
// W= value the data leave missing): the filter would carry it into every later step, so the pass
// fails instead.
bool sspBuiltSystemFinite(const SspBuiltSystemValues& system);

// The parts for single STATE blocks. sspItemTransition: a general block's transition values
// (and their transposed places). sspItemCovBlock: a general block's initial (initial 1) or
// disturbance covariance block at its first state, with `work` holding at least 3 width^2
// doubles. sspItemCovAtGap: the covariance blocks of the WN, RW, LL, CYCLE and SEASON kinds for
// the gap, with P0 on initial calls.
void sspItemTransition(const SspStateDecl& item, int32_t withTranspose, SspContext& model);
void sspItemCovBlock(const SspStateDecl& item, int32_t initial, SspContext& model, double* work);
void sspItemCovAtGap(const SspStateDecl& item, double gap, int32_t initial, SspContext& model);

// The TREND and IRREG parts of sspSystemAtTime and the carried response rows (after every
// block). The TREND part returns 0 or the status of an ARMA element that cannot form its
// stationary covariance; the carried rows 0 or kSspSystemMissingLag.
int32_t sspTrendsAtTime(double gap, int32_t initial, int32_t withTranspose, SspContext& model);
void sspIrregsAtTime(int32_t initial, SspContext& model);
int32_t sspCarriedRowsAtTime(int32_t t, int32_t withTranspose, SspContext& model);

// A covariance option of the main path's records as the shared covariance writers read it
// (state_cov_blocks.h): its symbols' current values, or its value array.
SspCovOption sspCovOptionOf(const SspCovarianceSpec& spec);
// A STATE block of the main path's records as the shared covariance writers see it.
SspStateCovBlock sspStateCovBlockOf(const SspStateDecl& decl);

// Small in-place writers over the assembled matrices, shared by the parts above.
// Sets stored entry `entry` of T's row `row` and, when Tt is not null, its place in the
// transposed copy; nothing past the row's entries.
void sspSetRowEntry(SparseRows* T, SparseRows* Tt, int32_t row, int32_t entry, double value);
// Scratch area `area` (0 to 3) of the system writers: stateDim^2 + stateDim doubles each inside
// systemWork, which the assembly sizes for them; null when the context has none.
double* sspSystemScratch(SspContext& model, int32_t area);

}  // namespace ssm
