// The work model's set-up: components copied from the description in state order with their
// free flags and values, dimensions and entry counts, and every array that later builds,
// updates and filter runs use, sized here so that those allocate nothing.
#include "engines/ucm/work_model_setup.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/irregular_derivatives.h"
#include "engines/ucm/transfer_denominator.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/pool_slices.h"
#include "statespace/season_block.h"

using ssn_detail::allocateZeroed;

namespace {

// Orders from 1 to 32 are accepted as given; cycleOrder turns any other value, such as 0 or 33,
// into 1.
constexpr int32_t kLargestCycleOrder = 32;

// Length of one triangle of a symmetric n x n matrix, diagonal included: n = 4 gives 10, n = 0
// gives 0. The 64-bit argument keeps n * (n + 1) from overflowing for large state counts.
int64_t packed(int64_t n) { return n * (n + 1) / 2; }

// The description's flags say "do not estimate", so zero means free. The design's
// varianceGroupEstimate flags run the other way and must not be passed here unconverted.
bool isFree(uint8_t noest) { return noest == 0; }

int32_t cycleOrder(const UvCycle& cycle) {
  return cycle.order >= 1 && cycle.order <= kLargestCycleOrder ? cycle.order : 1;
}

// The matrix and its entries share one pool block with room for exactly `capacity` entries, so the
// counts from countEntries have to be true upper bounds. It starts with no entries; null means the
// pool could not supply the block.
SparseRows* newSparse(HostPool* pool, int32_t rows, int32_t columns, int32_t capacity) {
  void* block = pool->allocate(pool, ssnSparseRowsBlockBytes(rows, capacity), kPoolZeroFill);
  if (block == nullptr) return nullptr;
  SparseRows* matrix = ssnLayoutSparseRows(block, rows, columns, capacity);
  matrix->entryCount = 0;
  return matrix;
}

// Copies the components and lays out their states; returns the component state count S.
int32_t layoutComponents(const uv_ucm& u, const UcmRegressionDesign& design, WorkModel& m) {
  // `state` is the next unused index. Each present component records it as its stateIndex and then
  // advances it by its own state count, so the order of the sections below is the order of the
  // state vector. A section moved here shifts the index of every component after it.
  int32_t state = 0;
  UcmIrregular& irregular = m.irregular;
  irregular.present = u.irregPresent;
  if (irregular.present) {
    irregular.varianceFree = isFree(u.Irregular.noest);
    irregular.variance = u.Irregular.variance;
    irregular.carried = ucmIrregularInState(u);
    irregular.armaDimension = ucmArmaStateDim(u);
    if (irregular.carried) {
      irregular.stateIndex = state;
      // An irregular without ARMA terms has dimension 0 but still needs one state when dependent
      // lags put it in the state vector.
      state += std::max(irregular.armaDimension, 1);
    }
  }
  UcmAutoregTerm& ar = m.autoreg;
  ar.present = u.autoregPresent;
  if (ar.present) {
    ar.dampingFree = isFree(u.Autoreg.noest_rho);
    ar.varianceFree = isFree(u.Autoreg.noest_variance);
    ar.stationary = u.Autoreg.stationary;
    ar.phi = u.Autoreg.rho;
    ar.variance = u.Autoreg.variance;
    ar.stateIndex = state++;
  }
  m.level.present = u.levelPresent;
  // A slope counts only together with a level; a slope described on its own gets no state here and
  // no parameter in ucmCountParameters.
  m.slope.present = u.levelPresent && u.slopePresent;
  if (m.level.present) {
    m.level.free = isFree(u.Level.noest);
    m.level.variance = u.Level.variance;
    m.level.stateIndex = state++;
  }
  if (m.slope.present) {
    m.slope.free = isFree(u.Slope.noest);
    m.slope.variance = u.Slope.variance;
    m.slope.stateIndex = state++;
  }
  for (int32_t i = 0; i < m.seasonCount; ++i) {
    const UvSeason& from = u.Season[i];
    UcmSeasonTerm& s = m.seasons[i];
    s.length = from.slength;
    s.trigonometric = from.type != 0;
    s.free = isFree(from.noest);
    s.variance = from.variance;
    s.stateIndex = state;
    // The effects of a full season are tied by a sum constraint, so one of them is redundant:
    // length 12 takes 11 states.
    s.stateCount = from.slength - 1;
    state += s.stateCount;
  }
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) {
    const UvTrSeason& from = u.TrSeason[i];
    UcmSeasonTerm& s = m.harmonicSeasons[i];
    s.length = from.slength;
    s.trigonometric = 1;
    s.harmonicCount = from.nharm;
    s.harmonics = from.harm;
    s.free = isFree(from.noest);
    s.variance = from.variance;
    s.stateIndex = state;
    // The count depends on which harmonics are listed, not on the length alone, so the length and
    // harmonic fields must be filled before this call.
    s.stateCount = static_cast<int32_t>(ssnTrigSeasonStates(s.length, s.harmonicList()));
    state += s.stateCount;
  }
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    const UvBlockSeason& from = u.BlockSeason[i];
    UcmBlockSeasonTerm& s = m.blockSeasons[i];
    s.blocks = from.slength;
    s.blockSize = from.blocksize;
    s.offset = from.offset;
    s.trigonometric = from.type != 0;
    s.free = isFree(from.noest);
    s.variance = from.variance;
    s.stateIndex = state;
    // The state count follows the number of blocks and not the block size: 7 blocks of 24 points
    // take 6 states.
    state += from.slength - 1;
  }
  for (int32_t i = 0; i < m.cycleCount; ++i) {
    const UvCycle& from = u.Cycle[i];
    UcmCycleTerm& c = m.cycles[i];
    // The corrected order is stored, and the later state, diffuse and entry counts read it from
    // the term. Using from.order there instead could disagree with the layout.
    c.order = cycleOrder(from);
    c.dampingFree = isFree(from.noest_rho);
    c.frequencyFree = isFree(from.noest_period);
    c.varianceFree = isFree(from.noest_variance);
    c.stationary = from.stationary;
    c.rho = from.rho;
    c.lambda = from.lambda;
    c.variance = from.variance;
    c.stateIndex = state;
    // Each order adds a pair of states, so a cycle of order 2 takes 4.
    state += 2 * c.order;
  }
  // The regression states begin here: first the variance groups, each a run of group.size states,
  // then one state per fixed column. diffuseStates and countEntries use stateInputCount for the
  // first part, so the group sizes must sum to it.
  m.firstInputState = state;
  for (int32_t g = 0; g < m.groupCount; ++g) {
    UcmRegressionGroup& group = m.groups[g];
    group.size = design.varianceGroupSizes[g];
    group.kind = design.varianceGroupKind[g];
    group.free = design.varianceGroupEstimate[g] != 0;
    group.variance = design.varianceGroupStart[g];
    group.stateIndex = state;
    state += group.size;
  }
  state += m.inputCount;
  return state;
}

// Diffuse states of the components (dependent lags and regression columns not included).
int32_t diffuseStates(const WorkModel& m) {
  int32_t d = (m.level.present ? 1 : 0) + (m.slope.present ? 1 : 0);
  if (m.autoreg.present && !m.autoreg.stationary) ++d;
  for (int32_t i = 0; i < m.seasonCount; ++i) d += m.seasons[i].stateCount;
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) d += m.harmonicSeasons[i].stateCount;
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) d += m.blockSeasons[i].blocks - 1;
  for (int32_t i = 0; i < m.cycleCount; ++i)
    if (!m.cycles[i].stationary) d += 2 * m.cycles[i].order;
  // Random and fixed regression columns are included here, one diffuse state each. The dependent
  // lags are left to the caller, which adds L.
  return d + m.stateInputCount + m.inputCount;
}

// Entry capacities of T and of one derivative matrix.
void countEntries(const WorkModel& m, int32_t* transition, int32_t* derivative) {
  // `e` bounds the entries of T and `d` those of the derivative of T for a single parameter. One
  // derivative capacity serves all parameters, so `d` simply adds up every block that has a
  // coefficient to differentiate. Both results are at least 1, which avoids zero-capacity
  // matrices.
  int64_t e = 0;
  int64_t d = 0;
  const int32_t r = m.irregular.armaDimension;
  if (m.irregular.carried && r >= 1) {
    // A companion block has r coefficients and r - 1 ones on the shift diagonal: r = 3 needs 5
    // entries. Only the coefficients depend on parameters, hence r for the derivative. A carried
    // irregular with r = 0 is white noise and has no entry.
    e += 2 * r - 1;
    d += r;
  }
  // With a slope the trend block is [1 1; 0 1], three entries; a level alone has one. These are
  // constants, so the derivative count does not change.
  if (m.level.present) e += m.slope.present ? 3 : 1;
  if (m.autoreg.present) {
    e += 1;
    d += 1;
  }
  // An upper bound for both seasonal forms. For length 12 the dummy form needs 11 entries in its
  // first row and 10 shifts, 21 in all, and the trigonometric form needs five 2 x 2 rotations and
  // a single entry, also 21; the bound gives 24.
  for (int32_t i = 0; i < m.seasonCount; ++i) e += 2 * int64_t{m.seasons[i].length};
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) e += 2 * m.harmonicSeasons[i].stateCount;
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) e += 2 * int64_t{m.blockSeasons[i].blocks};
  for (int32_t i = 0; i < m.cycleCount; ++i) {
    // Order k has k rotations of 4 entries and k - 1 identity couplings of 2 entries, 6k - 2
    // together: k = 2 gives 10. The couplings are constant, so the derivative needs only 4k.
    e += 6 * int64_t{m.cycles[i].order} - 2;
    d += 4 * int64_t{m.cycles[i].order};
  }
  const int64_t inputs = m.stateInputCount + m.inputCount;
  // A regression coefficient carries over unchanged, one diagonal entry each.
  e += inputs;
  if (m.depLags.present) {
    const int64_t L = m.depLags.totalLags;
    // The dependent value's row can touch every component state and all L lags, and L - 1 ones
    // shift the older values down. With 13 component states and L = 2 that is 13 + 4 - 1 = 16. The
    // shifts are constant and drop out of the derivative. obsStateIndex must already be set when
    // this runs.
    e += m.obsStateIndex + 2 * L - 1;
    d += m.obsStateIndex + L;
  }
  *transition = static_cast<int32_t>(std::max<int64_t>(e, 1));
  *derivative = static_cast<int32_t>(std::max<int64_t>(d, 1));
}

// A block season's transition differs between steps within a block and steps onto a new block, so
// each case has its own rows, along with a transpose. The rows span the whole state, so stateDim
// must be known first.
bool allocateBlockSeasonRows(HostPool* pool, WorkModel& m) {
  const int32_t extra = m.depLags.present ? 1 : 0;
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    UcmBlockSeasonTerm& s = m.blockSeasons[i];
    const int32_t rows = s.blocks - 1;
    // Dependent lags add room for one more entry per row: 7 blocks make 6 rows with capacity 21,
    // or 27 with lags.
    const int32_t capacity = 3 * s.blocks + extra * rows;
    for (SparseRows** set : {&s.inside, &s.insideT, &s.boundary, &s.boundaryT}) {
      *set = newSparse(pool, rows, m.stateDim, capacity);
      if (*set == nullptr) return false;
    }
  }
  return true;
}

// Runs before the layout because totalLags fixes how many states follow the components. Returns
// false only when an allocation fails; a model without dependent lags succeeds with nothing
// allocated. firstParamIndex, set earlier by ucmCountParameters, is left alone.
bool copyDepLags(const uv_ucm& u, HostPool* pool, WorkModel& m) {
  UcmDepLagTerm& lags = m.depLags;
  lags.present = u.deplagsPresent;
  if (!lags.present) return true;
  lags.free = isFree(u.Deplags.noest);
  lags.groupCount = u.Deplags.nfactor;
  lags.totalLags = u.Deplags.maxdegree;
  lags.groups = allocateZeroed<FactorPolynomial>(pool, lags.groupCount);
  if (lags.groups == nullptr) return false;
  for (int32_t g = 0; g < lags.groupCount; ++g) {
    const UvFilter& from = u.Deplags.filt[g];
    FactorPolynomial& to = lags.groups[g];
    to.termCount = from.termCount;
    // Each factor owns its lags and coefficients, so changing them in the model leaves the
    // description as it was.
    to.lags = allocateZeroed<int32_t>(pool, from.termCount);
    to.coefficients = allocateZeroed<double>(pool, from.termCount);
    if (to.lags == nullptr || to.coefficients == nullptr) return false;
    std::memcpy(to.lags, from.lags, sizeof(int32_t) * from.termCount);
    std::memcpy(to.coefficients, from.coefficients, sizeof(double) * from.termCount);
  }
  lags.expandTerms = ssnExpandedTermBound(lags.groupCount, lags.groups);
  // One slot per power from 0 up to totalLags, hence the extra element.
  lags.expanded = allocateZeroed<double>(pool, lags.totalLags + 1);
  lags.expandWork = allocateZeroed<double>(pool, lags.expandTerms + 1);
  lags.expandLagWork = allocateZeroed<int32_t>(pool, lags.expandTerms + 1);
  return lags.expanded != nullptr && lags.expandWork != nullptr && lags.expandLagWork != nullptr;
}

// Called last by ucmLoadComponents, since the sizes come from stateDim, diffuseCount and
// obsStateIndex. The std::max calls keep the arrays non-empty for a model without diffuse states
// or a run of length 0.
bool allocateFilterRecords(HostPool* pool, int32_t runLength, WorkModel& m) {
  const int32_t n = m.stateDim;
  const int32_t b = m.diffuseCount;
  m.initialState = allocateZeroed<double>(pool, n);
  m.diffuseStart = allocateZeroed<double>(pool, int64_t{n} * std::max(b, 1));
  m.idleDiffuse = allocateZeroed<char>(pool, std::max(b, 1));
  if (m.initialState == nullptr || m.diffuseStart == nullptr || m.idleDiffuse == nullptr)
    return false;
  // Observation loadings: one row, or one per time point when inputs load the state.
  const int32_t rows = std::max(runLength, 1);
  const int32_t inputStates = m.stateInputCount + m.inputCount;
  m.loadingRows = rows;
  if (m.depLags.present) {
    // With dependent lags the observed value is itself a state, so one obsLoading row serves all
    // time points. Inputs then vary the loading of the component signal, which covers only the
    // states before obsStateIndex.
    m.signalVaries = inputStates > 0;
    m.signalLoading =
        allocateZeroed<double>(pool, int64_t{m.obsStateIndex} * (m.signalVaries ? rows : 1) + 1);
    m.obsLoading = allocateZeroed<double>(pool, n);
    m.depLagSeries = allocateZeroed<double>(pool, rows);
    if (m.signalLoading == nullptr || m.obsLoading == nullptr || m.depLagSeries == nullptr)
      return false;
  } else {
    m.loadingVaries = inputStates > 0;
    // With 13 states and 100 time points this takes 1300 doubles when there are regression states,
    // and 13 when there are none.
    m.obsLoading = allocateZeroed<double>(pool, int64_t{n} * (m.loadingVaries ? rows : 1));
    if (m.obsLoading == nullptr) return false;
  }
  return true;
}

}  // namespace

// The early return for no orders matters: without it white noise would get max(0, 0 + 1) = 1
// instead of 0. With q = 1, sq = 1 and smult = 12 the MA degree is 13 and the dimension 14.
int32_t ucmArmaStateDim(const uv_ucm& u) {
  if (!u.irregPresent) return 0;
  const UvIrregular& r = u.Irregular;
  const int64_t a = r.p + int64_t{r.smult} * r.sp;
  const int64_t c = r.q + int64_t{r.smult} * r.sq;
  if (a < 1 && c < 1) return 0;
  return static_cast<int32_t>(std::max(a, c + 1));
}

int32_t ucmIrregularInState(const uv_ucm& u) {
  return u.irregPresent && (u.deplagsPresent || ucmArmaStateDim(u) > 0) ? 1 : 0;
}

// Has to run before ucmLoadComponents and ucmAllocParameterArrays, which size their storage by
// paramCount. Fixed parameters enter only the total. A fully free cycle adds 3 to the total, 3 to
// the free count and 1 to the variances.
int32_t ucmCountParameters(const uv_ucm& u, const UcmRegressionDesign& design, WorkModel& m) {
  int32_t total = 0;
  int32_t free = 0;
  int32_t variances = 0;
  auto variance = [&](bool present, uint8_t noest) {
    if (!present) return;
    ++total;
    if (isFree(noest)) {
      ++free;
      ++variances;
    }
  };
  auto coefficients = [&](int32_t count, bool isFreeGroup) {
    total += count;
    if (isFreeGroup) free += count;
  };
  variance(u.irregPresent, u.Irregular.noest);
  if (u.irregPresent && ucmArmaStateDim(u) > 0) {
    const UvIrregular& r = u.Irregular;
    coefficients(r.p, isFree(r.noestar));
    coefficients(r.sp, isFree(r.noestsar));
    coefficients(r.q, isFree(r.noestma));
    coefficients(r.sq, isFree(r.noestsma));
  }
  variance(u.levelPresent, u.Level.noest);
  variance(u.levelPresent && u.slopePresent, u.Slope.noest);
  if (u.autoregPresent) {
    coefficients(1, isFree(u.Autoreg.noest_rho));
    variance(true, u.Autoreg.noest_variance);
  }
  for (int32_t i = 0; i < u.nseason; ++i) variance(true, u.Season[i].noest);
  for (int32_t i = 0; i < u.ntrseason; ++i) variance(true, u.TrSeason[i].noest);
  for (int32_t i = 0; i < u.nbseason; ++i) variance(true, u.BlockSeason[i].noest);
  for (int32_t i = 0; i < u.ncycle; ++i) {
    coefficients(1, isFree(u.Cycle[i].noest_rho));
    coefficients(1, isFree(u.Cycle[i].noest_period));
    variance(true, u.Cycle[i].noest_variance);
  }
  // The estimate flag is turned into a noest flag here to suit the lambda.
  for (int32_t g = 0; g < design.varianceGroupCount; ++g)
    variance(true, design.varianceGroupEstimate[g] != 0 ? 0 : 1);
  // Fixed regression coefficients are states, found by the filter and not by the optimiser, so
  // they raise the total but never the free count.
  total += design.fixedColumns;
  const auto* items = static_cast<const UcmInputItem*>(u.transferInputs);
  for (int32_t i = 0; items != nullptr && i < u.transferInputCount; ++i) {
    // An input without a denominator has no parameter to count.
    if (ucmTransferDenominatorOrder(items[i]) == 0) continue;
    coefficients(items[i].arOrder + items[i].seasonalArOrder, items[i].denominatorFixed == 0);
  }
  if (u.deplagsPresent) {
    int32_t lags = 0;
    for (int32_t f = 0; f < u.Deplags.nfactor; ++f) lags += u.Deplags.filt[f].termCount;
    // Taken before the lags are counted, so it is the number of free parameters ahead of them:
    // with 4 earlier free parameters the first lag coefficient has index 4.
    m.depLags.firstParamIndex = free;
    coefficients(lags, isFree(u.Deplags.noest));
  }
  m.paramCount = free;
  m.totalParamCount = total;
  m.varianceParamCount = variances;
  return free;
}

int32_t ucmSetupArmaIrregular(const uv_ucm& u, HostPool* pool, WorkModel& m) {
  UcmIrregular& irregular = m.irregular;
  const int32_t r = ucmArmaStateDim(u);
  if (!u.irregPresent || r == 0) return 0;
  const UvIrregular& from = u.Irregular;
  // Positional factors: index 0 nonseasonal, index 1 seasonal; an empty nonseasonal factor
  // stands in front of a lone seasonal one.
  auto copy = [&](FactorPolynomial* factors, int32_t* count, const UvFilter* source,
                  int32_t sourceCount, int32_t nonseasonal, int32_t seasonal) -> bool {
    *count = seasonal > 0 ? 2 : (nonseasonal > 0 ? 1 : 0);
    // `next` moves only when a factor is really taken from the source, while `position` is the
    // fixed slot. With p = 0 and sp = 1 there are two slots: slot 0 stays empty and slot 1
    // receives source[0].
    int32_t next = 0;
    for (int32_t position = 0; position < *count; ++position) {
      const bool present = position == 0 ? nonseasonal > 0 : seasonal > 0;
      FactorPolynomial& f = factors[position];
      // Every factor gets r slots whatever its own length, so a source factor may hold at most r
      // terms.
      f.lags = allocateZeroed<int32_t>(pool, r);
      f.coefficients = allocateZeroed<double>(pool, r);
      if (f.lags == nullptr || f.coefficients == nullptr) return false;
      f.termCount = 0;
      if (!present || next >= sourceCount) continue;
      const UvFilter& s = source[next++];
      f.termCount = s.termCount;
      std::memcpy(f.lags, s.lags, sizeof(int32_t) * s.termCount);
      std::memcpy(f.coefficients, s.coefficients, sizeof(double) * s.termCount);
    }
    return true;
  };
  if (!copy(irregular.arFactors, &irregular.arFactorCount, from.arPoly, from.narfact, from.p,
            from.sp) ||
      !copy(irregular.maFactors, &irregular.maFactorCount, from.maPoly, from.nmafact, from.q,
            from.sq))
    return kUcmNoMemory;
  // The work size is computed from the copied factors, so both copies must be complete first.
  const ArmaWorkSize size =
      ssnArmaAutocovariancesWork(irregular.arFactorCount, irregular.arFactors,
                                 irregular.maFactorCount, irregular.maFactors, r);
  m.armaWork = allocateZeroed<double>(pool, size.doubles + r);
  m.armaIntWork = allocateZeroed<int32_t>(pool, size.ints + 1);
  return m.armaWork != nullptr && m.armaIntWork != nullptr ? 0 : kUcmNoMemory;
}

int32_t ucmLoadComponents(const uv_ucm& u, const UcmRegressionDesign& design, int32_t runLength,
                          HostPool* pool, WorkModel& m, int32_t observationLimit) {
  m.varianceTransform = u.estimation.varianceTransform;
  m.seasonCount = u.nseason;
  m.harmonicSeasonCount = u.ntrseason;
  m.blockSeasonCount = u.nbseason;
  m.cycleCount = u.ncycle;
  m.groupCount = design.varianceGroupCount;
  m.stateInputCount = design.randomColumns;
  m.inputCount = design.fixedColumns;
  m.stateInputValues = design.randomDesign;
  m.inputValues = design.fixedDesign;
  m.designRows = design.rows;
  m.seasons = allocateZeroed<UcmSeasonTerm>(pool, m.seasonCount);
  m.harmonicSeasons = allocateZeroed<UcmSeasonTerm>(pool, m.harmonicSeasonCount);
  m.blockSeasons = allocateZeroed<UcmBlockSeasonTerm>(pool, m.blockSeasonCount);
  m.cycles = allocateZeroed<UcmCycleTerm>(pool, m.cycleCount);
  m.groups = allocateZeroed<UcmRegressionGroup>(pool, m.groupCount);
  // Models without a given component ask for zero elements above, so these tests rely on a
  // zero-length request still giving a non-null pointer.
  if (m.seasons == nullptr || m.harmonicSeasons == nullptr || m.blockSeasons == nullptr ||
      m.cycles == nullptr || m.groups == nullptr || !copyDepLags(u, pool, m))
    return kUcmNoMemory;

  const int32_t S = layoutComponents(u, design, m);
  const int32_t L = m.depLags.present ? m.depLags.totalLags : 0;
  m.componentStates = S;
  // Must precede countEntries, which reads it as the number of component states. The L lag states
  // follow the components and are all diffuse: S = 13 and L = 2 give 15 states, with the dependent
  // value at index 13.
  m.obsStateIndex = m.depLags.present ? S : 0;
  m.stateDim = S + L;
  m.diffuseCount = diffuseStates(m) + L;
  m.layoutDiffuseCount = m.diffuseCount;
  // The dependent value's diffuse element is the one a first observation can take over (the
  // filter set-up starts it known), so it does not count here.
  if (observationLimit >= 0 && m.diffuseCount - (m.depLags.present ? 1 : 0) > observationLimit)
    return kUcmMoreDiffuseThanObservations;
  const int32_t n = m.stateDim;
  int32_t transitionCapacity = 0;
  int32_t derivativeCapacity = 0;
  countEntries(m, &transitionCapacity, &derivativeCapacity);
  // These are capacities, not the number of entries a built T will hold.
  m.transitionEntries = transitionCapacity;
  m.derivativeEntries = derivativeCapacity;
  m.transition = newSparse(pool, n, n, transitionCapacity);
  m.transitionT = newSparse(pool, n, n, transitionCapacity);
  m.transposeTwins = allocateZeroed<SparseEntry*>(pool, transitionCapacity);
  if (m.transition == nullptr || m.transitionT == nullptr || m.transposeTwins == nullptr ||
      !allocateBlockSeasonRows(pool, m))
    return kUcmNoMemory;

  // One sparse matrix and one packed covariance per free parameter, so storage grows with k times
  // n squared: n = 13 and k = 4 take 4 x 91 doubles for the covariances. Without free parameters
  // no derivative storage is made.
  const int32_t k = m.paramCount;
  if (k > 0) {
    m.derivatives.transition = allocateZeroed<SparseRows*>(pool, k);
    m.derivatives.disturbanceCov = allocateZeroed<double*>(pool, k);
    m.derivatives.transitionRowSpan = allocateZeroed<int32_t>(pool, 2 * int64_t{k});
    if (m.derivatives.transition == nullptr || m.derivatives.disturbanceCov == nullptr ||
        m.derivatives.transitionRowSpan == nullptr)
      return kUcmNoMemory;
    for (int32_t j = 0; j < k; ++j) {
      m.derivatives.transition[j] = newSparse(pool, n, n, derivativeCapacity);
      m.derivatives.disturbanceCov[j] = allocateZeroed<double>(pool, packed(n));
      if (m.derivatives.transition[j] == nullptr || m.derivatives.disturbanceCov[j] == nullptr)
        return kUcmNoMemory;
    }
  }
  m.disturbanceCov = allocateZeroed<double>(pool, packed(n));
  m.initialCov = allocateZeroed<double>(pool, packed(n));
  m.initialDiffuse = allocateZeroed<double>(pool, packed(n));
  m.workVector = allocateZeroed<double>(pool, 4 * int64_t{std::max(n, 1)} + 8);
  if (m.disturbanceCov == nullptr || m.initialCov == nullptr || m.initialDiffuse == nullptr ||
      m.workVector == nullptr)
    return kUcmNoMemory;
  if (m.depLags.present) {
    // The component part is smaller than the full system here, S against S + L, so it needs arrays
    // of its own.
    m.componentDisturbanceCov = allocateZeroed<double>(pool, packed(S));
    m.componentInitialCov = allocateZeroed<double>(pool, packed(S));
    m.componentInitialDiffuse = allocateZeroed<double>(pool, packed(S));
    if (m.componentDisturbanceCov == nullptr || m.componentInitialCov == nullptr ||
        m.componentInitialDiffuse == nullptr)
      return kUcmNoMemory;
  } else {
    // Without lags S equals n and both names refer to the same storage. A write through one is
    // seen through the other, and no copy between them is needed.
    m.componentDisturbanceCov = m.disturbanceCov;
    m.componentInitialCov = m.initialCov;
    m.componentInitialDiffuse = m.initialDiffuse;
  }
  return allocateFilterRecords(pool, runLength, m) ? 0 : kUcmNoMemory;
}

int32_t ucmAllocParameterArrays(HostPool* pool, WorkModel& m) {
  const int32_t k = m.paramCount;
  if (k <= 0) return 0;
  const int64_t slots = int64_t{k} + 1;
  // Five vectors of k + 1 doubles share one block. For k = 4 the slots number 5 and the vectors
  // start at 0, 5, 10, 15 and 20; only the first pointer is the start of an allocation.
  double* block = allocateZeroed<double>(pool, 5 * slots);
  m.paramInfo = allocateZeroed<ParamDescriptor>(pool, slots);
  m.paramTransforms = allocateZeroed<ParamTransform>(pool, slots);
  m.varianceRatio = allocateZeroed<int32_t>(pool, slots);
  if (block == nullptr || m.paramInfo == nullptr || m.paramTransforms == nullptr ||
      m.varianceRatio == nullptr)
    return kUcmNoMemory;
  m.freeParams = block;
  m.modelParams = block + slots;
  m.startParams = block + 2 * slots;
  m.freeLower = block + 3 * slots;
  m.freeUpper = block + 4 * slots;
  return 0;
}

int32_t ucmAllocIrregularDerivatives(HostPool* pool, WorkModel& m) {
  const int32_t status = ucmAllocArmaDerivativeStore(pool, &m);
  if (status != 0) return status;
  // No store was made, so there is nothing to differentiate; this counts as success and
  // derivativeWork is not set.
  if (m.irregular.derivatives.covDerivs == nullptr) return 0;
  double* work = allocateZeroed<double>(pool, m.irregular.derivatives.workDoubles + 1);
  if (work == nullptr) return kUcmNoMemory;
  m.irregular.derivativeWork = work;
  return 0;
}

// Reads the entries of T and its transpose, so both must be built before the call. fastProducts
// ends as 2 for block products, 1 for pair lists and 0 for neither.
int32_t ucmPrepareFastProducts(HostPool* pool, WorkModel& m) {
  // Everything is cleared first, so an early return cannot leave lists or blocks from a previous
  // call in use.
  m.fastProducts = 0;
  m.pairCount = m.pairCountT = 0;
  m.pairs = m.pairsT = nullptr;
  m.blockCount = 0;
  m.systemOps.blocks = nullptr;
  if (m.blockSeasonCount > 0) return 0;
  // A transition of diagonal blocks of one or two states: the block products.
  m.blocks = allocateZeroed<UcmTransitionBlock>(pool, m.stateDim);
  m.blockValues = allocateZeroed<double>(pool, 4 * int64_t{m.stateDim});
  m.blockLayout = allocateZeroed<int32_t>(pool, 2 * int64_t{m.stateDim});
  if (m.blocks == nullptr || m.blockValues == nullptr || m.blockLayout == nullptr)
    return kUcmNoMemory;
  const int32_t blocks = ucmTransitionBlocks(m.transition, m.blocks);
  if (blocks > 0) {
    m.blockCount = blocks;
    m.fastProducts = 2;
    ucmBlockValues(m.blocks, m.blockCount, m.blockValues);
    for (int32_t I = 0; I < blocks; ++I) {
      // A level with slope followed by one regression state gives the pairs (0, 2) and (2, 1).
      m.blockLayout[2 * I] = m.blocks[I].first;
      m.blockLayout[2 * I + 1] = m.blocks[I].size;
    }
    m.blockDiagonal = BlockDiagonalTransition{blocks, m.blockLayout, m.blockValues};
    // This points into the model object itself, so a WorkModel copied or moved after this call
    // would still refer to the old object's blocks.
    m.systemOps.blocks = &m.blockDiagonal;
    return 0;
  }
  // A negative count is a failure and yields 1. Two zero counts mean there is nothing to list, and
  // fastProducts stays 0 with a successful return.
  const int32_t count = ssnSparseSamePattern(m.transition, m.transition);
  const int32_t countT = ssnSparseSamePattern(m.transitionT, m.transitionT);
  if (count < 0 || countT < 0) return 1;
  if (int64_t{count} + countT == 0) return 0;
  m.pairs = allocateZeroed<SparsePairItem>(pool, int64_t{count} + countT);
  if (m.pairs == nullptr) return kUcmNoMemory;
  // Both lists lie in one array, the transpose's directly after the first, so each must fill
  // exactly its counted length.
  m.pairsT = m.pairs + count;
  if (ssnSparsePairList(m.transition, m.transition, m.pairs, &m.pairCount, count) != 0 ||
      ssnSparsePairList(m.transitionT, m.transitionT, m.pairsT, &m.pairCountT, countT) != 0)
    return 1;
  if (m.pairCount != count || m.pairCountT != countT) return 1;
  // Set only after both lists match their counts, so a failed call leaves the fast products
  // switched off.
  m.fastProducts = 1;
  return 0;
}
