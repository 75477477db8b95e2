// The active parameter vector of a fit with its starting and INIT values and restriction marks.
#include "procs/limdep/estimation/active_parameters.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "runtime/missing.h"

namespace limdep {

namespace {

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool hasInitValue(const RestrictName& name) {
  return name.kind != 0 && !rtIsMissing(name.value) && std::isfinite(name.value);
}

}  // namespace

void ldvCollectActiveParameters(const std::vector<ParameterRecord*>& list, RestrictionStore* store,
                                RestrictionActivity& activity, bool copyValues,
                                ActiveParameterVector& out) {
  std::vector<ParameterRecord*> active;
  for (ParameterRecord* p : list)
    if (p != nullptr && p->state == 0) active.push_back(p);
  const size_t n = active.size();
  if (!copyValues && out.values.size() == n) {
    // a candidate of variable selection keeps the slots it had
  } else {
    out.values.assign(n, 0.0);
  }
  out.records = active;
  out.names.clear();
  ldvResetRestrictNames(activity);
  for (size_t k = 0; k < n; ++k) {
    ParameterRecord& p = *active[k];
    if (copyValues) out.values[k] = p.value;
    p.valuePointer = &out.values[k];
    p.activeIndex = static_cast<int32_t>(k);
    out.names.push_back(p.name());
    if (store == nullptr) continue;
    ldvMarkRestrictParameter(*store, activity, p.name(), static_cast<int32_t>(k));
    if (!p.labelText.empty()) {
      ldvMarkRestrictParameter(*store, activity, p.labelText, static_cast<int32_t>(k));
      --activity.markedCount;  // a label names the same parameter again
    }
  }
  if (!copyValues || store == nullptr) return;
  // INIT values: those of names first, then those of correlation labels.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& [entry, index] : activity.active) {
      if (!hasInitValue(*entry) || index < 0 || size_t(index) >= n) continue;
      const bool isLabel = !active[size_t(index)]->labelText.empty() &&
                           entry->text == upperCase(active[size_t(index)]->labelText) &&
                           entry->text != upperCase(active[size_t(index)]->name());
      if (isLabel == (pass == 1)) out.values[size_t(index)] = entry->value;
    }
}

}  // namespace limdep
