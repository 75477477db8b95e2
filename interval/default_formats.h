// Default display formats by interval: the host format name and widths with which a time value
// of an interval is shown (MONYY for months, YYQC for quarters, DATETIME for hours, ...), and
// the custom intervals' own formats, from their table or from the size of their dates.
#pragma once

#include <cstdint>

#include "interval/time_interval.h"

// Fills all four outputs for any descriptor (null included). The name is written without a
// terminator; the buffer must hold 9 units.
void ivlDefaultFormat(const TimeInterval* descriptor, char16_t* name, int16_t* nameLength,
                      int16_t* width, int16_t* shortWidth);

// The default format of a custom interval: 0, or -1 when none can be derived (length and
// widths stay 0). The name buffer must hold 32 units (a table's own name is cut there).
int32_t ivlCustomDefaultFormat(const TimeInterval* descriptor, char16_t* name, int16_t* nameLength,
                               int16_t* width, int16_t* shortWidth);
