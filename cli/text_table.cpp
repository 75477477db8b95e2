// The text table printer.
#include "cli/text_table.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "runtime/missing.h"

namespace cli {

void TextTable::addColumn(std::string header, Align align) {
  headers_.push_back(std::move(header));
  aligns_.push_back(align);
}

void TextTable::addRow(std::vector<std::string> cells) {
  // Pads a short row with empty cells and cuts a long one, so every row has one cell per header
  // and print can read row[c] without a check. This holds only when all columns are added before
  // the first row.
  cells.resize(headers_.size());
  rows_.push_back(std::move(cells));
}

void TextTable::print(std::FILE* out) const {
  std::vector<size_t> widths(headers_.size());
  for (size_t c = 0; c < headers_.size(); ++c) {
    widths[c] = headers_[c].size();
    for (const auto& row : rows_) widths[c] = std::max(widths[c], row[c].size());
  }
  const auto printRow = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) line += "  ";
      // Pads to the column's width: at width 5, "ab" becomes "ab   " on the left and "   ab" on
      // the right.
      line += aligns_[c] == Align::kLeft ? fmt::format("{:<{}}", cells[c], widths[c])
                                         : fmt::format("{:>{}}", cells[c], widths[c]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    fmt::print(out, "{}\n", line);
  };
  fmt::print(out, "{}\n\n", title_);
  printRow(headers_);
  for (const auto& row : rows_) printRow(row);
  fmt::print(out, "\n");
}

std::string tableNumber(double value) {
  // Tested before formatting, so neither a missing value nor an infinity reaches the number
  // format; 1234567 prints as 1.23457e+06.
  if (rtIsMissing(value) || !std::isfinite(value)) return ".";
  return fmt::format("{:.6g}", value);
}

}  // namespace cli
