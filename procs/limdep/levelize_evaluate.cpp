// The evaluation of one observation: its CLASS values become level indices, its continuous
// values are copied, each design effect gets its cell (the product of its continuous members and
// the row of its observed level combination), and a word of status bits says whether and why the
// observation cannot be used.
#include <algorithm>
#include <cstring>

#include "procs/limdep/levelize_context.h"

namespace limdep {

namespace {

// Fills the caller's context from the data source's current row and answers with status bits, 0
// when no check objected. effLinkResponseLevels has to run first, because zcywf uses its links to
// tell an unknown response level from an unknown level of another CLASS variable. zcywf stores
// continuous values and level indices in the context before its effect loop, which takes its
// products and level tuples from there. findCombination looks such a tuple up through compareRow
// in a table sorted by that same order. A mask hides an entry only while it is active and long
// enough to reach the entry's index.
bool maskedOut(const DesignMask* mask, const std::string& bytes, size_t index) {
  return mask != nullptr && mask->active == '1' && index < bytes.size() && bytes[index] == '0';
}

bool usedByModel(const DesignRowSpec& design, int32_t classIndex) {
  for (const DesignEffect& effect : design.effects)
    if (std::find(effect.combined.begin(), effect.combined.end(), classIndex) !=
            effect.combined.end() ||
        std::find(effect.classVariables.begin(), effect.classVariables.end(), classIndex) !=
            effect.classVariables.end())
      return true;
  return false;
}

// Compares the observation's levels with one table row (crossed then nested levels): the nested
// part first, then the crossed part, level by level.
int32_t compareRow(const DesignEffect& effect, const int32_t* observed, const int32_t* row) {
  const size_t crossed = effect.crossed.size();
  const size_t width = crossed + effect.nested.size();
  // Nested levels weigh more than crossed ones: with one of each, observed (2, 1) against row (1,
  // 3) gives -1, since nested 1 < 3 decides before crossed 2 > 1 is looked at.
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
  // Both ends are already known not to match, so only rows strictly between low and high remain,
  // and the rows must ascend in compareRow's order. With 5 rows the first probe is row 2; a
  // smaller tuple then probes row 1, and if that differs too the gap closes and 5 is returned.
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

}  // namespace

void effLinkResponseLevels(LevelizeContext* context) {
  const DesignRowSpec& design = *context->design;
  // Entries stay -1 for a response that is not a CLASS variable; no table index equals -1, so such
  // an entry never matches in zcywf.
  context->responseClass.assign(context->responseVariables.size(), -1);
  for (size_t r = 0; r < context->responseVariables.size(); ++r)
    for (size_t i = 0; i < design.classTable.size(); ++i)
      if (context->responseVariables[r] > 0 &&
          design.classTable[i].variableNumber == context->responseVariables[r]) {
        context->responseClass[r] = static_cast<int32_t>(i);
        break;
      }
}

int32_t zcywf(LevelizeContext* context, double* responses, double* weight, double* frequency) {
  DesignRowSpec& design = *context->design;
  const LevelizeDataSource& source = context->source;
  const DesignMask* mask = design.selectionMask;
  DesignRowContext& rows = context->rows;
  int32_t status = 0;
  bool usedVariableAffected = false;

  // Masked variables are read here as well; the mask only matters later, when missing values are
  // turned into status bits.
  for (size_t k = 0; k < design.continuousTable.size(); ++k) {
    const int32_t number = design.continuousTable[k].variableNumber;
    rows.continuousValues[k] =
        number > 0 ? source.number(source.context, number) : effLevelizeMissing();
  }

  for (size_t i = 0; i < design.classTable.size(); ++i) {
    DesignVariable& variable = design.classTable[i];
    if (variable.variableNumber <= 0 || maskedOut(mask, mask ? mask->classVariables : "", i))
      continue;
    const char* text = nullptr;
    int32_t length = 0;
    double number = 0;
    if (variable.type == 1) {
      number = source.number(source.context, variable.variableNumber);
    } else {
      length = std::max(source.text(source.context, variable.variableNumber, &text), 0);
    }
    std::string& buffer = context->valueBuffers[i];
    // Blanks go in first so that a text shorter than the last observation's leaves no old
    // characters behind, and a format that writes nothing yields an all-blank level.
    std::fill(buffer.begin(), buffer.end(), ' ');
    std::string& out = context->formatScratch;
    // The formatter gets 64 bytes more than the level width, so a longer result is still accepted
    // and then cut to the buffer's size by the copy below.
    out.resize(buffer.size() + 64);
    const int32_t written = context->format(context->formatContext, variable, number, text, length,
                                            out.data(), static_cast<int32_t>(out.size()));
    if (written > 0)
      std::memcpy(buffer.data(), out.data(),
                  static_cast<size_t>(std::min<int64_t>(written, buffer.size())));
    const int32_t level = effFindLevelByText(&variable.levels, buffer.data());
    rows.levelIndex[i] = level;
    if (level >= 0) continue;
    const bool isResponse = std::find(context->responseClass.begin(), context->responseClass.end(),
                                      static_cast<int32_t>(i)) != context->responseClass.end();
    if (isResponse) {
      status |= kObsResponseMissing;
    } else {
      status |= kObsClassNotLevel | kObsValueMissing;
      // Under full rank the effect loop looks up no combination, so an unknown level would not
      // reach the cell status there. It is remembered here and added after the loop, but only when
      // some effect uses the variable.
      if (design.fullRank() && usedByModel(design, static_cast<int32_t>(i)))
        usedVariableAffected = true;
    }
  }

  for (size_t k = 0; k < design.continuousTable.size(); ++k) {
    if (design.continuousTable[k].variableNumber <= 0 ||
        maskedOut(mask, mask ? mask->continuous : "", k))
      continue;
    if (effLevelizeIsMissing(rows.continuousValues[k]))
      status |= kObsContinuousMissing | kObsValueMissing;
  }

  for (size_t r = 0; r < context->responseVariables.size(); ++r) {
    const int32_t number = context->responseVariables[r];
    const double value = number > 0 ? source.number(source.context, number) : effLevelizeMissing();
    if (responses != nullptr) responses[r] = value;
    if (effLevelizeIsMissing(value)) status |= kObsResponseMissing;
  }
  const bool zeroAllowed = (design.designOptions & kDesignZeroWeightsAllowed) != 0;
  // A value of 0 passes only with the zero-weights option, while missing and negative values are
  // refused either way. The same rule serves weight and frequency.
  const auto unusable = [&](double value) {
    return effLevelizeIsMissing(value) || (zeroAllowed ? value < 0 : value <= 0);
  };
  // Without a weight variable the caller's weight is left untouched, so the caller has to set its
  // own default beforehand; the frequency works the same way.
  if (context->weightGiven != 0 && context->weightVariable > 0) {
    const double value = source.number(source.context, context->weightVariable);
    if (weight != nullptr) *weight = value;
    if (unusable(value)) status |= kObsWeightUnusable;
  }
  if (context->freqVariable > 0) {
    const double value = source.number(source.context, context->freqVariable);
    if (frequency != nullptr) *frequency = value;
    if (unusable(value)) status |= kObsWeightUnusable;
  }

  design.cells.resize(design.effects.size());
  for (size_t e = 0; e < design.effects.size(); ++e) {
    if (maskedOut(mask, mask ? mask->effects : "", e)) continue;
    const DesignEffect& effect = design.effects[e];
    EffectCell& cell = design.cells[e];
    // Starting from 1 gives an effect without continuous members the value 1, and members 2 and 3
    // give 6.
    double value = 1.0;
    for (int32_t k : effect.continuous) {
      if (design.continuousTable[static_cast<size_t>(k)].variableNumber <= 0) continue;
      const double member = rows.continuousValues[static_cast<size_t>(k)];
      // One missing member makes the whole product missing. The running product is tested too, so
      // that a missing result is not multiplied further.
      if (effLevelizeIsMissing(member) || effLevelizeIsMissing(value)) {
        value = effLevelizeMissing();
        break;
      }
      value *= member;
    }
    if (effLevelizeIsMissing(value)) status |= kObsCellUnusable;
    cell.value = value;

    if (design.fullRank()) continue;
    // With no CLASS members there is just one combination, so row 0 holds without a lookup.
    if (effect.combined.empty()) {
      cell.combination = 0;
      continue;
    }
    const std::vector<int32_t>* table =
        e < context->combinations.size() ? &context->combinations[e] : nullptr;
    // Without a table or a valid count the cell gets -1 and no status bit, so the observation is
    // not rejected on this account.
    if (table == nullptr || e >= context->combinationCounts.size() ||
        context->combinationCounts[e] < 0) {
      cell.combination = -1;
      continue;
    }
    int32_t observed[64];
    std::vector<int32_t> wide;
    const size_t width = effect.crossed.size() + effect.nested.size();
    int32_t* tuple = observed;
    // Up to 64 levels fit in the stack array; a wider effect takes the vector instead, which must
    // outlive the lookup.
    if (width > 64) {
      wide.resize(width);
      tuple = wide.data();
    }
    // Crossed levels come first and nested ones after them, the layout compareRow expects of both
    // the tuple and the table rows.
    for (size_t j = 0; j < effect.crossed.size(); ++j)
      tuple[j] = rows.levelIndex[static_cast<size_t>(effect.crossed[j])];
    for (size_t j = 0; j < effect.nested.size(); ++j)
      tuple[effect.crossed.size() + j] = rows.levelIndex[static_cast<size_t>(effect.nested[j])];
    const int32_t count = context->combinationCounts[e];
    // This has to come before the lookup: findCombination returns 0 for an empty table, which
    // would equal the count and be flagged as a combination not found.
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
