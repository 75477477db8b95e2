// Coefficient rows of the stored-model path's TREND, COMP and EVAL items at one time point: for
// each of its n_t response values (cross-section c, response j at row c * responseCount + j) a
// state row of m values and an augmented row of k values. Coefficients that are program symbols
// are read after the program has run for each cross-section's data observation.
#pragma once

#include <cstdint>

#include "procs/statespace/stored/run_item_records.h"

namespace ssm {

// The rows of TREND item `item` (isTrend 1) or COMP item `item` (isTrend 0) at time t, added to
// rows the caller zeroed (stateRows n_t by m, regressionRows n_t by k, null when k is 0). 0, or
// the first failing program run's status (also kept in `programStatus`) or its non-zero problem
// count; the rows formed up to then stand.
int32_t sspItemLoadingRowsB(SspRunItemModel& run, int32_t item, int32_t nt, int32_t m, int32_t k,
                            int32_t isTrend, int32_t t, double* stateRows,
                            double* regressionRows);

// Scratch of the EVAL rows: one more set of n_t state and augmented rows.
struct SspEvalScratch {
  double* stateRows = nullptr;
  double* regressionRows = nullptr;
};

// The rows of EVAL item `item` at time t (zeroed first): its direct loadings, then its COMP and
// TREND terms times their coefficients.
void sspEvalLoadingRowsB(double* stateRows, double* regressionRows, const SspRunEvalRows& item,
                         int32_t nt, int32_t m, int32_t k, int32_t t, SspRunItemModel& run,
                         const SspEvalScratch& scratch);

}  // namespace ssm

namespace ssm {

// Binds the hooks to the run's program: a run copies data observation o's row into the program
// input, appends the time value when the ID's spacing is an input, and runs the program at the
// named parameters' values; a symbol's value is read from the program's current frame.
void sspBindItemProgramB(SspRunItemModel& items, SspRunModel& run);

// The same hooks on their own, for the other readers of program symbols during a build (the
// lag coefficients of the response rows).
SspItemProgramHooks sspRunProgramHooksB(SspRunModel& run);

}  // namespace ssm
