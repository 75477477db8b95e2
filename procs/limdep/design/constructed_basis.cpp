// The per-observation basis of each constructed effect kind: weighted level indicators of a
// multi-member effect, the side-by-side columns of a collection, spline and polynomial bases,
// and the coded level a CLASS variable had some periods earlier (lag). A group of split records
// shares one basis, computed once per row.
#include "procs/limdep/design/constructed_basis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "procs/limdep/design/polynomial_effect.h"
#include "procs/limdep/design/spline_effect.h"
#include "statespace/vector_kernels.h"

namespace limdep {
namespace {

// Bound on the absolute weight sum at or below which normalization clears the row's basis instead
// of dividing by it.
constexpr double kZeroWeightSum = 1.110223024625157e-12;

// Adds each member's weight to the column its level maps to and keeps the total in weightSum. It
// adds into the basis, so the caller must zero it first. With two members both mapped to column 0
// and weights 0.3 and 0.5, column 0 gets 0.8; normalization then divides by the sum 0.8 and leaves
// 1.0.
void multiMember(const ConstructedRowInputs& in, ConstructedEffect& record, double* basis) {
  double sum = 0.0;
  const bool weighted = !record.continuousList.empty();
  for (size_t c = 0; c < record.classList.size(); ++c) {
    const int32_t level = in.levelIndex[record.classList[c]];
    // A member without a level is left out of the sum as well, so normalization spreads the full
    // weight over the members that remain.
    if (level < 0 || c >= record.levelMaps.size()) continue;
    const auto& map = record.levelMaps[c];
    if (static_cast<size_t>(level) >= map.size()) continue;
    // Weights pair with members by position: the c-th continuous entry weighs the c-th CLASS
    // variable. An effect without weights counts each member as 1.
    const double weight = weighted && c < record.continuousList.size()
                              ? in.continuousValues[record.continuousList[c]]
                              : 1.0;
    basis[map[level]] += weight;
    sum += weight;
  }
  record.weightSum = sum;
  // An exact zero sum, as when no member had a level, skips the division and leaves the basis as
  // accumulated.
  if (record.memberFlag2 && sum != 0.0) {
    if (std::fabs(sum) <= kZeroWeightSum) {
      std::fill(basis, basis + record.basisLength, 0.0);
    } else {
      ssnVecScale(basis, basis, record.basisLength, 1.0 / sum);
    }
  }
}

// The columns of one CLASS level: k indicator columns, or k - 1 coded ones under full rank.
// A negative level writes `missingFill` into the columns when it is given, else leaves them.
int32_t classColumns(const ConstructedRowInputs& in, int32_t classIndex, int32_t level,
                     double* columns, bool fillMissing) {
  const int32_t k = in.classLevelCounts[classIndex];
  // The max keeps a CLASS variable without levels at width 0 rather than -1 under full-rank
  // coding.
  const int32_t n = in.fullRankCoding ? std::max(k - 1, 0) : k;
  if (level < 0) {
    if (fillMissing) std::fill(columns, columns + n, kRtMissing);
    // The width is returned for a missing level too, so the columns of the next member still start
    // at the right place.
    return n;
  }
  if (!in.fullRankCoding) {
    // Only the single 1 is written; the other indicator columns rely on the basis having been
    // zeroed.
    if (level < k) columns[level] = 1.0;
  } else if (in.coder != nullptr) {
    in.coder->codeClassLevel(classIndex, columns, level, n, 1.0);
  }
  return n;
}

// Lays out the continuous values first, then one block per CLASS member. Two continuous variables
// and CLASS variables of 3 and 2 levels fill columns 0-1, 2-4 and 5-6, or five columns in all
// under full rank. These widths must agree with effSizeConstructedRecord, which sizes the basis. A
// missing CLASS level leaves its block at zero.
void collection(const ConstructedRowInputs& in, const ConstructedEffect& record, double* basis) {
  int32_t column = 0;
  for (int32_t index : record.continuousList) basis[column++] = in.continuousValues[index];
  for (int32_t classIndex : record.classList) {
    column += classColumns(in, classIndex, in.levelIndex[classIndex], basis + column, false);
  }
}

}  // namespace

// Picks one of up to three tables, turns the grouping levels into a table row, and reads the cell
// lagCount periods back. It takes the spec as non-const because the lookup key is scratch storage
// kept in it.
int32_t effLaggedLevel(const ConstructedRowInputs& in, LagSpec& lag) {
  const LagTable* table = nullptr;
  // Table 2 wins whenever it exists. Otherwise table 1 brings in the numeric indicator, which
  // chooses between tables 1 and 0; table 0 alone needs no indicator.
  if (lag.tables[2]) {
    table = &*lag.tables[2];
  } else if (lag.tables[1]) {
    const double indicator =
        lag.numericContinuous >= 0 ? in.continuousValues[lag.numericContinuous] : kRtMissing;
    if (effIsMissingValue(indicator)) return -1;
    // Indicator 0 reads table 1, any other value reads table 0. If table 0 is absent, the null
    // pointer becomes -1 below.
    table = indicator == 0.0 ? &*lag.tables[1] : (lag.tables[0] ? &*lag.tables[0] : nullptr);
  } else if (lag.tables[0]) {
    table = &*lag.tables[0];
  }
  if (table == nullptr || lag.groupClass.empty()) return -1;
  int32_t group = -1;
  // With a group index the tuple of grouping levels is looked up; without one, the level of the
  // first grouping variable is itself the row.
  if (table->groups != nullptr) {
    lag.key.resize(lag.groupClass.size());
    for (size_t g = 0; g < lag.groupClass.size(); ++g) {
      lag.key[g] = in.levelIndex[lag.groupClass[g]];
      if (lag.key[g] < 0) return -1;
    }
    group = table->groups->findGroup(lag.key);
  } else {
    group = in.levelIndex[lag.groupClass.front()];
  }
  const int32_t period = in.levelIndex[lag.periodClass];
  if (group < 0 || period < 0) return -1;
  // Tested after the missing-level check, so -2 always means a known but too early period. With
  // lagCount 2, period 1 gives -2 and period 2 reads period 0.
  if (period < lag.lagCount) return -2;
  // Rows are groups and cells within a row are periods: with 4 periods, group 2, period 3 and lag
  // 1 give 2 * 4 + 2 = 10. The product is formed in 64 bits so that it cannot overflow int32.
  const int64_t at = static_cast<int64_t>(group) * lag.periodCount + (period - lag.lagCount);
  if (group >= table->groupCount || at >= static_cast<int64_t>(table->periods.size())) return -1;
  // Cells hold the level plus one, so an empty cell of 0 comes out as -1.
  return table->periods[static_cast<size_t>(at)] - 1;
}

namespace {

// Codes the lagged level into the effect variable's columns. A period that is too early or missing
// leaves them zero, while a usable period without a lagged level fills them with the missing
// value.
void lagBasis(const ConstructedRowInputs& in, ConstructedEffect& record, double* basis) {
  LagSpec& lag = *record.lag;
  // The observation evaluation has found the lagged level already, unless it found none; with
  // the lag flag a level it did not find is not looked up again here.
  int32_t lagged = lag.currentLagged;
  if (lagged == -1 && !lag.lagFlag) lagged = effLaggedLevel(in, lag);
  const int32_t period = in.levelIndex[lag.periodClass];
  if (period >= lag.lagCount) {
    classColumns(in, lag.effectClass, lagged < 0 ? -1 : lagged, basis, true);
  }
  // Reset so that the next row cannot take over this row's level.
  lag.currentLagged = -1;
}

}  // namespace

// Evaluates into the basis of the group's first record when the record is a continuation.
// Continuations test and set rowMark there, so later ones reuse the values; the mark must be
// cleared before the next row, or they would keep the old row's basis.
void effComputeConstructedBasis(const ConstructedRowInputs& inputs,
                                std::vector<ConstructedEffect>& records, int32_t index) {
  ConstructedEffect& record = records[static_cast<size_t>(index)];
  ConstructedEffect& target =
      record.continuation ? records[static_cast<size_t>(record.groupFirst)] : record;
  if (record.continuation && target.rowMark) return;
  // Zeroing is required: the kinds below add into the basis or write only their nonzero columns.
  target.basis.assign(static_cast<size_t>(std::max(target.basisLength, 0)), 0.0);
  double* basis = target.basis.data();
  switch (record.kind) {
    case ConstructedKind::kMultiMember:
      multiMember(inputs, record, basis);
      break;
    case ConstructedKind::kCollection:
      collection(inputs, record, basis);
      break;
    case ConstructedKind::kSpline:
      if (target.spline != nullptr) {
        SplineSpec& spec = *target.spline;
        const auto& members = target.continuousList;
        // Variable v owns the block starting at v * columnsPerVariable; with 7 columns each, the
        // second variable starts at column 7.
        for (size_t v = 0; v < members.size() && v < spec.knots.size(); ++v) {
          effSplineBlock(spec, spec.knots[v], inputs.continuousValues[members[v]],
                         basis + v * static_cast<size_t>(spec.columnsPerVariable));
        }
      }
      break;
    case ConstructedKind::kPolynomial:
      if (target.polynomial != nullptr) {
        effEvaluatePolynomial(*target.polynomial, inputs.continuousValues, basis);
      }
      break;
    case ConstructedKind::kLag:
      if (record.lag != nullptr) lagBasis(inputs, record, basis);
      break;
  }
  if (record.continuation) target.rowMark = true;
}

// The result is a view into the owning record's basis, not a copy, so it must be used before that
// basis is resized or the records vector reallocates. A range reaching past the basis gives an
// empty span.
std::span<const double> effConstructedColumns(const std::vector<ConstructedEffect>& records,
                                              int32_t index) {
  const ConstructedEffect& record = records[static_cast<size_t>(index)];
  const ConstructedEffect& owner =
      record.continuation ? records[static_cast<size_t>(record.groupFirst)] : record;
  const size_t offset = static_cast<size_t>(record.columnOffset);
  if (offset + static_cast<size_t>(record.columnCount) > owner.basis.size()) return {};
  return std::span<const double>(owner.basis)
      .subspan(offset, static_cast<size_t>(record.columnCount));
}

void effSizeConstructedRecord(std::vector<ConstructedEffect>& records, int32_t index,
                              std::span<const int32_t> classLevelCounts, bool fullRankCoding) {
  ConstructedEffect& record = records[static_cast<size_t>(index)];
  auto classWidth = [&](int32_t classIndex) {
    const int32_t k = classLevelCounts[classIndex];
    return fullRankCoding ? std::max(k - 1, 0) : k;
  };
  int32_t length = 0;
  int32_t columns = 0;
  switch (record.kind) {
    case ConstructedKind::kMultiMember:
      // The width comes from the labels, so effUnionMemberLevels has to run before this gives a
      // multi-member effect its columns.
      length = columns = static_cast<int32_t>(record.labels.size());
      break;
    case ConstructedKind::kCollection:
      length = static_cast<int32_t>(record.continuousList.size());
      for (int32_t c : record.classList) length += classWidth(c);
      columns = length;
      break;
    case ConstructedKind::kSpline: {
      const ConstructedEffect& owner = records[static_cast<size_t>(record.groupFirst)];
      const int32_t perVariable = owner.spline != nullptr ? owner.spline->columnsPerVariable : 0;
      // Length covers the whole group's basis, columns only this record's share: 2 variables with
      // 7 columns each give length 14, and 1 column when split per column.
      length = perVariable * static_cast<int32_t>(owner.continuousList.size());
      // A statement split per column gives each record one column of its group's basis.
      const bool perColumn = record.split && owner.spline != nullptr && owner.spline->perColumn;
      columns = perColumn ? 1 : length;
      break;
    }
    case ConstructedKind::kPolynomial: {
      const int32_t terms = record.polynomial != nullptr ? record.polynomial->termCount : 0;
      length = terms;
      columns = record.split ? 1 : terms;
      break;
    }
    case ConstructedKind::kLag:
      length = columns = record.lag != nullptr ? classWidth(record.lag->effectClass) : 0;
      break;
  }
  record.columnCount = columns;
  record.basisLength = length;
  // Continuations read the first record's basis and get no storage of their own.
  if (!record.continuation) record.basis.assign(static_cast<size_t>(length), 0.0);
}

// Pads all texts to one width, sorts and deduplicates them, then finds each member level's column
// by binary search. Members with levels A, B and B, C give columns A, B, C and maps {0, 1} and {1,
// 2}.
void effUnionMemberLevels(ConstructedEffect& record,
                          const std::vector<std::vector<std::string>>& memberLevels) {
  size_t width = 0;
  for (const auto& levels : memberLevels) {
    for (const auto& text : levels) width = std::max(width, text.size());
  }
  // Padding makes texts that differ only in trailing blanks equal, so they share a column.
  auto padded = [&](const std::string& text) {
    return text + std::string(width - text.size(), ' ');
  };
  std::vector<std::string> distinct;
  for (const auto& levels : memberLevels) {
    for (const auto& text : levels) distinct.push_back(padded(text));
  }
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  record.labels.clear();
  record.widestLabel = 0;
  for (const auto& text : distinct) {
    std::string label = text;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    record.widestLabel = std::max(record.widestLabel, static_cast<int32_t>(label.size()));
    record.labels.push_back(std::move(label));
  }
  record.levelMaps.assign(memberLevels.size(), {});
  for (size_t c = 0; c < memberLevels.size(); ++c) {
    for (const auto& text : memberLevels[c]) {
      // The search always hits, because every text was entered above with the same padding.
      const auto at = std::lower_bound(distinct.begin(), distinct.end(), padded(text));
      record.levelMaps[c].push_back(static_cast<int32_t>(at - distinct.begin()));
    }
  }
  record.columnCount = record.basisLength = static_cast<int32_t>(distinct.size());
  record.basis.assign(distinct.size(), 0.0);
}

int32_t effCompareIntKeys(const void* a, const void* b, int32_t keyBytes, int32_t keyOffset) {
  const auto* left = static_cast<const unsigned char*>(a) + keyOffset;
  const auto* right = static_cast<const unsigned char*>(b) + keyOffset;
  // Whole 4-byte elements are compared; a shorter remainder of keyBytes is ignored.
  for (int32_t at = 0; at + 4 <= keyBytes; at += 4) {
    int32_t x = 0;
    int32_t y = 0;
    // Copying the bytes out avoids any alignment demand on the key's address.
    std::memcpy(&x, left + at, sizeof x);
    std::memcpy(&y, right + at, sizeof y);
    if (x < y) return -1;
    if (x > y) return 1;
  }
  return 0;
}

}  // namespace limdep
