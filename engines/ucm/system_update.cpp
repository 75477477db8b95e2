// The system update visits the components in state order. A parameter acts only when it is
// one of the optimizer's (the profiled scale's slot keeps its stored ratio of 1); T' follows
// T through the twin of every entry of T's own storage.
#include "engines/ucm/system_update.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engines/ucm/system_build.h"
#include "engines/ucm/system_ops.h"
#include "engines/ucm/transfer_denominator.h"
#include "interval/packed_index.h"
#include "interval/serial_correlation.h"
#include "statespace/arma_moments.h"
#include "statespace/damped_rotation.h"
#include "statespace/filter_pass_support.h"
#include "statespace/rotation_block.h"
#include "statespace/season_block.h"

namespace {

// The irregular variance a value of 0 (or none) maps to, in the unit of the data's variances.
constexpr double kSmallestIrregular = 1e-12;

void setDiagonal(double* P, int32_t i, double value) { P[ivlPackedIndex(i, i)] = value; }

class Mapper {
 public:
  explicit Mapper(WorkModel& m) : m_(m) {}
  // True when parameter `index` of a component flagged free is one of the optimizer's; then
  // *value receives its model value.
  bool map(bool free, int32_t index, double* value) {
    // An index outside 0..paramCount-1 is refused before anything is written. Callers that pass a
    // component's own field as value rely on this: a fixed variance, or one outside the
    // optimizer's vector, keeps its stored number.
    if (!free || index < 0 || index >= m_.paramCount) return false;
    *value = ucmApplyToModel(m_.paramTransforms[index], m_.freeParams[index]);
    m_.modelParams[index] = *value;
    return true;
  }

 private:
  WorkModel& m_;
};

// A partial-autocorrelation group into its factor's coefficients and the model-scale vector.
void pacfGroup(WorkModel& m, FactorPolynomial& factor, int32_t first) {
  // The group fills termCount consecutive slots starting at first, in the same positions of
  // freeParams and modelParams. The work vector is passed in too, so nothing may be held in it
  // across this call; updateIrregular takes it for g only after every group is converted.
  ivlPacfToAr(m.freeParams + first, factor.termCount, factor.coefficients, m.workVector);
  std::memcpy(m.modelParams + first, factor.coefficients, sizeof(double) * factor.termCount);
}

// The irregular variance is refreshed even when the irregular is not carried in the state. When it
// is carried, either one white-noise state or an ARMA block of r states is filled. A nonzero
// return is the status of the moment computation.
int32_t updateIrregular(WorkModel& m, Mapper& map) {
  UcmIrregular& irregular = m.irregular;
  if (!irregular.present) return 0;
  double v = 0.0;
  const bool varianceMapped = map.map(irregular.varianceFree, irregular.varianceIndex, &v);
  if (varianceMapped) {
    // Written as a negated comparison so that NaN takes the floor as well as zero and negative
    // values. With a variance unit of 4, a value of 0 becomes 4e-12.
    if (!(v > 0.0)) v = kSmallestIrregular * ssnVarianceUnit(&m.filterRun);
    irregular.variance = v;
  }
  if (!irregular.carried) return 0;
  double* Q = m.componentDisturbanceCov;
  double* Pstar = m.componentInitialCov;
  const int32_t h = irregular.stateIndex;
  const int32_t r = irregular.armaDimension;
  if (r < 1) {
    // White noise has the same variance at its start as at each step, so Q and P* take the same
    // number.
    setDiagonal(Q, h, irregular.variance);
    setDiagonal(Pstar, h, irregular.variance);
    return 0;
  }
  const bool arFree = irregular.arFree || irregular.seasonalArFree;
  const bool anyFree = arFree || irregular.maFree || irregular.seasonalMaFree;
  if (irregular.arFree) pacfGroup(m, irregular.arFactors[0], irregular.arIndex);
  if (irregular.seasonalArFree) pacfGroup(m, irregular.lastArFactor(), irregular.seasonalArIndex);
  if (irregular.maFree) pacfGroup(m, irregular.maFactors[0], irregular.maIndex);
  if (irregular.seasonalMaFree) pacfGroup(m, irregular.lastMaFactor(), irregular.seasonalMaIndex);
  // With neither the variance nor a coefficient mapped, the block's earlier Q, P* and transition
  // row still hold, and the moments are not computed again.
  if (!varianceMapped && !anyFree) return 0;
  double* g = m.workVector;
  const int32_t status = ssnArmaAutocovariances(
      irregular.variance, irregular.arFactors, irregular.arFactorCount, irregular.maFactors,
      irregular.maFactorCount, r, h, Q, Pstar, g, m.armaIntWork, m.armaWork);
  if (status != 0) return status;
  // Only the last row of the ARMA block in T takes new values, and only when an autoregressive
  // factor is free; moving-average or variance changes reach Q and P* alone. The loop also stops
  // at last.count, because the row may store fewer than r entries.
  if (arFree) {
    SparseRowSlot& last = m.transition->rowTable[h + r - 1];
    for (int32_t j = 0; j < r && j < last.count; ++j) last.first[j].value = g[j];
  }
  return 0;
}

void updateCycle(WorkModel& m, Mapper& map, UcmCycleTerm& c) {
  double value = 0.0;
  const bool damping = map.map(c.dampingFree, c.dampingIndex, &value);
  if (damping) c.rho = value;
  const bool frequency = map.map(c.frequencyFree, c.frequencyIndex, &value);
  if (frequency) c.lambda = value;
  if (map.map(c.varianceFree, c.varianceIndex, &value)) c.variance = value;
  const int32_t b = c.stateIndex;
  // Either parameter changes the whole rotation, so one mapped value rebuilds it from the current
  // pair. Each order has its own two states: with b = 4 and order 2, the rotation is stored at
  // states 4 and 6.
  if (damping || frequency) {
    const DampedRotation turn = ssnDampedRotation(c.rho, c.lambda);
    for (int32_t k = 0; k < c.order; ++k) ssnStoreRotation(m.transition, b + 2 * k, 1, turn);
  }
  double* Q = m.componentDisturbanceCov;
  double* Pstar = m.componentInitialCov;
  if (c.order == 1) {
    // For a stationary first-order cycle, c.variance is the variance of the state itself, and the
    // disturbance gets what damping removes: rho = 0.9 and variance 2 give q = 0.1 * 1.9 * 2 =
    // 0.38. The factored form keeps more accuracy near rho = 1 than 1 - rho * rho.
    const double q = c.stationary ? (1.0 - c.rho) * (1.0 + c.rho) * c.variance : c.variance;
    for (int32_t i : {b, b + 1}) {
      setDiagonal(Q, i, q);
      if (c.stationary) setDiagonal(Pstar, i, c.variance);
    }
    return;
  }
  if (c.stationary) ucmCycleStationaryCov(c.order, c.rho, c.lambda, c.variance, Pstar, b, nullptr);
  // Above order 1, c.variance is the disturbance variance itself and enters only the last pair of
  // states: b = 4 and order 3 give states 8 and 9.
  const int32_t last = b + 2 * (c.order - 1);
  setDiagonal(Q, last, c.variance);
  setDiagonal(Q, last + 1, c.variance);
}

void updateAutoreg(WorkModel& m, Mapper& map) {
  UcmAutoregTerm& ar = m.autoreg;
  if (!ar.present) return;
  double value = 0.0;
  const bool damping = map.map(ar.dampingFree, ar.dampingIndex, &value);
  if (damping) ar.phi = value;
  const bool variance = map.map(ar.varianceFree, ar.varianceIndex, &value);
  if (variance) ar.variance = value;
  if (!damping && !variance) return;
  const int32_t h = ar.stateIndex;
  // The transition follows the damping factor whether or not the component is stationary.
  m.transition->rowTable[h].first[0].value = ar.phi;
  double* Q = m.componentDisturbanceCov;
  if (ar.stationary) {
    // Q is chosen so that the stationary variance stays ar.variance: phi = 0.5 and variance 4 give
    // Q = 3, and 0.25 * 4 + 3 = 4 again.
    setDiagonal(Q, h, (1.0 - ar.phi) * (1.0 + ar.phi) * ar.variance);
    setDiagonal(m.componentInitialCov, h, ar.variance);
  } else {
    setDiagonal(Q, h, ar.variance);
  }
}

void updateDepLags(WorkModel& m) {
  UcmDepLagTerm& lags = m.depLags;
  const int32_t mIndex = m.obsStateIndex;
  // In packed storage the leading mIndex by mIndex block is a prefix, so one copy moves it: mIndex
  // = 3 takes 6 values. The component updates must already have run, since they write only the
  // component matrices.
  const int64_t packedM = int64_t{mIndex} * (mIndex + 1) / 2;
  std::memcpy(m.disturbanceCov, m.componentDisturbanceCov, sizeof(double) * packedM);
  std::memcpy(m.initialCov, m.componentInitialCov, sizeof(double) * packedM);
  if (lags.free) {
    int32_t index = lags.firstParamIndex;
    for (int32_t g = 0; g < lags.groupCount; ++g) {
      FactorPolynomial& group = lags.groups[g];
      for (int32_t j = 0; j < group.termCount; ++j, ++index) {
        // Lag coefficients are taken as they are, without a transform, from consecutive slots in
        // group order.
        group.coefficients[j] = m.freeParams[index];
        m.modelParams[index] = m.freeParams[index];
      }
    }
    int32_t degree = 0;
    ssnExpandLagPolynomial(lags.groupCount, lags.groups, lags.expanded, &degree, lags.expandWork,
                           lags.expandLagWork);
    // Lag l sits after the row's first mIndex entries, so with mIndex = 3 lag 1 is entry 3. Lags
    // beyond the expanded degree are set to 0 so that no earlier value remains.
    SparseRowSlot& row = m.transition->rowTable[mIndex];
    for (int32_t l = 1; l <= lags.totalLags; ++l)
      row.first[mIndex + l - 1].value = l <= degree ? lags.expanded[l - 1] : 0.0;
  }
}

}  // namespace

// Component variances and transition entries come first, then the dependent-lag form and the
// values derived from T, and T' last. A nonzero status returns early, with T' not yet brought in
// line, so the system must not be used after it.
int32_t ucmUpdateSystem(WorkModel& m) {
  if (m.stateDim < 1) return 0;
  Mapper map(m);
  const int32_t status = updateIrregular(m, map);
  if (status != 0) return status;
  double value = 0.0;
  double* Q = m.componentDisturbanceCov;
  if (map.map(m.level.present && m.level.free, m.level.paramIndex, &value)) {
    m.level.variance = value;
    setDiagonal(Q, m.level.stateIndex, value);
  }
  if (map.map(m.slope.present && m.slope.free, m.slope.paramIndex, &value)) {
    m.slope.variance = value;
    setDiagonal(Q, m.slope.stateIndex, value);
  }
  for (int32_t i = 0; i < m.seasonCount; ++i) {
    UcmSeasonTerm& s = m.seasons[i];
    if (!map.map(s.free, s.paramIndex, &s.variance)) continue;
    // Not every seasonal state need receive a disturbance; the count depends on the seasonal form.
    // The harmonic seasons below disturb all their states.
    const int32_t count = ssnSeasonDisturbedStates(s.trigonometric, s.stateCount);
    for (int32_t j = 0; j < count; ++j) setDiagonal(Q, s.stateIndex + j, s.variance);
  }
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) {
    UcmSeasonTerm& s = m.harmonicSeasons[i];
    if (!map.map(s.free, s.paramIndex, &s.variance)) continue;
    for (int32_t j = 0; j < s.stateCount; ++j) setDiagonal(Q, s.stateIndex + j, s.variance);
  }
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    UcmBlockSeasonTerm& s = m.blockSeasons[i];
    if (!map.map(s.free, s.paramIndex, &s.variance)) continue;
    const int32_t count = ssnSeasonDisturbedStates(s.trigonometric, s.blocks - 1);
    for (int32_t j = 0; j < count; ++j) setDiagonal(Q, s.stateIndex + j, s.variance);
  }
  for (int32_t g = 0; g < m.groupCount; ++g) {
    UcmRegressionGroup& group = m.groups[g];
    // One variance is shared by all coefficients of the group.
    if (!map.map(group.free, group.paramIndex, &group.variance)) continue;
    for (int32_t j = 0; j < group.size; ++j) setDiagonal(Q, group.stateIndex + j, group.variance);
  }
  for (int32_t i = 0; i < m.cycleCount; ++i) updateCycle(m, map, m.cycles[i]);
  updateAutoreg(m, map);
  if (m.depLags.present) {
    updateDepLags(m);
    // The transition out of time 0 leads to time 1, hence that loading; timeStep likewise uses t +
    // 1.
    ucmDepLagSignalRows(m, ucmSignalLoadingAt(m, 1));
  }
  // For block-diagonal T the covariance products read blockValues, so these must be refreshed
  // whenever T changes.
  if (m.blockCount > 0) ucmBlockValues(m.blocks, m.blockCount, m.blockValues);
  if (int32_t st = ucmUpdateTransferBlocks(m); st != 0) return st;
  // T' follows T entry by entry.
  const SparseEntry* entries = m.transition->entries;
  // This runs after every step above that may change T; an entry with a null twin has nothing to
  // copy to.
  for (int32_t e = 0; e < m.transitionEntries; ++e)
    if (m.transposeTwins[e] != nullptr) m.transposeTwins[e]->value = entries[e].value;
  return 0;
}

int32_t ucmRefreshSystem(WorkModel& m) { return ucmUpdateSystem(m); }
