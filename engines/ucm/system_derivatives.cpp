// Derivatives of the system, parameter by parameter. Every derivative is written at the same
// positions on every call: dQ in the component part (and the dependent state's row, z times the
// component derivative), dT rows appended afresh. Damping factors of components that are not
// stationary do not enter Q, so their dQ is zero.
#include "engines/ucm/system_derivatives.h"

#include <cmath>
#include <cstring>

#include "engines/ucm/irregular_derivatives.h"
#include "engines/ucm/system_build.h"
#include "interval/packed_index.h"
#include "statespace/damped_rotation.h"
#include "statespace/dense_algebra.h"
#include "statespace/rotation_block.h"
#include "statespace/season_block.h"

namespace {

void setDiagonal(double* P, int32_t i, double value) { P[ivlPackedIndex(i, i)] = value; }

// Writes the rows of one parameter's dT, and the span of its rows that hold entries.
class DerivativeRows {
 public:
  // Constructing the writer empties parameter k's dT: no row points at entries, the count is zero
  // and the span is empty. Code that changes only dQ still constructs one, so that entries from an
  // earlier call do not stay in dT. Constructing a second writer for the same k discards what the
  // first one wrote.
  DerivativeRows(UcmParamDerivatives& derivatives, int32_t k)
      : m_(derivatives.transition[k]), span_(derivatives.transitionRowSpan + 2 * int64_t{k}) {
    for (int32_t i = 0; i < m_->rows; ++i) m_->rowTable[i] = SparseRowSlot{nullptr, 0};
    m_->entryCount = 0;
    // The span is the half-open range [span_[0], span_[1]) of row numbers, and equal ends mean
    // that no row holds an entry.
    span_[0] = span_[1] = 0;
  }
  // Rows share one entry storage and each starts where the last entry ended, so a row has to be
  // complete before the next is opened. Rows may be opened in any order of i, but add needs an
  // open row.
  void row(int32_t i) {
    rowIndex_ = i;
    row_ = &m_->rowTable[i];
    row_->first = m_->entries + m_->entryCount;
    row_->count = 0;
  }
  void add(int32_t column, double value) {
    m_->entries[m_->entryCount++] = SparseEntry{column, value};
    ++row_->count;
    // The span grows on an entry, not when a row is opened. Entries in row 6 and then in row 2
    // give [6, 7) and then [2, 7); the rows between may be empty.
    if (span_[0] == span_[1]) {
      span_[0] = rowIndex_;
      span_[1] = rowIndex_ + 1;
    } else {
      if (rowIndex_ < span_[0]) span_[0] = rowIndex_;
      if (rowIndex_ >= span_[1]) span_[1] = rowIndex_ + 1;
    }
  }

 private:
  SparseRows* m_;
  int32_t* span_;
  SparseRowSlot* row_ = nullptr;
  int32_t rowIndex_ = 0;
};

// The dependent state's row of dT: z times the component rows (all m columns).
void depLagTransitionRow(WorkModel& model, SparseRows* dT, DerivativeRows& rows, const double* z) {
  const int32_t m = model.obsStateIndex;
  double* w = model.workVector;
  // The product reads the component rows of dT, so they must already be written, and it is
  // finished in w before row m is appended to the same matrix. z is held fixed, and the lag
  // columns of row m do not depend on component parameters, so only the first m columns get
  // entries.
  ssnSparseMulDense(w, z, dT, 1, m, m, 0, 0);
  rows.row(m);
  for (int32_t j = 0; j < m; ++j) rows.add(j, w[j]);
}

// The dependent state's row of dQ: z times the component part.
void depLagCovarianceRow(WorkModel& model, double* dQ, const double* z) {
  const int32_t m = model.obsStateIndex;
  double* w = model.workVector;
  // Needs the component part of dQ in place first. With m = 2, z = (1, 1) and a component part
  // diag(1, 0), w is (1, 0), which becomes row m, and the corner is 1.
  ssnMatTimesSym(w, z, dQ, 1, m);
  double quadratic = 0.0;
  for (int32_t j = 0; j < m; ++j) {
    dQ[ivlPackedIndex(m, j)] = w[j];
    quadratic += w[j] * z[j];
  }
  dQ[ivlPackedIndex(m, m)] = quadratic;
}

void cycleRowsDerivative(DerivativeRows& rows, const UcmCycleTerm& c, bool withFrequency) {
  // The block is rho times a rotation, hence linear in rho: its derivative by damping is the plain
  // rotation and needs only lambda, while the derivative by frequency keeps rho as a factor.
  const DampedRotation turn = withFrequency ? ssnDampedRotationByFrequency(c.rho, c.lambda)
                                            : ssnDampedRotationByDamping(c.lambda);
  // Each pair's rotation differentiated; the identities that couple the pairs are constant.
  for (int32_t k = 0; k < c.order; ++k) ssnRotationRows(rows, c.stateIndex + 2 * k, 1, turn);
}

void diagonalRun(double* dQ, int32_t first, int32_t count, double value) {
  for (int32_t i = first; i < first + count; ++i) setDiagonal(dQ, i, value);
}

// Derivatives of the irregular's ARMA part (and of a white-noise irregular in the state).
int32_t irregularDerivatives(WorkModel& m, const double* z) {
  const UcmIrregular& irregular = m.irregular;
  const int32_t k = m.paramCount;
  const int32_t h = irregular.stateIndex;
  const int32_t r = irregular.armaDimension;
  const bool depLags = m.depLags.present != 0;
  // Without an ARMA part the state is white noise with Q(h, h) equal to the variance, so the
  // derivative is 1 and dT stays empty.
  if (r <= 0) {
    const int32_t v = irregular.varianceIndex;
    if (!irregular.varianceFree || v < 0 || v >= k) return 0;
    setDiagonal(m.derivatives.disturbanceCov[v], h, 1.0);
    DerivativeRows rows(m.derivatives, v);
    if (depLags) depLagCovarianceRow(m, m.derivatives.disturbanceCov[v], z);
    return 0;
  }
  if (irregular.derivatives.covDerivs == nullptr) return 0;
  // Refreshes the stored ARMA derivatives that place reads below; a nonzero status ends the work
  // before any of them is copied out.
  const int32_t status = ssnArmaBlockFromModel(&m, m.freeParams, irregular.derivativeWork);
  if (status != 0) return status;
  const ArmaDerivativeStore& store = irregular.derivatives;
  int32_t entry = 0;
  auto place = [&](int32_t index, bool movesT) {
    // The store is indexed by position, so entry advances even when the parameter index is out of
    // range and nothing is placed. Otherwise each later parameter would pick up its neighbour's
    // derivative.
    const int32_t e = entry++;
    if (index < 0 || index >= k) return;
    double* dQ = m.derivatives.disturbanceCov[index];
    ucmPlacePackedBlock(dQ, store.covDerivs[e], h, r);
    DerivativeRows rows(m.derivatives, index);
    // AR coefficients appear in T only in the last row of the ARMA block, the other rows being
    // constant shifts. With h = 0 and r = 3 the entries go to row 2, columns 0 to 2. Variance and
    // MA parameters leave T alone.
    if (movesT) {
      rows.row(h + r - 1);
      for (int32_t i = 0; i < r; ++i) rows.add(h + i, store.transitionDerivs[e][i]);
    }
    if (depLags) {
      if (movesT) depLagTransitionRow(m, m.derivatives.transition[index], rows, z);
      depLagCovarianceRow(m, dQ, z);
    }
  };
  // The order of these calls fixes which store entry belongs to which parameter: variance, AR,
  // seasonal AR, MA, seasonal MA. ucmInitialCovDerivatives walks the same order.
  if (irregular.varianceFree) place(irregular.varianceIndex, false);
  auto part = [&](uint8_t free, const FactorPolynomial& factor, int32_t first, bool movesT) {
    if (!free) return;
    for (int32_t j = 0; j < factor.termCount; ++j) place(first + j, movesT);
  };
  part(irregular.arFree, irregular.arFactors[0], irregular.arIndex, true);
  part(irregular.seasonalArFree, irregular.lastArFactor(), irregular.seasonalArIndex, true);
  part(irregular.maFree, irregular.maFactors[0], irregular.maIndex, false);
  part(irregular.seasonalMaFree, irregular.lastMaFactor(), irregular.seasonalMaIndex, false);
  return 0;
}

// dT of the dependent-lag coefficients: row m holds the derivative of the expanded lag
// polynomial with respect to each coefficient.
void depLagCoefficientDerivatives(WorkModel& m) {
  UcmDepLagTerm& lags = m.depLags;
  if (!lags.present || !lags.free) return;
  const int32_t mIndex = m.obsStateIndex;
  // This is the same work vector the dependent-row helpers overwrite, so neither of them may be
  // called while others is in use.
  double* others = m.workVector;  // the product of the other groups, lags 1..degree
  // Parameter indices run on through the groups and, within a group, through its terms; the
  // counter is not reset between groups.
  int32_t index = lags.firstParamIndex;
  for (int32_t g = 0; g < lags.groupCount; ++g) {
    // The other groups, expanded: they sit in front of and behind group g in the list.
    int32_t degree = 0;
    FactorPolynomial saved = lags.groups[g];
    // With no terms the group's factor is 1, so the expansion yields the product of the others.
    // The saved copy is put back before its terms are read.
    lags.groups[g].termCount = 0;
    ssnExpandLagPolynomial(lags.groupCount, lags.groups, others, &degree, lags.expandWork,
                           lags.expandLagWork);
    lags.groups[g] = saved;
    for (int32_t j = 0; j < saved.termCount; ++j, ++index) {
      DerivativeRows rows(m.derivatives, index);
      const int32_t lag = saved.lags[j];
      rows.row(mIndex);
      // The lag polynomial is one minus the expanded terms, so a coefficient's derivative is its
      // own lag times the product of the other factors. For (1 - aB)(1 - bB^4), the expanded lag 5
      // is -ab: differentiating by a gives 1 in column m (lag 1) and, from others[3] = b, -b in
      // column m + 4 (lag 5).
      rows.add(mIndex + lag - 1, 1.0);
      for (int32_t i = 0; i < degree; ++i) rows.add(mIndex + lag + i, -others[i]);
    }
  }
}

}  // namespace

// Writes dQ only at the parameter's own positions and does not clear the rest, which is why a
// derivative of zero is still stored. dT is rebuilt from empty.
void ucmParamSystemDerivative(WorkModel& m, int32_t k, const double* z) {
  const ParamDescriptor& info = m.paramInfo[k];
  double* dQ = m.derivatives.disturbanceCov[k];
  DerivativeRows rows(m.derivatives, k);
  bool movesT = false;
  switch (info.kind) {
    case kParamLevelVariance:
      setDiagonal(dQ, m.level.stateIndex, 1.0);
      break;
    case kParamSlopeVariance:
      setDiagonal(dQ, m.slope.stateIndex, 1.0);
      break;
    case kParamSeasonVariance: {
      const UcmSeasonTerm& s = m.seasons[info.group];
      diagonalRun(dQ, s.stateIndex, ssnSeasonDisturbedStates(s.trigonometric, s.stateCount), 1.0);
      break;
    }
    case kParamHarmonicSeasonVariance: {
      const UcmSeasonTerm& s = m.harmonicSeasons[info.group];
      diagonalRun(dQ, s.stateIndex, s.stateCount, 1.0);
      break;
    }
    case kParamBlockSeasonVariance: {
      const UcmBlockSeasonTerm& s = m.blockSeasons[info.group];
      diagonalRun(dQ, s.stateIndex, ssnSeasonDisturbedStates(s.trigonometric, s.blocks - 1), 1.0);
      break;
    }
    case kParamRandomInputVariance:
    case kParamRandomSplineVariance:
    case kParamRandomSeasonSplineVariance: {
      const UcmRegressionGroup& g = m.groups[info.group];
      diagonalRun(dQ, g.stateIndex, g.size, 1.0);
      break;
    }
    case kParamCycleVariance: {
      const UcmCycleTerm& c = m.cycles[info.group];
      if (c.order == 1) {
        // A stationary first-order cycle has Q = (1 - rho^2) times the variance, so the slope is
        // 0.19 at rho = 0.9. The damping case differentiates the same product by rho: with
        // variance 2 it gives -3.6.
        diagonalRun(dQ, c.stateIndex, 2, c.stationary ? (1.0 - c.rho) * (1.0 + c.rho) : 1.0);
      } else {
        // At higher orders only the last pair of states is disturbed, by the variance itself: for
        // order 3 these are the states at offsets 4 and 5. Q then does not depend on rho, so the
        // damping case writes no dQ.
        diagonalRun(dQ, c.stateIndex + 2 * (c.order - 1), 2, 1.0);
      }
      break;
    }
    case kParamCycleDamping: {
      const UcmCycleTerm& c = m.cycles[info.group];
      if (c.order == 1)
        diagonalRun(dQ, c.stateIndex, 2, c.stationary ? -2.0 * c.rho * c.variance : 0.0);
      cycleRowsDerivative(rows, c, false);
      movesT = true;
      break;
    }
    case kParamCycleFrequency:
      cycleRowsDerivative(rows, m.cycles[info.group], true);
      movesT = true;
      break;
    case kParamAutoregVariance: {
      const UcmAutoregTerm& ar = m.autoreg;
      setDiagonal(dQ, ar.stateIndex, ar.stationary ? (1.0 - ar.phi) * (1.0 + ar.phi) : 1.0);
      break;
    }
    case kParamAutoregDamping: {
      const UcmAutoregTerm& ar = m.autoreg;
      setDiagonal(dQ, ar.stateIndex, ar.stationary ? -2.0 * ar.phi * ar.variance : 0.0);
      rows.row(ar.stateIndex);
      rows.add(ar.stateIndex, 1.0);
      movesT = true;
      break;
    }
    default:
      return;
  }
  if (m.depLags.present) {
    // Must follow the switch, because both dependent rows are computed from the component values
    // written there.
    if (movesT) depLagTransitionRow(m, m.derivatives.transition[k], rows, z);
    depLagCovarianceRow(m, dQ, z);
  }
}

int32_t ucmSystemDerivatives(WorkModel& m, const double* z) {
  if (m.irregular.present && m.irregular.carried) {
    const int32_t status = irregularDerivatives(m, z);
    if (status != 0) return status;
  }
  depLagCoefficientDerivatives(m);
  for (int32_t k = 0; k < m.paramCount; ++k) {
    const int32_t kind = m.paramInfo[k].kind;
    // These kinds are filled by the two calls above. Passing them on would construct a new writer
    // and empty the dT they have just written.
    if (kind == kParamIrregularVariance || kind == kParamIrregularArma || kind == kParamDepLag)
      continue;
    ucmParamSystemDerivative(m, k, z);
  }
  return 0;
}

// Only stationary components have a P* that depends on parameters; diffuse states, the dependent
// lags among them, contribute nothing. Only the listed positions of each dP are written.
void ucmInitialCovDerivatives(const WorkModel& m, ElementFilterRecord* records) {
  const int32_t k = m.paramCount;
  // Gives null for a fixed parameter or an index outside 0..k-1, and the callers then skip the
  // write.
  auto record = [&](bool free, int32_t index) -> double* {
    return free && index >= 0 && index < k ? records[index].dP : nullptr;
  };
  const UcmIrregular& irregular = m.irregular;
  if (irregular.present && irregular.carried) {
    const int32_t h = irregular.stateIndex;
    const int32_t r = irregular.armaDimension;
    if (r <= 0) {
      // P*(h, h) is the variance itself.
      if (double* dP = record(irregular.varianceFree, irregular.varianceIndex))
        setDiagonal(dP, h, 1.0);
    } else if (irregular.derivatives.initDerivs != nullptr) {
      int32_t entry = 0;
      auto place = [&](bool free, int32_t index) {
        // Advances even when there is no record to write, which keeps the position in step with
        // the stored derivatives.
        const int32_t e = entry++;
        if (double* dP = record(free, index))
          ucmPlacePackedBlock(dP, irregular.derivatives.initDerivs[e], h, r);
      };
      if (irregular.varianceFree) place(true, irregular.varianceIndex);
      auto part = [&](uint8_t free, const FactorPolynomial& factor, int32_t first) {
        if (!free) return;
        for (int32_t j = 0; j < factor.termCount; ++j) place(true, first + j);
      };
      part(irregular.arFree, irregular.arFactors[0], irregular.arIndex);
      part(irregular.seasonalArFree, irregular.lastArFactor(), irregular.seasonalArIndex);
      part(irregular.maFree, irregular.maFactors[0], irregular.maIndex);
      part(irregular.seasonalMaFree, irregular.lastMaFactor(), irregular.seasonalMaIndex);
    }
  }
  for (int32_t i = 0; i < m.cycleCount; ++i) {
    const UcmCycleTerm& c = m.cycles[i];
    if (!c.stationary) continue;
    const int32_t a = c.stateIndex;
    // At order 1, P* is the variance on both diagonal positions, whatever rho and lambda are, so
    // only the variance has a derivative.
    if (c.order == 1) {
      if (double* dP = record(c.varianceFree, c.varianceIndex)) {
        setDiagonal(dP, a, 1.0);
        setDiagonal(dP, a + 1, 1.0);
      }
      continue;
    }
    if (double* dP = record(c.dampingFree, c.dampingIndex))
      ucmCycleStationaryCovDeriv(c.order, c.rho, c.lambda, c.variance, 0, dP, a, nullptr);
    if (double* dP = record(c.frequencyFree, c.frequencyIndex))
      ucmCycleStationaryCovDeriv(c.order, c.rho, c.lambda, c.variance, 1, dP, a, nullptr);
    // The stationary covariance is proportional to q, so evaluating it at q = 1 gives its
    // derivative by the variance.
    if (double* dP = record(c.varianceFree, c.varianceIndex))
      ucmCycleStationaryCov(c.order, c.rho, c.lambda, 1.0, dP, a, nullptr);
  }
  const UcmAutoregTerm& ar = m.autoreg;
  // The stationary P* is the variance itself, with phi entering only T and Q, so the damping
  // parameter has no derivative here.
  if (ar.present && ar.stationary) {
    if (double* dP = record(ar.varianceFree, ar.varianceIndex)) setDiagonal(dP, ar.stateIndex, 1.0);
  }
}
