// System matrix storage and assembly of the state space procedure: the element-parameter record,
// the running cursors that the fillers share while they walk the declarations, and
// sspAssembleSystem, which sizes the system storage, has every used declaration write its rows
// and covariance blocks, and then builds the transpose, the pair lists and the parameter classes.
#pragma once

#include <cstdint>
#include <vector>

#include "procs/statespace/frame/compiler_ref.h"
#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/model/builtin_parms.h"
#include "procs/statespace/model/filter_handoff.h"
#include "procs/statespace/model/kind_rows.h"
#include "statespace/sparse_rows.h"

namespace ssm {

// A matrix element that is estimated directly (no program variable supplies it). Its value is
// elementValues[slot], after the PARMS parameters in the whole parameter vector.
struct SspElementParm {
  int32_t parmClass;  // 0 no transition element, 1 transition only, 2 transition and covariance
  int32_t slot;
  int32_t ownerKind;  // SspOwnerKind
  int32_t ownerIndex;
  int32_t role;  // which matrix of the owner (kSspRole*, model/builtin_parms.h)
  int32_t row;
  int32_t column;
  int32_t affectsTransition;
  int32_t affectsDisturbanceCov;
  int32_t affectsInitialCov;
  int32_t affectsIrregular;
  int32_t spacingDependent;
  int32_t varyingModelTransition;
  int32_t perPointUpdate;
  int32_t transitionMarked;
};

// Results of sspAssembleSystem besides a filler's or the pair builder's own code.
inline constexpr int32_t kSspAssemblyDiffuseMismatch = 1;
// A declaration asked for more transition entries or element parameters than the layout
// counted: the write is refused instead of running past the storage.
inline constexpr int32_t kSspAssemblyOverflow = 2;
// The largest pair total whose list fits a 32-bit byte count (24 bytes a pair).
inline constexpr int64_t kSspLargestPairTotal = 89478485;

// The running place of the declaration walk: the next state index, augmentation column,
// element-parameter slot and entry of T's pool.
struct SspAssembly {
  SspContext& context;
  SspCompilerRef compiler;
  int32_t stateIndex = 0;
  int32_t augColumn = 0;
  int32_t slot = 0;
  int32_t entry = 0;
  int32_t overflow = 0;
};

// Writes row `row` of T from entry *cursor of its pool and advances the cursor; false, writing
// nothing, when the row or the entries would fall outside T.
bool sspWriteTransitionRow(SparseRows* transition, int32_t* cursor, int32_t row,
                           const SparseEntry* entries, int32_t count);
inline bool sspWriteTransitionRow(SparseRows* transition, int32_t* cursor, int32_t row,
                                  const std::vector<SparseEntry>& entries) {
  return sspWriteTransitionRow(transition, cursor, row, entries.data(),
                               static_cast<int32_t>(entries.size()));
}
// Writes row `row` of T from the next free entries of the pool (the entries in the order
// given; a row with no entries stays empty). Refused (overflow) beyond the pool or the rows.
void sspWriteRow(SspAssembly& a, int32_t row, const SparseEntry* entries, int32_t count);
// The assembly as the sink of the shared row layouts (kind_rows.h), through sspWriteRow.
SspTransitionRowSink sspAssemblyRowSink(SspAssembly& a);
// The next element parameter with its slot set to the current slot (the slot advances); null
// (overflow) when the layout counted fewer.
SspElementParm* sspNewElementParm(SspAssembly& a, int32_t parmClass, int32_t ownerKind,
                                  int32_t ownerIndex, int32_t role, int32_t row, int32_t column);
// The element parameters as the store of the numbering both run paths share
// (model/builtin_parms.h): the current slot, its values (sspSlotValues), a new record by
// sspNewElementParm, which marks an overflow and lets the walk go on, so that the assembly
// reports it once.
SspBuiltinParmStore sspAssemblyParmStore(SspAssembly& a);
// The element-parameter values from the current slot; null when the table has no room there.
double* sspSlotValues(const SspAssembly& a);
// Copies the packed block of order n into rows and columns start..start+n-1 of the packed
// target (64-bit indexes).
void sspPlacePackedBlock(double* target, const double* block, int64_t start, int32_t n);
// Element (i, j) of a packed symmetric matrix, j <= i or i <= j (64-bit index).
double& sspPackedAt(double* packed, int64_t i, int64_t j);

// The pair lists of the time-invariant covariance update T P T' (pairs of T with T, then of T'
// with T'), in one block.
struct SspTransitionPairLists {
  SparsePairItem* forward = nullptr;
  SparsePairItem* backward = nullptr;
  int32_t forwardCount = 0;
  int32_t backwardCount = 0;
};
// Both run paths' closing steps of the layout for T as its rows now stand: T' into *transposed
// (storage of the layout's) when T has room for entries, then the pair lists from `pool` when
// their total is positive and at most kSspLargestPairTotal; without room for them the lists stay
// empty and the filter forms the sandwich by the general product. 0, or the transpose's or the
// pair builder's status.
int32_t sspTransposeAndPairs(SparseRows* transition, SparseRows** transposed, int32_t entryRoom,
                             HostPool* pool, SspTransitionPairLists& lists);
// What makes a model simple for the diffuse check below, on both run paths: at most one used
// STATE block and at most one used TREND, no IRREG declaration (used or not), no diffuse columns
// outside the states (regression columns), and at least one diffuse column.
struct SspSimpleModelCounts {
  int32_t usedStates = 0;
  int32_t usedTrends = 0;
  int32_t irregDeclarations = 0;
  int32_t freeDiffuseColumns = 0;
  int32_t diffuseColumns = 0;
};
bool sspSimpleDiffuseModel(const SspSimpleModelCounts& counts);
// Both run paths' diffuse check of a model that starts its diffuse states with unit variance
// (the unit-initial-variance option, or a simple model, `sspSimpleDiffuseModel`): every row of the
// diffuse loading (stateDim x columns, by rows) that holds an exact 1.0 gets 1.0 on the packed
// P0's diagonal. *units: the number of such rows. kSspAssemblyDiffuseMismatch when that is not
// the number of columns and no regression or loaded columns take the rest; else 0.
int32_t sspUnitDiffuseRows(const double* loading, int32_t stateDim, int32_t columns,
                           double* initialCov, bool otherColumns, int32_t* units);

// Sizes and allocates the system storage from the step pool, walks the declarations and fills
// T, Q, P0, the initial state, the diffuse loading and the element parameters; then T', the pair
// lists, the parameter classes of the filter's parameter record (PARMS parameters from their
// derivative blocks) and the diffuse check; the state-input vector and the loaded augmentation
// matrix are handed to the filter's input record. 0, a filler's nonzero result (after
// its message), the pair builder's code, kSspAssemblyOverflow, or kSspAssemblyDiffuseMismatch.
int32_t sspAssembleSystem(SspContext& context, const SspCompilerRef& compiler);
// The same with the step's own compiler (the context's compiler and operations).
int32_t sspAssembleSystem(SspContext& context);

// How the parameter classification of the filter records reads and marks element parameters.
SspElementParmAccess sspElementParmAccess();

}  // namespace ssm
