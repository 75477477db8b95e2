// Custom intervals (kind 65): periods listed in a table that the custom-interval service hands
// out, reached through the host's named value "_VXJESSAMY_". The operations locate, index,
// step and count them like any other interval.

// A descriptor's multiplier m groups rows and its shift s moves the group boundaries: group k
// holds rows m(k-1)+s+1 .. mk+s. Special missing values stand for the open ends: .M before the
// first row, .I after the last, .F and .L (given as dates) the first and the last row.
// Tables enter a descriptor only through ivlCustomTable, which checks that their rows are in
// ascending order and do not overlap; locating a value is then a binary search that finds the
// same row as a scan from the first row would.
#pragma once

#include <cstdint>

#include "interval/time_interval.h"
#include "tidemark/host/custom_interval_abi.h"

// Status of a table whose rows are out of order or overlap (also the host service's).
inline constexpr int32_t kIvlTableUnsorted = static_cast<int32_t>(kCustomIntervalUnsorted);
inline constexpr int32_t kIvlTableOverlapping = static_cast<int32_t>(kCustomIntervalOverlapping);

// The service of the kept host's "_VXJESSAMY_" value; 0, or 0x803fc009 when there is none.
int32_t ivlCustomServiceOfHost(CustomIntervalService** service);

// Fetches the descriptor's table: resolves its name, multiplier and shift through its service
// (the table's back-pointer, else customService, else the host's) and loads it. Gives 0, the
// service's status, 0x803fc009 when no service can be reached, or kIvlTableUnsorted /
// kIvlTableOverlapping for a table the library cannot search. Does not store the table.
int32_t ivlCustomTable(const TimeInterval* descriptor, CustomIntervalTable** table);

// Length of a custom interval's base name: its name without the trailing multiplier and shift
// (ASCII digits and points), as the services resolve such names to their base table.
int64_t ivlCustomBaseLength(const TimeInterval& descriptor);

// 65 when the service knows the name, 0 when it does not or the service is null.
int32_t ivlCustomIsKnown(CustomIntervalService* service, const char16_t* name, int64_t length);

// The group that holds a value: its index, begin, end and season. 0 or -1; outputs are set to
// the ordinary missing value first.
int32_t ivlCustomLocate(TimeInterval* descriptor, double value, double* index, double* begin,
                        double* end, double* season);
// The group of an index (or .L for the last group). 0 or -1.
int32_t ivlCustomByIndex(TimeInterval* descriptor, double index, double* begin, double* end,
                         double* season);
int32_t ivlCustomFirst(TimeInterval* descriptor, double* begin, double* end, double* season);
int32_t ivlCustomBeforeFirst(TimeInterval* descriptor, double* begin, double* end, double* season);

// Index of b's group minus index of a's group; "." when either cannot be located.
double ivlIndexDifference(TimeInterval* descriptor, double a, double b);

// Begin, end or season of the group n groups after the date's group; "." on failure.
double ivlCustomIncrementBegin(TimeInterval* descriptor, double date, double n);
double ivlCustomIncrementEnd(TimeInterval* descriptor, double date, double n);
double ivlCustomIncrementSeason(TimeInterval* descriptor, double date, double n);

// The largest non-missing season number; "." for grouped intervals or tables without seasons.
double ivlCustomMaxSeason(TimeInterval* descriptor);

// Checks a table's order: 0, kIvlTableUnsorted or kIvlTableOverlapping, or 0x803fc009 for a
// malformed record (negative row count, missing begin array).
int32_t ivlCheckCustomTable(const CustomIntervalTable* table);
