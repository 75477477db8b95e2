// Expanding variable lists over a data set's variables.
#include "host/data/variable_lists.h"

#include <cctype>

namespace host {
namespace {

// A name split into its prefix and its trailing digits ("x01" -> "x", "01").
struct NumberedName {
  std::string prefix;
  std::string digits;
};

// Scans back from the end, so that just the last run of digits is cut off: "a1b02" gives "a1b" and
// "02". A name without a final digit gives empty digits, and "12" gives an empty prefix;
// numberedRange refuses both.
NumberedName splitNumbered(const std::string& name) {
  size_t cut = name.size();
  while (cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1]))) --cut;
  return {name.substr(0, cut), name.substr(cut)};
}

// Starts from a fresh result, so a refusal carries none of the names or indexes collected before
// it.
VariableListResult refused(std::string message) {
  VariableListResult result;
  result.ok = false;
  result.message = std::move(message);
  return result;
}

// Date and datetime columns count as numeric here, as their values are numbers too.
bool isNumeric(const DataColumn& column) { return column.kind != ColumnKind::kCharacter; }

// Position in column order, ignoring letter case; -1 when no column has the name.
int32_t indexOf(const DataSet& data, const std::string& name) {
  for (size_t c = 0; c < data.columns.size(); ++c)
    if (sameColumnName(data.columns[c].name, name)) return static_cast<int32_t>(c);
  return -1;
}

// The length test keeps a name shorter than the prefix out; a name equal to the prefix matches.
bool startsWithName(const std::string& name, const std::string& prefix) {
  return name.size() >= prefix.size() && sameColumnName(name.substr(0, prefix.size()), prefix);
}

VariableListResult numberedRange(const DataSet* data, const VariableListRequest& request) {
  const std::string rangeText = request.first + "-" + request.second;
  const NumberedName a = splitNumbered(request.first), b = splitNumbered(request.second);
  if (a.digits.empty() || b.digits.empty() || a.prefix.empty() ||
      !sameColumnName(a.prefix, b.prefix))
    return refused("the range " + rangeText +
                   " does not join two names of one prefix ending in numbers");
  // Fifteen digits, leading zeros included, always fit int64_t, so neither std::stoll nor the
  // count to - from + 1 below can overflow.
  if (a.digits.size() > 15 || b.digits.size() > 15)
    return refused("the numbers of the range " + rangeText + " are too long");
  const int64_t from = std::stoll(a.digits), to = std::stoll(b.digits);
  if (to < from)
    return refused("the range " + rangeText + " runs backwards: " + b.digits + " is smaller than " +
                   a.digits);
  // Checked before the loop, so that X1-X999999999 is refused without building a single name.
  if (to - from + 1 > request.maxCount)
    return refused("the range " + rangeText + " names " + std::to_string(to - from + 1) +
                   " variables, more than the " + std::to_string(request.maxCount) +
                   " a list may hold");
  // Numbers keep the first name's width when both endpoints are written with one width
  // (X01-X10), else they are written plainly.
  const size_t width = a.digits.size() == b.digits.size() ? a.digits.size() : 0;
  VariableListResult result;
  for (int64_t n = from; n <= to; ++n) {
    std::string digits = std::to_string(n);
    // X08-X10 has width 2, so 8 becomes "08" and 10 stays. X8-X10 has width 0 and gives X8, X9,
    // X10.
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    const std::string name = a.prefix + digits;
    if (data == nullptr) {
      result.names.push_back(name);
      continue;
    }
    const int32_t c = indexOf(*data, name);
    // One absent name refuses the whole range. The digits must match as written: a column X1 does
    // not stand in for X01.
    if (c < 0)
      return refused("the variable " + name + " of the range " + rangeText +
                     " is not on the data set");
    // The data set's spelling replaces the generated one, which has the letter case of the first
    // endpoint.
    result.variables.push_back(c);
    result.names.push_back(data->columns[static_cast<size_t>(c)].name);
  }
  return result;
}

}  // namespace

VariableListResult expandVariableList(const DataSet* data, const VariableListRequest& request) {
  // Handled before the null test because it is the one form that works without a data set; it also
  // checks maxCount itself.
  if (request.kind == VariableListKind::kNumberedRange) return numberedRange(data, request);
  if (data == nullptr) return refused("this variable list needs a data set");
  VariableListResult result;
  // Appends to both lists together, so that names[i] stays the name of column variables[i].
  auto add = [&](size_t c) {
    result.variables.push_back(static_cast<int32_t>(c));
    result.names.push_back(data->columns[c].name);
  };
  switch (request.kind) {
    case VariableListKind::kPositionalRange:
    case VariableListKind::kNumericRange:
    case VariableListKind::kCharacterRange: {
      const char* joint = request.kind == VariableListKind::kPositionalRange ? "--"
                          : request.kind == VariableListKind::kNumericRange  ? "-NUMERIC-"
                                                                             : "-CHARACTER-";
      const std::string rangeText = request.first + joint + request.second;
      const int32_t from = indexOf(*data, request.first), to = indexOf(*data, request.second);
      if (from < 0 || to < 0)
        return refused("the variable " + (from < 0 ? request.first : request.second) +
                       " of the range " + rangeText + " is not on the data set");
      if (to < from)
        return refused("the range " + rangeText + " runs backwards: " + request.second +
                       " comes before " + request.first + " on the data set");
      // Both endpoints belong to the range, but the kind filter applies to them too: with a
      // character column A, A-NUMERIC-C begins at the next numeric column. A range whose columns
      // are all filtered out gives an empty list, not a refusal.
      for (int32_t c = from; c <= to; ++c) {
        const DataColumn& column = data->columns[static_cast<size_t>(c)];
        if (request.kind == VariableListKind::kNumericRange && !isNumeric(column)) continue;
        if (request.kind == VariableListKind::kCharacterRange && isNumeric(column)) continue;
        add(static_cast<size_t>(c));
      }
      break;
    }
    case VariableListKind::kPrefix:
      for (size_t c = 0; c < data->columns.size(); ++c)
        if (startsWithName(data->columns[c].name, request.first)) add(c);
      // A prefix that matches nothing is refused, whereas the all-numeric and all-character forms
      // below accept an empty list.
      if (result.variables.empty())
        return refused("no variable of the data set begins with " + request.first);
      break;
    case VariableListKind::kAllNumeric:
    case VariableListKind::kAllCharacter:
      for (size_t c = 0; c < data->columns.size(); ++c)
        if (isNumeric(data->columns[c]) == (request.kind == VariableListKind::kAllNumeric)) add(c);
      break;
    // Reached by a number outside the enumeration that was cast to it.
    default:
      return refused("the variable list form " +
                     std::to_string(static_cast<int32_t>(request.kind)) + " is not known");
  }
  // These forms can't exceed the number of columns, so it is enough to count after collecting.
  if (static_cast<int64_t>(result.variables.size()) > request.maxCount)
    return refused("the list names " + std::to_string(result.variables.size()) +
                   " variables, more than the " + std::to_string(request.maxCount) +
                   " a list may hold");
  return result;
}

}  // namespace host
