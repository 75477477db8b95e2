// The message tables of the intermittent demand engine's statuses.
#include "engines/idm/idm_messages.h"

#include <algorithm>
#include <iterator>

#include "runtime/messages.h"

namespace {

// Turns engine statuses into host messages in two stages: a lookup maps the status to an
// identifier and severity, and a reporter sends it to the sink. The lookups share a linear search
// over constant tables and differ in what an unlisted status gives. An identifier of 0 means there
// is nothing to report, and the reporting functions test for it before they touch the sink. No
// state is kept between calls, so they may run in any order.
constexpr int32_t kWarning = 3;
constexpr int32_t kError = 4;

// Identifiers in the tables go up in steps of two, because the number after each bare one belongs
// to its named form: 0x833FD841 is followed by 0x833FD842. A new row must leave that number free.
struct Row {
  int32_t status;
  uint32_t bare;
  int32_t severity;
};

constexpr Row kFitRows[] = {
    {-1, 0x833FD83F, kError},    {-10, 0x833FD841, kWarning}, {-11, 0x833FD843, kWarning},
    {-12, 0x833FD845, kWarning}, {-20, 0x833FD847, kWarning}, {-30, 0x833FD849, kWarning},
    {-31, 0x833FD84B, kWarning}, {-32, 0x833FD84D, kWarning}, {-33, 0x833FD84F, kWarning},
    {-35, 0x833FD851, kWarning}, {-36, 0x833FD853, kWarning}, {-37, 0x833FD855, kWarning},
    {-38, 0x833FD857, kWarning}, {-40, 0x833FD859, kWarning}, {-41, 0x833FD85B, kWarning},
    {-42, 0x833FD85D, kWarning}, {-43, 0x833FD85F, kWarning}, {-45, 0x833FD861, kWarning},
    {-46, 0x833FD863, kWarning}, {-47, 0x833FD865, kWarning}, {-48, 0x833FD867, kWarning},
    {-50, 0x833FD869, kWarning}, {-51, 0x833FD86B, kWarning}, {-52, 0x833FD86D, kWarning},
    {-53, 0x833FD86F, kWarning}, {-55, 0x833FD871, kWarning}, {-56, 0x833FD873, kWarning},
    {-57, 0x833FD875, kWarning}, {-58, 0x833FD877, kWarning}, {-13, 0x833FD879, kWarning},
    {-60, 0x833FD87B, kWarning}, {-61, 0x833FD87D, kWarning},
};
// Covers the gaps in kFitRows, such as -14, and any status of 3 or above, so an unknown fit status
// still reports a warning.
constexpr uint32_t kFitOther = 0x833FD87F;

// Has no fallback identifier: a status not listed here, -12 for example, reports nothing.
constexpr Row kDemandRows[] = {
    {-1, 0x833FD829, kError},    {-10, 0x833FD82B, kError},   {-11, 0x833FD82D, kError},
    {-20, 0x833FD82F, kWarning}, {-21, 0x833FD831, kWarning}, {-22, 0x833FD833, kWarning},
    {-23, 0x833FD835, kWarning}, {-24, 0x833FD837, kWarning}, {-30, 0x833FD839, kWarning},
};

constexpr Row kSpecRows[] = {
    {-5, 0x833FD809, kError},  {-6, 0x833FD80B, kError},  {-7, 0x833FD80D, kError},
    {-8, 0x833FD80F, kError},  {-10, 0x833FD811, kError}, {-11, 0x833FD813, kError},
    {-12, 0x833FD815, kError}, {-13, 0x833FD817, kError}, {-15, 0x833FD801, kError},
    {-16, 0x833FD803, kError}, {-17, 0x833FD805, kError}, {-18, 0x833FD807, kError},
    {-20, 0x833FD819, kError}, {-23, 0x833FD81B, kError}, {-24, 0x833FD81D, kError},
    {-25, 0x833FD81F, kError}, {-30, 0x833FD821, kError}, {-40, 0x833FD823, kError},
};
// Also the marker by which idmSpecStatusToMessage recognises an unlisted status, so no row of
// kSpecRows may use this identifier.
constexpr uint32_t kSpecOther = 0x833FD825;
constexpr uint32_t kSpecGeneral = 0x833FD827;

template <size_t N>
const Row* find(const Row (&rows)[N], int32_t status) {
  const Row* row = std::find_if(std::begin(rows), std::end(rows),
                                [status](const Row& r) { return r.status == status; });
  return row != std::end(rows) ? row : nullptr;
}

// The bare identifier without arguments, or the named one with (length, name).
void report(HostMessageSink* sink, const IdmMessage& message, const char16_t* name,
            int32_t length) {
  // The callers' return values do not depend on the sink, so a null one drops the text but not the
  // count.
  if (sink == nullptr) return;
  if (name != nullptr && length != 0) {
    rtReportStatus(sink, message.severity, static_cast<int32_t>(message.bare + 1), length, name);
  } else {
    rtReportStatus(sink, message.severity, static_cast<int32_t>(message.bare));
  }
}

}  // namespace

IdmMessage idmStatusMessage(int32_t status) {
  if (status >= 0 && status <= 2) return {0, 0};
  if (const Row* row = find(kFitRows, status)) return {row->bare, row->severity};
  return {kFitOther, kWarning};
}

IdmMessage idmDemandStatusMessage(int32_t status) {
  if (const Row* row = find(kDemandRows, status)) return {row->bare, row->severity};
  return {0, 0};
}

IdmMessage idmSpecStatusMessage(int32_t status) {
  if (status >= 0) return {0, 0};
  if (const Row* row = find(kSpecRows, status)) return {row->bare, row->severity};
  return {kSpecOther, kError};
}

int32_t idmStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                           int32_t length) {
  const IdmMessage message = idmStatusMessage(status);
  if (message.bare == 0) return 0;
  report(sink, message, name, length);
  return 1;
}

int32_t idmDemandStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* first,
                                 int32_t firstLength, const char16_t* second,
                                 int32_t secondLength) {
  const IdmMessage message = idmDemandStatusMessage(status);
  if (message.bare == 0) return 0;
  const bool useFirst = status == -10 || status == -11;
  report(sink, message, useFirst ? first : second, useFirst ? firstLength : secondLength);
  return 1;
}

int32_t idmSpecStatusToMessage(HostMessageSink* sink, int32_t status, const char16_t* name,
                               int32_t length) {
  const IdmMessage message = idmSpecStatusMessage(status);
  if (message.bare == 0) return 0;
  report(sink, message, name, length);
  // A status outside the table gets its single message and 90; -5 gets 0x833FD809, then the
  // general error under the same name, and 2.
  if (message.bare == kSpecOther) return 90;
  report(sink, IdmMessage{kSpecGeneral, kError}, name, length);
  return 2;
}
