// The definition checks of a compiled program: for each symbol read, whether the data set, a
// keyword statement, an initial value or an earlier assignment gives it a value.
#include "host/compiler/definition_checks.h"

#include <algorithm>
#include <limits>

namespace host {
namespace {

constexpr size_t kNever = std::numeric_limits<size_t>::max();

constexpr uint8_t kObservationData28 = 0x10;  // a procedure's mark: counts as observation data

bool givenFromOutside(const SymbolTable& symbols, const CompiledProgram& program, int32_t slot) {
  const SymbolEntry& entry = symbols.at(slot);
  const auto s = static_cast<size_t>(slot);
  return entry.record.dataVariable > 0 || entry.declared ||
         (entry.record.attribute28 & kObservationData28) != 0 ||
         (s < program.slots.size() && program.slots[s].retained);
}

bool shareLoop(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  return std::any_of(a.begin(), a.end(),
                     [&](int32_t loop) { return std::find(b.begin(), b.end(), loop) != b.end(); });
}

}  // namespace

std::vector<UndefinedUse> findUndefinedUses(const SymbolTable& symbols,
                                            const CompiledProgram& program,
                                            const std::vector<ProgramAccess>& accesses) {
  const auto slots = static_cast<size_t>(symbols.size());
  // The first assignment of each slot, as an index into `accesses`.
  std::vector<size_t> firstWrite(slots, kNever);
  for (size_t k = 0; k < accesses.size(); ++k) {
    const auto s = static_cast<size_t>(accesses[k].slot);
    if (accesses[k].write && s < slots && firstWrite[s] == kNever) firstWrite[s] = k;
  }
  // Whether each slot has a value from outside. An array counts through its elements: it has
  // a value when any element has one, and it is first assigned when any element is. A store
  // by a computed subscript is recorded for the array and may assign any element.
  std::vector<bool> outside(slots, false);
  for (size_t s = 0; s < slots; ++s)
    outside[s] = givenFromOutside(symbols, program, static_cast<int32_t>(s));
  for (size_t s = 0; s < slots && s < program.slots.size(); ++s) {
    if (!program.slots[s].array) continue;
    const size_t wholeArray = firstWrite[s];
    for (const int32_t element : program.slots[s].elements) {
      const auto e = static_cast<size_t>(element);
      if (e >= slots) continue;
      firstWrite[e] = std::min(firstWrite[e], wholeArray);
      outside[s] = outside[s] || outside[e];
      firstWrite[s] = std::min(firstWrite[s], firstWrite[e]);
    }
  }
  std::vector<bool> reported(slots, false);
  std::vector<UndefinedUse> found;
  for (size_t k = 0; k < accesses.size(); ++k) {
    const ProgramAccess& access = accesses[k];
    const auto s = static_cast<size_t>(access.slot);
    if (access.write || s >= slots || reported[s]) continue;
    const size_t write = firstWrite[s];
    if (outside[s] || (write != kNever && write < k)) continue;
    if (write != kNever && shareLoop(access.loops, accesses[write].loops)) continue;
    reported[s] = true;
    found.push_back(UndefinedUse{access.slot, write == kNever, access.line, access.column});
  }
  return found;
}

std::string undefinedUseText(const SymbolTable& symbols, const UndefinedUse& use) {
  const std::string& name = symbols.at(use.slot).name;
  if (use.neverAssigned)
    return "the symbol " + name +
           " is used in the programming statements but nothing gives it a value: the "
           "program does not assign it, it is no variable of the input data set and no "
           "statement of the procedure names it";
  return "the symbol " + name +
         " is used in the programming statements before its first assignment, so it is missing "
         "there";
}

}  // namespace host
