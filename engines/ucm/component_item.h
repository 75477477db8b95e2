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

// The kinds of the component cursor's rows (the low 24 bits of a row's code) and the variant
// bits of the code; a selection names one kind (or 0 for all) with the variants it wants
// (neither bit: both).
enum : int32_t {
  kUcmRowIrregular = 1,
  kUcmRowLevel = 2,
  kUcmRowSlope = 3,
  kUcmRowAutoreg = 4,
  kUcmRowSeason = 5,
  kUcmRowBlockSeason = 6,
  kUcmRowCycle = 7,
  kUcmRowInput = 8,  // an input's effect: its value times its coefficient (no variant bit)
  kUcmRowKindMask = 0xFFFFFF,
  kUcmRowSmoothed = 0x1000000,
  kUcmRowFiltered = 0x2000000,
  kUcmRowSingleMember = 0x4000000,  // the only member of its family
};

// One row of the component cursor: `count` positions from series index `first`, on the series'
// own scale (the slope and an input's effect stay on the transformed scale), with standard
// errors and the limits of the object's significance level. A filtered row starts after the
// diffuse phase. The arrays belong to the cursor and change with the next fetch.
struct UcmCursorRow {
  int32_t kind;    // kind code with its variant bits
  int32_t member;  // position in its family (a season, block season or cycle), or the input's
  int64_t count;
  int64_t first;
  const double* values;
  const double* standardErrors;
  const double* lower;
  const double* upper;
};

// The name of a cursor row's kind.
inline const char* ucmRowName(int32_t code) {
  switch (code & kUcmRowKindMask) {
    case kUcmRowIrregular:
      return "IRREGULAR";
    case kUcmRowLevel:
      return "LEVEL";
    case kUcmRowSlope:
      return "SLOPE";
    case kUcmRowAutoreg:
      return "AUTOREG";
    case kUcmRowSeason:
      return "SEASON";
    case kUcmRowBlockSeason:
      return "BLOCKSEASON";
    case kUcmRowCycle:
      return "CYCLE";
    default:
      return "INPUT";
  }
}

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
