// Names and labels of design columns made from CLASS levels: per variable, the level texts and
// labels get the variable's label prefix and each level a design variable name (a prefix of the
// variable's name and a suffix from the level, numbers made valid names under VALIDVARNAME);
// per interaction column, the names and labels of its CLASS and continuous parts are joined.
#pragma once

#include <cstdint>

#include "tidemark/host/abi.h"

// Room of a name field; the session's maximum name length (at most this) is what is used of it.
inline constexpr int32_t kNamingNameCapacity = 256;
inline constexpr int32_t kNamingTextWidth = 256;
inline constexpr int32_t kNamingValueTextWidth = 32;

struct ClassNamingRecord;

// One level of a CLASS or constructed variable. Texts are blank-padded, not terminated.
struct LevelNamingRecord {
  LevelNamingRecord* next;
  char suffix[kNamingNameCapacity];       // what the level adds to the design variable name
  char text[kNamingTextWidth];            // the level text; becomes the level's label text
  char valueText[kNamingValueTextWidth];  // the level's value as used in interaction names
  char levelLabel[kNamingTextWidth];      // a first zero byte means none
  ClassNamingRecord* owner;
  char columnName[kNamingNameCapacity];  // the finished design variable name
};

// One CLASS variable or constructed variable.
struct ClassNamingRecord {
  char name[kNamingNameCapacity];
  char work[kNamingTextWidth];   // scratch for composing
  char label[kNamingTextWidth];  // the variable's label (its name when it has none)
  int32_t formattedLength;       // the variable's level width
  int32_t cprefix;               // characters of the name used as name prefix; -1: default
  int32_t lprefix;               // characters of the label used as label prefix; -1: all
  int32_t nameLimit;             // a limit on name length; below 1: none
  int32_t separatorLength;
  const char* separator;  // between label prefix and level text; null: one blank
  LevelNamingRecord* levels;
  char secondName[kNamingNameCapacity];
  uint8_t trimLevels;  // 1: remove the leading blanks common to all level texts first
};

// A continuous part of an interaction column.
struct ContinuousNamingPart {
  char name[kNamingNameCapacity];
  char label[kNamingTextWidth];
};

// One design column whose name and label are joined from its parts.
struct ColumnNamingItem {
  char name[kNamingNameCapacity];  // written
  char label[kNamingTextWidth];    // written
  LevelNamingRecord** classParts;  // in effect order
  ContinuousNamingPart* continuousParts;
  int32_t classPartCount;
  int32_t continuousPartCount;
  int32_t valuePartCount;  // the first CLASS parts named by name prefix and value text
  int32_t joinLength;
  const char* join;  // between label parts; null: " * "
  uint8_t continuousFirst;
};

// What the naming needs of the session.
struct LevelNamingServices {
  int32_t maxNameLength;  // the session's (clamped to 1 .. kNamingNameCapacity)
  void* context;
  // A system option as text into `buffer`; gives its length, negative when it has none.
  int32_t (*getSystemOptionText)(void* context, const char* name, char* buffer, int32_t capacity);
  // Rewrites a finished name of `length` bytes in place by the session's name rules.
  void (*normalizeName)(void* context, char* name, int32_t length);
};

// `count` zero-filled records from the pool with blank name, second name, work and label and
// both prefix lengths -1; null when the pool has no memory.
ClassNamingRecord* effCreateNameEntries(int32_t count, HostPool* pool);

// Composes the level texts, labels and design variable names of each record's levels.
void effMakeValidName(ClassNamingRecord* records, int32_t count,
                      const LevelNamingServices& services);

// Composes each item's name and label from its parts.
void effJoinInteractionName(ColumnNamingItem* items, int32_t count,
                            const LevelNamingServices& services);

// Index of the first of `count` records of `width` bytes whose bytes equal `name`; count when
// none.
int32_t effFindFixedName(const char* records, int32_t count, const char* name, int32_t width);

// The characters a record's name contributes to its design variable names.
int32_t effNamePrefixLength(const ClassNamingRecord& record, int32_t maxNameLength);
