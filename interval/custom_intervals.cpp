// Custom intervals: reaching the service, fetching and checking tables, locating values by
// binary search, groups by index, stepping by groups and the largest season number.
#include "interval/custom_intervals.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "interval/interval_math.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(kHostStatusInvalid);

// Read access to a table with rows numbered from 1.
class Rows {
 public:
  // Keeps a reference, not a copy, so the table must outlive this object.
  explicit Rows(const CustomIntervalTable& table) : table_(table), n_(table.rowCount) {}

  int64_t count() const { return n_; }
  bool hasEnd() const { return table_.end != nullptr; }
  bool hasSeason() const { return table_.season != nullptr; }
  // `begin` and `end` do not check i: callers keep it within 1..n, and call `end` only when
  // `hasEnd` is true. `season` does check, and gives missing for a row outside the table or a
  // table without seasons.
  double begin(int64_t i) const { return table_.begin[i - 1]; }
  double end(int64_t i) const { return table_.end[i - 1]; }
  double season(int64_t i) const {
    return (hasSeason() && i >= 1 && i <= n_) ? table_.season[i - 1] : kRtMissing;
  }
  // The end of row i: end[i], or the day before the next row's begin, or missing for the
  // open last row of a table without ends.
  double rowEnd(int64_t i) const {
    if (hasEnd()) return end(i);
    return i < n_ ? minusOne(begin(i + 1)) : kRtMissing;
  }
  // Whether a scan from the first row can match row i, and its bounds.
  bool searchable(int64_t i) const {
    if (hasEnd()) return !rtIsMissing(begin(i)) && !rtIsMissing(end(i));
    // Without ends the last row is never searchable, because nothing closes it. `locate` deals
    // with values in that row after `findRow` has returned 0.
    return i < n_ && !rtIsMissing(begin(i)) && !rtIsMissing(begin(i + 1));
  }

  static double minusOne(double v) { return rtIsMissing(v) ? kRtMissing : v - 1; }
  static double plusOne(double v) { return rtIsMissing(v) ? kRtMissing : v + 1; }

 private:
  const CustomIntervalTable& table_;
  int64_t n_;
};

// The row a scan from row 1 would match, or 0. Rows are known to be in order and disjoint, so
// at most one row can match and a binary search over the searchable rows finds it.
int64_t findRow(const Rows& rows, double value) {
  int64_t lo = 1, hi = rows.count();
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    // A row that cannot be searched has no usable bounds to compare with, so the nearest
    // searchable row at or below mid decides the direction. With begins 0, 10, 20 and no ends,
    // value 12 matches row 2 (10..19) at once. Value 25 moves lo to 3, where row 3 is open and
    // nothing searchable is left, so the result is 0.
    int64_t k = mid;
    while (k >= lo && !rows.searchable(k)) --k;
    if (k < lo) {
      lo = mid + 1;  // rows lo..mid can match nothing
      continue;
    }
    if (value < rows.begin(k)) {
      hi = k - 1;
    } else if (value > rows.rowEnd(k)) {
      lo = mid + 1;  // rows k+1..mid are not searchable
    } else {
      return k;
    }
  }
  return 0;
}

// One group of `multiplier` rows, or a single row when the multiplier is 1. Fields start as
// missing, so a part that is never set is reported as missing.
struct Group {
  double index = kRtMissing;
  double begin = kRtMissing;
  double end = kRtMissing;
  double season = kRtMissing;
};

// The table of a descriptor, fetched and kept on first use; null when it cannot be had.
const CustomIntervalTable* tableOf(TimeInterval* d) {
  if (d == nullptr) return nullptr;
  if (d->customTable == nullptr) {
    CustomIntervalTable* table = nullptr;
    if (ivlCustomTable(d, &table) != 0 || table == nullptr) return nullptr;
    // Only the pointer is kept, and later calls return it without fetching or checking the table
    // again.
    d->customTable = table;
  }
  return d->customTable;
}

// Rounds up for either sign, for b above 0: ceilDiv(5, 3) is 2 and ceilDiv(-1, 3) is 0.
int64_t ceilDiv(int64_t a, int64_t b) { return -ivlFloorDiv(-a, b); }

// Gives the bounds of group k. Groups from 1 up to the open one are closed by table rows, the open
// group runs to plus infinity, and group 0 covers what lies before group 1. Any other index fails,
// as does a shift outside 0..m-1.
bool groupByIndex(const TimeInterval& d, const Rows& rows, double index, Group& out) {
  const int64_t m = d.multiplier < 1 ? 1 : d.multiplier;
  const int64_t s = d.shift;
  const int64_t n = rows.count();
  if (s >= m || s < 0) return false;
  int64_t k = 0;
  if (rtIsMissing(index)) {
    if (ivlMissingCode(index) != u'L') return false;
    // The last group is the one that holds row n: with n = 9, m = 3 and s = 1 it is ceil(8 / 3) =
    // 3.
    k = m == 1 ? n : ceilDiv(n - s, m);
  } else {
    // The bound keeps the cast below within 64 bits, and the negated form also refuses a NaN.
    if (!(std::fabs(index) < 4e18)) return false;
    k = static_cast<int64_t>(std::floor(index));
  }
  // Groups below 0 or beyond n + 2 lie past every period (first > n + m); refusing them here
  // also keeps m (k - 1) below the 64-bit range.
  if (k < 0 || k > n + 2) return false;
  // Group k holds rows first..last, and g is the first row of the open group. With m = 3 and s =
  // 1, group 1 is rows 2..4. For n = 10 with ends, rows 8..10 are complete and g is 11, just past
  // the table. Without ends row 10 is not closed, so g is 8 and group 3 is the open one.
  const int64_t first = m * (k - 1) + s + 1;
  const int64_t last = m * k + s;
  const int64_t g = rows.hasEnd() ? n + 1 - ivlFloorMod(n - s, m) : n - ivlFloorMod(n - 1 - s, m);
  out = Group{};
  out.index = static_cast<double>(k);
  // Both first and g are group starts, so first < g means that the whole group lies before g. In a
  // table without ends g is at most n, which is why row last + 1 exists for the begin read below.
  if (k >= 1 && first < g) {
    if (first < 1 || last > n) return false;
    out.begin = rows.begin(first);
    out.end = rows.hasEnd() ? rows.end(last) : Rows::minusOne(rows.begin(last + 1));
    // A season belongs to one row, so groups of several rows have none.
    out.season = (m == 1) ? rows.season(first) : kRtMissing;
    return true;
  }
  // Since both are group starts, only first == g gets in here. The group begins at its first row
  // if the table has it. If g is n + 1, it begins on the day after the last end.
  if (first >= g && first <= g + m - 1) {
    if (first <= 0)
      out.begin = kIvlMinusInfinity;
    else if (first > n)
      out.begin = rows.hasEnd() ? Rows::plusOne(rows.end(n)) : rows.begin(n);
    else
      out.begin = rows.begin(first);
    out.end = kIvlPlusInfinity;
    out.season = (m == 1 && first == n) ? rows.season(n) : kRtMissing;
    return true;
  }
  // Group 0 takes the s rows that the shift leaves in front of group 1, and all time before them.
  // With s = 0 it ends on the day before row 1; with s = 1 it ends where row 1 does.
  if (k == 0) {
    if (s > n || n < 1) return false;
    out.begin = kIvlMinusInfinity;
    if (s == 0)
      out.end = Rows::minusOne(rows.begin(1));
    else if (rows.hasEnd())
      out.end = rows.end(s);
    else
      out.end = s < n ? Rows::minusOne(rows.begin(s + 1)) : kIvlPlusInfinity;
    return true;
  }
  return false;
}

// Finds the group that holds a value: first the row, then the group of that row. A value in a gap
// between rows belongs to no group and fails.
bool locate(const TimeInterval& d, const Rows& rows, double value, Group& out) {
  const int64_t m = d.multiplier < 1 ? 1 : d.multiplier;
  const int64_t s = d.shift;
  const int64_t n = rows.count();
  if (rtIsMissing(value)) {
    switch (ivlMissingCode(value)) {
      case u'F':
        // The missing codes F and M name group 1 and group 0 directly. L is replaced by the begin
        // of the last row and then searched like any other value.
        return groupByIndex(d, rows, 1, out);
      case u'M':
        return groupByIndex(d, rows, 0, out);
      case u'L':
        if (n < 1 || rtIsMissing(rows.begin(n))) return false;
        value = rows.begin(n);
        break;
      default:
        return false;
    }
  }
  if (s >= m || s < 0) return false;
  Group row;
  if (const int64_t r = findRow(rows, value); r > 0) {
    row = {static_cast<double>(r), rows.begin(r), rows.rowEnd(r), rows.season(r)};
  } else {
    // No searchable row holds the value, so it may still lie past the last closed row or before
    // the first begin. Rows whose bounds are missing at either edge are skipped.
    int64_t lastEndRow = n;
    while (lastEndRow >= 1 && rtIsMissing(rows.rowEnd(lastEndRow))) --lastEndRow;
    int64_t firstBeginRow = 1;
    while (firstBeginRow <= n && rtIsMissing(rows.begin(firstBeginRow))) ++firstBeginRow;
    if (lastEndRow >= 1 && value > rows.rowEnd(lastEndRow)) {
      // With begins 0, 10, 20 and no ends, row 2 is the last closed row and ends at 19. Value 25
      // therefore gets index 3, begin 20 and the season of row 3. In a table with ends this
      // stretch is given no season.
      row.index = static_cast<double>(lastEndRow + 1);
      row.begin = rows.rowEnd(lastEndRow) + 1;
      row.end = kIvlPlusInfinity;
      row.season = rows.hasEnd() ? kRtMissing : rows.season(lastEndRow + 1);
    } else if (firstBeginRow <= n && value < rows.begin(firstBeginRow)) {
      // When row 1 has a begin, this is index 0, the same number `groupByIndex` gives to the time
      // before group 1.
      row.index = static_cast<double>(firstBeginRow - 1);
      row.begin = kIvlMinusInfinity;
      row.end = rows.begin(firstBeginRow) - 1;
      row.season = firstBeginRow > 1 ? rows.season(firstBeginRow - 1) : kRtMissing;
    } else {
      return false;  // a gap between rows, or no usable row
    }
  }
  // With a multiplier of 1 the row is already the group, so its bounds are used as found.
  if (m == 1) {
    out = row;
    return true;
  }
  // Row r lies in group ceil((r - s) / m). With m = 3 and s = 1, row 1 goes to group 0, row 4 to
  // group 1 and row 5 to group 2.
  const int64_t k = ceilDiv(static_cast<int64_t>(row.index) - s, m);
  return groupByIndex(d, rows, static_cast<double>(k), out);
}

// Clears the outputs before a look-up, so that a caller who ignores the failure status reads
// missing values. Null outputs are skipped here and in `store`.
void setMissing(double* a, double* b, double* c, double* e) {
  for (double* out : {a, b, c, e})
    if (out != nullptr) *out = kRtMissing;
}

void store(const Group& g, double* index, double* begin, double* end, double* season) {
  if (index != nullptr) *index = g.index;
  if (begin != nullptr) *begin = g.begin;
  if (end != nullptr) *end = g.end;
  if (season != nullptr) *season = g.season;
}

enum class Part { kBegin, kEnd, kSeason };

double partOf(const Group& g, Part part) {
  switch (part) {
    case Part::kBegin:
      return g.begin;
    case Part::kEnd:
      return g.end;
    case Part::kSeason:
      return g.season;
  }
  return kRtMissing;
}

// Moves n groups from the group of the date and returns one part of the group reached. A target
// that `groupByIndex` refuses gives missing.
double step(TimeInterval* d, double date, double n, Part part) {
  const CustomIntervalTable* table = tableOf(d);
  if (table == nullptr) return kRtMissing;
  const Rows rows(*table);
  // A missing n counts as no step for an ordinary date and for the codes L and I, but F and M
  // refuse it.
  const bool noStep = rtIsMissing(n) || n == 0;
  Group located;
  double target = 0;
  if (!rtIsMissing(date)) {
    if (!locate(*d, rows, date, located)) return kRtMissing;
    if (noStep) return partOf(located, part);
    // The floor also applies to negative steps: from group 5, n = -2 leads to group 3, while n =
    // -0.5 leads to group 4.
    target = located.index + std::floor(n);
  } else {
    const char16_t code = ivlMissingCode(date);
    if (code == u'F' || code == u'M') {
      if (rtIsMissing(n)) return kRtMissing;
      // F counts from group 1 and M from group 0, so no row has to be located.
      target = std::floor(n) + (code == u'F' ? 1 : 0);
    } else if (code == u'L' || code == u'I') {
      const int64_t count = rows.count();
      if (count < 1) return kRtMissing;
      const double at = code == u'L'    ? kIvlLastRow
                        : rows.hasEnd() ? Rows::plusOne(rows.end(count))
                                        : rows.begin(count);
      if (rtIsMissing(at) && code == u'I') return kRtMissing;
      if (!locate(*d, rows, at, located)) return kRtMissing;
      if (noStep) return partOf(located, part);
      if (code == u'I' && n > 0) return kRtMissing;
      target = located.index + std::floor(n);
    } else {
      return kRtMissing;
    }
  }
  Group result;
  if (!groupByIndex(*d, rows, target, result)) return kRtMissing;
  return partOf(result, part);
}

}  // namespace

// Asks the host for a named object, reads it as a provider and takes the service from the
// provider's `instance` call. The output is set to null first, so it stays null on each failure up
// to that call.
int32_t ivlCustomServiceOfHost(CustomIntervalService** service) {
  if (service == nullptr) return kInvalid;
  *service = nullptr;
  HostServices* host = rtHost();
  if (host == nullptr || host->namedValue == nullptr) return kInvalid;
  void* value = nullptr;
  int64_t size = sizeof value;
  const int32_t status =
      host->namedValue(host, kCustomIntervalValueName, 11, kNamedValueObject, &value, &size);
  if (status != 0 || value == nullptr) return kInvalid;
  auto* provider = static_cast<CustomIntervalProvider*>(value);
  if (provider->ops == nullptr || provider->ops->instance == nullptr) return kInvalid;
  *service = provider->ops->instance(provider, 0);
  return *service != nullptr ? 0 : kInvalid;
}

// Works in two calls on the service: `resolve` turns the name, multiplier and shift into a
// request, and `load` turns the request into a table. A nonzero status from either is passed on
// unchanged, and the output stays null.
int32_t ivlCustomTable(const TimeInterval* d, CustomIntervalTable** table) {
  if (d == nullptr || table == nullptr) return kInvalid;
  *table = nullptr;
  // The service of a table already held comes first, then the one in the descriptor; the host is
  // asked only when the chosen one is null.
  CustomIntervalService* service =
      d->customTable != nullptr ? d->customTable->service : d->customService;
  if (service == nullptr) {
    if (const int32_t status = ivlCustomServiceOfHost(&service); status != 0) return status;
  }
  if (service->ops == nullptr || service->ops->resolve == nullptr || service->ops->load == nullptr)
    return kInvalid;
  std::array<char16_t, 24> text{};
  CustomIntervalRequest request{};
  // The request points into this local buffer, so it is usable only until this function returns.
  request.text = text.data();
  int32_t unused1 = 0, unused2 = 0;
  if (const int32_t status = service->ops->resolve(service, d->name, d->nameLength, d->multiplier,
                                                   d->shift, &request, &unused1, &unused2);
      status != 0)
    return status;
  CustomIntervalTable* loaded = nullptr;
  if (const int32_t status = service->ops->load(service, request.text, request.length, &loaded);
      status != 0)
    return status;
  if (loaded == nullptr) return kInvalid;
  // `findRow` relies on ordered, disjoint rows, so the table is handed out only after it passes
  // this check.
  if (const int32_t status = ivlCheckCustomTable(loaded); status != 0) return status;
  *table = loaded;
  return 0;
}

// Begins and ends must each rise strictly, ignoring missing ones, and no complete row may start on
// or before the end of an earlier complete row. Gaps are allowed, and an empty table passes even
// with a null begin column.
int32_t ivlCheckCustomTable(const CustomIntervalTable* table) {
  if (table == nullptr || table->rowCount < 0 || (table->rowCount > 0 && table->begin == nullptr))
    return kInvalid;
  const Rows rows(*table);
  double lastBegin = 0, lastEnd = 0, lastRowEnd = 0;
  // The last values mean something only once their flag is set, so no day number has to serve as a
  // marker for "none yet".
  bool haveBegin = false, haveEnd = false, haveRow = false;
  for (int64_t i = 1; i <= rows.count(); ++i) {
    const double b = rows.begin(i);
    const double e = rows.hasEnd() ? rows.end(i) : kRtMissing;
    if (!rtIsMissing(b)) {
      if (haveBegin && b < lastBegin) return kIvlTableUnsorted;
      if (haveBegin && b == lastBegin) return kIvlTableOverlapping;
      lastBegin = b;
      haveBegin = true;
    }
    if (!rtIsMissing(e)) {
      if (haveEnd && e < lastEnd) return kIvlTableUnsorted;
      if (haveEnd && e == lastEnd) return kIvlTableOverlapping;
      lastEnd = e;
      haveEnd = true;
    }
    if (!rtIsMissing(b) && !rtIsMissing(e)) {
      if (e < b) return static_cast<int32_t>(kCustomIntervalBadTable);
      // Catches rows whose begins and ends both rise but which still overlap: after 0..9, a row
      // 5..25 passes the order tests and fails here because 5 <= 9.
      if (haveRow && b <= lastRowEnd) return kIvlTableOverlapping;
      lastRowEnd = e;
      haveRow = true;
    }
  }
  return 0;
}

int64_t ivlCustomBaseLength(const TimeInterval& d) {
  // The clamp keeps the index within the name even for a negative or oversized length. Trailing
  // digits and dots are then dropped, so "ABC3.2" gives 3 and a name made only of digits gives 0.
  int64_t length = std::clamp<int64_t>(d.nameLength, 0, kIvlMaxNameLength);
  while (length > 0 &&
         ((d.name[length - 1] >= u'0' && d.name[length - 1] <= u'9') || d.name[length - 1] == u'.'))
    --length;
  return length;
}

int32_t ivlCustomIsKnown(CustomIntervalService* service, const char16_t* name, int64_t length) {
  if (service == nullptr || service->ops == nullptr || service->ops->isKnown == nullptr ||
      name == nullptr || length <= 0)
    return 0;
  std::array<int64_t, 6> record{};
  // The service answers 0 for a known name, and the result is the interval kind rather than a
  // plain true. The record only gives the service somewhere to write and is not read.
  return service->ops->isKnown(service, name, length, record.data()) == 0 ? kIvlCustom : 0;
}

int32_t ivlCustomLocate(TimeInterval* d, double value, double* index, double* begin, double* end,
                        double* season) {
  setMissing(index, begin, end, season);
  const CustomIntervalTable* table = tableOf(d);
  if (table == nullptr) return -1;
  Group g;
  if (!locate(*d, Rows(*table), value, g)) return -1;
  store(g, index, begin, end, season);
  return 0;
}

// Unlike `ivlCustomLocate`, this takes a group number instead of a value, and a fraction in it is
// rounded down.
int32_t ivlCustomByIndex(TimeInterval* d, double index, double* begin, double* end,
                         double* season) {
  setMissing(nullptr, begin, end, season);
  const CustomIntervalTable* table = tableOf(d);
  if (table == nullptr) return -1;
  Group g;
  if (!groupByIndex(*d, Rows(*table), index, g)) return -1;
  store(g, nullptr, begin, end, season);
  return 0;
}

int32_t ivlCustomFirst(TimeInterval* d, double* begin, double* end, double* season) {
  return ivlCustomByIndex(d, 1, begin, end, season);
}

int32_t ivlCustomBeforeFirst(TimeInterval* d, double* begin, double* end, double* season) {
  return ivlCustomByIndex(d, 0, begin, end, season);
}

// Counts from a to b, so the result is negative when b lies in an earlier group and 0 when both
// share one. If either value cannot be located, the difference is missing.
double ivlIndexDifference(TimeInterval* d, double a, double b) {
  double ia = kRtMissing, ib = kRtMissing;
  if (ivlCustomLocate(d, a, &ia, nullptr, nullptr, nullptr) != 0) return kRtMissing;
  if (ivlCustomLocate(d, b, &ib, nullptr, nullptr, nullptr) != 0) return kRtMissing;
  return ib - ia;
}

// This and the two functions below make the same step and differ only in the part of the group
// they return.
double ivlCustomIncrementBegin(TimeInterval* d, double date, double n) {
  return step(d, date, n, Part::kBegin);
}

double ivlCustomIncrementEnd(TimeInterval* d, double date, double n) {
  return step(d, date, n, Part::kEnd);
}

double ivlCustomIncrementSeason(TimeInterval* d, double date, double n) {
  return step(d, date, n, Part::kSeason);
}

double ivlCustomMaxSeason(TimeInterval* d) {
  const CustomIntervalTable* table = tableOf(d);
  // Groups of several rows have no season, so a multiplier of 2 or more has no largest one. That
  // leaves a multiplier of 1, for which a shift of 1 or more is refused.
  if (table == nullptr || d->multiplier >= 2 || d->shift >= (d->multiplier < 1 ? 1 : d->multiplier))
    return kRtMissing;
  const Rows rows(*table);
  if (!rows.hasSeason() || rows.count() < 1) return kRtMissing;
  double best = kRtMissing;
  for (int64_t i = 1; i <= rows.count(); ++i) {
    const double s = rows.season(i);
    // Missing seasons are skipped, and the first one present replaces the missing start value. If
    // all are missing, so is the result.
    if (!rtIsMissing(s) && (rtIsMissing(best) || s > best)) best = s;
  }
  return best;
}
