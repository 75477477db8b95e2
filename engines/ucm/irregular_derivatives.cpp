// The irregular's ARMA derivative store: one pointer block, one double block and one int block
// from the run's pool, carved in a fixed order, and the hand-over of the model's irregular to
// the block moments of the state-space library.
#include "engines/ucm/irregular_derivatives.h"

#include "interval/packed_index.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;
using ssn_detail::BasicSliceCarver;
using ssn_detail::CheckedCount;

namespace {

// Terms of each part whose coefficients are free, in the block's output order.
struct FreeParts {
  // Order: nonseasonal AR, seasonal AR, nonseasonal MA, seasonal MA. An entry is 0 when the part
  // is held fixed or has no factor.
  int32_t terms[4];
};

FreeParts freeParts(const UcmIrregular& irregular) {
  // Position 0 in a factor list is the nonseasonal factor and position 1 the seasonal one, so a
  // seasonal part counts only when its list has at least two factors. The bound is tested before
  // the factor is read.
  auto terms = [](bool free, int32_t count, const FactorPolynomial* factors, int32_t position) {
    return free && position < count ? factors[position].termCount : 0;
  };
  return {{terms(irregular.arFree != 0, irregular.arFactorCount, irregular.arFactors, 0),
           terms(irregular.seasonalArFree != 0, irregular.arFactorCount, irregular.arFactors, 1),
           terms(irregular.maFree != 0, irregular.maFactorCount, irregular.maFactors, 0),
           terms(irregular.seasonalMaFree != 0, irregular.maFactorCount, irregular.maFactors, 1)}};
}

// Carves the store out of the three areas; with null areas it only counts. The same sequence
// of takes serves both passes.
struct StoreCarvers {
  BasicSliceCarver<double*> pointers;
  BasicSliceCarver<double> doubles;
  BasicSliceCarver<int32_t> ints;
};

// Takes a table of count pointers, then count slices of equal length for them to point at. In the
// counting pass the table is null, so no slice is stored, but both carvers still advance and their
// totals come out right.
void carveTable(StoreCarvers& c, double**& table, int32_t count, CheckedCount length) {
  c.pointers.take(table, count);
  for (int32_t i = 0; i < count; ++i) {
    double* slice = nullptr;
    c.doubles.take(slice, length);
    if (table != nullptr) table[i] = slice;
  }
}

// Any table added here is counted and carved alike, because both passes run this one function. The
// sizes are also copied into the store, where callers find the workspace length they must supply.
void carveStore(StoreCarvers& c, ArmaDerivativeStore& store, const ArmaBlockSizes& sizes,
                const FreeParts& parts) {
  store.entryCount = sizes.entryCount;
  store.lagEntryCount = sizes.lagEntryCount;
  store.packedSize = sizes.packedSize;
  store.workDoubles = sizes.workDoubles;
  carveTable(c, store.covDerivs, sizes.entryCount, sizes.packedSize);
  carveTable(c, store.initDerivs, sizes.entryCount, sizes.packedSize);
  carveTable(c, store.transitionDerivs, sizes.entryCount, sizes.dimension);
  carveTable(c, store.lagCovDerivs, sizes.lagEntryCount, sizes.packedSize);
  carveTable(c, store.lagInitDerivs, sizes.lagEntryCount, sizes.packedSize);
  double*** coefTables[4] = {&store.arCoefDerivs, &store.seasonalArCoefDerivs, &store.maCoefDerivs,
                             &store.seasonalMaCoefDerivs};
  for (int32_t part = 0; part < 4; ++part) {
    // Each free part gets a square table, its terms by its terms: a part with 3 free terms takes 3
    // pointers and 9 doubles, and one with none takes nothing.
    carveTable(c, *coefTables[part], parts.terms[part], parts.terms[part]);
  }
  // The two scratch polynomials start empty, with termCount 0; the room taken here is their
  // capacity, with one coefficient and one lag per term.
  for (FactorPolynomial* record : {&store.lagWork, &store.lagFactorWork}) {
    const int64_t room = record == &store.lagWork ? sizes.lagWorkTerms : sizes.lagFactorWorkTerms;
    record->termCount = 0;
    c.doubles.take(record->coefficients, room);
    c.ints.take(record->lags, room);
  }
}

// A part without free terms passes whatever its index holds, since nothing is read through it.
// Otherwise the whole range must fit: index 4 with 2 terms needs at least 6 parameters. The sum is
// widened to 64 bits so that a large index cannot overflow.
bool partIndexValid(int32_t index, int32_t terms, int32_t paramCount) {
  return terms == 0 || (index >= 0 && static_cast<int64_t>(index) + terms <= paramCount);
}

}  // namespace

// The block copies the table pointers and points into the model's own store for the lag scratch,
// so it must not outlive the model. A block made before the store is carved keeps null tables and
// has to be made again afterwards.
ArmaBlock ucmIrregularArmaBlock(WorkModel* model) {
  UcmIrregular& irregular = model->irregular;
  ArmaDerivativeStore& store = irregular.derivatives;
  ArmaBlock block{};
  block.blockStart = irregular.stateIndex;
  block.varianceDerivatives = irregular.varianceFree != 0 ? 1 : 0;
  block.arFactorCount = irregular.arFactorCount;
  block.arFactors = irregular.arFactors;
  block.maFactorCount = irregular.maFactorCount;
  block.maFactors = irregular.maFactors;
  block.arFree = irregular.arFree;
  block.seasonalArFree = irregular.seasonalArFree;
  block.maFree = irregular.maFree;
  block.seasonalMaFree = irregular.seasonalMaFree;
  block.dimension = irregular.armaDimension;
  block.covDerivs = store.covDerivs;
  block.initDerivs = store.initDerivs;
  block.transitionDerivs = store.transitionDerivs;
  block.lagWork = &store.lagWork;
  block.lagFactorWork = &store.lagFactorWork;
  block.arLagCovDerivs = store.lagCovDerivs;
  block.arLagInitDerivs = store.lagInitDerivs;
  block.arPacfIndex = irregular.arIndex;
  block.arCoefDerivs = store.arCoefDerivs;
  block.seasonalArPacfIndex = irregular.seasonalArIndex;
  block.seasonalArCoefDerivs = store.seasonalArCoefDerivs;
  block.maPacfIndex = irregular.maIndex;
  block.maCoefDerivs = store.maCoefDerivs;
  block.seasonalMaPacfIndex = irregular.seasonalMaIndex;
  block.seasonalMaCoefDerivs = store.seasonalMaCoefDerivs;
  return block;
}

int32_t ucmAllocArmaDerivativeStore(HostPool* pool, WorkModel* model) {
  if (pool == nullptr || pool->allocate == nullptr || model == nullptr) {
    return kSsnArmaBadArguments;
  }
  UcmIrregular& irregular = model->irregular;
  // With nothing to derive the store is left as it was and the result is still success, so 0 does
  // not prove that a store exists.
  if (irregular.present == 0 || irregular.armaDimension <= 0 || irregular.freeParameterCount <= 0) {
    return 0;
  }
  // Clearing first gives the size query a block with null tables. Pointers from an earlier layout
  // are dropped here, not released.
  irregular.derivatives = ArmaDerivativeStore{};
  const ArmaBlock block = ucmIrregularArmaBlock(model);
  ArmaBlockSizes sizes{};
  // The sizes are asked for before anything is allocated, so a refused factor layout returns
  // without taking memory from the pool.
  const int32_t status = ssnArmaBlockSizes(&block, &sizes);
  if (status != 0) return status;
  const FreeParts parts = freeParts(irregular);

  // First pass: carvers over null areas only add up what is needed, and a throwaway layout
  // receives the results so the model's store stays cleared.
  StoreCarvers counter{BasicSliceCarver<double*>(nullptr), BasicSliceCarver<double>(nullptr),
                       BasicSliceCarver<int32_t>(nullptr)};
  ArmaDerivativeStore layout{};
  carveStore(counter, layout, sizes, parts);
  auto* pointers = allocateZeroed<double*>(pool, counter.pointers.used());
  auto* doubles = allocateZeroed<double>(pool, counter.doubles.used());
  auto* ints = allocateZeroed<int32_t>(pool, counter.ints.used());
  // A failed allocation returns before the model's store is carved, so its tables stay null and
  // ssnArmaBlockFromModel refuses the model. Blocks already obtained are left with the pool.
  if (pointers == nullptr || doubles == nullptr || ints == nullptr) return kUcmNoMemory;
  StoreCarvers carver{BasicSliceCarver<double*>(pointers), BasicSliceCarver<double>(doubles),
                      BasicSliceCarver<int32_t>(ints)};
  // Second pass: the sizes and parts must be those of the counting pass, or the slices would run
  // past the blocks.
  carveStore(carver, irregular.derivatives, sizes, parts);
  return 0;
}

int32_t ssnArmaBlockFromModel(WorkModel* model, const double* parameters, double* work) {
  if (model == nullptr || parameters == nullptr || work == nullptr) return kSsnArmaBadArguments;
  const UcmIrregular& irregular = model->irregular;
  const int32_t s = irregular.stateIndex;
  // A null covDerivs stands for a store that was never laid out. The state index is checked
  // because it selects the diagonal element of Q read below.
  if (irregular.armaDimension <= 0 || irregular.derivatives.covDerivs == nullptr ||
      model->disturbanceCov == nullptr || s < 0 || s >= model->stateDim) {
    return kSsnArmaBadArguments;
  }
  // The parameters a free part reads must lie inside the parameter vector.
  const FreeParts parts = freeParts(irregular);
  // Same order as the terms from freeParts, since the loop pairs the two arrays by position.
  const int32_t indexes[4] = {irregular.arIndex, irregular.seasonalArIndex, irregular.maIndex,
                              irregular.seasonalMaIndex};
  for (int32_t part = 0; part < 4; ++part) {
    if (!partIndexValid(indexes[part], parts.terms[part], model->paramCount)) {
      return kSsnArmaBadArguments;
    }
  }
  // Q(s, s) = sigma2 psi_0^2 with psi_0 = 1: the current disturbance variance of the part.
  const double sigma2 = model->disturbanceCov[ivlPackedIndex(s, s)];
  // Made anew on each call, so it carries the model's current factors, flags and tables.
  ArmaBlock block = ucmIrregularArmaBlock(model);
  return ssnArmaBlockMoments(&block, sigma2, parameters, 1, work);
}
