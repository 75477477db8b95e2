// The evaluation of one observation: its CLASS values become level indices, its continuous
// values are copied, each design effect gets its cell (the product of its continuous members and
// the row of its observed level combination), and a word of status bits says whether and why the
// observation cannot be used.
#include <algorithm>
#include <cstring>

#include "procs/limdep/levelization/levelize_context.h"

namespace limdep {

namespace {

// `bytes` names the mask's member (classVariables, effects or continuous): the mask's own string
// is read in place, none is copied for an observation.
bool maskedOut(const DesignMask* mask, std::string DesignMask::*bytes, size_t index) {
  if (mask == nullptr || mask->active != '1') return false;
  const std::string& flags = mask->*bytes;
  return index < flags.size() && flags[index] == '0';
}

// Compares the observation's levels with one table row (crossed then nested levels): the nested
// part first, then the crossed part, level by level.
int32_t compareRow(const DesignEffect& effect, const int32_t* observed, const int32_t* row) {
  const size_t crossed = effect.crossed.size();
  const size_t width = crossed + effect.nested.size();
  for (size_t j = crossed; j < width; ++j)
    if (observed[j] != row[j]) return observed[j] < row[j] ? -1 : 1;
  for (size_t j = 0; j < crossed; ++j)
    if (observed[j] != row[j]) return observed[j] < row[j] ? -1 : 1;
  return 0;
}

// The row of the observation's combination, or the row count when it is not in the table.
int32_t findCombination(const DesignEffect& effect, const std::vector<int32_t>& table, int32_t rows,
                        const int32_t* observed) {
  const auto width = static_cast<int64_t>(effect.crossed.size() + effect.nested.size());
  const auto rowAt = [&](int64_t r) { return table.data() + r * width; };
  if (rows == 0) return 0;
  // The last and the first rows are tried before the bisection.
  if (compareRow(effect, observed, rowAt(rows - 1)) == 0) return rows - 1;
  if (compareRow(effect, observed, rowAt(0)) == 0) return 0;
  int64_t low = 0;
  int64_t high = rows - 1;
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    const int32_t c = compareRow(effect, observed, rowAt(middle));
    if (c == 0) return static_cast<int32_t>(middle);
    (c < 0 ? high : low) = middle;
  }
  return rows;
}

// The usage mask: every effect, and per effect its continuous and CLASS variables and its
// constructed members (with the variables they read), and every CLASS response.
void buildUsageMask(LevelizeContext* context) {
  const DesignRowSpec& design = *context->design;
  DesignMask& mask = context->usageMask;
  mask.active = '0';
  mask.effects.assign(design.effects.size(), '1');
  mask.constructed.assign(static_cast<size_t>(std::max(design.constructedCount, 0)), '0');
  mask.continuous.assign(design.continuousTable.size(), '0');
  mask.classVariables.assign(design.classTable.size(), '0');
  const auto mark = [](std::string& bytes, int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < bytes.size())
      bytes[static_cast<size_t>(index)] = '1';
  };
  const ConstructedObservationHook& hook = context->constructedMembers;
  for (const DesignEffect& effect : design.effects) {
    for (int32_t k : effect.continuous) mark(mask.continuous, k);
    for (int32_t c : effect.combined) mark(mask.classVariables, c);
    for (int32_t c : effect.classVariables) mark(mask.classVariables, c);
    for (int32_t r : effect.constructed) {
      if (static_cast<size_t>(r) >= mask.constructed.size()) mask.constructed.resize(r + 1, '0');
      mark(mask.constructed, r);
    }
    if (hook.markUsage != nullptr && !effect.constructed.empty())
      hook.markUsage(hook.context, effect, mask);
  }
  for (int32_t c : context->responseClass) mark(mask.classVariables, c);
  context->usageMaskBuilt = true;
  context->usageMaskDesign = &design;
}

// Whether a design effect's members are all usable when some value is missing: its constructed
// members pass their check (which judges their CLASS members) and its own crossed and nested
// CLASS variables have levels.
bool effectUsable(LevelizeContext* context, const DesignEffect& effect, int32_t index) {
  const ConstructedObservationHook& hook = context->constructedMembers;
  if (!effect.constructed.empty() && hook.checkMembers != nullptr) {
    int32_t scratch = 0;
    if (hook.checkMembers(hook.context, *context, index, &scratch) == 0) return false;
  }
  for (int32_t c : effect.combined)
    if (context->rows.levelIndex[static_cast<size_t>(c)] < 0) return false;
  return true;
}

}  // namespace

void effLinkResponseLevels(LevelizeContext* context) {
  const DesignRowSpec& design = *context->design;
  context->responseClass.assign(context->responseVariables.size(), -1);
  for (size_t r = 0; r < context->responseVariables.size(); ++r)
    for (size_t i = 0; i < design.classTable.size(); ++i)
      if (context->responseVariables[r] > 0 &&
          design.classTable[i].variableNumber == context->responseVariables[r]) {
        context->responseClass[r] = static_cast<int32_t>(i);
        break;
      }
}

// The key of a raw CLASS value in the raw-value map: a number's 8 bytes, or the text.
std::string effRawLevelKey(double number, const char* text, int64_t length, bool numeric) {
  if (numeric) return std::string(reinterpret_cast<const char*>(&number), sizeof number);
  return std::string(text != nullptr ? text : "", static_cast<size_t>(std::max<int64_t>(length, 0)));
}

int32_t zcywf(LevelizeContext* context, double* responses, double* weight, double* frequency) {
  DesignRowSpec& design = *context->design;
  const DesignMask* mask = design.selectionMask;
  DesignRowContext& rows = context->rows;
  int32_t status = 0;
  bool usedVariableAffected = false;
  const size_t classes = design.classTable.size();

  // One record of the observation: with the raw-value map of a threaded collection only the raw
  // values are needed (the map gives their levels); otherwise the formatted texts.
  const bool byRawValue = context->rawLevelsDesign == &design && context->rawLevels.size() == classes;
  // Where every CLASS variable is numeric and the format writes a value's text from the value
  // alone (and no filter reads the texts), the levels are remembered by the values' bits: the
  // record's raw values are read and only a value not seen before is formatted.
  const bool byRememberedLevel =
      !byRawValue && context->formatReadsRow == 0 && context->levelFilter == nullptr &&
      std::all_of(design.classTable.begin(), design.classTable.end(),
                  [](const DesignVariable& variable) { return variable.type == 1; });
  std::vector<double>& packedNumbers = context->packedNumbers;
  std::vector<ObservationText>& packedTexts = context->packedTexts;
  std::vector<char*>& formattedPointers = context->formattedPointers;
  packedNumbers.resize(classes);
  packedTexts.resize(classes);
  formattedPointers.resize(classes);
  for (size_t i = 0; i < classes; ++i) formattedPointers[i] = context->valueBuffers[i].data();
  context->responseValues.resize(context->responseVariables.size());
  double weightValue = effLevelizeMissing();
  double frequencyValue = effLevelizeMissing();
  ObservationOutputs outputs;
  outputs.z = rows.continuousValues.data();
  outputs.y = context->responseValues.data();
  outputs.c = formattedPointers.data();
  outputs.w = &weightValue;
  outputs.f = &frequencyValue;
  outputs.u = packedNumbers.data();
  outputs.b = packedTexts.data();
  effUnpackObservation(context, byRawValue ? "zuybwf" : byRememberedLevel ? "zuywf" : "zcywf",
                       outputs);

  // The caller's filter says which CLASS variables' values that are not levels count.
  std::vector<uint8_t> filterFlags;
  if (context->levelFilter != nullptr && !design.classTable.empty()) {
    filterFlags.assign(design.classTable.size(), 0);
    context->levelFilter(context->levelFilterArgument, filterFlags.data(), context);
  }
  if (context->usageMaskDesign != &design) context->usageMaskBuilt = false;

  size_t numbers = 0;
  size_t texts = 0;
  for (size_t i = 0; i < classes; ++i) {
    DesignVariable& variable = design.classTable[i];
    // The raw values are read only for the raw-value map.
    double number = 0;
    ObservationText text;
    if (variable.type == 1)
      number = byRawValue || byRememberedLevel ? packedNumbers[numbers++] : 0;
    else if (byRawValue)
      text = packedTexts[texts++];
    if (variable.variableNumber <= 0 || maskedOut(mask, &DesignMask::classVariables, i))
      continue;
    std::string& buffer = context->valueBuffers[i];
    int32_t level = -1;
    bool found = false;
    if (byRawValue) {
      const auto& map = context->rawLevels[i];
      const auto at = map.find(effRawLevelKey(number, text.text, text.length, variable.type == 1));
      if (at != map.end() && at->second >= 0) {
        level = at->second;
        found = true;
      } else {
        effFormatRememberedClassValue(*context, i, number, text.text,
                                      static_cast<int32_t>(text.length), &context->formatMemo,
                                      buffer.data());
      }
    }
    if (byRememberedLevel)
      level = effRememberedNumericLevel(context, i, number, buffer.data());
    else if (!found)
      level = effFindLevelByText(&variable.levels, buffer.data());
    rows.levelIndex[i] = level;
    if (level >= 0) continue;
    if (!filterFlags.empty() && filterFlags[i] == 0) continue;
    // A variable whose missing value the level pass ignores (a selected outcome's) is missing
    // here as a response is: the caller decides whether the observation shows it.
    const bool isResponse =
        std::find(context->responseClass.begin(), context->responseClass.end(),
                  static_cast<int32_t>(i)) != context->responseClass.end() ||
        (i < context->missingIgnored.size() && context->missingIgnored[i] != 0);
    if (isResponse) {
      status |= kObsResponseMissing;
    } else {
      status |= kObsClassNotLevel | kObsValueMissing;
      if (design.fullRank()) {
        if (!context->usageMaskBuilt) buildUsageMask(context);
        if (i < context->usageMask.classVariables.size() &&
            context->usageMask.classVariables[i] == '1')
          usedVariableAffected = true;
      }
    }
  }

  // Lagged levels of the lag effects.
  const ConstructedObservationHook& members = context->constructedMembers;
  if (members.lagLevels != nullptr) status |= members.lagLevels(members.context, *context);

  // A missing value that no effect needs (a member of a multi-member effect, say) leaves the
  // observation usable: walk the effects; one that cannot use the observation stops the walk.
  if ((status & kObsValueMissing) != 0 && members.checkMembers != nullptr &&
      design.constructedCount > 0) {
    bool walked = true;
    for (size_t e = 0; e < design.effects.size() && walked; ++e) {
      if (maskedOut(mask, &DesignMask::effects, e)) continue;
      walked = effectUsable(context, design.effects[e], static_cast<int32_t>(e));
    }
    if (walked) {
      status &= ~kObsValueMissing;
      usedVariableAffected = false;
    }
  }

  for (size_t k = 0; k < design.continuousTable.size(); ++k) {
    if (design.continuousTable[k].variableNumber <= 0 ||
        maskedOut(mask, &DesignMask::continuous, k))
      continue;
    if (effLevelizeIsMissing(rows.continuousValues[k]))
      status |= kObsContinuousMissing | kObsValueMissing;
  }

  for (size_t r = 0; r < context->responseVariables.size(); ++r) {
    const double value = context->responseValues[r];
    if (responses != nullptr) responses[r] = value;
    if (effLevelizeIsMissing(value)) status |= kObsResponseMissing;
  }
  const bool zeroAllowed = (design.designOptions & kDesignZeroWeightsAllowed) != 0;
  const auto unusable = [&](double value) {
    return effLevelizeIsMissing(value) || (zeroAllowed ? value < 0 : value <= 0);
  };
  if (context->weightGiven != 0 && context->weightVariable > 0) {
    const double value = weightValue;
    if (weight != nullptr) *weight = value;
    if (unusable(value)) status |= kObsWeightUnusable;
  }
  if (context->freqVariable > 0) {
    const double value = frequencyValue;
    if (frequency != nullptr) *frequency = value;
    if (unusable(value)) status |= kObsWeightUnusable;
  }

  design.cells.resize(design.effects.size());
  for (size_t e = 0; e < design.effects.size(); ++e) {
    if (maskedOut(mask, &DesignMask::effects, e)) continue;
    const DesignEffect& effect = design.effects[e];
    EffectCell& cell = design.cells[e];
    if (!effect.constructed.empty() && members.checkMembers != nullptr &&
        (status & kObsCellUnusable) == 0)
      members.checkMembers(members.context, *context, static_cast<int32_t>(e), &status);
    double value = 1.0;
    for (int32_t k : effect.continuous) {
      if (design.continuousTable[static_cast<size_t>(k)].variableNumber <= 0) continue;
      const double member = rows.continuousValues[static_cast<size_t>(k)];
      if (effLevelizeIsMissing(member) || effLevelizeIsMissing(value)) {
        value = effLevelizeMissing();
        break;
      }
      value *= member;
    }
    if (effLevelizeIsMissing(value)) status |= kObsCellUnusable;
    cell.value = value;

    if (design.fullRank()) continue;
    if (effect.combined.empty()) {
      cell.combination = 0;
      continue;
    }
    const std::vector<int32_t>* table =
        e < context->combinations.size() ? &context->combinations[e] : nullptr;
    if (table == nullptr || e >= context->combinationCounts.size() ||
        context->combinationCounts[e] < 0) {
      cell.combination = -1;
      continue;
    }
    int32_t observed[64];
    std::vector<int32_t> wide;
    const size_t width = effect.crossed.size() + effect.nested.size();
    int32_t* tuple = observed;
    if (width > 64) {
      wide.resize(width);
      tuple = wide.data();
    }
    for (size_t j = 0; j < effect.crossed.size(); ++j)
      tuple[j] = rows.levelIndex[static_cast<size_t>(effect.crossed[j])];
    for (size_t j = 0; j < effect.nested.size(); ++j)
      tuple[effect.crossed.size() + j] = rows.levelIndex[static_cast<size_t>(effect.nested[j])];
    const int32_t count = context->combinationCounts[e];
    if (count == 0) {  // an effect without columns
      cell.combination = -1;
      continue;
    }
    cell.combination = findCombination(effect, *table, count, tuple);
    if (cell.combination == count) status |= kObsCellUnusable | kObsValueMissing;
  }
  if (usedVariableAffected) status |= kObsCellUnusable;
  return status;
}

}  // namespace limdep
