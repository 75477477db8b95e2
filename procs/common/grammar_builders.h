// Small constructors that keep a procedure's grammar tables readable: one line per option,
// saying its spellings, its kind, its record position and its bounds.
#pragma once

#include <cstdint>
#include <limits>

#include "tidemark/host/procedure_abi.h"

namespace procs {

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();
inline constexpr double kIntMax = 32767;

constexpr ProcOption makeOption(const char* names, uint8_t kind, int16_t flag, int16_t slot,
                                double low, double high) {
  ProcOption option{};
  option.names = names;
  option.kind = kind;
  option.flag = flag;
  option.slot = slot;
  option.low = low;
  option.high = high;
  option.altSlot = -1;
  return option;
}

constexpr ProcOption flagOption(const char* names, int16_t flag) {
  return makeOption(names, kProcFlag, flag, -1, 0, 0);
}
constexpr ProcOption numberOption(const char* names, int16_t slot, double low = -kUnbounded,
                                  double high = kUnbounded) {
  return makeOption(names, kProcNumber, -1, slot, low, high);
}
constexpr ProcOption integerOption(const char* names, int16_t slot, double low = 0,
                                   double high = kIntMax) {
  return makeOption(names, kProcInteger, -1, slot, low, high);
}
constexpr ProcOption textOption(const char* names, int16_t slot) {
  return makeOption(names, kProcText, -1, slot, 0, 0);
}
constexpr ProcOption dataSetOption(const char* names, int16_t slot) {
  return makeOption(names, kProcDataSet, -1, slot, 0, 0);
}
constexpr ProcOption intervalOption(const char* names, int16_t slot) {
  return makeOption(names, kProcInterval, -1, slot, 0, 0);
}
constexpr ProcOption listOption(const char* names, int16_t slot, double low = -kUnbounded,
                                double high = kUnbounded, int16_t altSlot = -1) {
  ProcOption option = makeOption(names, kProcNumberList, -1, slot, low, high);
  option.altSlot = altSlot;
  return option;
}
constexpr ProcOption groupsOption(const char* names, int16_t slot, double low, double high,
                                  int16_t altSlot = -1) {
  ProcOption option = makeOption(names, kProcGroups, -1, slot, low, high);
  option.altSlot = altSlot;
  return option;
}
// Choices after '='; `aloneFlag` >= 0 lets the keyword also stand alone, setting that flag.
template <size_t N>
constexpr ProcOption choiceOption(const char* names, const ProcChoice (&choices)[N],
                                  int16_t aloneFlag = -1) {
  ProcOption option = makeOption(names, kProcChoices, aloneFlag, -1, 0, 0);
  option.choices = choices;
  option.choiceCount = static_cast<int32_t>(N);
  option.valueOptional = aloneFlag >= 0;
  return option;
}
template <size_t N>
constexpr ProcOption subOptionsOption(const char* names, const ProcOption (&options)[N],
                                      int16_t flag = -1) {
  ProcOption option = makeOption(names, kProcSubOptions, flag, -1, 0, 0);
  option.subOptions = options;
  option.subOptionCount = static_cast<int32_t>(N);
  return option;
}

constexpr ProcChoice choice(const char* names, int16_t flag) {
  return ProcChoice{names, flag, -1, 0, nullptr, 0, nullptr, 0};
}
constexpr ProcChoice constantChoice(const char* names, int16_t slot, double constant) {
  return ProcChoice{names, -1, slot, constant, nullptr, 0, nullptr, 0};
}
// One of exclusive choices read as a flag (TYPE=TRIG or TYPE=DUMMY): the choice sets its flag
// and gives `slot` its own `constant` too, so that the parser refuses a second choice of the
// statement that gives the slot another.
constexpr ProcChoice exclusiveChoice(const char* names, int16_t flag, int16_t slot,
                                     double constant) {
  return ProcChoice{names, flag, slot, constant, nullptr, 0, nullptr, 0};
}
template <size_t N>
constexpr ProcChoice choiceWithList(const char* names, int16_t flag, const ProcChoice (&sub)[N]) {
  return ProcChoice{names, flag, -1, 0, sub, static_cast<int32_t>(N), nullptr, 0};
}
// A choice that may be followed by a bracketed list of options: METHOD=HALTON(NDRAW=50).
template <size_t N>
constexpr ProcChoice choiceWithOptions(const char* names, int16_t flag,
                                       const ProcOption (&options)[N]) {
  return ProcChoice{names, flag, -1, 0, nullptr, 0, options, static_cast<int32_t>(N)};
}
constexpr ProcOption itemsOption(const char* names, int16_t slot, int16_t flag = -1) {
  return makeOption(names, kProcItems, flag, slot, 0, 0);
}

// Options whose bracketed list may be left out (DISCRETE or DISCRETE(ORDER=DATA)); an '='
// before the bracket is allowed (SELECTVAR=(DIRECTION=BACKWARD)).
template <size_t N>
constexpr ProcOption optionalSubOptions(const char* names, const ProcOption (&options)[N],
                                        int16_t flag) {
  ProcOption option = subOptionsOption(names, options, flag);
  option.valueOptional = 1;
  return option;
}

template <size_t N>
constexpr ProcStatementGrammar statement(const char* names, const ProcOption (&options)[N],
                                         uint8_t lead = kProcLeadNone, int16_t leadSlot = -1,
                                         int16_t leadSlot2 = -1, uint8_t slash = 0) {
  return ProcStatementGrammar{
      names, lead, slash, leadSlot, leadSlot2, options, static_cast<int32_t>(N), nullptr};
}

}  // namespace procs
