// Small routines over the host compiler's program symbols that the statement handlers, the
// model assembly and the run paths share: name equality, searches and duplicate tests over
// symbol lists, dependence tests through the compiler, and moving current values between symbols
// and arrays of doubles.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/compiler_ref.h"

namespace ssm {

// Equal names: the same length, the same type byte and the same name bytes (case matters).
bool sspSymbolEquals(const HostProgramSymbol* a, const HostProgramSymbol* b);

// The index of the first symbol that equals a later one (each symbol against every later one,
// in list order); false when none or count <= 1.
bool sspFindDuplicateSymbol(HostProgramSymbol* const* list, int32_t count, int32_t* index);
// Whether two entries are equal; false for fewer than two.
bool sspHasDuplicateInt(const int32_t* values, int32_t count);
// The 1-based position of the first list symbol equal to `symbol`; 0 when absent.
int32_t sspFindSymbol(const HostProgramSymbol* symbol, HostProgramSymbol* const* list,
                      int32_t count);
// The index in list a of the first symbol that equals some symbol of list b.
bool sspFindCommonSymbol(HostProgramSymbol* const* a, int32_t countA, HostProgramSymbol* const* b,
                         int32_t countB, int32_t* index);

// How many list symbols equal `symbol` or denote the same expression. For an array, the count of
// its first element that has a match (0 when none has).
int32_t sspCountSymbolRefs(const HostProgramSymbol* symbol, HostProgramSymbol* const* list,
                           int32_t count, const SspCompilerRef& compiler);
// Whether the symbol is a data-set variable or uses one (or a symbol marked as observation data).
bool sspSymbolVaries(HostProgramSymbol* symbol, const SspCompilerRef& compiler);

// Copies each symbol's current value into out[i]; the 1-based index of the last symbol whose
// value is missing, 0 when none is.
int32_t sspFetchSymbolValues(HostProgramSymbol* const* list, int32_t count, double* out);
// Stores values[i] as the current value of symbol i.
void sspScatterItemValues(const double* values, HostProgramSymbol* const* list, int32_t count);

// Attribute marks the procedure sets on symbols.
inline constexpr uint8_t kSspMarkObservationData = 0x10;  // attribute28: counts as data
inline constexpr uint8_t kSspMarkTermCapable = 0x40;      // attribute28: may stand as a MODEL term
inline constexpr uint8_t kSspMarkDeclared = 0x80;         // attribute28: a declared name
inline constexpr uint8_t kSspMarkExpanded = 0x20;         // attribute25: an array standing for
                                                          // its elements
// Marks the compiler sets.
inline constexpr uint8_t kSspVariesWithObservation = 0x10;  // attribute25
inline constexpr uint8_t kSspAssignedByProgram = 0x80;      // attribute25

}  // namespace ssm
