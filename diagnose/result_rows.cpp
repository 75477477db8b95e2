// The shared pieces of the result tables: field helpers, named entries, session tables made on
// demand, timing rows and the clock, the text tables, the ascending sort of candidates and the
// messages about the series.
#include "diagnose/result_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "diagnose/diag_extension.h"
#include "diagnose/unit_root_rows.h"
#include "runtime/messages.h"
#include "runtime/wide_text.h"

namespace {

// Serves the result tables of a diagnosis: it makes session tables on demand, fills names and
// timing rows, turns codes into text, ranks candidates and reports on the series. A result id is
// looked up in kSessionTables, and its position there is also the index into the session's tables,
// which are made and looked up under the session's tableMutex. For timings, a stamp from
// dgClockNow goes to dgElapsed, and the seconds it returns go to dgAddTimingRow. Messages pass
// dgJournalWants before they reach the journal, so a filter can silence them without the caller
// noticing.
constexpr RtRecordField kTimingFields[] = {
    {"SERIES", kRtFieldName, dgFieldOffset(offsetof(DiagTimingRow, series)), 0},
    {"TIMER", kRtFieldShortText, dgFieldOffset(offsetof(DiagTimingRow, timerLength)), 32},
    {"SECONDS", kRtFieldDouble, dgFieldOffset(offsetof(DiagTimingRow, seconds)), 0},
};

struct CodeText {
  int32_t code;
  std::u16string_view text;
};
// Several codes share a text (-4 and -70, -3 and -82, -8 and -74), so a text can't be mapped back
// to its code.
constexpr CodeText kFailureReasons[] = {
    {0, u"OK"},
    {-2, u"Not Enough Data"},
    {-3, u"Extreme Value"},
    {-4, u"Small Variance"},
    {-5, u"All Missing Obs"},
    {-6, u"Singularity"},
    {-7, u"Non Positive Obs"},
    {-8, u"Modeling Error"},
    {-70, u"Small Variance"},
    {-71, u"Not Causal"},
    {-72, u"Collinearity"},
    {-73, u"Not Improved"},
    {-74, u"Modeling Error"},
    {-75, u"Not One of Best"},
    {-76, u"Unstable Model"},
    {-77, u"May Not Converge"},
    {-78, u"Not Found"},
    {-81, u"All Same Values"},
    {-82, u"Extreme Value"},
    {-83, u"Insignificant"},
    {-84, u"Incorrect Sign"},
    {-85, u"X Model Failed"},
    {-86, u"Y Model Failed"},
    {-87, u"Many Missing Obs"},
    {-88, u"Improper Value"},
    {-991, u"Lack of Memory"},
    {-992, u"Bad Arguments"},
};
// The position is the model code, so 1 gives SIMPLE and 10 gives BESTS; inserting a name in the
// middle would shift every code after it.
constexpr std::u16string_view kEsmModelNames[] = {
    u"NONE",       u"SIMPLE",  u"LINEAR", u"DAMPTREND", u"DOUBLE", u"SEASONAL",
    u"ADDWINTERS", u"WINTERS", u"BEST",   u"BESTN",     u"BESTS",
};

struct SessionTableSpec {
  int32_t id;
  std::u16string_view name;
  int32_t rowSize;
  const RtRecordLayout* layout;
};
// The position of a row is its slot in the session's tables, while the id only finds that
// position. The REGAR tables reuse the row types and layouts of their plain counterparts and
// differ in id and name, so a layout change reaches both.
const SessionTableSpec kSessionTables[kDgSessionTableCount] = {
    {kDgResultTransform, u"Transform", sizeof(DiagTransformRow), &kDgTransformLayout},
    {kDgResultAdfSummary, u"ADFSummary", sizeof(DiagAdfSummaryRow), &kDgAdfSummaryLayout},
    {kDgResultDfTest, u"DFTest", sizeof(DiagDfTestRow), &kDgDfTestLayout},
    {kDgResultJointTest, u"JointTest", sizeof(DiagJointTestRow), &kDgJointTestLayout},
    {kDgResultRegarAdfSummary, u"REGARADFSummary", sizeof(DiagAdfSummaryRow), &kDgAdfSummaryLayout},
    {kDgResultRegarDfTest, u"REGARDFTest", sizeof(DiagDfTestRow), &kDgDfTestLayout},
    {kDgResultRegarJointTest, u"REGARJointTest", sizeof(DiagJointTestRow), &kDgJointTestLayout},
};

// Straight insertion for short segments: an element moves only past strictly greater ones.
void insertionSort(double* v, int32_t* tags, int64_t lo, int64_t hi) {
  for (int64_t i = lo + 1; i < hi; ++i) {
    const double key = v[i];
    const int32_t tag = tags[i];
    int64_t j = i - 1;
    // The strict comparison stops at an equal value, which keeps ties in order: 3, 1, 1 with tags
    // 0, 1, 2 becomes 1, 1, 3 with tags 1, 2, 0.
    while (j >= lo && v[j] > key) {
      v[j + 1] = v[j];
      tags[j + 1] = tags[j];
      --j;
    }
    v[j + 1] = key;
    tags[j + 1] = tag;
  }
}

// Returns the index of the middle value, not the value itself. For 5, 1, 3 the first test fails, 1
// > 3 fails and 5 > 3 holds, so the index of 3 comes back.
int64_t medianOfThree(const double* v, int64_t a, int64_t b, int64_t c) {
  if (v[a] < v[b]) return v[b] < v[c] ? b : (v[a] < v[c] ? c : a);
  return v[b] > v[c] ? b : (v[a] > v[c] ? c : a);
}

void swapAt(double* v, int32_t* tags, int64_t i, int64_t j) {
  std::swap(v[i], v[j]);
  std::swap(tags[i], tags[j]);
}

// Quicksort with a three-way partition (keys equal to the pivot gathered in the middle) and a
// median-of-three pivot (a ninther for segments above 40), insertion below 8 elements.
void sortSegment(double* v, int32_t* tags, int64_t lo, int64_t hi) {
  while (hi - lo >= 8) {
    const int64_t n = hi - lo;
    const int64_t mid = lo + n / 2;
    int64_t pivotAt;
    if (n > 40) {
      // Nine samples are spread over the segment. With lo = 0 and n = 48 the step is 6 and the
      // samples sit at 0, 6, 12, then 18, 24, 30, then 35, 41, 47; the median of the three medians
      // is the pivot.
      const int64_t step = n / 8;
      const int64_t a = medianOfThree(v, lo, lo + step, lo + 2 * step);
      const int64_t b = medianOfThree(v, mid - step, mid, mid + step);
      const int64_t c = medianOfThree(v, hi - 1 - 2 * step, hi - 1 - step, hi - 1);
      pivotAt = medianOfThree(v, a, b, c);
    } else {
      pivotAt = medianOfThree(v, lo, mid, hi - 1);
    }
    // The pivot is held by value because the exchanges below may move the element it came from.
    const double pivot = v[pivotAt];
    // During the scan [lo, lt) is below the pivot, [lt, i) equals it, [i, gt) is unread and [gt,
    // hi) is above it.
    int64_t lt = lo, i = lo, gt = hi;
    while (i < gt) {
      if (v[i] < pivot) {
        // What comes back from lt is either the element itself or one equal to the pivot, so i may
        // advance as well.
        swapAt(v, tags, lt++, i++);
      } else if (v[i] > pivot) {
        // The element brought in from gt has not been compared yet, so i stays where it is.
        swapAt(v, tags, i, --gt);
      } else {
        ++i;
      }
    }
    // Recurse into the smaller side, loop on the larger.
    if (lt - lo < hi - gt) {
      sortSegment(v, tags, lo, lt);
      lo = gt;
    } else {
      sortSegment(v, tags, gt, hi);
      hi = lt;
    }
  }
  insertionSort(v, tags, lo, hi);
}

int32_t slotOf(int32_t resultId) {
  for (int32_t i = 0; i < kDgSessionTableCount; ++i)
    if (kSessionTables[i].id == resultId) return i;
  return -1;
}

}  // namespace

// The layout keeps a pointer to kTimingFields, which is valid for the whole run because that array
// has static storage.
const RtRecordLayout kDgTimingLayout = dgLayoutOf(kTimingFields);

void dgPutName(DiagCountedName* field, std::u16string_view text) {
  const size_t count = std::min<size_t>(text.size(), 32);
  field->length = static_cast<int16_t>(count);
  // The unused units are zeroed so no earlier text remains in the row. A name of 32 units fills
  // the field without a terminator, so readers must go by the length.
  for (size_t i = 0; i < 32; ++i) field->units[i] = i < count ? text[i] : 0;
}

std::u16string_view dgNameView(const DiagCountedName& name) {
  // Clamping keeps the view inside the 32 units even if the stored length is negative or too
  // large. The view borrows the field's storage and must not outlive it.
  const int64_t length = std::clamp<int64_t>(name.length, 0, 32);
  return {name.units, static_cast<size_t>(length)};
}

int32_t dgTableAddNamed(DiagResultTable* table, const char16_t* name, int64_t length,
                        const void* data, int64_t size) {
  if (table == nullptr || name == nullptr || size < 0) return kDgsBadArguments;
  // The length is settled before the limit and the duplicate search, since both depend on it.
  if (length < 0) length = rtWideLength(name);
  if (length >= 32) return -2;
  for (const DiagNamedEntry& entry : table->named)
    if (rtWideEqualNoCase(entry.name.data(), static_cast<int64_t>(entry.name.size()), name,
                          length) != 0)
      return -6;
  try {
    // The entry is built completely before it joins the list, so running out of memory leaves the
    // table's entries as they were.
    DiagNamedEntry entry;
    entry.name.assign(name, static_cast<size_t>(length));
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Without data the entry still gets its full size, filled with zero bytes.
    if (bytes != nullptr)
      entry.data.assign(bytes, bytes + size);
    else
      entry.data.assign(static_cast<size_t>(size), 0);
    table->named.push_back(std::move(entry));
  } catch (...) {
    return -1;
  }
  return 0;
}

const DiagNamedEntry* dgTableFindNamed(const DiagResultTable& table, std::u16string_view name) {
  for (const DiagNamedEntry& entry : table.named)
    if (rtWideEqualNoCase(entry.name.data(), static_cast<int64_t>(entry.name.size()), name.data(),
                          static_cast<int64_t>(name.size())) != 0)
      return &entry;
  return nullptr;
}

int32_t dgTableCreate(DiagSessionState& s, NamedRecordTable* table, std::u16string_view name,
                      int32_t rowSize, const RtRecordLayout* layout) {
  if (table == nullptr) return kDgsBadArguments;
  // Any failure of the initialisation is reported as lack of memory, whatever its own status was.
  if (rtTableInit(table, s.pool, rowSize, name.data(), static_cast<int64_t>(name.size())) != 0)
    return kDgsOutOfMemory;
  table->layout = layout;
  return 0;
}

NamedRecordTable* dgSessionTable(DiagSessionState& s, int32_t resultId) {
  const int32_t slot = slotOf(resultId);
  if (slot < 0) return nullptr;
  // The lock spans both the test and the creation, so two tasks asking for the same table at once
  // can't both make it. It is released on return, before the caller uses the table.
  std::lock_guard<std::mutex> guard(s.tableMutex);
  NamedRecordTable& table = s.tables[static_cast<size_t>(slot)];
  // A null pool marks a table that has not been made yet; dgSessionTableIfMade relies on the same
  // mark.
  if (table.pool == nullptr) {
    const SessionTableSpec& spec = kSessionTables[slot];
    if (dgTableCreate(s, &table, spec.name, spec.rowSize, spec.layout) != 0) return nullptr;
  }
  return &table;
}

NamedRecordTable* dgSessionTableIfMade(DiagSessionState& s, int32_t resultId) {
  const int32_t slot = slotOf(resultId);
  if (slot < 0) return nullptr;
  std::lock_guard<std::mutex> guard(s.tableMutex);
  NamedRecordTable& table = s.tables[static_cast<size_t>(slot)];
  return table.pool != nullptr ? &table : nullptr;
}

int32_t dgAddTimingRow(NamedRecordTable* table, DiagTimingRow* row, std::u16string_view timer,
                       double seconds) {
  // A null table gives the same status as a failed add, so a caller can pass on the result of
  // dgSessionTable and test only once.
  if (table == nullptr || row == nullptr) return kDgsOutOfMemory;
  auto* bytes = reinterpret_cast<unsigned char*>(row);
  // Clearing starts at timerLength, so the leading 88 bytes filled by the caller survive, while
  // the rest of the row, padding included, is zero.
  std::memset(bytes + offsetof(DiagTimingRow, timerLength), 0,
              sizeof(DiagTimingRow) - offsetof(DiagTimingRow, timerLength));
  // One unit fewer than the field holds, so the timer text always ends with a zero.
  const size_t count = std::min<size_t>(timer.size(), 31);
  row->timerLength = static_cast<int16_t>(count);
  for (size_t i = 0; i < count; ++i) row->timer[i] = timer[i];
  row->seconds = seconds;
  return rtTableAddRow(table, row, 0) == 0 ? 0 : kDgsOutOfMemory;
}

DiagClockStamp dgClockNow(const DiagSessionState& s) {
  DiagClockStamp stamp;
  if (s.extension == nullptr || s.extension->timer == nullptr) return stamp;
  int64_t seconds = 0, micros = 0;
  s.extension->timer->now(s.extension->timer, &seconds, &micros);
  stamp.seconds = static_cast<uint64_t>(seconds);
  stamp.microseconds = static_cast<uint64_t>(micros);
  return stamp;
}

double dgElapsed(const DiagSessionState& s, const DiagClockStamp& since, DiagClockStamp* now) {
  const DiagClockStamp reading = dgClockNow(s);
  // The reading that ends this interval also starts the next one, so successive steps leave no gap
  // between them.
  if (now != nullptr) *now = reading;
  // Both stamps become doubles before the subtraction, because the unsigned microseconds could
  // wrap. From 10 s 900000 to 12 s 100000 the result is 12.1 - 10.9 = 1.2.
  return (static_cast<double>(reading.seconds) + static_cast<double>(reading.microseconds) * 1e-6) -
         (static_cast<double>(since.seconds) + static_cast<double>(since.microseconds) * 1e-6);
}

std::u16string_view dgFailureReasonText(int32_t code) {
  for (const CodeText& entry : kFailureReasons)
    if (entry.code == code) return entry.text;
  return u"Unknown";
}

std::u16string_view dgEsmModelName(int32_t code) {
  if (code >= 0 && code < static_cast<int32_t>(std::size(kEsmModelNames)))
    return kEsmModelNames[code];
  return u"UNKNOWN";
}

std::u16string_view dgYesNoText(int32_t value) {
  switch (value) {
    case 0:
      return u"NO";
    case 1:
      return u"YES";
    case -1:
      return u"";
    default:
      return u"Error";
  }
}

int32_t dgMapTestCode(int32_t code) {
  // The options add up as 2 for events, 4 for inputs and 8 for ARIMA terms, while the result is
  // the pruning code of the regressor selection. Thus 10 = 8 + 2 gives 5, events and ARIMA terms;
  // 14, all three, takes the default and gives 1, as does any unlisted value.
  switch (code) {
    case 0:
      return 0;
    case 2:
      return 3;
    case 4:
      return 4;
    case 6:
      return 7;
    case 8:
      return 2;
    case 10:
      return 5;
    case 12:
      return 6;
    default:
      return 1;
  }
}

void dgSortByValue(int64_t count, double* values, int32_t* tags) {
  if (count < 2 || values == nullptr || tags == nullptr) return;
  sortSegment(values, tags, 0, count);
}

bool dgJournalWants(const DiagSessionState& s, int32_t messageClass, int32_t severityFlags) {
  if (s.messageFilter == nullptr || s.messageFilter->wants == nullptr) return true;
  // Class 0 is presented to the filter as class 8.
  return s.messageFilter->wants(s.messageFilter, messageClass == 0 ? 8 : messageClass,
                                severityFlags, 1) != 0;
}

void dgSeriesMessage(DiagSessionState& s, uint32_t id, int32_t severityFlags, int32_t messageClass,
                     std::u16string_view text) {
  if (s.journal == nullptr || !dgJournalWants(s, messageClass, severityFlags)) return;
  // The flags are compared as whole values, not bit by bit: 1, 2 and 4 give severities 4, 3 and 2,
  // and a combination such as 3 falls to 1.
  const int32_t severity = severityFlags == 1   ? 4
                           : severityFlags == 2 ? 3
                           : severityFlags == 4 ? 2
                                                : 1;
  const std::u16string_view name = dgNameView(s.variableName);
  // The text decides how many arguments the message receives: the series name alone, or the text
  // and then the name, each as a length and a pointer. The catalogue message must expect the same
  // number and order.
  if (text.empty()) {
    rtReportStatus(s.journal, severity, static_cast<int32_t>(id), static_cast<int>(name.size()),
                   name.data());
  } else {
    rtReportStatus(s.journal, severity, static_cast<int32_t>(id), static_cast<int>(text.size()),
                   text.data(), static_cast<int>(name.size()), name.data());
  }
}

void dgTableNote(DiagSessionState& s, std::u16string_view tableText) {
  dgSeriesMessage(s, 0x85BFC807u, 4, 0x20000000, tableText);
}
