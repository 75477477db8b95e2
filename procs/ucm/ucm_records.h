// Reading the statement records the host parser made: values, lists and words by their named
// slot positions (a flag position does not compile here).
#pragma once

#include <string>
#include <vector>

#include "procs/common/record_positions.h"
#include "tidemark/host/procedure_abi.h"

namespace ucm {

// Gives the statement readers checked access to the slots of a parsed statement. The typed readers
// start from recordValue, which turns an absent slot into null, and then test the value's kind
// before they interpret its number or pointer. An absent slot and one of an unsuitable kind both
// yield the fallback, an empty vector or null, so the caller cannot tell the two apart from the
// result.
template <procs::SlotPosition E>
inline const ProcValue* recordValue(const ProcStatement& statement, E slot) {
  const ProcValue& value = statement.values[procs::positionOf(slot)];
  return value.present ? &value : nullptr;
}
template <procs::SlotPosition E>
inline double recordNumber(const ProcStatement& statement, E slot, double fallback) {
  const ProcValue* value = recordValue(statement, slot);
  // The test excludes the two list kinds only, so the slot has to be one whose value carries a
  // number.
  return value != nullptr && value->kind != kProcVariableList && value->kind != kProcNumberList
             ? value->number
             : fallback;
}
template <procs::SlotPosition E>
inline std::vector<double> recordList(const ProcStatement& statement, E slot) {
  const ProcValue* value = recordValue(statement, slot);
  if (value == nullptr || value->kind != kProcNumberList) return {};
  const auto* numbers = static_cast<const double*>(value->pointer);
  return std::vector<double>(numbers, numbers + value->count);
}
template <procs::SlotPosition E>
inline std::vector<std::vector<double>> recordGroups(const ProcStatement& statement, E slot) {
  std::vector<std::vector<double>> groups;
  const ProcValue* value = recordValue(statement, slot);
  if (value == nullptr || value->kind != kProcGroups) return groups;
  const auto* group = static_cast<const ProcGroup*>(value->pointer);
  for (int32_t g = 0; g < value->count; ++g)
    groups.emplace_back(group[g].values, group[g].values + group[g].count);
  return groups;
}
template <procs::SlotPosition E>
inline std::vector<ProcWord> recordWords(const ProcStatement& statement, E slot) {
  const ProcValue* value = recordValue(statement, slot);
  if (value == nullptr || value->kind != kProcVariableList) return {};
  const auto* words = static_cast<const ProcWord*>(value->pointer);
  // The copied words still hold the record's text pointers, so they are usable only as long as
  // that text exists.
  return std::vector<ProcWord>(words, words + value->count);
}
template <procs::SlotPosition E>
inline const ProcWord* recordWord(const ProcStatement& statement, E slot) {
  // The word stays the record's own; readers that keep the pointer, as readEstimate does, depend
  // on the record staying alive.
  const ProcValue* value = recordValue(statement, slot);
  return value != nullptr && (value->kind == kProcText || value->kind == kProcDataSet ||
                              value->kind == kProcInterval)
             ? static_cast<const ProcWord*>(value->pointer)
             : nullptr;
}
inline bool statementIs(const ProcStatement& statement, const char* name) {
  return std::string(statement.name) == name;
}

}  // namespace ucm
