// The host's message catalogue: the English text (a format for the host's UTF-16 formatter)
// of every message identifier that modules report, and the formatting of a message with its
// arguments. Host word 234 and the journals' report-status operation go through it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct CatalogueEntry {
  uint32_t id;
  std::u16string_view format;
};

// Every entry, sorted by identifier.
std::span<const CatalogueEntry> catalogueEntries();

// The format text of a message identifier; empty for an identifier the catalogue lacks.
std::u16string_view catalogueFormat(uint32_t messageId);

// Formats message `messageId` with `args` into `buffer` (capacity in units, including the
// terminating zero), with the statuses and buffer rules of formatUtf16. An identifier the
// catalogue lacks is written as "Message 0x%08X" with the identifier, and gives 0 when it fits.
int32_t formatCatalogueMessage(uint32_t messageId, char16_t* buffer, int64_t capacity,
                               int64_t* lengthOut, va_list args);

// As formatCatalogueMessage, into a string that grows to hold the whole text.
int32_t formatCatalogueMessageToString(uint32_t messageId, std::u16string& out, va_list args);

}  // namespace host
