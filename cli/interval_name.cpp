// Interval names given on the command line: parsed with the interval library, custom names
// looked up through the host's custom-interval service, failures said in words.
#include "cli/interval_name.h"

#include <fmt/core.h>

#include <algorithm>
#include <string_view>

#include "host/platform/host.h"
#include "interval/custom_intervals.h"
#include "interval/name_parser.h"
#include "tidemark/host/custom_interval_abi.h"

namespace cli {

std::string intervalName(const TimeInterval& d) {
  return host::toUtf8(
      std::u16string_view(d.name, static_cast<size_t>(std::max<int16_t>(d.nameLength, 0))));
}

namespace {

// Why a custom name could not be used, from the service's status for its table.
std::string customReason(int32_t status, std::string_view name) {
  switch (static_cast<uint32_t>(status)) {
    case kCustomIntervalNoFolder:
      return "no folder of interval tables is set (use --set INTERVALS=FOLDER or the "
             "environment variable TIDEMARK_INTERVALS)";
    case kCustomIntervalNoTable:
      return fmt::format("there is no interval table {}.csv in the interval-table folder", name);
    case kCustomIntervalBadTable:
      return "its interval table cannot be read (the line above says where)";
    case kCustomIntervalUnsorted:
      return "the rows of its interval table are not in ascending order";
    case kCustomIntervalOverlapping:
      return "the rows of its interval table overlap";
    case kCustomIntervalBadName:
      return "a custom interval name has 1 to 32 letters, digits or underscores";
    case kHostStatusInvalid:
      return "no custom-interval service is available";
    default:
      return fmt::format("the custom-interval service answered with status {:#x}",
                         static_cast<uint32_t>(status));
  }
}

}  // namespace

bool parseIntervalName(const std::string& text, TimeInterval& d, std::string& message) {
  const std::u16string name = host::toUtf16(text);
  d = TimeInterval{};
  d.kind = kIvlCustom;  // lets the parser ask the custom-interval service about unknown names
  ivlCustomServiceOfHost(&d.customService);
  const int32_t status = ivlParseName(name.data(), static_cast<int64_t>(name.size()), &d);
  if (status == kIvlOk) return true;
  std::string reason = ivlParseStatusText(status);
  if (status == kIvlUnknownName) {
    // Ask the service about the table of that name, for the precise reason.
    TimeInterval probe{};
    const size_t length = std::min<size_t>(name.size(), kIvlMaxNameLength);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), probe.name);
    probe.nameLength = static_cast<int16_t>(length);
    probe.multiplier = 1;
    CustomIntervalTable* table = nullptr;
    const int32_t tableStatus = ivlCustomTable(&probe, &table);
    if (tableStatus != 0) reason += "; as a custom interval: " + customReason(tableStatus, text);
  }
  message =
      fmt::format("the interval name \"{}\" is not valid: {} (status {})", text, reason, status);
  return false;
}

}  // namespace cli
