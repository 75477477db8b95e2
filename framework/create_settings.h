// CreateSettings: what a caller asks of a new model object (a lock, reporting, its message
// sink, the text encoding of names and spec text, the interval parser's context). The engines'
// factories receive it and the model object keeps a copy in its private state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tidemark/host/abi.h"
#include "tidemark/host/layout_pins.h"

extern "C" {

// Text encoding of names and specification text when none is given.
inline constexpr int32_t kMoDefaultEncoding = 62;

struct CreateSettings {
  // word 0: low half nonzero gives the object a lock; high half is the initial value of
  // kMoOptionSeasonLength.
  uint32_t wantLock;
  int32_t seasonLength;
  // word 1: low half nonzero makes the object report statuses (trace lines, host messages).
  uint32_t reportStatuses;
  uint32_t reserved1;
  HostMessageSink* sink;  // word 2: null makes the object create its own journal
  int32_t encoding;       // word 3: 0 means kMoDefaultEncoding; 25 is UTF-16
  uint32_t reserved3;
  void* intervalContext;  // word 4: handed to the interval-name parser for data intervals
};

// Copies the five words of `source` (all zero when source is null) into `destination` and
// puts `defaultEncoding` into the encoding when it is 0. A null destination is ignored.
void moCopyCreateSettings(CreateSettings* destination, const CreateSettings* source,
                          int32_t defaultEncoding);

// The encoding of names and spec text when the settings give none: always 62.
int32_t moDefaultEncoding();

}  // extern "C"

TM_PIN_SIZE(CreateSettings, 5 * 8);
TM_PIN_OFFSET(CreateSettings, seasonLength, 4);
TM_PIN_OFFSET(CreateSettings, reportStatuses, 8);
TM_PIN_OFFSET(CreateSettings, sink, 16);
TM_PIN_OFFSET(CreateSettings, encoding, 24);
TM_PIN_OFFSET(CreateSettings, intervalContext, 32);
