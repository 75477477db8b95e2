// The intermittent demand engine as an extension: the entry that builds its header with the
// three factories of every forecasting engine (a model object from IDMSpec text, from a parsed
// IDMSpec document or from the built-in IDMBEST specification, and parsing IDMSpec text), and
// the intermittency test that the model manager asks before it prepares a series.
#pragma once

#include <cstdint>

#include "framework/engine_extension.h"
#include "tidemark/host/abi.h"

inline constexpr int32_t kIdmComponentVersion[3] = {1, 0, 0};

// The built-in specification IDMBEST: the better of Croston's method and ADEM by RMSE, the
// automatic base, and for each component the best non-seasonal model on an AUTO transform.
extern const char kIdmDefaultSpecText[];

// What the caller of the intermittency test gives and gets.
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
  uint8_t intermittent;   // out
};

// The record hung on the extension (the engine module's engine record): word 2 is the test.
struct IntermittencyTest {
  void* reserved0;
  void* reserved1;
  int32_t (*test)(ExtensionHeader* header, IntermittencyQuery* query);
};

// The test: 0 with the answer in the query, or -4 for a count beyond 32 bits. A series is
// intermittent when its median inter-demand interval of the last 100 periods is at least the
// threshold and it has at least two demands.
extern "C" int32_t idmTestIntermittency(ExtensionHeader* header, IntermittencyQuery* query);

// The test record of an extension built by idmCreateExtension, or null.
const IntermittencyTest* idmIntermittencyTest(ExtensionHeader* header);

ExtensionHeader* idmCreateExtension(HostServices* host, HostMessageSink* sink);
