// Aligned text tables on standard output: a title, a header row and the rows, each column as
// wide as its widest cell, numbers to the right and texts to the left.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

enum class Align { kLeft, kRight };

class TextTable {
 public:
  explicit TextTable(std::string title) : title_(std::move(title)) {}

  void addColumn(std::string header, Align align = Align::kRight);
  // A row of as many cells as there are columns (missing cells print empty).
  void addRow(std::vector<std::string> cells);
  void print(std::FILE* out) const;

  const std::string& title() const { return title_; }
  const std::vector<std::string>& headers() const { return headers_; }
  const std::vector<Align>& aligns() const { return aligns_; }
  const std::vector<std::vector<std::string>>& rows() const { return rows_; }

 private:
  std::string title_;
  std::vector<std::string> headers_;
  std::vector<Align> aligns_;
  std::vector<std::vector<std::string>> rows_;
};

// A number as the tables show it: six significant digits, "." when missing or not finite.
std::string tableNumber(double value);

}  // namespace cli
