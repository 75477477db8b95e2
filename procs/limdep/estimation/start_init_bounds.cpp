// INIT values and BOUNDS items applied to the starting values: a named start is replaced, then
// every start is moved inside the bounds its items give it.
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "procs/limdep/statements/restrict_items.h"
#include "procs/limdep/estimation/start_pass.h"
#include "procs/limdep/estimation/starting_values.h"

namespace limdep {

using namespace startpass;

int32_t ldvApplyInitAndBounds(const RestrictionStore* store, ModelSetup& setup) {
  if (store == nullptr) return 0;
  std::vector<std::string> upper(static_cast<size_t>(setup.parameters.count));
  for (int32_t k = 0; k < setup.parameters.count; ++k) {
    std::string name = setup.parameterAt(k)->name();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper[static_cast<size_t>(k)] = name;
  }
  const auto find = [&](const RestrictName* item) -> ParameterRecord* {
    if (item == nullptr || item->kind != 1) return nullptr;
    for (int32_t k = 0; k < setup.parameters.count; ++k)
      if (upper[static_cast<size_t>(k)] == item->text) return setup.parameterAt(k);
    return nullptr;
  };
  for (const RestrictName* item : store->inits) {
    ParameterRecord* p = find(item);
    if (p != nullptr && !std::isnan(item->value)) setValue(*p, item->value);
  }
  // Each item sets a bound on every name of one side from every number of the other.
  int32_t moved = 0;
  const auto clip = [&](const std::vector<RestrictName*>& names,
                        const std::vector<RestrictName*>& numbers, int32_t side) {
    for (const RestrictName* name : names) {
      ParameterRecord* p = find(name);
      if (p == nullptr) continue;
      for (const RestrictName* number : numbers) {
        if (number->kind != 0 || std::isnan(number->value)) continue;
        const double before = p->value;
        if (side <= 0 && p->value > number->value) setValue(*p, number->value);
        if (side >= 0 && p->value < number->value) setValue(*p, number->value);
        if (p->value != before) ++moved;
      }
    }
  };
  for (const BoundItem& item : store->bounds) {
    // side of the left names: -1 at most the right numbers, +1 at least them, 0 equal.
    const int32_t side = item.relation == 1 || item.relation == 3   ? -1
                         : item.relation == 2 || item.relation == 4 ? 1
                         : item.relation == 0                       ? 0
                                                                    : 2;
    if (side == 2) continue;
    clip(item.left, item.right, side);
    clip(item.right, item.left, -side);
  }
  return moved;
}

}  // namespace limdep
