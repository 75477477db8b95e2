// The second column of a data set in examples/data/ (a header line, then "date,value" rows),
// optionally logged: the classic series the numeric tests check published results on.
#pragma once

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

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

}  // namespace test_support
