// Filtered and smoothed values of the stored-model path's items: the signal of every response
// value, the irregulars and responses held in the state, and every TREND, COMP and EVAL item,
// per time point. The filter's per-step state callback stores the filtered values; the
// smoother's per-time callback calls sspStoreItemValuesB for the smoothed ones.
#pragma once

#include <cstdint>

#include "procs/statespace/likelihood/item_row_values.h"
#include "procs/statespace/stored/run_item_records.h"
#include "statespace/filter_records.h"

namespace ssm {

inline constexpr int32_t kSspItemFiltered = 0, kSspItemSmoothed = 1;
// Item kinds of sspStoreItemValueB.
inline constexpr int32_t kSspItemTrend = 0, kSspItemComp = 1, kSspItemIrregular = 3;

// One time point's step: its response values off .. off + nt - 1, the state part, and the
// estimability test (null: every value is stored).
struct SspItemStep {
  int32_t mode = kSspItemFiltered;
  int32_t t = 0;
  int64_t off = 0;
  int32_t nt = 0;
  SspItemStatePart part;
  const SspItemEstimability* test = nullptr;
};

// Whether COMP item `comp` gets values (not one on a STATE item among the augmented columns).
bool sspCompHasValuesB(const SspRunItemModel& run, int32_t comp);

// Stores one item of kind `kind` for the step.
void sspStoreItemValueB(SspRunItemModel& run, const SspItemStep& step, int32_t kind,
                        int32_t item);
// Stores EVAL item `item` for the step.
void sspStoreEvalValueB(SspRunItemModel& run, const SspItemStep& step, int32_t item);

// The smoothed values of time t: the signal, the irregulars and responses held in the state,
// then every active TREND, COMP and EVAL item. With `rankDeficient` only the estimable values
// are formed (their rows times the projectors negligible); the others are set missing.
int32_t sspStoreItemValuesB(SspRunItemModel& run, int32_t t, const SmoothedStateRecord* smoothed,
                            int32_t rankDeficient, const double* stateProjector,
                            const double* nullProjector);

// The filter's per-step state callback: once the diffuse part has collapsed, at the time
// point's last response value, the filtered values of every active TREND, COMP and EVAL item.
// The run's user context is the SspRunModel, whose `itemValues` names the item records.
void sspCbFilteredItemsB(FilterRun* run, const FilterStepData* step, FilterStateRecord* record,
                         int32_t collapsed);

}  // namespace ssm
