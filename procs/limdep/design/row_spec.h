// The design of one model statement: its continuous and CLASS variable tables, its design
// effects (intercept, chain effects, constructed-effect expansions), the per-observation effect
// cells and selection mask, and the column names and labels. Built by the effect table code,
// completed by the levelization pass, read by the design-row routines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "procs/limdep/levels/level_list.h"

namespace limdep {
struct EffectNode;
struct EffectParseState;
}  // namespace limdep

struct DesignRowSpec;

// Bits of DesignRowSpec::modelFlags.
enum : uint8_t {
  kDesignNoColumnNames = 0x01,
  kDesignWholeDataSet = 0x02,
  kDesignCollectNoResponses = 0x08,
  kDesignFullRankCoding = 0x10,  // the same bit as kDesignFullRank of the level lists
  kDesignNoStandardize = 0x20,
  kDesignNoIntercept = 0x40,
};
static_assert(static_cast<int>(kDesignFullRankCoding) == static_cast<int>(kDesignFullRank));

// Bits of DesignRowSpec::designOptions.
enum : uint8_t {
  kDesignSkipUniqueNames = 0x01,  // the levelization leaves repeated column names as they are
  kDesignKeepConstructedWhole = 0x04,
  kDesignZeroWeightsAllowed = 0x10,
  kDesignSplitSplines = 0x20,
  kDesignKeepMissing = 0x40,
  kDesignNamesUnique = 0x80,
};

// Values the effect table gives its CLASS entries and the design's class defaults.
inline constexpr int32_t kDesignClassCode = 85;
inline constexpr int32_t kDesignDefaultOrder = 77;
inline constexpr int32_t kDesignDefaultReferenceCode = -2;
inline constexpr int32_t kDesignDefaultLabelLimit = 20;

// The fields of one entry of the continuous or CLASS table. For CLASS entries the embedded level
// list holds the level count, texts, raw values, coding kind, resolved reference index and coding
// matrix.
struct DesignVariableFields {
  // What the host tells about the data-set variable.
  std::string name;
  std::string label;  // empty: none
  int32_t variableNumber = 0;
  int32_t type = 1;  // 1 numeric, 2 character
  int32_t length = 8;
  int32_t formatFlags[2] = {0, 0};  // nonzero: the variable has a format (the first is its width)
  int32_t formatWidth = 0;
  // CLASS entries.
  int32_t levelWidth = 0;
  int32_t levelOffset = 0;
  int32_t classCode = 0;
  int32_t classOption2 = 0;
  int32_t memberFlag = 0;  // a member of a multi-member constructed effect
  int32_t classOption4 = 0;
  int32_t markers[2] = {-1, -1};
  int32_t cprefix = -1;  // characters of the name used as a column-name prefix; -1 default
  int32_t lprefix = -1;  // characters of the label used as a label prefix; -1 all
  ClassLevelList levels{};
};

// One entry of the continuous or CLASS table. The level list's name points into the entry's own
// name, so copies and moves (a table growing, a design copied for a BY group) point it anew.
struct DesignVariable : DesignVariableFields {
  DesignVariable() = default;
  DesignVariable(const DesignVariable& other) : DesignVariableFields(other) { relink(); }
  DesignVariable(DesignVariable&& other) noexcept : DesignVariableFields(std::move(other)) {
    relink();
  }
  DesignVariable& operator=(const DesignVariable& other) {
    DesignVariableFields::operator=(other);
    relink();
    return *this;
  }
  DesignVariable& operator=(DesignVariable&& other) noexcept {
    DesignVariableFields::operator=(std::move(other));
    relink();
    return *this;
  }
  // Points the level list's name at this entry's name and sets the numeric and format flags.
  void relink() {
    levels.name = name.c_str();
    levels.nameLength = static_cast<int32_t>(name.size());
    levels.numeric = type == 1 ? 1 : 0;
    levels.hasFormat = formatFlags[0] != 0 || formatFlags[1] != 0;
  }
};

// The constructed effects (spline, polynomial, collection, lag and multi-member bases) as the
// design sees them. The constructed-effect code fills this record; index k is a ConstructedEffect
// record of the design. Any callback may be null when the design has no constructed effects.
struct ConstructedBasisSource {
  void* context = nullptr;
  // Number of ConstructedEffect records.
  int32_t (*count)(void* context) = nullptr;
  // Columns of record k's basis.
  int32_t (*columnCount)(void* context, int32_t k) = nullptr;
  // Computes record k's basis for the current observation (columnCount values, owned by the
  // source and valid until the next call for k). The design rows call it at most once per row
  // for each record.
  const double* (*computeBasis)(void* context, int32_t k) = nullptr;
  // Record k's name (effect labels) and its per-column labels (column labels).
  const char* (*name)(void* context, int32_t k) = nullptr;
  const char* (*columnLabel)(void* context, int32_t k, int32_t column, int32_t* length) = nullptr;
  int32_t (*widestLabel)(void* context, int32_t k) = nullptr;
  // CLASS-table indices of record k's CLASS members.
  int32_t (*classMembers)(void* context, int32_t k, const int32_t** members) = nullptr;
  // Builds the records of every EFFECT statement once (the design's statementRanges get, per
  // statement, its first record and record count). Gives 0 or the status the build ends with.
  int32_t (*build)(void* context, DesignRowSpec* design) = nullptr;
};

// One design effect.
struct DesignEffect {
  std::string label;
  std::string writtenName;
  std::vector<int32_t> continuous;   // continuous-table indices
  std::vector<int32_t> crossed;      // CLASS-table indices
  std::vector<int32_t> nested;       // CLASS-table indices
  std::vector<int32_t> constructed;  // ConstructedEffect records
  std::vector<int32_t> combined;     // crossed then nested
  std::vector<int32_t> secondCombined;
  std::vector<int32_t> classVariables;  // every CLASS variable whose levels the effect involves
  DesignRowSpec* owner = nullptr;
  uint8_t expansion = 0;  // second or later design effect of one chain effect
  const limdep::EffectNode* chainEffect = nullptr;
  // Column layout (set by the levelization pass, or by effLayoutFullRankColumns).
  int32_t firstColumn = 0;
  int32_t columnCount = 0;
  int32_t classColumnCount = 0;  // columns of the CLASS-and-continuous block
  // Full-rank combination table: one row of CLASS level indices (crossed then nested) per
  // CLASS-part column.
  std::vector<int32_t> fullRankCombinations;
  // Per-column index tuples (tupleWidth entries per column): the constructed members' column
  // indices, then one entry per classVariables entry (a level index, or the coded column number).
  int32_t tupleWidth = 0;
  std::vector<int32_t> indexTuples;
};

// The current observation's cell of one design effect.
struct EffectCell {
  double value = 1;         // product of the effect's continuous variables
  int32_t combination = 0;  // GLM coding: observed combination index; negative: none
};
static_assert(sizeof(EffectCell) == 16);

// Selection of the design's parts. Strings of '1'/'0' bytes; with active == '1' a '0' leaves the
// item out, with '0' the mask only records use.
struct DesignMask {
  char active = '0';
  std::string effects;
  std::string constructed;
  std::string continuous;
  std::string classVariables;
};

// Fills one continuous or CLASS entry for a caller-supplied variable that is not on the data set.
struct AddedVariableProvider {
  int32_t continuousCount = 0;
  int32_t classCount = 0;
  void* continuousContext = nullptr;
  void* classContext = nullptr;
  void (*fill)(void* context, int32_t index, DesignVariable* entry, int32_t* status) = nullptr;
};

struct DesignRowSpec {
  int32_t columnTotal = 0;
  uint8_t modelFlags = 0;
  uint8_t designOptions = 0;
  std::vector<DesignVariable> classTable;
  std::vector<DesignVariable> continuousTable;
  double weightValue = 0;
  int32_t constructedCount = 0;
  uint8_t constructedBuilt = 0;
  ConstructedBasisSource constructed;
  int32_t modelEffectCount = 0;
  std::vector<int32_t> multiplicity;
  std::vector<std::pair<int32_t, int32_t>> statementRanges;  // first record, record count
  std::vector<DesignEffect> effects;
  std::vector<EffectCell> cells;
  // 77, default coding kind, option 2, default reference code, level separator, option 4.
  int32_t classDefaults[4] = {kDesignDefaultOrder, kCodingDeviation, 0,
                              kDesignDefaultReferenceCode};
  char levelSeparator = ' ';
  int32_t classOption4Default = 0;
  std::vector<std::string> columnNames;
  std::vector<std::string> columnLabels;
  int32_t longestName = 0;
  int32_t longestLabel = 0;
  int32_t levelWidthOption = -1;
  int32_t widestLevel = 0;
  int32_t levelWidthTotal = 0;
  const DesignMask* selectionMask = nullptr;
  uint8_t perEffectNaming = 0;
  uint8_t generatedNames = 0;
  std::string namePrefix;  // empty: "_X"
  int32_t labelLengthLimit = kDesignDefaultLabelLimit;
  const AddedVariableProvider* addedVariables = nullptr;
  int32_t status = 0;

  bool fullRank() const { return (modelFlags & kDesignFullRankCoding) != 0; }
  bool noIntercept() const { return (modelFlags & kDesignNoIntercept) != 0; }
  int32_t effectCount() const { return static_cast<int32_t>(effects.size()); }
};

// What the design-row routines read for the current observation: the part of the levelization
// context they use. levelIndex has one entry per CLASS variable (negative: missing),
// continuousValues one per continuous variable.
struct DesignRowContext {
  DesignRowSpec* design = nullptr;
  std::vector<int32_t> levelIndex;
  std::vector<double> continuousValues;
  std::vector<double> levelScratch;  // at least the largest level count
  // Per constructed record: its basis for the current row once computed.
  std::vector<const double*> basisOfRow;
  void (*rowHook)(void* argument, DesignRowContext* context) = nullptr;
  void* rowHookArgument = nullptr;
};

// A copy of the design (a BY group's fresh copy of the template) whose effects name the copy as
// their owner.
void effCopyDesign(const DesignRowSpec& from, DesignRowSpec* to);

// Sizes the context's buffers for its design (after the levels are known).
void effPrepareRowContext(DesignRowContext* context);

// Fills `row` (columnTotal doubles) for the current observation. Values and levels, when given
// and not the context's own, are copied into the context first.
void effFillDesignRow(DesignRowContext* context, const double* continuousValues,
                      const int32_t* levelIndex, double* row);

// Writes the CLASS-and-continuous block of design effect `effect` starting at `block`.
void effFillClassBlock(DesignRowContext* context, int32_t effect, double* block);

// Builds the effect's full-rank combination table (a no-op when it has no CLASS-part columns).
void effBuildFullRankCombinations(const DesignRowSpec& design, DesignEffect* effect);

// The columns of each effect's CLASS block (under full-rank coding from the level counts; under
// GLM coding the pass's count of observed combinations, already in classColumnCount, for effects
// with CLASS variables), of the whole effect (times its members' basis columns) and every
// effect's first column; sets columnTotal. The levelization pass counts them the same way.
void effLayoutDesignColumns(DesignRowSpec* design);

// A blank-padded name buffer handed to the host: `text` is its capacity, `length` the name's.
struct PaddedName {
  std::string text;
  int32_t length = 0;
};

// Copies `source` into `target`: the buffer grows to the source length when it is shorter,
// otherwise it is blank-filled over its whole capacity first.
void effCopyPaddedName(std::string_view source, PaddedName* target);
