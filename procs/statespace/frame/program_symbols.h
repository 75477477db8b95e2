// Small routines over the host compiler's program symbols that the statement handlers, the
// model assembly and the run paths share: name equality, searches and duplicate tests over
// symbol lists, dependence tests through the compiler, and moving current values between symbols
// and arrays of doubles.
#pragma once

#include <algorithm>
#include <cstdint>

#include "procs/statespace/frame/compiler_ref.h"
#include "runtime/missing.h"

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

// Both run paths move current values between symbol lists and arrays of doubles through a
// reader: a callable that gives the address of a symbol's current value. The main path's
// symbols hold that address (the forms without a reader); on the stored-model path the program
// executor gives it (SspProgramValues).

// The main path's reader.
inline double* sspHeldValue(const HostProgramSymbol* symbol) { return symbol->value; }

// Copies symbol k's current value into out[k]; the 1-based index of the last symbol whose value
// is missing, 0 when none is.

template <class Symbol, class Reader>
int32_t sspFetchSymbolValues(Symbol* const* list, int32_t count, double* out, Reader valueOf) {
  int32_t lastMissing = 0;
  for (int32_t k = 0; k < count; ++k) {
    out[k] = *valueOf(list[k]);
    if (rtIsMissing(out[k])) lastMissing = k + 1;
  }
  return lastMissing;
}
int32_t sspFetchSymbolValues(HostProgramSymbol* const* list, int32_t count, double* out);

// Stores values[k] as the current value of symbol k.
template <class Symbol, class Reader>
void sspScatterItemValues(const double* values, Symbol* const* list, int32_t count,
                          Reader valueOf) {
  for (int32_t k = 0; k < count; ++k) *valueOf(list[k]) = values[k];
}
void sspScatterItemValues(const double* values, HostProgramSymbol* const* list, int32_t count);

// The current values of a row-major rows x columns array of symbols, row by row into the
// row-packed lower trapezoid `packed` (row i keeps its first min(i + 1, columns) values).
// Nothing unless 1 <= columns <= rows.
template <class Symbol, class Reader>
void sspGatherItemValues(Symbol* const* symbols, double* packed, int32_t rows, int32_t columns,
                         Reader valueOf) {
  if (columns < 1 || rows < columns) return;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < std::min(i + 1, columns); ++j)
      *packed++ = *valueOf(symbols[static_cast<int64_t>(i) * columns + j]);
}
void sspGatherItemValues(HostProgramSymbol* const* symbols, double* packed, int32_t rows,
                         int32_t columns);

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
