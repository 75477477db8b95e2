// Typed record positions. A statement record keeps its flags and its value slots in two arrays,
// and one number may name a flag in one and a slot in the other. A procedure therefore names the
// positions of each statement as scoped enumerations, marks each one a flag table or a slot
// table, and the grammar builders and record readers below take only the kind they need.
#pragma once

#include <cstdint>
#include <type_traits>

#include "procs/common/grammar_builders.h"
#include "tidemark/host/procedure_abi.h"

namespace procs {

// Specialised to std::true_type for each enumeration of flag positions or of value slots.
template <class E>
struct IsFlagTable : std::false_type {};
template <class E>
struct IsSlotTable : std::false_type {};

// A scoped enumeration: it converts to no integer, so only the typed forms below accept it.
template <class E>
concept ScopedEnum = std::is_enum_v<E> && !std::is_convertible_v<E, int>;
template <class E>
concept FlagPosition = ScopedEnum<E> && IsFlagTable<E>::value;
template <class E>
concept SlotPosition = ScopedEnum<E> && IsSlotTable<E>::value;
template <class E>
concept RecordPosition = FlagPosition<E> || SlotPosition<E>;

// The number of a position, where the record's own layout (a lead slot, a loop over a run of
// flags) asks for it.
template <RecordPosition E>
constexpr int16_t positionOf(E position) {
  return static_cast<int16_t>(position);
}
// The position `k` places after `position` in the same table: the items of a run of flags that
// a list of keywords fills in order.
template <RecordPosition E>
constexpr E positionAfter(E position, int k) {
  return static_cast<E>(static_cast<int16_t>(position) + k);
}

// Whether a flag is set; a statement that was not given has none.
template <FlagPosition E>
bool flagSet(const ProcStatement* statement, E flag) {
  return statement != nullptr && procFlag(statement, positionOf(flag));
}

// Grammar builders over typed positions (the untyped forms are in grammar_builders.h).
template <FlagPosition E>
constexpr ProcOption flagOption(const char* names, E flag) {
  return flagOption(names, positionOf(flag));
}
template <SlotPosition E>
constexpr ProcOption numberOption(const char* names, E slot, double low = -kUnbounded,
                                  double high = kUnbounded) {
  return numberOption(names, positionOf(slot), low, high);
}
template <SlotPosition E>
constexpr ProcOption integerOption(const char* names, E slot, double low = 0,
                                   double high = kIntMax) {
  return integerOption(names, positionOf(slot), low, high);
}
template <SlotPosition E>
constexpr ProcOption textOption(const char* names, E slot) {
  return textOption(names, positionOf(slot));
}
template <SlotPosition E>
constexpr ProcOption dataSetOption(const char* names, E slot) {
  return dataSetOption(names, positionOf(slot));
}
template <SlotPosition E>
constexpr ProcOption intervalOption(const char* names, E slot) {
  return intervalOption(names, positionOf(slot));
}
template <SlotPosition E>
constexpr ProcOption listOption(const char* names, E slot, double low = -kUnbounded,
                                double high = kUnbounded) {
  return listOption(names, positionOf(slot), low, high);
}
template <SlotPosition E>
constexpr ProcOption listOption(const char* names, E slot, double low, double high, E altSlot) {
  return listOption(names, positionOf(slot), low, high, positionOf(altSlot));
}
template <SlotPosition E>
constexpr ProcOption groupsOption(const char* names, E slot, double low, double high) {
  return groupsOption(names, positionOf(slot), low, high);
}
template <SlotPosition E>
constexpr ProcOption groupsOption(const char* names, E slot, double low, double high, E altSlot) {
  return groupsOption(names, positionOf(slot), low, high, positionOf(altSlot));
}
template <size_t N, FlagPosition E>
constexpr ProcOption choiceOption(const char* names, const ProcChoice (&choices)[N], E aloneFlag) {
  return choiceOption(names, choices, positionOf(aloneFlag));
}
template <FlagPosition E>
constexpr ProcChoice choice(const char* names, E flag) {
  return choice(names, positionOf(flag));
}
template <FlagPosition F, SlotPosition E>
constexpr ProcChoice exclusiveChoice(const char* names, F flag, E slot, double constant) {
  return exclusiveChoice(names, positionOf(flag), positionOf(slot), constant);
}
template <SlotPosition E>
constexpr ProcChoice constantChoice(const char* names, E slot, double constant) {
  return constantChoice(names, positionOf(slot), constant);
}

}  // namespace procs
