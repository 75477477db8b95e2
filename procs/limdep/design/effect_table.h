// The design effect table of one model statement: the continuous and CLASS variable tables with
// their level widths, the constructed effects, and one design effect per chain effect (an
// intercept first unless suppressed; an effect naming an EFFECT statement expands into one design
// effect per record of it), with labels and the CLASS variables each effect involves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procs/limdep/design/row_spec.h"

// What the host tells about data-set variables.
struct DesignVariableSource {
  void* context = nullptr;
  // Fills the host part of `entry` (name, label, type, length, format) for variable `number`;
  // false when the host has no such variable (the entry then keeps its defaults).
  bool (*variableInfo)(void* context, int32_t number, DesignVariable* entry) = nullptr;
  // The host's attribute query (code 70) on the CLASS numbers; may be null.
  void (*queryClassAttributes)(void* context, const int32_t* numbers, int32_t count) = nullptr;
};

// The statement whose effects the design gets.
struct DesignEffectRequest {
  const DesignVariableSource* variables = nullptr;
  // Data-set variable numbers of the continuous and CLASS rows; hasXRow false: no such row
  // (the table then holds only the provider's added variables).
  bool hasContinuousRow = true;
  std::vector<int32_t> continuousNumbers;
  bool hasClassRow = true;
  std::vector<int32_t> classNumbers;
  // The statement's effect state (its chain and longest effect label); null with hasEffectRow:
  // no effects and the default label limit.
  const limdep::EffectParseState* parseState = nullptr;
  // False: the effect table is kept as it is and only the CLASS-variable lists are rebuilt.
  bool hasEffectRow = true;
  bool noIntercept = false;
  bool secondFlag = false;  // sets modelFlags bit 0x10
};

// Builds the design's tables and effects; gives 0 or the nonzero result of the constructed
// effects' build (the tables are then left unfinished). The status is left in design->status.
int32_t effBuildDesignEffects(DesignRowSpec* design, const DesignEffectRequest& request);

// Sets the effect's label from its lists: continuous, constructed, crossed and nested names
// joined by "*", the nested ones in parentheses; cut to the design's label length limit.
void effComposeEffectLabel(const DesignRowSpec& design, DesignEffect* effect);

// Appends a CLASS entry for the variable unless one holds its number.
void effAddClassVariable(const DesignVariableSource& variables, DesignRowSpec* design,
                         int32_t number);

// The CLASS-table index of variable `number`, or -1.
int32_t effFindClassVariable(const DesignRowSpec& design, int32_t number);

// Looks each number above 0 up in the continuous table: a present one gets its index in
// `indices` and its number cleared; the others are appended in order and get the next indices,
// a numeric one having its number cleared. Gives nonzero when a non-numeric variable was
// appended (its number stays above 0 for the caller to report).
int32_t effAddContinuousVariables(const DesignVariableSource& variables, DesignRowSpec* design,
                                  int32_t count, int32_t* numbers, int32_t* indices);

// 1 when any of the numbers belongs to a CLASS entry, else 0.
int32_t effAnyClassVariable(const DesignRowSpec& design, int32_t count, const int32_t* numbers);

// Removes later repeats of a number, keeping first occurrences in order; gives the count left.
int32_t effRemoveDuplicateNumbers(int32_t* numbers, int32_t count);

// Level width of a CLASS entry under the design's level-width option: -1 the format width when
// the variable has a format, else its length when it is character, else 12; 0 gives 16; any
// other value is the width.
int32_t effClassLevelWidth(const DesignRowSpec& design, const DesignVariable& entry);
