// Reading numbers and tables back out of a procedure's text listing, for the end-to-end tests
// that compare two runs' listings or check a listed value against a reference.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace test_support {

// Every line of the listing that starts with `label`, as the number that follows it, in order.
inline std::vector<double> listingRowValues(const std::string& out, const std::string& label) {
  std::vector<double> values;
  for (size_t at = out.find("\n" + label); at != std::string::npos;
       at = out.find("\n" + label, at + 1))
    values.push_back(std::stod(out.substr(at + 1 + label.size())));
  return values;
}

// The text of every listed table with this title, from the title to the end of its rows.
inline std::vector<std::string> listingTables(const std::string& out, const std::string& title) {
  std::vector<std::string> found;
  for (size_t at = out.find(title); at != std::string::npos; at = out.find(title, at + 1)) {
    const size_t rule = out.find("\n---", at);
    if (rule == std::string::npos) break;
    const size_t end = std::min(out.find("\n\n", rule), out.find("\nNOTE:", rule));
    std::string table = out.substr(at, end - at);
    while (!table.empty() && table.back() == '\n') table.pop_back();
    found.push_back(table);
  }
  return found;
}

}  // namespace test_support
