// The UCM's implementation of the filter's system, observation and derivative tables. All
// products go through sparse rows; the time step swaps row-table entries of the block seasons
// (no entries are copied) and, in the dependent-lag form with time-varying loadings, rewrites
// the dependent state's rows for the loading of the time the transition leads to.
#include "engines/ucm/system_ops.h"

#include <algorithm>
#include <cmath>

#include "engines/ucm/system_build.h"
#include "engines/ucm/system_derivatives.h"
#include "engines/ucm/ucm_status.h"
#include "interval/packed_index.h"
#include "statespace/vector_kernels.h"

namespace {

int64_t packed(int64_t n) { return n * (n + 1) / 2; }

WorkModel& modelOf(const StateSpaceSystemOps* ops) {
  return *static_cast<WorkModel*>(ops->context);
}
WorkModel& modelOf(const StateBlockOps* ops) { return *static_cast<WorkModel*>(ops->context); }
WorkModel& modelOf(const ObservationOps* ops) { return *static_cast<WorkModel*>(ops->context); }

bool inputsLoad(const WorkModel& m) { return m.stateInputCount + m.inputCount > 0; }

void switchBlockSeasons(WorkModel& m, int32_t t, int32_t withTranspose) {
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    const UcmBlockSeasonTerm& s = m.blockSeasons[i];
    const bool boundary = (s.offset + int64_t{t}) % s.blockSize == 0;
    const SparseRows* rows = boundary ? s.boundary : s.inside;
    const SparseRows* rowsT = boundary ? s.boundaryT : s.insideT;
    for (int32_t j = 0; j < s.blocks - 1; ++j) {
      m.transition->rowTable[s.stateIndex + j] = rows->rowTable[j];
      if (withTranspose) m.transitionT->rowTable[s.stateIndex + j] = rowsT->rowTable[j];
    }
  }
}

void timeStep(const StateSpaceSystemOps* ops, FilterSystemStep* step, int32_t withTranspose) {
  WorkModel& m = modelOf(ops);
  const int32_t t = step->time;
  switchBlockSeasons(m, t, withTranspose);
  if (!m.depLags.present) return;
  if (m.blockSeasonCount > 0 || inputsLoad(m)) ucmDepLagSignalRows(m, ucmSignalLoadingAt(m, t + 1));
}

void applyTransition(const StateSpaceSystemOps* ops, const double* in, int32_t k, double* out) {
  const WorkModel& m = modelOf(ops);
  if (m.blockCount > 0) {
    ssnBlockTransitionTimesColumns(m.blockDiagonal, in, k, out);
  } else {
    ssnSparseMulBlock(out, m.transition, in, k, 0);
  }
}

void propagateCovariance(const StateSpaceSystemOps* ops, const double* P, double* out,
                         int32_t accumulate) {
  const WorkModel& m = modelOf(ops);
  if (m.blockCount > 0) {
    ucmBlockSandwich(m.blocks, m.blockCount, 0, P, out, accumulate, m.blockValues);
  } else if (m.fastProducts && m.pairCount > 0) {
    ssnPackedAddPairs(out, P, m.stateDim, m.pairs, m.pairCount, accumulate);
  } else {
    ssnSparseSandwichPacked(out, m.transition, P, m.transition, accumulate);
  }
}

// out = Q + T P T': for block-diagonal T onto Q in one pass, else Q copied and then added to.
void propagateOntoDisturbance(const StateSpaceSystemOps* ops, const double* P, double* out) {
  const WorkModel& m = modelOf(ops);
  if (m.blockCount > 0) {
    ucmBlockSandwichOnto(m.blocks, m.blockCount, P, m.disturbanceCov, out, m.blockValues);
    return;
  }
  std::copy(m.disturbanceCov, m.disturbanceCov + packed(m.stateDim), out);
  propagateCovariance(ops, P, out, 1);
}

void propagateCovariances(const StateSpaceSystemOps* ops, const double* const* P,
                          double* const* out, int32_t count, int32_t accumulate) {
  const WorkModel& m = modelOf(ops);
  if (m.blockCount > 0) {
    ucmBlockSandwiches(m.blocks, m.blockCount, P, out, count, accumulate, m.blockValues);
    return;
  }
  for (int32_t e = 0; e < count; ++e) propagateCovariance(ops, P[e], out[e], accumulate);
}

void propagateCovarianceT(const StateSpaceSystemOps* ops, const double* N, double* out,
                          int32_t accumulate) {
  const WorkModel& m = modelOf(ops);
  if (m.blockCount > 0) {
    ucmBlockSandwich(m.blocks, m.blockCount, 1, N, out, accumulate, m.blockValues);
  } else if (m.fastProducts && m.pairCountT > 0) {
    ssnPackedAddPairs(out, N, m.stateDim, m.pairsT, m.pairCountT, accumulate);
  } else {
    ssnSparseSandwichPacked(out, m.transitionT, N, m.transitionT, accumulate);
  }
}

void applyTransitionTranspose(const StateSpaceSystemOps* ops, const double* in, int32_t k,
                              double* out) {
  ssnSparseTransposeMul(out, modelOf(ops).transition, in, k, 0);
}

void addDisturbanceCov(const StateSpaceSystemOps* ops, const double* in, double* out) {
  const WorkModel& m = modelOf(ops);
  ssnVecAdd(out, in, m.disturbanceCov, static_cast<int32_t>(packed(m.stateDim)));
}

const double* disturbanceCov(const StateSpaceSystemOps* ops) { return modelOf(ops).disturbanceCov; }

// The dependent value is the state at m, observed without noise.
void depLagRow(const ObservationOps* ops, int32_t, const double* x, int32_t count, double* out) {
  const int32_t m = modelOf(ops).obsStateIndex;
  for (int32_t c = 0; c < count; ++c) out[c] = x[int64_t{m} * count + c];
}
double depLagVariance(const ObservationOps* ops, int32_t, const double* P) {
  const int32_t m = modelOf(ops).obsStateIndex;
  return P[ivlPackedIndex(m, m)];
}
void depLagColumn(const ObservationOps* ops, int32_t, const double* P, double* out) {
  const WorkModel& model = modelOf(ops);
  const int32_t m = model.obsStateIndex;
  for (int32_t i = 0; i < model.stateDim; ++i)
    out[i] = P[i < m ? ivlPackedIndex(m, i) : ivlPackedIndex(i, m)];
}

void derivPrepare(const StateBlockOps* ops, int32_t k, FilterSystemStep* step) {
  WorkModel& m = modelOf(ops);
  if (!m.depLags.present || !inputsLoad(m)) return;
  const int32_t kind = m.paramInfo[k].kind;
  if (kind == kParamIrregularVariance || kind == kParamIrregularArma || kind == kParamDepLag)
    return;
  ucmParamSystemDerivative(m, k, ucmSignalLoadingAt(m, step->time + 1));
}

void derivApplyTransition(const StateBlockOps* ops, int32_t k, const double* in, int32_t c,
                          double* out, int32_t accumulate) {
  const UcmParamDerivatives& d = modelOf(ops).derivatives;
  const SparseRows* dT = d.transition[k];
  if (accumulate == 0 || c != 1 || dT == nullptr) {
    ssnSparseMulBlock(out, dT, in, c, accumulate);
    return;
  }
  // A state vector added to: only the rows of dT that hold entries (a cycle's two, say) take
  // their sums, formed as the general product forms them; the rows without entries would add 0.
  const int32_t* span = d.transitionRowSpan + 2 * int64_t{k};
  if (span[1] - span[0] == 2) {
    // Two rows of two entries each (a cycle's damping or frequency): their loads side by side.
    const SparseRowSlot& r0 = dT->rowTable[span[0]];
    const SparseRowSlot& r1 = dT->rowTable[span[0] + 1];
    if (r0.count == 2 && r1.count == 2) {
      const SparseEntry* a = r0.first;
      const SparseEntry* b = r1.first;
      double s0 = 0.0;
      double s1 = 0.0;
      s0 += a[0].value * in[a[0].column];
      s1 += b[0].value * in[b[0].column];
      s0 += a[1].value * in[a[1].column];
      s1 += b[1].value * in[b[1].column];
      out[span[0]] += s0;
      out[span[0] + 1] += s1;
      return;
    }
  }
  for (int32_t i = span[0]; i < span[1]; ++i) {
    const SparseRowSlot& row = dT->rowTable[i];
    double sum = 0.0;
    for (int32_t e = 0; e < row.count; ++e) sum += row.first[e].value * in[row.first[e].column];
    out[i] += sum;
  }
}

// The listed pairs of parameter k's product `side` (0 dT P T', 1 T P dT') when the pass has
// them: true after adding them.
// out (packed, never P itself) takes the pairs' products in list order; the pairs of one output
// element follow each other, so each element's sum is kept in a register and stored once.
bool addListedPairs(const WorkModel& m, int32_t k, int32_t side, const double* P, double* out,
                    int32_t accumulate) {
  const UcmDerivativePairs& pairs = m.derivativePairs;
  if (!pairs.ready || pairs.capacity <= 0) return false;
  const int64_t list = 2 * int64_t{k} + side;
  const int32_t count = pairs.counts[list];
  if (count < 0) return false;
  if (!accumulate) std::fill(out, out + packed(m.stateDim), 0.0);
  const UcmValuePair* pair = pairs.pairs + list * pairs.capacity;
  const UcmValuePair* end = pair + count;
  while (pair < end) {
    const int32_t output = pair->output;
    double sum = out[output];
    do {
      sum += P[pair->input] * pair->first * pair->second;
      ++pair;
    } while (pair < end && pair->output == output);
    out[output] = sum;
  }
  return true;
}

void derivSandwichLeft(const StateBlockOps* ops, int32_t k, const double* P, double* out,
                       int32_t accumulate) {
  const WorkModel& m = modelOf(ops);
  if (addListedPairs(m, k, 0, P, out, accumulate)) return;
  ssnSparseSandwichPacked(out, m.derivatives.transition[k], P, m.transition, accumulate);
}

void derivSandwichRight(const StateBlockOps* ops, int32_t k, const double* P, double* out,
                        int32_t accumulate) {
  const WorkModel& m = modelOf(ops);
  if (addListedPairs(m, k, 1, P, out, accumulate)) return;
  ssnSparseSandwichPacked(out, m.transition, P, m.derivatives.transition[k], accumulate);
}

// The listed entries of parameter k's dQ added to out in place when the pass has the list and
// every sum is finite: true after adding them. A sum that is not finite leaves out untouched for
// the checked kernel, which raises what the addition raises.
bool addListedCovariance(const WorkModel& m, int32_t k, double* out) {
  const UcmDerivativePairs& pairs = m.derivativePairs;
  if (!pairs.ready || pairs.covarianceCapacity <= 0 || pairs.covarianceCounts[k] < 0) return false;
  const double* dQ = m.derivatives.disturbanceCov[k];
  const int32_t* entry = pairs.covarianceEntries + int64_t{k} * pairs.covarianceCapacity;
  const int32_t count = pairs.covarianceCounts[k];
  bool finite = true;
  for (int32_t e = 0; e < count; ++e)
    finite = finite && std::isfinite(out[entry[e]] + dQ[entry[e]]);
  if (!finite) return false;
  for (int32_t e = 0; e < count; ++e) out[entry[e]] += dQ[entry[e]];
  return true;
}

// Called by the gradient filter's transition inside the filter pass, which keeps the exception
// flags once around itself: the in-place addition takes the checked kernel.
void derivAddDisturbanceCov(const StateBlockOps* ops, int32_t k, const double* in, double* out) {
  const WorkModel& m = modelOf(ops);
  const auto count = static_cast<int32_t>(packed(m.stateDim));
  if (out == in) {
    if (addListedCovariance(m, k, out)) return;
    ssnVecAddChecked(out, m.derivatives.disturbanceCov[k], count);
  } else {
    ssnVecAdd(out, in, m.derivatives.disturbanceCov[k], count);
  }
}

}  // namespace

int32_t ucmAllocDerivativePairs(WorkModel& m, HostPool* pool) {
  // Most lists hold a few dozen pairs; a system whose lists could be far longer keeps walking
  // the rows rather than taking the room.
  constexpr int64_t kMostItems = 1 << 16;
  UcmDerivativePairs& pairs = m.derivativePairs;
  pairs = UcmDerivativePairs{};
  const int32_t k = m.paramCount;
  if (k <= 0 || m.derivatives.transition == nullptr || m.systemOps.timeVarying != 0 ||
      m.blockOps.elementVarying != 0 || m.elementKinds == nullptr)
    return 0;
  if (m.derivatives.disturbanceCov != nullptr && m.stateDim > 0) {
    const int64_t entries = packed(m.stateDim);
    pairs.covarianceCounts =
        static_cast<int32_t*>(pool->allocate(pool, 4 * int64_t{k}, kPoolZeroFill));
    pairs.covarianceEntries =
        static_cast<int32_t*>(pool->allocate(pool, 4 * int64_t{k} * entries, 0));
    if (pairs.covarianceCounts == nullptr || pairs.covarianceEntries == nullptr)
      return kUcmNoMemory;
    pairs.covarianceCapacity = static_cast<int32_t>(entries);
  }
  int32_t moving = 0;
  for (int32_t j = 0; j < k; ++j) moving += m.elementKinds[j] != 0 ? 1 : 0;
  const int64_t capacity = int64_t{m.transitionEntries} * m.derivativeEntries;
  if (moving == 0 || capacity <= 0 || 2 * moving * capacity > kMostItems) return 0;
  pairs.counts = static_cast<int32_t*>(pool->allocate(pool, 8 * int64_t{k}, kPoolZeroFill));
  pairs.items = static_cast<SparsePairItem*>(
      pool->allocate(pool, static_cast<int64_t>(sizeof(SparsePairItem)) * capacity, 0));
  pairs.pairs = static_cast<UcmValuePair*>(
      pool->allocate(pool, static_cast<int64_t>(sizeof(UcmValuePair)) * 2 * k * capacity, 0));
  if (pairs.counts == nullptr || pairs.items == nullptr || pairs.pairs == nullptr)
    return kUcmNoMemory;
  pairs.capacity = static_cast<int32_t>(capacity);
  return 0;
}

namespace {

// The positions of the entries of each parameter's lower(dQ) that are not zero now.
void listCovarianceEntries(WorkModel& m) {
  UcmDerivativePairs& pairs = m.derivativePairs;
  for (int32_t j = 0; j < m.paramCount; ++j) {
    const double* dQ = m.derivatives.disturbanceCov[j];
    int32_t& count = pairs.covarianceCounts[j];
    count = -1;
    if (dQ == nullptr || m.elementKinds[j] == 1) continue;
    int32_t* entry = pairs.covarianceEntries + int64_t{j} * pairs.covarianceCapacity;
    count = 0;
    for (int32_t i = 0; i < pairs.covarianceCapacity; ++i)
      if (dQ[i] != 0.0) entry[count++] = i;
  }
}

}  // namespace

void ucmListDerivativePairs(WorkModel& m) {
  UcmDerivativePairs& pairs = m.derivativePairs;
  pairs.ready = 0;
  if (pairs.covarianceCapacity > 0) {
    listCovarianceEntries(m);
    pairs.ready = 1;
  }
  if (pairs.capacity <= 0) return;
  for (int32_t j = 0; j < m.paramCount; ++j) {
    int32_t* counts = pairs.counts + 2 * int64_t{j};
    counts[0] = counts[1] = -1;
    if (m.elementKinds[j] == 0) continue;
    const SparseRows* dT = m.derivatives.transition[j];
    for (int32_t side = 0; side < 2; ++side) {
      const SparseRows* A = side == 0 ? dT : m.transition;
      const SparseRows* B = side == 0 ? m.transition : dT;
      int32_t count = 0;
      if (ssnSparsePairList(A, B, pairs.items, &count, pairs.capacity) != 0) continue;
      UcmValuePair* out = pairs.pairs + (2 * int64_t{j} + side) * pairs.capacity;
      for (int32_t p = 0; p < count; ++p) {
        const SparsePairItem& item = pairs.items[p];
        out[p] =
            UcmValuePair{item.outputIndex, item.inputIndex, item.first->value, item.second->value};
      }
      counts[side] = count;
    }
  }
  pairs.ready = 1;
}

void ucmEndDerivativePairs(WorkModel& m) { m.derivativePairs.ready = 0; }

const double* ucmSignalLoadingAt(const WorkModel& m, int32_t t) {
  if (!m.signalVaries) return m.signalLoading;
  const int32_t row = t < 0 ? 0 : (t >= m.loadingRows ? m.loadingRows - 1 : t);
  return m.signalLoading + int64_t{row} * m.obsStateIndex;
}

int32_t ucmScaleByDisturbanceSd(const WorkModel& m, const double* in, double* out) {
  for (int32_t i = 0; i < m.stateDim; ++i) {
    const double q = m.disturbanceCov[ivlPackedIndex(i, i)];
    out[i] = q > 0.0 ? std::sqrt(q) * in[i] : 0.0;
  }
  return 0;
}

int32_t ucmDepLagSignal(const WorkModel& m, const double* in, double* out) {
  const int32_t mIndex = m.obsStateIndex;
  const double* z = ucmSignalLoadingAt(m, 0);
  double signal = 0.0;
  for (int32_t j = 0; j < mIndex; ++j) {
    out[j] = in[j];
    signal += z[j] * in[j];
  }
  out[mIndex] = signal;
  for (int32_t j = mIndex + 1; j < m.stateDim; ++j) out[j] = 0.0;
  return 0;
}

void ucmInstallSystemOps(WorkModel& m) {
  StateSpaceSystemOps& ops = m.systemOps;
  ops.context = &m;
  ops.timeVarying = m.blockSeasonCount > 0 || (m.depLags.present && inputsLoad(m)) ? 1 : 0;
  ops.setTime = timeStep;
  ops.transitionTimesColumns = applyTransition;
  ops.propagateCovariance = propagateCovariance;
  ops.propagateCovariances = propagateCovariances;
  ops.propagateOntoDisturbance = propagateOntoDisturbance;
  ops.propagateTransposed = propagateCovarianceT;
  ops.transposedTimesColumns = applyTransitionTranspose;
  ops.addDisturbanceCovariance = addDisturbanceCov;
  ops.disturbanceCovariance = disturbanceCov;
  ops.modelEntry = &m;

  FilterSystem& system = m.filterSystem;
  system.stateDimension = m.stateDim;
  system.diffuseCount = m.diffuseCount;
  system.ops = &ops;
  system.sparseObservationRows = 1;
  system.observationOps = nullptr;
  if (m.depLags.present) {
    m.depLagObsOps.context = &m;
    m.depLagObsOps.prediction = depLagRow;
    m.depLagObsOps.variance = depLagVariance;
    m.depLagObsOps.covarianceColumn = depLagColumn;
    system.observationOps = &m.depLagObsOps;
  }
  StateBlockOps& block = m.blockOps;
  block.context = &m;
  block.elementVarying = m.depLags.present && inputsLoad(m) ? 1 : 0;
  block.elementAtTime = derivPrepare;
  block.derivativeTimesColumns = derivApplyTransition;
  block.firstDerivativeProduct = derivSandwichLeft;
  block.secondDerivativeProduct = derivSandwichRight;
  block.addDerivativeCovariance = derivAddDisturbanceCov;
  m.gradientState.elementOps = &block;
}
