// Unique design-column names after the levelization has named the columns.
#include "procs/limdep/levelization/unique_column_names.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace limdep {

void effMakeColumnNamesUnique(DesignRowSpec* design, int32_t hostMaxNameLength) {
  std::vector<std::string>& names = design->columnNames;
  size_t longest = 0;
  // The longest name is measured before any renaming, so names that grow below do not raise the
  // limit.
  for (const std::string& name : names) longest = std::max(longest, name.size());
  const size_t digits = std::to_string(names.size() + 1).size();
  // With 9 columns, a longest name of 8 and a host maximum of 32, the count 10 has 2 digits and
  // the limit is min(32, 10) = 10.
  const size_t limit =
      std::min(static_cast<size_t>(std::max(hostMaxNameLength, 1)), longest + digits);
  // Uses of each name given out so far.
  std::unordered_map<std::string, int64_t> uses;
  uses.reserve(names.size());
  for (std::string& name : names) {
    auto [entry, added] = uses.try_emplace(name, 1);
    if (added) continue;
    const std::string base = name;
    std::string candidate;
    do {
      const std::string count = std::to_string(++entry->second);
      const size_t room = limit > count.size() ? limit - count.size() : 0;
      candidate = base.substr(0, std::min(base.size(), room)) + count;
    } while (uses.count(candidate) != 0);
    // The new name is registered as well, so a later column that already bears it is renamed in
    // turn: X, X, X2 becomes X, X2, X22.
    uses.emplace(candidate, 1);
    name = candidate;
    design->designOptions |= kDesignNamesUnique;
  }
}

}  // namespace limdep
