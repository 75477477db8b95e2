#include "cli/outlier_inputs.h"

#include <algorithm>
#include <string>

#include "runtime/outlier_event.h"

namespace cli {

std::optional<std::vector<double>> outlierInputColumn(std::string_view name, int64_t length) {
  // The names are ASCII: a wider character cannot be part of one.
  std::u16string wide;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    wide.push_back(static_cast<char16_t>(c));
  }
  RtOutlierEvent outlier;
  if (!rtParseOutlierEventName(wide, &outlier)) return std::nullopt;
  std::vector<double> column(static_cast<size_t>(std::max<int64_t>(length, 0)));
  rtOutlierColumn(outlier.kind, outlier.observation - 1, outlier.duration,
                  static_cast<int64_t>(column.size()), column.data());
  return column;
}

}  // namespace cli
