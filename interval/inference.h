// Interval names and inference: a descriptor from a bare kind code, the full name of a
// descriptor written back as text, and the interval that two consecutive time stamps of a
// series belong to (the simplest base name, multiplier and shift that steps from one to the
// other), with its seasonal cycle and default format.
#pragma once

#include <cstdint>

#include "interval/time_interval.h"

// Optional output of the inference; zero-filled on entry.
struct IntervalInfo {
  TimeInterval cycle;
  int32_t seasonLength;
  int16_t formatWidth;
  int16_t formatNameLength;
  char16_t formatName[12];
};

// Zero-fills the descriptor and parses the kind's base name into it. 0; 1 for a code outside
// the table and for R445YR, R454YR, R544YR and custom (descriptor left zero-filled).
int32_t ivlKindName(int32_t kind, TimeInterval* descriptor);

// Writes the descriptor's name and a terminating zero. 0 with *capacity set to the length;
// 101 when the name does not fit below the capacity; 1001 for a null buffer or descriptor;
// -1 for a custom interval (its name is the descriptor's own name text).
int32_t ivlFormatName(char16_t* buffer, int32_t* capacity, const TimeInterval* descriptor);

// The interval of two consecutive values a < b of the domain ('d', 's' or 'o'). 0 found;
// 1 none fits (the descriptor is then NONE in domain 'u'); 2 a or b missing; 3 b - a below 1.
int32_t ivlInferInterval(double a, double b, char16_t domain, TimeInterval* descriptor,
                         IntervalInfo* info);

// Fixes the candidate's multiplier and shift so that it steps from a to b, using the
// sub-period to measure the shift. 0 when it then does; 1 otherwise.
int32_t ivlFitInterval(TimeInterval* candidate, const TimeInterval* subPeriod, double a, double b);
