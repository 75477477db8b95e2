// The records a BY group of the scoring store carries: its BY values, its data window, its
// parameter values and the filter state at the start of the window. The header is the tail of
// the run model; the stored image of each record is written field by field (by_score_info),
// so the offsets pinned here are those of the stored form too.
#pragma once

#include <cstdint>

#include "tidemark/host/layout_pins.h"

namespace ssm {

// One BY variable's value of the current group (40 bytes).
struct SspByValue {
  const char* text;    // 0: the character value, null for a numeric variable
  int32_t textLength;  // 8: bytes, trailing blanks excluded (0 for a numeric variable)
  int32_t reserved12;
  double number;            // 16: the numeric value
  const char* formatted;    // 24: the formatted value
  int32_t formattedLength;  // 32: bytes, trailing blanks excluded
  int32_t reserved36;
};
TM_PIN_OFFSET(SspByValue, textLength, 8);
TM_PIN_OFFSET(SspByValue, number, 16);
TM_PIN_OFFSET(SspByValue, formatted, 24);
TM_PIN_OFFSET(SspByValue, formattedLength, 32);
TM_PIN_SIZE(SspByValue, 40);

// The filter state at the start of the stored window (80 bytes). `block` holds the state, its
// packed covariance and, with augmented columns, the cross block, the augmented vector and
// covariance and the second augmented vector and covariance, in this order; the pointers
// below point into it.
struct SspFilterState {
  int32_t stateCount;      // a
  int32_t augmentedCount;  // c
  int32_t blockSize;       // n doubles in `block`
  int32_t diffuseCount;
  int32_t extraWord;  // carried unchanged
  int32_t reserved20;
  double* block;
  double* stateCovariance;      // packed, order a
  double* crossBlock;           // a x c
  double* secondAugCovariance;  // packed, order c
  double* secondAugVector;      // c
  double* augmentedVector;      // c
  double* augmentedCovariance;  // packed, order c
};
TM_PIN_OFFSET(SspFilterState, block, 24);
TM_PIN_OFFSET(SspFilterState, stateCovariance, 32);
TM_PIN_OFFSET(SspFilterState, augmentedCovariance, 72);
TM_PIN_SIZE(SspFilterState, 80);

// The current BY group's scoring header (168 bytes).
struct SspByScoreHeader {
  int32_t responseCount;   // 0
  int32_t rowWidth;        // 4: doubles per data row
  int32_t timePointCount;  // 8: time points in the window
  int32_t byValueCount;    // 12: b
  SspByValue* byValues;    // 16
  uint8_t carried24[8];    // 24: carried unchanged
  double baseTime;         // 32: time value of the row before the window
  int32_t rowCount;        // 40: r data rows in the window
  int32_t reserved44;
  double* rows;           // 48: r x w doubles
  int32_t hasTimeValues;  // 56
  int32_t reserved60;
  double* timeValues;  // 64: r doubles
  int32_t parmCount;   // 72: k
  int32_t reserved76;
  double* parmValues;     // 80: k doubles
  SspFilterState filter;  // 88
};
TM_PIN_OFFSET(SspByScoreHeader, byValues, 16);
TM_PIN_OFFSET(SspByScoreHeader, baseTime, 32);
TM_PIN_OFFSET(SspByScoreHeader, rows, 48);
TM_PIN_OFFSET(SspByScoreHeader, timeValues, 64);
TM_PIN_OFFSET(SspByScoreHeader, parmValues, 80);
TM_PIN_OFFSET(SspByScoreHeader, filter, 88);
TM_PIN_SIZE(SspByScoreHeader, 168);

// The model's own dimensions that a stored group must match before anything of it is
// allocated; a field below 0 is not checked. A stored window whose row width differs from the
// model's cannot be put in front of new data.
struct SspByScoreLimits {
  int32_t responseCount = -1;
  int32_t rowWidth = -1;
  int32_t parmCount = -1;
  int32_t stateCount = -1;
  int32_t augmentedCount = -1;
  int32_t byValueCount = -1;
};

// Doubles of a filter-state block for a states and c augmented columns (-1 on overflow).
int64_t sspFilterBlockSize(int64_t a, int64_t c);

// Points a filter state's arrays into its block, laid out state, covariance and (with augmented
// columns) cross block, augmented vector and covariance, second augmented vector and
// covariance; without augmented columns those stay null.
void sspPointFilterState(SspFilterState& state);

}  // namespace ssm
