// Reading a data set's cell with every written form of a date the data sets accept: the ISO
// forms of readCell, ISO datetimes with a zone (Z, +hh:mm, -hh:mm: seconds in UTC), YYYYMmm
// (1990M01), YYYYQq (1990Q1) and MONYYYY (JAN1990). Forms that look like dates but name no
// one day for sure (01/02/1990, 90-01-02) are bad dates, never numbers or row numbers.
#pragma once

#include <string_view>

#include "host/data/cell_value.h"

namespace host {

CellValue readDataCell(std::string_view text);

// Whether the text is shaped like a date that cannot be read (kBadDate above).
bool isUnreadableDate(std::string_view text);

}  // namespace host
