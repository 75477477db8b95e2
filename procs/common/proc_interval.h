// The procedures' interval library: the 56-byte ProcInterval descriptor that the statement
// processing keeps for the ID interval, with its 8-bit name, built on the engines' interval
// library (interval/), which does the parsing, counting, advancing and alignment. This layer
// adds the descriptor's layout, the procedures' name table, their default display formats and
// the argument checks of the procedures' entry points (every failure gives the ordinary
// missing value).
#pragma once

#include <cstdint>

#include "interval/time_interval.h"
#include "tidemark/host/layout_pins.h"

namespace procs {

struct ProcInterval {
  uint8_t domain;  // 'd', 's', 'o', 'u'; 0 while unset
  uint8_t kind;    // IvlKind
  uint8_t reserved0[2];
  int32_t multiplier;
  int32_t shift;  // zero-based: the written shift minus 1
  uint8_t workdays;
  uint8_t weekend[7];
  char name[21];  // the text unchanged, not upper-cased
  uint8_t zero;
  int16_t nameLength;
  uint8_t reserved1[12];
};
TM_PIN_OFFSET(ProcInterval, multiplier, 4);
TM_PIN_OFFSET(ProcInterval, weekend, 13);
TM_PIN_OFFSET(ProcInterval, name, 20);
TM_PIN_OFFSET(ProcInterval, nameLength, 42);
TM_PIN_SIZE(ProcInterval, 56);

// Parses an interval text (negative length: NUL-terminated). 0, or the parser statuses of
// time_interval.h (1 multiplier, 2 shift, 101 length, 102 syntax, 103 unknown, 1001 null).
int32_t ucpParseInterval(const char* text, int64_t length, ProcInterval* out);
// The kind code of an upper-case base name of the procedures' table, or -1.
int32_t ucpIntervalKindFromName(const char* name, int64_t length);
// The default display format: name (no terminator; 32 bytes of room), length, width with a
// four-digit year and narrow width with a two-digit year.
void ucpIntervalFormat(const ProcInterval* interval, char* name, int16_t* nameLength,
                       int16_t* width, int16_t* narrowWidth);

// The base interval that SAME alignment counts in (MONTH for QTR and YEAR, DAY for the
// weeks, WEEKV for YEARV, the same retail month for the retail kinds, the kind itself
// otherwise; the DT form for domain 's'; a custom interval's name without its multiplier and
// shift). 0 after writing it, 2 after zero-filling `out` for a kind without one.
int32_t ucpBaseInterval(const ProcInterval& interval, ProcInterval* out);
// The domain of a display format: 'o' for number formats, 'd' for date formats, 's' for time
// and datetime formats, 0 for any other format or an unknown name (compared in upper case).
char ucpFormatDomain(const char* name, int64_t length);

// The engines' descriptor of the same interval.
bool procEngineInterval(const ProcInterval& interval, TimeInterval& out);

// Interval boundaries crossed from `from` to `to` (negative backwards), or missing.
double zintck2(const ProcInterval* interval, double from, double to);
// The beginning of the interval n intervals after the one holding `start`, or missing.
double zintnx2(const ProcInterval* interval, double start, double n);
// As zintnx2, aligned: 'B' beginning (any other character too), 'M' middle, 'E' end, 'S' the
// same position.
double ucpIntervalShift(const ProcInterval* interval, double start, double n, char alignment);

}  // namespace procs
