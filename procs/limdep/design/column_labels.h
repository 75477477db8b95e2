// Names and labels of design columns: the per-column index tuples under full-rank coding, the
// per-effect labels (effect label, constructed term labels, CLASS level parts) with names cut
// from them or generated from a prefix, the labels of a constructed effect's columns, the
// level-naming route that composes names from CLASS levels, and the name-tree comparator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/design/row_spec.h"
#include "procs/limdep/levels/level_naming.h"

// Columns names are cut to this length before the host's name service sees them.
inline constexpr int32_t kDesignColumnNameLimit = 32;

// The coded-level text prefix of a coding kind ("OEFF", "OREF", "POLY", "OPOLY", "OORD",
// "OBATH"), or null when the kind's columns stand for levels and take the level texts.
const char* effCodedLevelPrefix(int32_t codingKind);

// The level text of level `level` of a CLASS entry without trailing blanks.
std::string effLevelText(const DesignVariable& variable, int32_t level);

// Full-rank coding: the effect's index tuples (its constructed members' column indices, then one
// entry per CLASS variable of the effect, from its full-rank combination table; -1 for CLASS
// members of a constructed effect) for every column, in the design's column order. Builds the
// combination table first when it is missing.
void effBuildIndexTuples(const DesignRowSpec& design, DesignEffect* effect);

// Writes the name and label of every column of design effect `effect` (columnNames and
// columnLabels must hold columnTotal entries), with M the length of the longest effect label.
void effBuildEffectLabels(DesignRowSpec* design, int32_t effect, int32_t longestEffectLabel,
                          const LevelNamingServices& naming);

// Compares the zero-terminated texts whose pointers are stored at `offset` in both nodes,
// bytewise; a missing node or text counts as empty. Gives -1, 0 or 1.
int32_t effCompareNames(const void* a, const void* b, void* ignored, int32_t offset);

// A constructed effect's columns as its labels need them.
enum ConstructedLabelKind : int32_t {
  kConstructedCollection = 0,
  kConstructedSpline = 1,
  kConstructedLag = 2,
  kConstructedPolynomial = 3,
  kConstructedMultiMember = 4,
};
struct ConstructedLabelInput {
  int32_t kind = kConstructedCollection;
  std::vector<std::string> continuousMembers;  // names
  std::vector<int32_t> classMembers;           // CLASS-table indices (a lag: its one variable)
  int32_t columnsPerVariable = 0;              // spline
  bool split = false;                          // spline split per column / polynomial split
  bool hasLabels = false;                      // labels already made: nothing to do
};

// The labels of a constructed effect's columns (collection, spline, lag; a split polynomial's
// first label is empty; multi-member effects get theirs elsewhere). Under full-rank coding the
// last level of a CLASS member has no column. `widest` receives the longest label length.
std::vector<std::string> effLabelConstructedColumns(const DesignRowSpec& design,
                                                    const ConstructedLabelInput& input,
                                                    int32_t* widest);

// Names and labels of every design column through the level-naming records: one record per
// constructed effect (its column labels as levels) and per CLASS variable with levels (level
// texts, or coded texts by coding kind), one naming item per column from the effect's index
// tuples, composed by the level naming. The intercept column is "Intercept". Gives 0; 1016 when
// the pool has no memory.
int32_t effNameLevelColumns(DesignRowSpec* design, HostPool* pool,
                            const LevelNamingServices& naming);
