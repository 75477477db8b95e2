// What the component cursor of a UCM model object hands out per item, with the names of the
// component kinds: shared by the engine and the programs that read the cursor.
#pragma once

#include <cstdint>

// Component kinds of the items (the model's component kinds); 0 is the smoothed signal, every
// component but the irregular.
enum : int32_t {
  kUcmSeriesSignal = 0,
  kUcmSeriesIrregular = 1,
  kUcmSeriesLevel = 2,
  kUcmSeriesSlope = 3,
  kUcmSeriesSeason = 4,
  kUcmSeriesCycle = 5,
  kUcmSeriesHarmonicSeason = 6,
  kUcmSeriesAutoreg = 10,
  kUcmSeriesBlockSeason = 11,
  kUcmSeriesTransfer = 18,  // a transfer-function input's effect on the series
};

// One smoothed component of the latest forecast over `positions` window positions from
// `first` (the data and the lead): on the scale of the transformed series with its variances,
// and on the series' own scale with its standard errors (the transform's mean or median
// inverse; the slope stays on the transformed scale; without a transform the two agree).
struct UcmComponentItem {
  int32_t kind;
  int32_t instance;
  int32_t positions;
  int64_t first;
  const double* smoothed;
  const double* smoothedVariance;
  const double* values;
  const double* standardErrors;
};

// The name of a component kind.
inline const char* ucmComponentName(int32_t kind) {
  switch (kind) {
    case kUcmSeriesIrregular:
      return "IRREGULAR";
    case kUcmSeriesLevel:
      return "LEVEL";
    case kUcmSeriesSlope:
      return "SLOPE";
    case kUcmSeriesSeason:
    case kUcmSeriesHarmonicSeason:
    case kUcmSeriesBlockSeason:
      return "SEASON";
    case kUcmSeriesCycle:
      return "CYCLE";
    case kUcmSeriesAutoreg:
      return "AUTOREG";
    default:
      return "SIGNAL";
  }
}
