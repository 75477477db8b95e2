// The copy of a specification record's header, label and symbols.
#include "framework/spec_copy.h"

#include <algorithm>

#include "runtime/pool_array.h"

int32_t moCopySpecRecord(const SpecHeader* source, SpecHeader* target) {
  constexpr auto kNoMemory = static_cast<int32_t>(kHostStatusNoMemory);
  // Saved first because the structure assignment below overwrites every field, and these two must
  // stay the target's own.
  HostPool* pool = target->pool;
  void* body = target->body;
  *target = *source;
  target->pool = pool;
  target->body = body;
  // After the assignment the label and symbol fields still refer to the source's memory. They are
  // reset before anything can fail, so that the cleanup paths release only what was allocated
  // here.
  target->label = nullptr;
  target->symbolCount = 0;
  specInitSymbols(target);
  if (source->label != nullptr && source->labelLength > 0) {
    target->label = rtPoolArray<char16_t>(pool, source->labelLength);
    if (target->label == nullptr) {
      target->labelLength = 0;
      return kNoMemory;
    }
    std::copy_n(source->label, source->labelLength, target->label);
  }
  auto* from = const_cast<SpecHeader*>(source);  // the walk reads only
  for (SpecSymbol* symbol = specFirstSymbol(from); symbol != nullptr;
       symbol = specNextSymbol(from, symbol)) {
    auto* copy = rtPoolArray<SpecSymbol>(pool, 1);
    if (copy == nullptr) {
      // Undoes the symbols linked so far and then the label, leaving the target empty.
      specFreeSymbols(target);
      if (target->label != nullptr) pool->free(pool, target->label);
      target->label = nullptr;
      target->labelLength = 0;
      return kNoMemory;
    }
    *copy = *symbol;
    specLinkSymbol(target, copy);
  }
  // Set after the linking, so the source's count is what stands at the end.
  target->inputCount = source->inputCount;
  return 0;
}
