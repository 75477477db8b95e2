// sspAssembleSystem: the system storage of the main run path sized from the layout and taken
// from the step pool, the declaration walk (STATE blocks, TRENDs, IRREGs, blocks without state
// elements, responses) with its running cursors, then T', the pair lists of the time-invariant
// covariance update, the parameter classes and the diffuse check of simple models.
#include "procs/statespace/model/system_assembly.h"

#include <algorithm>
#include <utility>

#include "procs/statespace/model/decl_layout_blocks.h"
#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/model/fill_response.h"
#include "procs/statespace/model/fill_state.h"
#include "procs/statespace/model/fill_trend.h"
#include "procs/statespace/model/layout_order.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

// Zero-filled storage from the step pool; null for an empty request.
template <typename T>
T* take(SspContext& c, int64_t count) {
  return count > 0 ? sspStepArray<T>(c, count) : nullptr;
}

// Counts the lower triangle with its diagonal, so order 3 takes 6 values.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// Must run before the walk, because every writer stores through the pointers set here. Both sparse
// headers are taken before the test for states, so the two transition pointers are set even in a
// model without any.
void allocateStorage(SspContext& c) {
  const int64_t m = c.model.stateDim, d = c.model.augDim, p = c.model.totalParmCount,
                entries = c.model.transNonzeroCount;
  // The first part has to cover the four scratch areas that sspSystemScratch cuts from this block,
  // each m * m + m values long. With m = 3 they start at 0, 12, 24 and 36 and end at 48, while 4 *
  // m * m + 24 * m alone gives 108.
  const int64_t workDoubles =
      4 * m * m + 24 * m + 4 * (packedSize(m) + packedSize(d) + packedSize(p) + p);
  if (workDoubles > 0) c.model.systemWork = take<double>(c, workDoubles + 192 / 8);
  SparseRows* headers = sspStepArray<SparseRows>(c, 2);
  c.model.transition = &headers[0];
  c.model.transitionTransposed = &headers[1];
  if (m < 1) return;
  for (SparseRows* h : {c.model.transition, c.model.transitionTransposed}) {
    h->rows = h->columns = static_cast<int32_t>(m);
    // Until the walk ends this count is the room of the pool, and sspWriteTransitionRow tests
    // against it. sspAssembleSystem later lowers T's count to the entries really written.
    h->entryCount = static_cast<int32_t>(entries);
  }
  // T and T' share one block of entries and one of row slots, T in the first half and T' in the
  // second. The entry block is null when the layout counted no entries, hence the test before the
  // offset. The row block needs none, since m is at least 1 here.
  SparseEntry* pool = take<SparseEntry>(c, 2 * entries);
  SparseRowSlot* rows = take<SparseRowSlot>(c, 2 * m);
  c.model.transition->entries = pool;
  c.model.transitionTransposed->entries = pool != nullptr ? pool + entries : nullptr;
  c.model.transition->rowTable = rows;
  c.model.transitionTransposed->rowTable = rows + m;
  c.model.disturbanceCov = take<double>(c, packedSize(m));
  c.model.initialCov = take<double>(c, packedSize(m));
  c.model.initialState = take<double>(c, m);
  // The derivative matrices are needed only when there is something to estimate; without
  // parameters their pointers are not set here.
  if (p >= 1) {
    c.model.elementDerivCov = take<double>(c, packedSize(m));
    c.model.elementDerivCov2 = take<double>(c, packedSize(m));
    c.model.elementDerivTransition = sspStepArray<SparseRows>(c, 1);
    c.model.elementDerivTransition->rows = c.model.elementDerivTransition->columns =
        static_cast<int32_t>(m);
    c.model.elementDerivTransition->rowTable = take<SparseRowSlot>(c, m);
    c.model.elementDerivTransition->entries = take<SparseEntry>(c, entries);
    if (c.model.loadedAugCount >= 1 && c.model.loadedAugDerivFlag != 0)
      c.model.elementDerivLoading = take<double>(c, m * d);
  }
  if (d >= 1) c.model.diffuseLoading = take<double>(c, m * d);
  if (c.model.loadedAugCount >= 1) c.model.loadedAugMatrix = take<double>(c, m * d);
  if (c.model.hasStateInputs != 0) c.model.stateInput = take<double>(c, m);
  // The VARMA blocks' coefficient and covariance routines need more room than the scratch areas
  // of the system writer: one work area of the largest block's size serves them all.
  int64_t varmaWork = 0;
  for (int32_t k = 0; k < c.decls.stateDeclCount; ++k)
    if (const SspVarmaSpec* v = c.decls.stateDecls[k].varma; v != nullptr)
      varmaWork = std::max(varmaWork, sspVarmaWorkDoubles(*v));
  c.model.varmaWork = take<double>(c, varmaWork);
  // The filter's input record gets copies of these two pointers, so this has to follow their
  // allocation above. Either may be null when the model has no loaded columns or no state inputs.
  if (auto* setup = static_cast<SspFilterSetup*>(c.model.filterData);
      setup != nullptr && setup->inputs != nullptr) {
    setup->inputs->loadedAugMatrix = c.model.loadedAugMatrix;
    setup->inputs->stateInput = c.model.stateInput;
  }
}

// T' from T, and the pair lists of (T, T) and (T', T').
int32_t buildTransposeAndPairs(SspContext& c) {
  SspTransitionPairLists lists;
  const int32_t status = sspTransposeAndPairs(c.model.transition, &c.model.transitionTransposed,
                                              c.model.transNonzeroCount, c.stepPool, lists);
  // The lists are copied before the status is looked at. That works because sspTransposeAndPairs
  // empties them first and fills them only on full success, so a failure leaves zero counts and
  // null pointers. The 32-bit sum cannot overflow, as a list is kept only within
  // kSspLargestPairTotal.
  c.model.transitionPairCount = lists.forwardCount;
  c.model.transposedPairCount = lists.backwardCount;
  c.model.pairTotal = lists.forwardCount + lists.backwardCount;
  c.model.transitionPairs = lists.forward;
  c.model.transposedPairs = lists.backward;
  return status;
}

// The class of each parameter (0 no transition entry, 1 transition only, 2 transition and
// covariance) in the filter's parameter record: PARMS parameters from their derivative blocks,
// then the element parameters.
void fillParmClasses(const SspAssembledModel& model) {
  const auto* system = static_cast<SspFilterSystemRecord*>(model.filterSystem);
  if (model.totalParmCount < 1 || system == nullptr || system->parms == nullptr ||
      system->parms->state.elementKinds == nullptr)
    return;
  // The record shows this array as const, but it is filled here. It must be writable and hold
  // parmBlockCount + elementParmCount values.
  int32_t* classes = const_cast<int32_t*>(system->parms->state.elementKinds);
  for (int32_t k = 0; k < model.parmBlockCount; ++k) {
    int32_t parmClass = 0;
    // Covariance counts matter only once the parameter moves the transition. A block with
    // transCount 2 and initCovCount 1 gets class 2, whereas one with transCount 0 and covCount 3
    // stays at 0.
    if (model.parmBlocks != nullptr && model.parmBlocks[k].transCount > 0)
      parmClass = model.parmBlocks[k].covCount > 0 || model.parmBlocks[k].initCovCount > 0 ? 2 : 1;
    classes[k] = parmClass;
  }
  for (int32_t k = 0; k < model.elementParmCount; ++k)
    classes[model.parmBlockCount + k] = model.elementParms[k].parmClass;
}

bool simpleModel(const SspContext& c) {
  SspSimpleModelCounts counts;
  for (int32_t k = 0; k < c.decls.stateDeclCount; ++k)
    counts.usedStates += c.decls.stateDecls[k].used != 0 ? 1 : 0;
  for (int32_t k = 0; k < c.decls.trendDeclCount; ++k)
    counts.usedTrends += c.decls.trendDecls[k].used != 0 ? 1 : 0;
  counts.irregDeclarations = c.decls.irregDeclCount;
  counts.freeDiffuseColumns = c.model.regAugCount;
  counts.diffuseColumns = c.model.augDim;
  return sspSimpleDiffuseModel(counts);
}

// The diffuse check of a simple model or one with the unit-initial-variance option.
int32_t diffuseCheck(SspContext& c) {
  if (!(c.model.unitInitialCov != 0 || simpleModel(c))) return 0;
  // Without states, diffuse columns or a loading there are no rows to compare, so the check passes
  // and P0 stays as the walk left it.
  if (c.model.stateDim < 1 || c.model.augDim < 1 || c.model.diffuseLoading == nullptr) return 0;
  int32_t units = 0;
  return sspUnitDiffuseRows(
      c.model.diffuseLoading, c.model.stateDim, c.model.augDim, c.model.initialCov,
      c.decls.regressionColumnCount != 0 || c.model.loadedAugCount != 0, &units);
}

}  // namespace

// Rows lie in the pool in the order they are written, not by row number. Each row should be
// written once: a second call takes fresh entries and leaves the earlier ones counted by the
// cursor though no slot points to them.
bool sspWriteTransitionRow(SparseRows* transition, int32_t* cursor, int32_t row,
                           const SparseEntry* entries, int32_t count) {
  // The sum is formed in 64 bits so that a large count cannot wrap past the test. With room for 10
  // entries and the cursor at 8, a row of 2 is taken and a row of 3 is refused.
  if (transition == nullptr || row < 0 || row >= transition->rows || count < 0 ||
      static_cast<int64_t>(*cursor) + count > transition->entryCount)
    return false;
  // All columns are checked before the slot or the pool is touched, so a refusal leaves T and the
  // cursor unchanged.
  for (int32_t k = 0; k < count; ++k)
    if (entries[k].column < 0 || entries[k].column >= transition->columns) return false;
  SparseRowSlot& slot = transition->rowTable[row];
  slot.first = transition->entries + *cursor;
  slot.count = count;
  for (int32_t k = 0; k < count; ++k) slot.first[k] = entries[k];
  *cursor += count;
  return true;
}

// The flag is only ever raised here, so one refused row is remembered while later rows are still
// written. sspAssembleSystem tests it after the walk.
void sspWriteRow(SspAssembly& a, int32_t row, const SparseEntry* entries, int32_t count) {
  if (!sspWriteTransitionRow(a.context.model.transition, &a.entry, row, entries, count))
    a.overflow = 1;
}

namespace {
void assemblyRow(void* user, int32_t row, const SparseEntry* entries, int32_t count) {
  sspWriteRow(*static_cast<SspAssembly*>(user), row, entries, count);
}
}  // namespace

// The sink keeps the address of the assembly, which must therefore outlive it.
SspTransitionRowSink sspAssemblyRowSink(SspAssembly& a) { return {&a, assemblyRow}; }

SspElementParm* sspNewElementParm(SspAssembly& a, int32_t parmClass, int32_t ownerKind,
                                  int32_t ownerIndex, int32_t role, int32_t row, int32_t column) {
  SspContext& c = a.context;
  // The slot advances even on refusal, so a caller that goes on asking does not reuse a slot
  // number.
  if (c.model.elementParms == nullptr || a.slot >= c.model.elementParmCount) {
    a.overflow = 1;
    ++a.slot;
    return nullptr;
  }
  SspElementParm& e = c.model.elementParms[a.slot];
  // The record is cleared first, so the affects flags and the transition mark start at zero
  // whatever the table held.
  e = SspElementParm{};
  e.parmClass = parmClass;
  e.slot = a.slot;
  e.ownerKind = ownerKind;
  e.ownerIndex = ownerIndex;
  e.role = role;
  e.row = row;
  e.column = column;
  ++a.slot;
  return &e;
}

// The values callback reads the current slot and the record callback advances it. The values of an
// element must therefore be fetched before its record is made; afterwards the pointer belongs to
// the next element.
SspBuiltinParmStore sspAssemblyParmStore(SspAssembly& a) {
  return {&a, [](void* user) { return static_cast<SspAssembly*>(user)->slot; },
          [](void* user) { return sspSlotValues(*static_cast<SspAssembly*>(user)); },
          [](void* user, const SspBuiltinParmPlace& p) {
            sspNewElementParm(*static_cast<SspAssembly*>(user), p.parmClass, p.ownerKind, p.owner,
                              p.role, p.row, p.column);
            return true;
          }};
}

// Only the first value is checked. A caller that reads several must stay within elementParmCount -
// slot of them.
double* sspSlotValues(const SspAssembly& a) {
  const SspContext& c = a.context;
  return c.model.elementValues != nullptr && a.slot < c.model.elementParmCount
             ? c.model.elementValues + a.slot
             : nullptr;
}

// Overwrites the target instead of adding to it. With n = 2 and start = 3, block values 0, 1 and 2
// go to (3,3), (4,3) and (4,4), which are packed places 9, 13 and 14.
void sspPlacePackedBlock(double* target, const double* block, int64_t start, int32_t n) {
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j <= i; ++j)
      sspPackedAt(target, start + i, start + j) = block[i * (i + 1) / 2 + j];
}

double& sspPackedAt(double* packed, int64_t i, int64_t j) {
  // Only the lower triangle is stored, so (1,3) is read as (3,1), at place 3 * 4 / 2 + 1 = 7.
  if (j > i) std::swap(i, j);
  return packed[i * (i + 1) / 2 + j];
}

int32_t sspTransposeAndPairs(SparseRows* transition, SparseRows** transposed, int32_t entryRoom,
                             HostPool* pool, SspTransitionPairLists& lists) {
  lists = SspTransitionPairLists{};
  if (entryRoom >= 1) {
    const int32_t status = ssnNewSparseRows(pool, transposed, transition);
    if (status != 0) return status;
  }
  const int32_t forward = ssnSparseSamePattern(transition, transition);
  const int32_t backward = ssnSparseSamePattern(*transposed, *transposed);
  // A negative count gives up the pair lists without an error: the status is 0 and the lists stay
  // empty.
  if (forward < 0 || backward < 0) return 0;
  const int64_t total = static_cast<int64_t>(forward) + backward;
  // At 24 bytes a pair the limit comes to 2147483640 bytes, just under the signed 32-bit maximum
  // of 2147483647; one more pair would exceed it.
  if (total < 1 || total > kSspLargestPairTotal) return 0;
  SparsePairItem* pairs = rtPoolArray<SparsePairItem>(pool, total);
  if (pairs == nullptr) return 0;  // the filter runs without the pair shortcut
  int32_t written = 0;
  int32_t status = ssnSparsePairList(transition, transition, pairs, &written, forward);
  if (status == 0)
    status = ssnSparsePairList(*transposed, *transposed, pairs + forward, &written, backward);
  if (status != 0) return status;
  // Set only after both halves are built, so no caller sees a partly filled list.
  lists = {pairs, pairs + forward, forward, backward};
  return 0;
}

bool sspSimpleDiffuseModel(const SspSimpleModelCounts& counts) {
  return counts.usedStates <= 1 && counts.usedTrends <= 1 && counts.irregDeclarations == 0 &&
         counts.freeDiffuseColumns == 0 && counts.diffuseColumns >= 1;
}

int32_t sspUnitDiffuseRows(const double* loading, int32_t stateDim, int32_t columns,
                           double* initialCov, bool otherColumns, int32_t* units) {
  int32_t count = 0;
  for (int32_t i = 0; i < stateDim; ++i) {
    const double* row = loading + static_cast<int64_t>(i) * columns;
    for (int32_t j = 0; j < columns; ++j) {
      // The comparison is exact: 0.999999 or -1.0 does not count.
      if (row[j] == 1.0) {
        sspPackedAt(initialCov, i, i) = 1.0;
        ++count;
        // A row counts once, however many ones it holds.
        break;
      }
    }
  }
  *units = count;
  // Rows (1,0), (0,1) and (0,0) give 2 units for 2 columns and pass. If the second row were
  // (0,0.5), the count would be 1 and the result a mismatch, unless other columns are allowed.
  return count != columns && !otherColumns ? kSspAssemblyDiffuseMismatch : 0;
}

namespace {

// The step's blocks in the layout's order, each written by the assembly at the running cursors.
struct AssemblyBlocks : SspDeclLayoutBlocks {
  SspAssembly& a;

  int32_t placeElement(int32_t g, const SspLayoutCursor&) { return sspAssembleStateBlock(a, g); }
  int32_t placeTrend(int32_t t, const SspLayoutCursor&) { return sspAssembleTrend(a, t); }
  // This hook returns 0 in every case, so an IRREG cannot end the walk through its status.
  int32_t placeIrregular(int32_t i, const SspLayoutCursor&) {
    sspAssembleIrreg(a, i);
    return 0;
  }
  int32_t placeResponses(SspLayoutCursor&) { return sspAssembleResponses(a); }
};

}  // namespace

int32_t sspAssembleSystem(SspContext& context, const SspCompilerRef& compiler) {
  SspContext& c = context;
  allocateStorage(c);
  SspAssembly a{c, compiler};
  AssemblyBlocks blocks{{c.decls}, a};
  if (const int32_t status =
          sspLayOutBlocks(blocks, {c.model.stateDim, c.model.augDim, kSspAssemblyOverflow},
                          {a.stateIndex, a.augColumn});
      status != 0)
    return status;
  // A nonzero status from the walk has already returned above, so it takes precedence over a
  // refused write.
  if (a.overflow != 0) return kSspAssemblyOverflow;
  // The filter's sparse routines read the entry count as the number of entries the rows hold;
  // the layout's count is only the room (a fixed zero writes no entry).
  if (c.model.stateDim >= 1) c.model.transition->entryCount = a.entry;

  // T' and the pair lists are derived from T's rows, so they come after the last row is written
  // and the entry count is set.
  if (c.model.stateDim >= 1) {
    const int32_t status = buildTransposeAndPairs(c);
    if (status != 0) return status;
  }
  // The classes of the element parameters are read from the records that the walk creates, so this
  // cannot move ahead of it.
  fillParmClasses(c.model);
  // Comes last because it reads the finished diffuse loading and may replace diagonal values of P0
  // that the walk wrote.
  return diffuseCheck(c);
}

int32_t sspAssembleSystem(SspContext& context) {
  return sspAssembleSystem(context, SspCompilerRef{context.compiler, context.compilerOps});
}

SspElementParmAccess sspElementParmAccess() {
  SspElementParmAccess access;
  // Neither callback checks the index, which must lie in 0..elementParmCount-1. The facts are a
  // copy, so changing them does not alter the record.
  access.facts = [](const SspContext& context, int32_t index) {
    const SspElementParm& e = context.model.elementParms[index];
    return SspElementParmFacts{e.affectsTransition, e.affectsDisturbanceCov,  e.affectsInitialCov,
                               e.affectsIrregular,  e.varyingModelTransition, e.perPointUpdate};
  };
  access.markTransition = [](SspContext& context, int32_t index) {
    context.model.elementParms[index].transitionMarked = 1;
  };
  return access;
}

}  // namespace ssm
