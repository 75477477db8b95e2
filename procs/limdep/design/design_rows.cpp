// Design rows: the current observation's row of the design matrix, effect by effect (the CLASS
// block coded level by level, continuous values and constructed bases multiplied in as a
// Kronecker product with the CLASS block varying fastest), the full-rank combination table of
// an effect and the column layout that both follow.
#include <algorithm>
#include <cstring>

#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/levels/class_coding.h"

namespace {

bool maskLeavesOut(const DesignMask* mask, const std::string& bytes, size_t index) {
  return mask != nullptr && mask->active == '1' && index < bytes.size() && bytes[index] == '0';
}

int32_t levelCountOf(const DesignRowSpec& design, int32_t classIndex) {
  return design.classTable[static_cast<size_t>(classIndex)].levels.levelCount;
}

// The first crossed variable of the first effect counts all its levels when there is no
// intercept: that effect then spans the intercept's column too.
bool firstCrossedTakesAllLevels(const DesignRowSpec& design, const DesignEffect& effect) {
  return design.noIntercept() && !design.effects.empty() && &effect == &design.effects.front();
}

int64_t crossedRadix(const DesignRowSpec& design, const DesignEffect& effect, size_t i) {
  const int32_t levels = levelCountOf(design, effect.crossed[i]);
  if (i == 0 && firstCrossedTakesAllLevels(design, effect)) return levels;
  return std::max(levels - 1, 0);
}

int32_t basisColumns(const DesignRowSpec& design, int32_t k) {
  const ConstructedBasisSource& source = design.constructed;
  return source.columnCount == nullptr ? 0 : source.columnCount(source.context, k);
}

// Multiplies member basis B (m columns) into the block of width w at f, in place from the end:
// the member becomes the slower index, the block built so far the faster one.
int64_t multiplyMember(double* f, int64_t w, const double* basis, int32_t m) {
  if (m == 0 || w == 0) return w;
  for (int32_t t = m - 1; t >= 0; --t) {
    const double b = basis == nullptr ? 0.0 : basis[t];
    double* target = f + static_cast<int64_t>(t) * w;
    for (int64_t i = w - 1; i >= 0; --i) target[i] = f[i] * b;
  }
  return w * m;
}

}  // namespace

void effCopyDesign(const DesignRowSpec& from, DesignRowSpec* to) {
  *to = from;
  for (DesignEffect& effect : to->effects) effect.owner = to;
}

void effPrepareRowContext(DesignRowContext* context) {
  const DesignRowSpec& design = *context->design;
  context->levelIndex.resize(design.classTable.size(), 0);
  context->continuousValues.resize(design.continuousTable.size(), 0.0);
  int32_t widest = 1;
  for (const DesignVariable& v : design.classTable) widest = std::max(widest, v.levels.levelCount);
  context->levelScratch.assign(static_cast<size_t>(widest), 0.0);
  context->basisOfRow.assign(static_cast<size_t>(std::max(design.constructedCount, 0)), nullptr);
}

namespace {

// The class blocks of one cell, the common ones: under GLM coding the cell's value at its
// combination (nothing outside the block), under full-rank coding an effect without CLASS
// variables has the one column. Gives whether the block was one of them (and is written).
inline bool fillOneCellBlock(const DesignRowSpec& design, const DesignEffect& effect,
                             const EffectCell& cell, double* block) {
  if (!design.fullRank()) {
    if (cell.combination >= 0 && cell.combination < effect.classColumnCount)
      block[cell.combination] = cell.value;
    return true;
  }
  if (!effect.combined.empty() || !effect.nested.empty() || !effect.crossed.empty()) return false;
  block[0] = cell.value;
  return true;
}

}  // namespace

void effFillClassBlock(DesignRowContext* context, int32_t effectIndex, double* block) {
  const DesignRowSpec& design = *context->design;
  const DesignEffect& effect = design.effects[static_cast<size_t>(effectIndex)];
  const EffectCell& cell = design.cells[static_cast<size_t>(effectIndex)];
  const double v = cell.value;
  if (fillOneCellBlock(design, effect, cell, block)) return;
  for (int32_t index : effect.combined)
    if (context->levelIndex[static_cast<size_t>(index)] < 0) return;
  // Nested combination: the last nested variable fastest, each with all its levels.
  int64_t q = 0;
  for (int32_t index : effect.nested)
    q = q * levelCountOf(design, index) + context->levelIndex[static_cast<size_t>(index)];
  if (effect.crossed.empty()) {
    block[q] = v;
    return;
  }
  int64_t g = 1;
  for (size_t i = 0; i < effect.crossed.size(); ++i) g *= crossedRadix(design, effect, i);
  if (g == 0) return;
  double* sub = block + q * g;
  const int32_t first = effect.crossed[0];
  const int32_t firstLevel = context->levelIndex[static_cast<size_t>(first)];
  const auto d0 = static_cast<int32_t>(crossedRadix(design, effect, 0));
  if (firstCrossedTakesAllLevels(design, effect)) {
    sub[firstLevel] = v;
  } else {
    effCodeClassLevel(design.classTable[static_cast<size_t>(first)].levels, sub, firstLevel, d0, v);
  }
  int64_t width = d0;
  double* scratch = context->levelScratch.data();
  for (size_t i = 1; i < effect.crossed.size(); ++i) {
    const int32_t index = effect.crossed[i];
    const auto di = static_cast<int32_t>(crossedRadix(design, effect, i));
    std::fill(context->levelScratch.begin(), context->levelScratch.end(), 0.0);
    effCodeClassLevel(design.classTable[static_cast<size_t>(index)].levels, scratch,
                      context->levelIndex[static_cast<size_t>(index)], di, 1.0);
    if (di == 0 || width == 0) continue;
    // Spread each entry over di slots, the new variable varying fastest.
    for (int64_t j = width - 1; j >= 0; --j) {
      const double u = sub[j];
      for (int32_t s = di - 1; s >= 0; --s) sub[j * di + s] = u * scratch[s];
    }
    width *= di;
  }
}

void effFillDesignRow(DesignRowContext* context, const double* continuousValues,
                      const int32_t* levelIndex, double* row) {
  DesignRowSpec& design = *context->design;
  if (continuousValues != nullptr && continuousValues != context->continuousValues.data())
    std::copy_n(continuousValues, context->continuousValues.size(),
                context->continuousValues.begin());
  if (levelIndex != nullptr && levelIndex != context->levelIndex.data())
    std::copy_n(levelIndex, context->levelIndex.size(), context->levelIndex.begin());

  const DesignMask* mask = design.selectionMask;
  const ConstructedBasisSource& source = design.constructed;
  // Each constructed basis once per row; a masked-out record keeps its previous basis.
  for (size_t k = 0; k < context->basisOfRow.size(); ++k) {
    if (mask != nullptr && maskLeavesOut(mask, mask->constructed, k)) continue;
    if (source.computeBasis != nullptr)
      context->basisOfRow[k] = source.computeBasis(source.context, static_cast<int32_t>(k));
  }
  if (context->rowHook != nullptr) context->rowHook(context->rowHookArgument, context);

  std::fill_n(row, std::max(design.columnTotal, 0), 0.0);
  for (size_t e = 0; e < design.effects.size(); ++e) {
    if (mask != nullptr && maskLeavesOut(mask, mask->effects, e)) continue;
    const DesignEffect& effect = design.effects[e];
    double* f = row + effect.firstColumn;
    const auto basisOf = [&](int32_t k) -> const double* {
      return static_cast<size_t>(k) < context->basisOfRow.size()
                 ? context->basisOfRow[static_cast<size_t>(k)]
                 : nullptr;
    };
    auto member = static_cast<int64_t>(effect.constructed.size()) - 1;
    int64_t w = 0;
    if (!effect.continuous.empty() || !effect.combined.empty() || effect.constructed.empty()) {
      // The one-cell blocks here, without a call for each effect of each row.
      if (!fillOneCellBlock(design, effect, design.cells[e], f))
        effFillClassBlock(context, static_cast<int32_t>(e), f);
      w = effect.classColumnCount;
    } else {
      const int32_t k = effect.constructed[static_cast<size_t>(member)];
      const int32_t m = basisColumns(design, k);
      const double* basis = basisOf(k);
      if (basis != nullptr) std::copy_n(basis, m, f);
      w = m;
      --member;
    }
    for (; member >= 0; --member) {
      const int32_t k = effect.constructed[static_cast<size_t>(member)];
      w = multiplyMember(f, w, basisOf(k), basisColumns(design, k));
    }
  }
}

void effBuildFullRankCombinations(const DesignRowSpec& design, DesignEffect* effect) {
  effect->fullRankCombinations.clear();
  const size_t crossedCount = effect->crossed.size();
  const size_t width = crossedCount + effect->nested.size();
  std::vector<int64_t> crossedRadices(crossedCount);
  int64_t n = 1;
  for (size_t i = 0; i < crossedCount; ++i)
    n *= crossedRadices[i] = crossedRadix(design, *effect, i);
  int64_t m = 1;
  for (int32_t index : effect->nested) m *= levelCountOf(design, index);
  if (static_cast<int64_t>(width) * n * m == 0) return;
  effect->fullRankCombinations.resize(static_cast<size_t>(width * n * m));
  int32_t* out = effect->fullRankCombinations.data();
  const bool allLevels = firstCrossedTakesAllLevels(design, *effect);
  for (int64_t nest = 0; nest < m; ++nest) {
    for (int64_t cross = 0; cross < n; ++cross) {
      int64_t rest = cross;
      for (size_t i = crossedCount; i-- > 0;) {
        const auto t = static_cast<int32_t>(rest % crossedRadices[i]);
        rest /= crossedRadices[i];
        const ClassLevelList& levels =
            design.classTable[static_cast<size_t>(effect->crossed[i])].levels;
        const bool byReference = !(i == 0 && allLevels) && (levels.codingKind == kCodingDeviation ||
                                                            levels.codingKind == kCodingReference ||
                                                            levels.codingKind == kCodingStep);
        out[i] = byReference && t >= levels.referenceCode ? t + 1 : t;
      }
      rest = nest;
      for (size_t j = effect->nested.size(); j-- > 0;) {
        const int32_t radix = levelCountOf(design, effect->nested[j]);
        out[crossedCount + j] = static_cast<int32_t>(rest % radix);
        rest /= radix;
      }
      out += width;
    }
  }
}

void effLayoutDesignColumns(DesignRowSpec* design) {
  int64_t next = 0;
  for (DesignEffect& effect : design->effects) {
    int64_t classColumns = 1;
    if (!effect.combined.empty()) {
      if (design->fullRank()) {
        for (size_t i = 0; i < effect.crossed.size(); ++i)
          classColumns *= crossedRadix(*design, effect, i);
        for (int32_t index : effect.nested) classColumns *= levelCountOf(*design, index);
      } else {
        classColumns = effect.classColumnCount;
      }
    }
    int64_t columns = classColumns;
    for (int32_t k : effect.constructed) columns *= basisColumns(*design, k);
    effect.classColumnCount = static_cast<int32_t>(classColumns);
    effect.columnCount = static_cast<int32_t>(columns);
    effect.firstColumn = static_cast<int32_t>(next);
    next += columns;
  }
  design->columnTotal = static_cast<int32_t>(next);
}

void effCopyPaddedName(std::string_view source, PaddedName* target) {
  if (target->text.size() < source.size()) {
    target->text.assign(source.size(), ' ');
  } else {
    std::fill(target->text.begin(), target->text.end(), ' ');
  }
  target->length = static_cast<int32_t>(source.size());
  std::memcpy(target->text.data(), source.data(), source.size());
}
