// Binary interface of the intermittency test that the intermittent-demand engine `vxtamber`
// offers the model manager: the query record (96 bytes, little-endian) and the test record the
// engine hangs on its extension (the engine module's engine record, see
// framework/engine_entries.h). The manager reaches the test only through that record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// What the caller of the test gives and gets.
struct IntermittencyQuery {
  int64_t count;
  const double* values;
  const double* times;  // or null
  double threshold;     // the median interval that makes a series intermittent
  double base;          // missing: the automatic base
  uint32_t intervalKind;
  int32_t multiplier;
  int32_t shift;
  uint32_t workdays;
  int32_t seasonLength;  // negative: from the interval
  char16_t domain;
  char16_t alignment;
  uint8_t weekend[7];
  double baseUsed;        // out
  double medianInterval;  // out: missing when there is no interval to measure
  uint8_t intermittent;   // out: 1 when the series is intermittent
};

// The test record: word 2 runs the test, 0 with the answer in the query or -4 for a count
// beyond 32 bits.
struct IntermittencyTest {
  void* reserved0;
  void* reserved1;
  int32_t (*test)(ExtensionHeader* header, IntermittencyQuery* query);
};

}  // extern "C"

TM_PIN_SIZE(IntermittencyQuery, 96);
TM_PIN_OFFSET(IntermittencyQuery, threshold, 24);
TM_PIN_OFFSET(IntermittencyQuery, seasonLength, 56);
TM_PIN_OFFSET(IntermittencyQuery, weekend, 64);
TM_PIN_OFFSET(IntermittencyQuery, baseUsed, 72);
TM_PIN_OFFSET(IntermittencyQuery, medianInterval, 80);
TM_PIN_OFFSET(IntermittencyQuery, intermittent, 88);
TM_PIN_WORD(IntermittencyTest, test, 2);
