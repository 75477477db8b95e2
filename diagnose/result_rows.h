// What the family diagnoses share for their result tables: the row field forms (counted names
// and fixed text fields), the session tables made on demand, named entries of a table, the
// texts of failure reasons, smoothing models and yes/no, the timing rows and the clock, the
// ascending sort that ranks candidates, and the table note a task issues when a row cannot be
// added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "diagnose/session_state.h"
#include "runtime/named_record_table.h"

// The field layout of a row type, for the generic table writers.
template <size_t N>
constexpr RtRecordLayout dgLayoutOf(const RtRecordField (&fields)[N]) {
  return {static_cast<int32_t>(N), fields};
}
constexpr int32_t dgFieldOffset(size_t offset) { return static_cast<int32_t>(offset); }

// A text field of a result row: int32 length, then N UTF-16 units, zero-padded.
template <int N>
struct DiagTextField {
  int32_t length;
  char16_t units[N];
};

// Puts text into a field, cut to its width.
void dgPutName(DiagCountedName* field, std::u16string_view text);
template <int N>
void dgPutText(DiagTextField<N>* field, std::u16string_view text) {
  const size_t count = text.size() < static_cast<size_t>(N) ? text.size() : static_cast<size_t>(N);
  field->length = static_cast<int32_t>(count);
  for (size_t i = 0; i < count; ++i) field->units[i] = text[i];
  for (size_t i = count; i < static_cast<size_t>(N); ++i) field->units[i] = 0;
}
std::u16string_view dgNameView(const DiagCountedName& name);

// A result table with named entries beside its rows (a family's main table keeps its INFO
// entry there). Made in place; not copied.
struct DiagNamedEntry {
  std::u16string name;
  std::vector<unsigned char> data;
};
struct DiagResultTable {
  NamedRecordTable rows{};
  std::vector<DiagNamedEntry> named;
};

// Adds a named entry: 0; -1 no memory; -2 a name of 32 or more units; -6 an entry of that
// name exists (compared without regard to case). A negative length: zero-terminated name.
int32_t dgTableAddNamed(DiagResultTable* table, const char16_t* name, int64_t length,
                        const void* data, int64_t size);
// The data of a named entry, or null.
const DiagNamedEntry* dgTableFindNamed(const DiagResultTable& table, std::u16string_view name);

// Makes a table in the session pool with its field layout (for the generic writers); 0 or -991.
int32_t dgTableCreate(DiagSessionState& s, NamedRecordTable* table, std::u16string_view name,
                      int32_t rowSize, const RtRecordLayout* layout);

// The session table of a result id (12..18), made on first demand with its row size and
// layout; null when it cannot be made. Safe to call from several tasks.
NamedRecordTable* dgSessionTable(DiagSessionState& s, int32_t resultId);
// The session table of a result id when it was made, else null.
NamedRecordTable* dgSessionTableIfMade(DiagSessionState& s, int32_t resultId);

// Timing row: the caller fills the leading 88 bytes (the series name), then the timer name
// and the seconds.
struct DiagTimingRow {
  DiagCountedName series;
  uint8_t lead[22];
  int16_t timerLength;
  char16_t timer[32];
  double seconds;
};
static_assert(sizeof(DiagTimingRow) == 168);
extern const RtRecordLayout kDgTimingLayout;
// 0, or -991 when the row cannot be added.
int32_t dgAddTimingRow(NamedRecordTable* table, DiagTimingRow* row, std::u16string_view timer,
                       double seconds);

// A clock reading: seconds and microseconds.
struct DiagClockStamp {
  uint64_t seconds = 0;
  uint64_t microseconds = 0;
};
// The clock of the session's timing service (zero without one).
DiagClockStamp dgClockNow(const DiagSessionState& s);
// Seconds since `since`; when `now` is given it receives the reading (the next stamp).
double dgElapsed(const DiagSessionState& s, const DiagClockStamp& since,
                 DiagClockStamp* now = nullptr);

// "OK", "Not Enough Data", ... for a failure reason; "Unknown" for other codes.
std::u16string_view dgFailureReasonText(int32_t code);
// "SIMPLE", "LINEAR", ... for a smoothing model code; "UNKNOWN" for other codes.
std::u16string_view dgEsmModelName(int32_t code);
// "YES" (1), "NO" (0), "" (-1), "Error" (other).
std::u16string_view dgYesNoText(int32_t value);
// The pruning code of an ARIMA test option: 0->0, 2->3, 4->4, 6->7, 8->2, 10->5, 12->6, else 1.
int32_t dgMapTestCode(int32_t code);
// Sorts values ascending and applies the same exchanges to `tags` (equal values keep their
// order among short segments).
void dgSortByValue(int64_t count, double* values, int32_t* tags);

// Issues the note that a row of `tableText` could not be added (the task goes on).
void dgTableNote(DiagSessionState& s, std::u16string_view tableText);
// Whether the message filter wants a message of the class and severity flags (1 error, 2
// warning, 4 note); true without a filter.
bool dgJournalWants(const DiagSessionState& s, int32_t messageClass, int32_t severityFlags);
// Issues catalogue message `id` with the series variable's name (and the text before it when
// given) to the session's journal, when the filter wants it.
void dgSeriesMessage(DiagSessionState& s, uint32_t id, int32_t severityFlags, int32_t messageClass,
                     std::u16string_view text = {});
