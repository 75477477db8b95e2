// The values and variances of linear combinations of the state vector and of the augmented
// (diffuse and regression) coefficients at one time point: the TREND and COMP items from a
// filter step (filtered mode) or a smoother step (smoothed mode), and in smoothed mode the
// smoothed signal of each observation value and the smoothed value of each irregular and of
// each DISTRIBUTEd response's aggregate held in the state. The smoothing stage's callbacks
// call them and they store into the arrays that the stage allocates.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "statespace/filter_records.h"

namespace ssm {

// Modes and item kinds.
inline constexpr int32_t kSspFilteredMode = 0, kSspSmoothedMode = 1;
inline constexpr int32_t kSspTrendItem = 0, kSspCompItem = 1;

// Whether a COMP item gets values (arrays, OUT= columns, tables), the rule of both run paths: it
// is used and refers to a TREND item or to a STATE item held in the state vector (not among the
// augmented columns).
constexpr bool sspCompGetsValues(bool used, bool refersToTrend, bool blockInState) {
  return used && (refersToTrend || blockInState);
}
// The rule for a COMP declaration of the main path.
bool sspCompHasValues(const SspContext& context, const SspCompDecl& comp);

// The smoothed values of time t: the observation signal, the irregulars held in the state, the
// aggregates of the DISTRIBUTEd responses, then every TREND, COMP and EVAL item with arrays. `augProducts` says whether
// productA (n by k) and productB (k by k) hold the step's augmented products, against which
// each loading row is tested for estimability. 0.
int32_t sspCbComponentValues(SspContext& context, int32_t mode, int32_t t,
                             const SmootherStoredState* stored, const SmoothedStateRecord* smoothed,
                             int32_t one, int32_t augProducts, const double* productA,
                             const double* productB);

// What the item values of one time point t are formed from: where its `count` values start, the
// state dimension n, the filter's or the smoother's record of the step, and the augmented
// products against which each loading row is tested for estimability (smoothed mode only).
struct SspItemValueSource {
  int32_t mode = kSspFilteredMode;
  int64_t offset = 0;  // the first value of time t
  int32_t count = 0;   // the values of time t
  int32_t n = 0;       // the state dimension
  // count rows of k regression values of time t (EVAL items' regression terms), or null.
  const double* regressionRows = nullptr;
  const FilterStateRecord* filtered = nullptr;    // filtered mode
  const SmoothedStateRecord* smoothed = nullptr;  // smoothed mode
  bool collapsed = false;                         // the filter has left its diffuse phase
  bool augProducts = false;
  const double* productA = nullptr;  // n by k
  const double* productB = nullptr;  // k by k
};

// The values of TREND (kind 0) or COMP (kind 1) item `item` at the values of the time point: in
// filtered mode from the filter's record (nothing while the filter is diffuse, not collapsed, or
// before the record reaches the time point's last value), in smoothed mode from the smoothed
// record. The loadings are read after the program has run for each row of the time point when
// the program runs per observation. 0; 1 when nothing was stored.
int32_t sspItemValues(SspContext& context, const SspItemValueSource& source, int32_t kind,
                      int32_t item);

// The values of EVAL item `evalItem`, the same way: its loadings are the sum of its COMP and
// TREND terms' loading rows and of its regression terms (coefficient times the variable's value
// in the regression rows) on their augmented columns. 0; 1 when nothing was stored.
int32_t sspEvalItemValues(SspContext& context, const SspItemValueSource& source, int32_t evalItem);

}  // namespace ssm
