// Default formats: a table by kind and domain for the built-in kinds; for custom intervals the
// table's own format, else DATE or DATETIME from the magnitude of the table's first bounds.
#include "interval/default_formats.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "interval/custom_intervals.h"
#include "runtime/missing.h"

namespace {

// The name views a string literal, so a Format can be passed and returned by value without keeping
// any text alive.
struct Format {
  std::u16string_view name;
  int16_t width;
  int16_t shortWidth;
};

// Does no bounds check: the longest name used here has 8 units (DATETIME, WEEKDATX, DTWKDATX), so
// it fits the 9 units a caller of ivlDefaultFormat provides. A longer name needs a larger buffer
// there.
void write(const Format& f, char16_t* name, int16_t* nameLength, int16_t* width,
           int16_t* shortWidth) {
  for (size_t i = 0; i < f.name.size(); ++i) name[i] = f.name[i];
  *nameLength = static_cast<int16_t>(f.name.size());
  *width = f.width;
  *shortWidth = f.shortWidth;
}

Format builtInFormat(const TimeInterval& d) {
  const bool date = d.domain == kIvlDomainDate;
  const bool shifted = d.shift != 0;
  switch (d.kind) {
    case kIvlSecond:
      return {u"DATETIME", 16, 16};
    case kIvlMinute:
      return shifted ? Format{u"DATETIME", 16, 16} : Format{u"DATETIME", 13, 13};
    case kIvlHour:
      return shifted ? Format{u"DATETIME", 13, 13} : Format{u"DATETIME", 10, 10};
    case kIvlDay:
    case kIvlWeekday:
    case kIvlTenday:
    case kIvlSemimonth:
      return {date ? u"DATE" : u"DTDATE", 9, 7};
    case kIvlWeek:
      return {date ? u"WEEKDATX" : u"DTWKDATX", 17, 15};
    case kIvlWeekV:
    case kIvlR445Mon:
    case kIvlR454Mon:
    case kIvlR544Mon:
    case kIvlR445Qtr:
    case kIvlR454Qtr:
    case kIvlR544Qtr:
    case kIvlR445Yr:
    case kIvlR454Yr:
    case kIvlR544Yr:
    case kIvlYearV:
      return {date ? u"WEEKV" : u"DTWEEKV", 9, 7};
    case kIvlMonth:
    case kIvlSemiyear:
      return {date ? u"MONYY" : u"DTMONYY", 7, 5};
    case kIvlQtr:
      // A quarter's shift counts months, so a shifted quarter can begin in, say, February. YYQC
      // could not tell such a start from January; MONYY shows the month. A shifted YEAR takes
      // MONYY for the same reason.
      if (shifted) return {date ? u"MONYY" : u"DTMONYY", 7, 5};
      return {date ? u"YYQC" : u"DTYYQC", 6, 4};
    case kIvlYear:
      if (shifted) return {date ? u"MONYY" : u"DTMONYY", 7, 5};
      return {date ? u"YEAR" : u"DTYEAR", 4, 2};
    default:
      return date ? Format{u"DATE", 9, 7} : Format{u"DATETIME", 16, 16};
  }
}

}  // namespace

void ivlDefaultFormat(const TimeInterval* d, char16_t* name, int16_t* nameLength, int16_t* width,
                      int16_t* shortWidth) {
  if (d == nullptr || d->kind == kIvlNone)
    return write({u"D", 9, 7}, name, nameLength, width, shortWidth);
  // Custom intervals pass this test whatever their domain, because their format comes from the
  // table.
  if (d->kind != kIvlCustom && (d->domain == kIvlDomainObs || d->domain == kIvlDomainNone))
    return write({u"F", 6, 4}, name, nameLength, width, shortWidth);
  if (d->kind == kIvlCustom) {
    // ivlCustomDefaultFormat may write 32 units, more than the caller's 9, so its name goes to a
    // local buffer first.
    char16_t text[32];
    TimeInterval copy = *d;
    if (ivlCustomDefaultFormat(&copy, text, nameLength, width, shortWidth) != 0) {
      // Fall back to the base name: without the multiplier and shift digits.
      const auto length = static_cast<int16_t>(ivlCustomBaseLength(copy));
      std::fill(copy.name + length, std::end(copy.name), u'\0');
      copy.nameLength = length;
      copy.multiplier = 1;
      copy.shift = 0;
      // An attached table would be used as it is; null makes the second call load one by the base
      // name.
      copy.customTable = nullptr;
      // The table's service is read from d because the copy has just lost its table pointer.
      if (copy.customService == nullptr && d->customTable != nullptr)
        copy.customService = d->customTable->service;
      // The status can be ignored: a failure leaves length and widths at 0, so the loop below
      // copies nothing.
      ivlCustomDefaultFormat(&copy, text, nameLength, width, shortWidth);
    }
    const int16_t copied = *nameLength < 9 ? *nameLength : int16_t{9};
    for (int16_t i = 0; i < copied; ++i) name[i] = text[i];
    *nameLength = copied;
    return;
  }
  write(builtInFormat(*d), name, nameLength, width, shortWidth);
}

int32_t ivlCustomDefaultFormat(const TimeInterval* d, char16_t* name, int16_t* nameLength,
                               int16_t* width, int16_t* shortWidth) {
  *nameLength = 0;
  *width = 0;
  *shortWidth = 0;
  if (d == nullptr) return -1;
  // A table loaded here stays local; the descriptor is not updated.
  CustomIntervalTable* table = d->customTable;
  if (table == nullptr && (ivlCustomTable(d, &table) != 0 || table == nullptr)) return -1;
  if (table->formatName != nullptr && table->formatNameLength > 0) {
    const int32_t length = table->formatNameLength < 32 ? table->formatNameLength : 32;
    for (int32_t i = 0; i < length; ++i) name[i] = table->formatName[i];
    *nameLength = static_cast<int16_t>(length);
    // A table without a positive width gives -1 for both widths.
    const int16_t w =
        table->formatWidth > 0 ? static_cast<int16_t>(table->formatWidth) : int16_t{-1};
    *width = w;
    *shortWidth = w;
    return 0;
  }
  // The first and last bounds of the table decide between dates and datetimes.
  const int32_t n = table->rowCount;
  // Takes a 1-based row number, so begin[i] is the row after row i. Without an end array a row
  // ends one unit before the next begins: begins 0 and 31 give row 1 the end 30, and the last row
  // has no end.
  const auto rowEnd = [&](int32_t i) {
    if (table->end != nullptr) return table->end[i - 1];
    if (i < n && !rtIsMissing(table->begin[i])) return table->begin[i] - 1;
    return kRtMissing;
  };
  double first = kRtMissing, last = kRtMissing;
  // Rows open at both sides are skipped, and a row with one known bound supplies that one. The
  // backward loop does the same, preferring the end. An empty table leaves both values missing and
  // gives -1.
  for (int32_t i = 1; i <= n && rtIsMissing(first); ++i)
    first = !rtIsMissing(table->begin[i - 1]) ? table->begin[i - 1] : rowEnd(i);
  for (int32_t i = n; i >= 1 && rtIsMissing(last); --i)
    last = !rtIsMissing(rowEnd(i)) ? rowEnd(i) : table->begin[i - 1];
  if (rtIsMissing(first) || rtIsMissing(last)) return -1;
  // As days, 86400 reaches about 236 years either side of 1960; as seconds, just one day. Both
  // bounds must be small: a datetime table from 0 to 2678399 is recognised by its last bound.
  Format f = (std::fabs(first) < 86400 && std::fabs(last) < 86400) ? Format{u"DATE", 9, 7}
                                                                   : Format{u"DATETIME", 16, 16};
  write(f, name, nameLength, width, shortWidth);
  return 0;
}
