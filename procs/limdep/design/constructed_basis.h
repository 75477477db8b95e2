// Basis values of constructed effects for the current observation, their column counts, the
// union of a multi-member effect's levels, and the signed int32-tuple comparator of the lag
// lookup and the combination trees.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "procs/limdep/design/constructed_effect.h"

namespace limdep {

// Writes the n coded columns of level `level` of a CLASS-table entry, scaled by `value`, under
// the design's full-rank coding (the design rows own the coding kinds).
class ClassLevelCoder {
 public:
  virtual ~ClassLevelCoder() = default;
  virtual void codeClassLevel(int32_t classIndex, double* destination, int32_t level,
                              int32_t columns, double value) const = 0;
};

// What the basis evaluation reads of the levelization's state for the current observation.
struct ConstructedRowInputs {
  std::span<const int32_t> levelIndex;        // per CLASS-table entry (negative: none)
  std::span<const double> continuousValues;   // per continuous-table entry
  std::span<const int32_t> classLevelCounts;  // per CLASS-table entry
  bool fullRankCoding = false;
  const ClassLevelCoder* coder = nullptr;  // needed under full-rank coding
};

// The level index a lag effect's variable had lag-count periods before the current one in the
// observation's group: -2 when the period is earlier than the lag count, -1 when there is none
// (no group, no period level, a missing indicator, no table, or no observation of that group and
// period). The lag flag does not enter here: it only keeps the basis from looking a level up
// that the observation evaluation did not find.
int32_t effLaggedLevel(const ConstructedRowInputs& inputs, LagSpec& lag);

// Fills the basis of record `index` (or of its group's first record) for the current row.
void effComputeConstructedBasis(const ConstructedRowInputs& inputs,
                                std::vector<ConstructedEffect>& records, int32_t index);

// The columns of record `index` in its group's basis.
std::span<const double> effConstructedColumns(const std::vector<ConstructedEffect>& records,
                                              int32_t index);

// Sets the column count and basis size of a record whose kind needs no data beyond the level
// counts and the knots (collection, spline, polynomial, lag). Continuation records of a split
// spline or polynomial get 1 column in their group's basis.
void effSizeConstructedRecord(std::vector<ConstructedEffect>& records, int32_t index,
                              std::span<const int32_t> classLevelCounts, bool fullRankCoding);

// The union of the levels of a multi-member effect's members (formatted texts per member, in
// level-index order): its columns are the distinct texts in ascending order, and every member's
// level maps to its text's column.
void effUnionMemberLevels(ConstructedEffect& record,
                          const std::vector<std::vector<std::string>>& memberLevels);

// Compares the int32 tuples at `keyOffset` bytes into a and b, element by element as signed
// numbers: -1 at the first smaller element of a, 1 at the first larger one, 0 when all agree.
int32_t effCompareIntKeys(const void* a, const void* b, int32_t keyBytes, int32_t keyOffset);

}  // namespace limdep
