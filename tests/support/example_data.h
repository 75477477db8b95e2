// Columns of the data sets in examples/data/ (a header line, then "date,value,..." rows): the
// classic series the numeric tests check published results on.
#pragma once

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

// The second column, optionally logged.
inline std::vector<double> exampleSeries(const std::string& file, bool logged = false) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/" + file);
  std::vector<double> values;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const double value = std::stod(line.substr(comma + 1));
    values.push_back(logged ? std::log(value) : value);
  }
  return values;
}

// The values of column `index` (1 the first after the date), empty cells left out: the data
// values of a series that ends before its inputs do.
inline std::vector<double> exampleColumn(const std::string& file, size_t index) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/" + file);
  std::vector<double> values;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    size_t start = 0;
    for (size_t k = 0; k < index && start != std::string::npos; ++k) {
      start = line.find(',', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    const std::string cell = line.substr(start, line.find(',', start) - start);
    if (!cell.empty()) values.push_back(std::stod(cell));
  }
  return values;
}

}  // namespace test_support
