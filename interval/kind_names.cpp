// Base names of the built-in interval kinds, one per kind code.
#include "interval/kind_names.h"

#include "interval/time_interval.h"

// Maps a kind code to a string literal, which lives as long as the program, so callers must not
// free it. ivlKindName parses the name into a descriptor, and ivlFormatName puts prefix, weekend
// days, multiplier and shift around it.
const char16_t* ivlKindBaseName(int32_t kind) {
  switch (kind) {
    case kIvlNone:
      return u"NONE";
    case kIvlObs:
      return u"OBS";
    case kIvlSecond:
      return u"SECOND";
    case kIvlMinute:
      return u"MINUTE";
    case kIvlHour:
      return u"HOUR";
    case kIvlDay:
      return u"DAY";
    case kIvlWeekday:
      return u"WEEKDAY";
    case kIvlWeek:
      return u"WEEK";
    case kIvlWeekV:
      return u"WEEKV";
    case kIvlTenday:
      return u"TENDAY";
    case kIvlSemimonth:
      return u"SEMIMONTH";
    case kIvlMonth:
      return u"MONTH";
    case kIvlR445Mon:
      return u"R445MON";
    case kIvlR454Mon:
      return u"R454MON";
    case kIvlR544Mon:
      return u"R544MON";
    case kIvlQtr:
      return u"QTR";
    case kIvlR445Qtr:
      return u"R445QTR";
    case kIvlR454Qtr:
      return u"R454QTR";
    case kIvlR544Qtr:
      return u"R544QTR";
    case kIvlSemiyear:
      return u"SEMIYEAR";
    case kIvlYear:
      return u"YEAR";
    case kIvlR445Yr:
      return u"R445YR";
    case kIvlR454Yr:
      return u"R454YR";
    case kIvlR544Yr:
      return u"R544YR";
    case kIvlYearV:
      return u"YEARV";
    // A kind without a case here makes ivlKindName return 1, while ivlFormatName writes NONE for
    // it, so a new kind code needs its own case.
    default:
      return nullptr;
  }
}
