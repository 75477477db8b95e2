// Kind names, interval names written from descriptors, and the inference of an interval from
// two consecutive time stamps: a first pass proposes the likely candidate from the distance and
// the days of month, a second pass tries the remaining ones; each candidate is fitted (its
// multiplier and shift fixed) and accepted only when one aligned step leads from a to b.
#include "interval/inference.h"

#include <array>
#include <cmath>
#include <string_view>

#include "interval/calendar.h"
#include "interval/counting.h"
#include "interval/default_formats.h"
#include "interval/increments.h"
#include "interval/kind_names.h"
#include "interval/name_parser.h"
#include "interval/season_cycles.h"
#include "runtime/missing.h"

namespace {

// Appends units to the descriptor's name text; false when it would exceed 21 characters.
bool appendName(TimeInterval& d, std::u16string_view text) {
  // The length is checked before the first unit is copied, so a refused text leaves the name as it
  // was.
  if (d.nameLength + static_cast<int64_t>(text.size()) > kIvlMaxNameLength) return false;
  for (char16_t c : text) d.name[d.nameLength++] = c;
  return true;
}

// Twelve units hold the longest 32-bit value, -2147483648, which takes 11.
bool appendNumber(TimeInterval& d, int32_t value) {
  char16_t digits[12];
  const int32_t count = ivlFormatInt(value, digits);
  return appendName(d, std::u16string_view(digits, static_cast<size_t>(count)));
}

// Parses both names into local descriptors and lets ivlFitInterval adjust the candidate. out is
// written only on success, so a failed attempt leaves nothing behind for the next one.
bool fitNamed(const char16_t* candidateName, const char16_t* subName, double a, double b,
              TimeInterval& out) {
  TimeInterval candidate{}, sub{};
  if (ivlParseName(candidateName, -1, &candidate) != kIvlOk ||
      ivlParseName(subName, -1, &sub) != kIvlOk)
    return false;
  if (ivlFitInterval(&candidate, &sub, a, b) != 0) return false;
  out = candidate;
  return true;
}

int32_t dayOfMonth(double day) {
  int32_t dom = 0;
  // Written as a negated range test so that NaN is refused too, before the cast to a 32-bit
  // integer. The 0 returned is no day of a month, and inferDays reads it as an invalid date.
  if (!(day >= kIvlFirstDay && day <= kIvlLastDay)) return 0;
  ivlDateToMdy(nullptr, &dom, nullptr, static_cast<int32_t>(day));
  return dom;
}

bool among(int32_t value, std::initializer_list<int32_t> set) {
  for (int32_t v : set)
    if (v == value) return true;
  return false;
}

// The inference on day numbers.
bool inferDays(double a, double b, TimeInterval& out) {
  a = std::floor(a);
  b = std::floor(b);
  const double d = b - a;
  const int32_t domA = dayOfMonth(a), domB = dayOfMonth(b);
  if (domA == 0 || domB == 0) return false;
  // A day is the last of its month when the next day is a 1st; this covers months of every length.
  const bool lastA = dayOfMonth(a + 1) == 1, lastB = dayOfMonth(b + 1) == 1;
  const bool tendays = among(domA, {1, 11, 21}) && among(domB, {1, 11, 21});
  const bool halves = among(domA, {1, 16}) && among(domB, {1, 16});

  if (d == 1) return ivlParseName(u"DAY", -1, &out) == kIvlOk;
  // First pass: the likely candidate.
  const char16_t* candidate = nullptr;
  const char16_t* sub = nullptr;
  // Three days from weekday 6 may be one working-day step over a weekend. From another weekday the
  // same distance is tried as DAY with multiplier 3.
  if (d == 3 && ivlWeekday(a) == 6) {
    candidate = u"WEEKDAY", sub = u"WEEKDAY";
  } else if (d >= 2 && d <= 6) {
    candidate = u"DAY", sub = u"DAY";
  } else if (d == 7) {
    // Measuring the shift in days lets a week begin on any weekday.
    candidate = u"WEEK", sub = u"DAY";
  } else if (d >= 8 && d <= 11 && tendays) {
    // From the 21st to the next 1st is 8 to 11 days, depending on the month; the other steps are
    // 10.
    candidate = u"TENDAY", sub = u"TENDAY";
  } else if (d >= 13 && d <= 16 && halves) {
    // From the 1st to the 16th is 15 days, from the 16th to the next 1st 13 to 16.
    candidate = u"SEMIMONTH", sub = u"SEMIMONTH";
  } else if (d >= 28 && (domA == domB || lastA || lastB)) {
    // Month ends count as well as equal days, so 31 January to 28 February is still tried as a
    // month step.
    TimeInterval month{};
    ivlParseName(u"MONTH", -1, &month);
    const double n = ivlCountIntervals(&month, a, b);
    if (!rtIsMissing(n)) {
      const auto months = static_cast<int64_t>(n);
      // The largest unit must be tested first, since a multiple of 12 also divides by 6 and 3. 24
      // months propose YEAR, which the fit turns into YEAR2; 9 months propose QTR, which becomes
      // QTR3.
      candidate = months % 12 == 0  ? u"YEAR"
                  : months % 6 == 0 ? u"SEMIYEAR"
                  : months % 3 == 0 ? u"QTR"
                                    : u"MONTH";
      sub = u"MONTH";
    }
  } else if (d == 364 || d == 371) {
    // 52 or 53 whole weeks: a year whose start is measured in weeks.
    candidate = u"YEAR", sub = u"WEEK";
  }
  if (candidate != nullptr && fitNamed(candidate, sub, a, b, out)) return true;

  // Second pass.
  bool found = false;
  // Days on the 1st and 16th, or on the 1st, 11th and 21st, select one kind. Other days try both,
  // because the fit also accepts equal positions inside an interval: the 5th and the 20th both lie
  // four days into their half month.
  if (halves)
    found = fitNamed(u"SEMIMONTH", u"SEMIMONTH", a, b, out);
  else if (tendays)
    found = fitNamed(u"TENDAY", u"TENDAY", a, b, out);
  else
    found = fitNamed(u"SEMIMONTH", u"SEMIMONTH", a, b, out) ||
            fitNamed(u"TENDAY", u"TENDAY", a, b, out);
  if (found) return true;
  // A distance of 20 days becomes DAY20, one of 14 days WEEK2.
  if (std::fmod(d, 7) != 0) return fitNamed(u"DAY", u"DAY", a, b, out);
  return fitNamed(u"WEEK", u"DAY", a, b, out);
}

bool inferDatetimes(double a, double b, TimeInterval& out) {
  const double d = std::floor(b) - std::floor(a);
  const double ta = ivlTimeOfDay(a), tb = ivlTimeOfDay(b);
  // Different times of day rule out day-based steps. The coarsest unit dividing the distance is
  // tried first: 90 seconds give DTSECOND, 5400 give DTMINUTE with multiplier 90, and 7200 give
  // DTHOUR with multiplier 2.
  if (rtIsMissing(ta) || rtIsMissing(tb) || ta != tb) {
    if (std::fmod(d, 60) != 0) return fitNamed(u"DTSECOND", u"DTSECOND", a, b, out);
    if (std::fmod(d, 3600) != 0)
      return fitNamed(u"DTMINUTE", u"DTMINUTE", a, b, out) ||
             fitNamed(u"DTSECOND", u"DTSECOND", a, b, out);
    return fitNamed(u"DTHOUR", u"DTHOUR", a, b, out) ||
           fitNamed(u"DTSECOND", u"DTSECOND", a, b, out);
  }
  TimeInterval days{};
  if (!inferDays(std::floor(a / kIvlSecondsPerDay), std::floor(b / kIvlSecondsPerDay), days))
    return false;
  // Prefix and name take at most 23 of the 32 units. The prefixed name is parsed afresh because
  // the descriptor in days was built from a name without the datetime prefix.
  std::array<char16_t, 32> text{u'D', u'T'};
  for (int16_t i = 0; i < days.nameLength; ++i) text[2 + i] = days.name[i];
  return ivlParseName(text.data(), days.nameLength + 2, &out) == kIvlOk;
}

}  // namespace

int32_t ivlKindName(int32_t kind, TimeInterval* descriptor) {
  if (descriptor == nullptr) return 1;
  *descriptor = TimeInterval{};
  const char16_t* base = ivlKindBaseName(kind);
  // The three retail years have a base name, which ivlFormatName can write, but are refused here.
  if (base == nullptr || kind == kIvlR445Yr || kind == kIvlR454Yr || kind == kIvlR544Yr) return 1;
  if (ivlParseName(base, -1, descriptor) != kIvlOk) {
    *descriptor = TimeInterval{};
    return 1;
  }
  return 0;
}

int32_t ivlFormatName(char16_t* buffer, int32_t* capacity, const TimeInterval* d) {
  if (buffer == nullptr || capacity == nullptr || d == nullptr) return kIvlNullArgument;
  if (d->kind == kIvlCustom) return -1;
  // A name has at most kIvlMaxNameLength characters. The full form can be longer than the name
  // it was parsed from: WEEKDAY spells out its weekend days ("17W" even when the name left
  // them to their default) and a multiplier gets a point after it. Where the full form is too
  // long, what the parser takes as the default is left off and the datetime prefix is the
  // one-letter "T", so every written name parses back to the same interval.
  const bool defaultWeekend = d->weekend[0] != 0 && d->weekend[6] != 0 &&
                              d->weekend[1] == 0 && d->weekend[2] == 0 && d->weekend[3] == 0 &&
                              d->weekend[4] == 0 && d->weekend[5] == 0;
  // The longest form, a prefixed WEEKDAY with seven weekend digits, multiplier and shift, stays
  // within 48 units, so compose needs no bounds check; the name limit is applied afterwards.
  std::array<char16_t, 48> text{};
  int32_t length = 0;
  auto compose = [&](bool shortForm) {
    length = 0;
    // Kinds up to HOUR are written without the prefix.
    if (d->kind > kIvlHour && d->domain == kIvlDomainDatetime) {
      if (!shortForm) text[length++] = u'D';
      text[length++] = u'T';
    }
    const char16_t* base = ivlKindBaseName(d->kind);
    for (const char16_t* c = base != nullptr ? base : u"NONE"; *c != 0; ++c) text[length++] = *c;
    if (d->kind == kIvlWeekday && !(shortForm && defaultWeekend)) {
      for (int day = 0; day < 7; ++day)
        if (d->weekend[day] != 0) text[length++] = static_cast<char16_t>(u'1' + day);
      text[length++] = u'W';
    }
    // A bare WEEK keeps its multiplier even when it is 1, giving "WEEK1." in full; MONTH with
    // multiplier 2 gives "MONTH2.", and YEAR with shift 3 gives "YEAR.4".
    const bool plainWeek =
        std::u16string_view(text.data(), static_cast<size_t>(length)) == u"WEEK";
    if (plainWeek || d->multiplier != 1)
      length += ivlFormatInt(d->multiplier, text.data() + length);
    const bool point = d->shift != 0 || (!shortForm && (plainWeek || d->multiplier != 1));
    if (point) text[length++] = u'.';
    if (d->shift != 0) length += ivlFormatInt(d->shift + 1, text.data() + length);
  };
  compose(false);
  // With multiplier 10000 and shift 4999, "DTWEEKDAY17W10000.5000" has 22 characters and is
  // rewritten as "TWEEKDAY10000.5000".
  if (length > kIvlMaxNameLength) compose(true);
  // The terminating zero needs a place too, so 7 characters need a capacity of 8. On failure
  // neither buffer nor capacity is changed.
  if (length >= *capacity) return kIvlBadLength;
  for (int32_t i = 0; i < length; ++i) buffer[i] = text[i];
  buffer[length] = 0;
  *capacity = length;
  return 0;
}

// Expects a candidate fresh from its base name, with multiplier 1 and shift 0, since numbers are
// appended to that name. The multiplier is fixed first because the shift is measured in the
// widened interval. A failed fit can leave the candidate partly changed.
int32_t ivlFitInterval(TimeInterval* candidate, const TimeInterval* subPeriod, double a, double b) {
  if (candidate == nullptr || subPeriod == nullptr) return 1;
  TimeInterval& c = *candidate;
  const double n = (c.kind == kIvlYear && subPeriod->kind == kIvlWeek)
                       ? ivlCountInCycle(&c, a, b, subPeriod)
                       : ivlCountIntervals(&c, a, b);
  // Refuses a missing, zero, negative or fractional count, and one too large for the cast below.
  if (rtIsMissing(n) || n <= 0 || n != std::floor(n) || n > 2147483647.0) return 1;
  if (n > 1) {
    c.multiplier = static_cast<int32_t>(n);
    if (!appendNumber(c, c.multiplier)) return 1;
  }
  const bool aligned = ivlIncrement(&c, a, 0) == a && ivlIncrement(&c, a, 1) == b;
  if (!aligned) {
    // The shift is still 0 here, so these are the unshifted interval starts. One shift must
    // explain both values: if each lies three days into its WEEK, g and h are 3 and the name
    // becomes WEEK.4.
    const double startA = ivlIncrement(&c, a, 0), startB = ivlIncrement(&c, b, 0);
    const double g = ivlCountIntervals(subPeriod, startA, a);
    const double h = ivlCountIntervals(subPeriod, startB, b);
    // The upper bound on g keeps shift + 1 within 32 bits.
    if (rtIsMissing(startA) || rtIsMissing(startB) || rtIsMissing(g) || rtIsMissing(h) || g != h ||
        g < 0 || g > 2147483646.0)
      return 1;
    c.shift = static_cast<int32_t>(g);
    if (c.shift != 0 && !(appendName(c, u".") && appendNumber(c, c.shift + 1))) return 1;
  }
  // Comparing by same position instead of interval start accepts the 15th of one month to the 15th
  // of the next as MONTH with shift 0.
  return ivlIncrementAligned(&c, a, 1, u'S', nullptr) == b ? 0 : 1;
}

int32_t ivlInferInterval(double a, double b, char16_t domain, TimeInterval* descriptor,
                         IntervalInfo* info) {
  if (info != nullptr) *info = IntervalInfo{};
  if (descriptor == nullptr) return 1;
  *descriptor = TimeInterval{};
  if (rtIsMissing(a) || rtIsMissing(b)) return 2;
  // Whole parts are compared, so 0.5 and 1.2 count as one apart. Equal or descending values stop
  // here, with the descriptor still zero-filled.
  if (std::floor(b) - std::floor(a) < 1) return 3;
  TimeInterval found{};
  bool ok = false;
  if (domain == kIvlDomainObs)
    ok = fitNamed(u"OBS", u"OBS", a, b, found);
  else if (domain == kIvlDomainDatetime)
    ok = inferDatetimes(a, b, found);
  else if (domain == kIvlDomainDate)
    ok = inferDays(a, b, found);
  // An unrecognised domain also ends here, as no branch set ok.
  if (!ok) {
    descriptor->domain = kIvlDomainNone;
    descriptor->kind = kIvlNone;
    descriptor->multiplier = 1;
    return 1;
  }
  *descriptor = found;
  if (info != nullptr) {
    ivlSeasonCycle(descriptor, a, &info->cycle, &info->seasonLength);
    // The short width is received only because the call delivers it; info keeps the full one.
    int16_t width = 0, shortWidth = 0;
    ivlDefaultFormat(descriptor, info->formatName, &info->formatNameLength, &width, &shortWidth);
    info->formatWidth = width;
  }
  return 0;
}
