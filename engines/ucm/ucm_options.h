// The UCM model object's own get-option codes (word 4) beside the framework's: the records a
// caller reads after a fit or a forecast. Header-only; the command line reads the estimates and
// the component tests through it.
#pragma once

#include <cstdint>

enum UcmOption : int32_t {
  kUcmOptionDescription = 100,    // const UcmDescription*: prepare's copy, else the spec's
  kUcmOptionForecast = 101,       // const UcmForecast* (null before a forecast)
  kUcmOptionEstimates = 102,      // const UcmEstimates* (null before a fit): the parameters,
                                  // criteria and the components' significance tests
  kUcmOptionScoreSnapshot = 105,  // const UcmScoreSnapshot*, built on first request after a
                                  // fit (-1 when it cannot be built, -4 before a fit)
  kUcmOptionSpanStart = 109,      // int64: series index of the forecast's first value; -1 before
  kUcmOptionLast = 109,           // codes above it are refused (-3)
};
