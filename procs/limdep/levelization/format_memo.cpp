// Formatted CLASS texts, and the levels of numeric CLASS values, remembered by the bits of the
// numeric value they were written from.
#include <bit>
#include <cstring>

#include "procs/limdep/levelization/levelize_context.h"

namespace limdep {

namespace {

// Whether what the memo holds was written by the context's format for its design at today's
// level widths; if not it is forgotten and laid out anew.
void holdFor(const LevelizeContext& context, FormatMemo* memo) {
  const DesignRowSpec& design = *context.design;
  const size_t classes = design.classTable.size();
  bool same = memo->routine == context.format && memo->routineContext == context.formatContext &&
              memo->design == context.design && memo->widths.size() == classes;
  for (size_t i = 0; same && i < classes; ++i)
    same = memo->widths[i] == design.classTable[i].levelWidth;
  if (same) return;
  memo->routine = context.format;
  memo->routineContext = context.formatContext;
  memo->design = context.design;
  memo->widths.resize(classes);
  for (size_t i = 0; i < classes; ++i) memo->widths[i] = design.classTable[i].levelWidth;
  memo->known.assign(classes, {});
  memo->texts.assign(classes, {});
}

// The memo's record of CLASS variable `i`, forgotten first when the memo was kept for another
// design or format, or the variable's level list has changed.
LevelMemo::Variable& levelsOf(LevelizeContext* context, size_t i) {
  LevelMemo& memo = context->levelMemo;
  const DesignRowSpec& design = *context->design;
  if (memo.design != &design || memo.routine != context->format ||
      memo.routineContext != context->formatContext ||
      memo.variables.size() != design.classTable.size()) {
    memo.design = &design;
    memo.routine = context->format;
    memo.routineContext = context->formatContext;
    memo.variables.assign(design.classTable.size(), {});
  }
  LevelMemo::Variable& variable = memo.variables[i];
  const DesignVariable& held = design.classTable[i];
  if (variable.list != held.levels.sortedTexts || variable.levelCount != held.levels.levelCount ||
      variable.levelWidth != held.levelWidth) {
    variable.list = held.levels.sortedTexts;
    variable.levelCount = held.levels.levelCount;
    variable.levelWidth = held.levelWidth;
    variable.known.clear();
  }
  return variable;
}

}  // namespace

int32_t effRememberedNumericLevel(LevelizeContext* context, size_t classIndex, double number,
                                  char* formatted) {
  LevelMemo::Variable& memo = levelsOf(context, classIndex);
  const auto bits = std::bit_cast<uint64_t>(number);
  for (const LevelMemo::Known& known : memo.known)
    if (known.bits == bits) return known.level;
  DesignVariable& variable = context->design->classTable[classIndex];
  effFormatRememberedClassValue(*context, classIndex, number, nullptr, 0, &context->formatMemo,
                                formatted);
  const int32_t level = effFindLevelByText(&variable.levels, formatted);
  if (memo.known.size() < LevelMemo::kValuesPerVariable) memo.known.push_back({bits, level});
  return level;
}

int32_t effFormatRememberedClassValue(const LevelizeContext& context, size_t classIndex,
                                      double number, const char* text, int32_t textLength,
                                      FormatMemo* memo, char* formatted) {
  const DesignVariable& variable = context.design->classTable[classIndex];
  if (variable.type != 1 || context.formatReadsRow != 0)
    return effFormatClassValue(context, variable, number, text, textLength, &memo->scratch,
                               formatted);
  holdFor(context, memo);
  const auto width = static_cast<size_t>(variable.levelWidth);
  auto& known = memo->known[classIndex];
  std::string& texts = memo->texts[classIndex];
  const auto bits = std::bit_cast<uint64_t>(number);
  if (const auto at = known.find(bits); at != known.end()) {
    std::memcpy(formatted, texts.data() + at->second.at, width);
    return at->second.written;
  }
  const int32_t written =
      effFormatClassValue(context, variable, number, text, textLength, &memo->scratch, formatted);
  if (known.size() < kRememberedValuesPerVariable) {
    known.emplace(bits, FormatMemo::Known{written, texts.size()});
    texts.append(formatted, width);
  }
  return written;
}

}  // namespace limdep
