// The level list of one CLASS variable: the level tree of its distinct formatted values becomes
// arrays of level texts and raw values in the order the variable asks for (data, formatted,
// frequency, internal and the frequency tie-breaks), with its reference level resolved, moved
// last under GLM coding, and the coding matrix of the orthogonal codings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "procs/limdep/levels/level_messages.h"
#include "procs/limdep/levels/level_tree.h"
#include "tidemark/host/abi.h"

// One distinct formatted value of a CLASS variable, as the level collection keeps it in the
// variable's level tree; the key (the formatted value, level-width bytes) starts at byte 56.
struct ClassLevelNode {
  LevelTreeNode head;
  union {
    double number;     // numeric variable: the smallest raw value with this formatted value
    char* characters;  // character variable: a copy of its raw characters
  } rawValue;
  int32_t rawLength;  // length of the raw characters (character variables)
  int64_t frequency;
  int64_t firstAppearance;
  char formattedValue[8];  // the node is allocated level width + 63 bytes long
};
inline constexpr int32_t kClassLevelKeyOffset = 56;
static_assert(offsetof(ClassLevelNode, formattedValue) == kClassLevelKeyOffset);

// Bytes of a ClassLevelNode whose key is levelWidth bytes long.
constexpr int64_t effClassLevelNodeSize(int32_t levelWidth) {
  return static_cast<int64_t>(levelWidth) + 63;
}

// The raw value of one level.
struct LevelRawValue {
  double number;     // numeric variables
  char* characters;  // character variables: a pool copy of the raw characters
  int32_t length;
};

// Order codes of the level order.
inline constexpr char kLevelOrderData = 'D';           // first appearance
inline constexpr char kLevelOrderFrequency = 'F';      // most frequent first
inline constexpr char kLevelOrderInternal = 'I';       // raw value
inline constexpr char kLevelOrderFormatted = 'M';      // formatted value
inline constexpr char kLevelOrderFreqFormatted = 'X';  // frequency, ties by formatted value
inline constexpr char kLevelOrderFreqData = 'Y';       // frequency, ties by first appearance
inline constexpr char kLevelOrderFreqInternal = 'Z';   // frequency, ties by raw value

// Reference codes before they are resolved to a level index.
enum : int32_t {
  kReferenceFirst = -1,
  kReferenceLast = -2,
  kReferenceByText = -3,
};

// ClassCodingKind: how the levels of a CLASS variable become design columns. The odd kinds up to
// 10 are the orthogonal forms of the kind before them and are read from the coding matrix.
enum ClassCodingKind : int32_t {
  kCodingDeviation = 0,
  kCodingOrthDeviation = 1,
  kCodingReference = 2,
  kCodingOrthReference = 3,
  kCodingPolynomial = 4,
  kCodingOrthPolynomial = 5,
  kCodingUnsettled = 6,  // no defined rows: refused wherever it would need columns
  kCodingStep = 7,
  kCodingOrthStep = 8,
  kCodingBalancedStep = 9,
  kCodingOrthBalancedStep = 10,
};

// The fields of a CLASS variable's design entry that the level list reads and writes.
struct ClassLevelList {
  // Set by the caller.
  const char* name;  // for messages
  int32_t nameLength;
  int32_t levelWidth;         // bytes of a level text
  char orderCode;             // one of the order codes; anything else takes the design default
  uint8_t keepLeadingBlanks;  // 0: level texts are left-justified
  uint8_t numeric;            // the variable is numeric
  uint8_t hasFormat;          // the variable has a format of its own
  int32_t codingKind;         // ClassCodingKind
  const char* referenceText;  // zero-terminated; used with kReferenceByText
  int32_t referenceCode;      // kReference* or a level index; resolved to a level index here
  uint8_t keepOrder;          // 1: the reference level is not moved
  uint8_t descending;         // 1: reverse the order's direction
  // Written here.
  uint8_t internalOrder;  // a formatted order fell back to an internal order that differs from it
  int32_t levelCount;
  // The levels whose observations' frequencies add up to more than 0 (every level without a
  // FREQ variable): a level only rows of frequency 0 show is a level of the list, but none
  // of a fit's categories.
  int32_t levelsWithFrequency;
  char** levelTexts;   // levelCount texts of levelWidth bytes, in level order
  char** sortedTexts;  // the same texts sorted by bytes
  int32_t* textOrder;  // level index of each sorted text
  LevelRawValue* rawValues;
  double* codingMatrix;  // levelCount x (levelCount - 1), row by row; null for direct codings
};

// Bits of the design's model flags that the level order reads.
enum : uint8_t {
  kDesignNoOrderNote = 0x04,  // no note that a formatted order fell back to internal values
  kDesignFullRank = 0x10,     // full-rank coding; clear: GLM coding with every level a column
};

// What the design contributes to every CLASS variable's level list.
struct LevelDesignSettings {
  char defaultOrderCode;  // the first of the design's class defaults
  uint8_t modelFlags;
};

// Optional step of the threaded design rows: called with the ordered list so that the workers'
// raw values can be mapped to level indices (by formatted text, effFindLevelByText).
using LevelRawValueMapper = void (*)(void* context, const ClassLevelList* variable);

struct LevelListServices {
  HostPool* pool;  // the level arrays and the coding matrix
  LevelTreeServices tree;
  LevelMessageSink messages;
  void* mapperContext;
  LevelRawValueMapper mapRawValues;  // null: no threaded design rows
};

// Turns the variable's level tree (ClassLevelNode records with keys of levelWidth bytes) into its
// level arrays and orders them. Gives 0, or the status the step ends with: 3000 (a reference text
// matches no level, or the coding has no columns), 1012 (the coding matrix is too large), 1016
// (no memory). The tree itself is left as it was.
int32_t effBuildLevelList(const LevelListServices& services, const LevelDesignSettings& design,
                          LevelTreeNode* const* levelTree, ClassLevelList* variable);

// Orders the filled level arrays by the order code, resolves and moves the reference level and
// builds the coding matrix. `frequencies` and `firstAppearances` hold one entry per level in the
// arrays' current order. Gives 0 or a status as effBuildLevelList does.
int32_t effOrderLevels(const LevelListServices& services, const LevelDesignSettings& design,
                       ClassLevelList* variable, const int64_t* frequencies,
                       const int64_t* firstAppearances);

// The index of the level whose text equals `text` over the level width, or -1. Unless the
// variable keeps leading blanks, the text (levelWidth bytes) is left-justified in place first.
int32_t effFindLevelByText(const ClassLevelList* variable, char* text);

// Moves a text of `width` bytes left over its leading blanks and blank-fills the freed end.
void effLeftJustify(char* text, int32_t width);
