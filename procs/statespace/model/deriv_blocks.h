// The derivative block of each PARMS parameter: the model elements whose value depends on it
// (transition entries as a sparse pattern, covariance elements as per-declaration lists, cycle
// dampings and periods, IRREG variances, COMP coefficients of the MODEL equations, DEPLAG lag
// coefficients), the symbol vectors whose derivatives the host compiler prepares, and the maps
// from each element to its derivative's place.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/statements/component_records.h"
#include "statespace/sparse_rows.h"

namespace ssm {

// The elements of one declaration's covariance that depend on the parameter.
struct SspDerivElementList {
  int32_t firstStateIndex;
  int32_t source;  // 0 STATE, 1 TREND, 2 IRREG
  int32_t declIndex;
  int32_t count;
  int32_t* positions;     // in the value list; the diagonal index of a scalar form; TREND slot
  int32_t* valueSymbols;  // the element's derivative place (see SspBlock)
  int32_t dampingFlag;    // a cycle whose damping depends on the parameter
  int32_t dampingLink;    // the damping symbol's derivative place, -1 otherwise
};

inline constexpr int32_t kSspDerivSourceState = 0;
inline constexpr int32_t kSspDerivSourceTrend = 1;
inline constexpr int32_t kSspDerivSourceIrreg = 2;

// A cycle whose damping or period depends on the parameter: its rotation rows of dT.
struct SspDerivCycle {
  int32_t stateIndex;
  int32_t dampingDepends;
  int32_t periodDepends;
  // The damping and the period symbol's derivative places in the transition vector, -1 when the
  // value does not depend on the parameter or the compiler keeps no derivative for it.
  int32_t dampingLink;
  int32_t periodLink;
};

// The derivative block of one PARMS parameter. Symbol vectors hold the parameter first, then
// the symbols of the elements. An element's "value symbol" is first the 0-based place of its
// symbol among the vector's symbols after the parameter; once the compiler has prepared the
// vector it is the place of that symbol's derivative among the derivatives the compiler keeps
// (HostCompilerOps::derivativeValues order), or -1 when the compiler keeps none for it.
struct SspBlock {
  int32_t modelCount;
  HostProgramSymbol* parm;
  int32_t parmIndex;
  int32_t transCount;
  int32_t covCount;
  int32_t initCovCount;
  int32_t lagTransExtra;
  int32_t lagTransRows;
  int32_t lagCovRows;
  int32_t lagCovExtra;
  int32_t respTransExtra;
  int32_t respTransRows;
  int32_t respCovRows;
  int32_t respCovExtra;
  int32_t secondCovCount;
  int32_t compCoefCount;
  int32_t* modelTermCounts;    // per MODEL
  int32_t** modelTermColumns;  // per MODEL: state column of each dependent coefficient
  int32_t** modelTermSlots;    // per MODEL: its value symbol
  int32_t covListCount;
  SspDerivElementList* covLists;
  int32_t initCovListCount;
  SspDerivElementList* initCovLists;
  int32_t secondCovListCount;
  SspDerivElementList* secondCovLists;
  int32_t irregCount;
  int32_t* irregIndex;
  int32_t* irregSlot;
  // The transition entries that depend on the parameter: `transCount` bounds dT's entries (the
  // programmed entries, the rate-state entry of each series of a TREND whose damping or rate
  // depends on it, 4 per series of a dependent cycle, the carried responses' rows on the base
  // states); `transMatrix` holds dT, rewritten by every derivative call in storage of
  // `transCapacity` entries. The programmed entries (general blocks' T, DEPLAG coefficients) in
  // row and column order, each with its value symbol; the TREND items (their index) whose damping
  // enters the transition, each with its value symbol.
  int32_t transEntryCount;
  int32_t* transRows;
  int32_t* transColumns;
  int32_t* transValue;
  int32_t trendRateCount;
  int32_t* trendRateItems;
  int32_t* trendRateValue;
  int32_t transCapacity;
  SparseRows* transMatrix;
  SspSymbolList transSymbols;
  SspSymbolList covSymbols;
  SspSymbolList initCovSymbols;
  SspSymbolList secondCovSymbols;
  SspSymbolList irregSymbols;
  SspSymbolList modelSymbols;
  int32_t cycleCount;
  SspDerivCycle* cycles;
  int32_t entersVaryingCovariance;
  int32_t entersVaryingTransition;
  int32_t* stateTransFlags;
  int32_t* stateCovFlags;
  int32_t* stateInitCovFlags;
  int32_t transitionPerPoint;
  int32_t* trendTransFlags;
  int32_t* trendCovFlags;
  int32_t* trendInitCovFlags;
  int32_t* irregCovFlags;
  int32_t* irregInitCovFlags;
  int32_t perPointDerivative;
  // The derivative program of each vector and the number of derivatives the compiler keeps for
  // it (both 0 for a vector without entries), and room for the values of the largest: what the
  // system-matrix derivatives read after each run of the program.
  int32_t transDerivProgram, transDerivKept;
  int32_t covDerivProgram, covDerivKept;
  int32_t initCovDerivProgram, initCovDerivKept;
  int32_t secondCovDerivProgram, secondCovDerivKept;
  int32_t irregDerivProgram, irregDerivKept;
  int32_t modelDerivProgram, modelDerivKept;
  double* derivValues;
};

// Builds the block of every PARMS parameter (allocating `parmBlocks` when the parameter table
// set-up has not), prepares the derivative programs and sets the IRREG dependency lists and the
// observation-equation work arrays. 0, or 1 after message 250 or 252.
int32_t sspBuildDerivBlocks(SspContext& context);

// The passes of one parameter's block.
void sspDerivCount(int32_t parmIndex, SspBlock& block, SspContext& context);
int32_t sspDerivTransPattern(int32_t parmIndex, SspBlock& block, SspContext& context);
// selector 1: the initial covariance; 0: the disturbance and second covariances.
void sspDerivCovLists(int32_t parmIndex, SspBlock& block, int32_t selector, SspContext& context);

}  // namespace ssm
