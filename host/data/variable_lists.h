// Variable lists of program statements: numbered ranges (X1-X5), positional ranges (A--B and
// its numeric and character forms A-NUMERIC-B, A-CHARACTER-B), name prefixes (X:) and all
// numeric or all character variables (_NUMERIC_, _CHARACTER_), expanded over a data set's
// variables in their order. A numbered range can also be expanded into names alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/data/data_set.h"

namespace host {

// The list forms, numbered as ProcVariableListKind.
enum class VariableListKind : int32_t {
  kNumberedRange = 2,
  kPositionalRange = 3,
  kNumericRange = 4,
  kCharacterRange = 5,
  kPrefix = 6,
  kAllNumeric = 7,
  kAllCharacter = 8,
};

struct VariableListRequest {
  VariableListKind kind = VariableListKind::kNumberedRange;
  std::string first;          // the first endpoint, or the prefix
  std::string second;         // the second endpoint of a range
  int64_t maxCount = 100000;  // a list longer than this is refused (names are never made)
};

struct VariableListResult {
  bool ok = true;
  std::string message;             // when not ok: one sentence
  std::vector<int32_t> variables;  // column indexes (empty when expanded without a data set)
  std::vector<std::string> names;  // as the data set spells them, or as generated
};

// Expands over `data`, or, when `data` is null, a numbered range into names alone.
VariableListResult expandVariableList(const DataSet* data, const VariableListRequest& request);

}  // namespace host
