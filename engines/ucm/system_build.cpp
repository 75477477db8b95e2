// The system build, component by component in state order. Rows of T are appended front to
// back into one entry storage; block seasons keep their rows in row sets of their own, which
// the time step points T at. With dependent lags the components are built in the component
// part (dimension m) and then copied into the top left of the full system, whose dependent
// state is z times the component state plus the lagged dependent values.
#include "engines/ucm/system_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engines/ucm/transfer_denominator.h"
#include "interval/packed_index.h"
#include "runtime/trap_math.h"
#include "statespace/arma_moments.h"
#include "statespace/damped_rotation.h"
#include "statespace/dense_algebra.h"
#include "statespace/rotation_block.h"
#include "statespace/season_block.h"
#include "statespace/special_functions.h"
#include "statespace/trend_block.h"

namespace {

int64_t packed(int64_t n) { return n * (n + 1) / 2; }

// Appends rows to a SparseRows matrix, one row at a time, into its entry storage. Row i of the
// writer is row i - firstRow of the matrix (a row set holds the rows of one season).
class RowWriter {
 public:
  explicit RowWriter(SparseRows* matrix, int32_t firstRow = 0) : m_(matrix), first_(firstRow) {
    for (int32_t i = 0; i < m_->rows; ++i) m_->rowTable[i] = SparseRowSlot{nullptr, 0};
  }
  void row(int32_t i) {
    row_ = &m_->rowTable[i - first_];
    row_->first = m_->entries + used_;
    row_->count = 0;
  }
  void add(int32_t column, double value) {
    m_->entries[used_++] = SparseEntry{column, value};
    ++row_->count;
  }
  int32_t used() const { return used_; }

 private:
  SparseRows* m_;
  int32_t first_;
  SparseRowSlot* row_ = nullptr;
  int32_t used_ = 0;
};

void setDiagonal(double* P, int32_t i, double value) { P[ivlPackedIndex(i, i)] = value; }

void walkCovariance(double* Q, double* Pinf, int32_t first, int32_t count, double variance) {
  for (int32_t i = first; i < first + count; ++i) {
    setDiagonal(Q, i, variance);
    setDiagonal(Pinf, i, 1.0);
  }
}

// A season's start is diffuse; its disturbance enters the states ssnSeasonDisturbedStates names.
void seasonCovariance(double* Q, double* Pinf, int32_t first, int32_t count, bool trigonometric,
                      double variance) {
  const int32_t disturbed = ssnSeasonDisturbedStates(trigonometric, count);
  for (int32_t i = first; i < first + count; ++i) {
    setDiagonal(Q, i, i < first + disturbed ? variance : 0.0);
    setDiagonal(Pinf, i, 1.0);
  }
}

void cycleCovariance(const UcmCycleTerm& c, double* Q, double* Pstar, double* Pinf,
                     double* scratch) {
  const int32_t b = c.stateIndex;
  if (c.order == 1) {
    const double q = c.stationary ? (1.0 - c.rho) * (1.0 + c.rho) * c.variance : c.variance;
    for (int32_t i : {b, b + 1}) {
      setDiagonal(Q, i, q);
      if (c.stationary) {
        setDiagonal(Pstar, i, c.variance);
      } else {
        setDiagonal(Pinf, i, 1.0);
      }
    }
    return;
  }
  const int32_t last = b + 2 * (c.order - 1);
  setDiagonal(Q, last, c.variance);
  setDiagonal(Q, last + 1, c.variance);
  if (c.stationary) {
    ucmCycleStationaryCov(c.order, c.rho, c.lambda, c.variance, Pstar, b, scratch);
  } else {
    for (int32_t i = b; i < b + 2 * c.order; ++i) setDiagonal(Pinf, i, 1.0);
  }
}

// Fills a row set with the rows of `source` transposed over the season's states (rows
// first..first+count-1), each row ending with a (m: 0) entry when m >= 0.
void transposeSet(const SparseRows* source, int32_t first, int32_t count, int32_t m,
                  SparseRows* target) {
  int32_t used = 0;
  for (int32_t j = 0; j < count; ++j) {
    SparseRowSlot& slot = target->rowTable[j];
    slot.first = target->entries + used;
    slot.count = 0;
    for (int32_t r = 0; r < count; ++r) {
      const SparseRowSlot& row = source->rowTable[r];
      for (int32_t e = 0; e < row.count; ++e) {
        if (row.first[e].column != first + j) continue;
        target->entries[used++] = SparseEntry{first + r, row.first[e].value};
        ++slot.count;
      }
    }
    if (m >= 0) {
      target->entries[used++] = SparseEntry{m, 0.0};
      ++slot.count;
    }
  }
  target->entryCount = used;
}

void blockSeasonSets(const UcmBlockSeasonTerm& s, int32_t m) {
  const int32_t b = s.stateIndex;
  const int32_t rows = s.blocks - 1;
  if (rows <= 0) return;
  // Inside a block the season keeps its values.
  RowWriter inside(s.inside);
  for (int32_t j = 0; j < rows; ++j) {
    inside.row(j);
    inside.add(b + j, 1.0);
  }
  s.inside->entryCount = inside.used();
  // At a boundary it moves as a season of `blocks` positions.
  RowWriter boundary(s.boundary, b);
  if (s.trigonometric) {
    ssnTrigSeasonRows(boundary, b, 1, s.blocks, ssnAllHarmonics(s.blocks));
  } else {
    ssnDummySeasonRows(boundary, b, s.blocks);
  }
  s.boundary->entryCount = boundary.used();
  transposeSet(s.inside, b, rows, m, s.insideT);
  transposeSet(s.boundary, b, rows, m, s.boundaryT);
}

// T rows of the block seasons point at their inside sets.
void pointAtInside(WorkModel& model) {
  for (int32_t i = 0; i < model.blockSeasonCount; ++i) {
    const UcmBlockSeasonTerm& s = model.blockSeasons[i];
    for (int32_t j = 0; j < s.blocks - 1; ++j) {
      model.transition->rowTable[s.stateIndex + j] = s.inside->rowTable[j];
      model.transition->entryCount += s.inside->rowTable[j].count;
    }
  }
}

// The transpose and, per entry of T's own storage, its twin in T'.
void refillTranspose(WorkModel& model) {
  SparseRows* T = model.transition;
  model.transitionT->entryCount = model.transitionEntries;
  model.transitionT->rows = T->columns;
  ssnNewSparseRows(nullptr, &model.transitionT, T);
  const SparseRows* Tt = model.transitionT;
  for (int32_t i = 0; i < T->rows; ++i) {
    const SparseRowSlot& row = T->rowTable[i];
    if (row.count == 0 || row.first < T->entries ||
        row.first >= T->entries + model.transitionEntries)
      continue;
    for (int32_t e = 0; e < row.count; ++e) {
      const SparseRowSlot& column = Tt->rowTable[row.first[e].column];
      for (int32_t f = 0; f < column.count; ++f) {
        if (column.first[f].column == i) {
          model.transposeTwins[&row.first[e] - T->entries] = &column.first[f];
          break;
        }
      }
    }
  }
}

void buildDepLagPart(WorkModel& model, RowWriter& w) {
  const int32_t m = model.obsStateIndex;
  const int32_t n = model.stateDim;
  const int32_t L = n - m;
  // The component part fills the top left corner of the full packed arrays.
  for (double* full : {model.disturbanceCov, model.initialCov, model.initialDiffuse})
    std::fill(full, full + packed(n), 0.0);
  std::memcpy(model.disturbanceCov, model.componentDisturbanceCov, sizeof(double) * packed(m));
  std::memcpy(model.initialCov, model.componentInitialCov, sizeof(double) * packed(m));
  std::memcpy(model.initialDiffuse, model.componentInitialDiffuse, sizeof(double) * packed(m));
  for (int32_t i = m; i < n; ++i) setDiagonal(model.initialDiffuse, i, 1.0);

  UcmDepLagTerm& lags = model.depLags;
  int32_t degree = 0;
  ssnExpandLagPolynomial(lags.groupCount, lags.groups, lags.expanded, &degree, lags.expandWork,
                         lags.expandLagWork);
  // Row m: the component columns (values set with the loading below), then the lags.
  w.row(m);
  for (int32_t j = 0; j < m; ++j) w.add(j, 0.0);
  for (int32_t l = 1; l <= L; ++l) w.add(m + l - 1, l <= degree ? lags.expanded[l - 1] : 0.0);
  for (int32_t h = 1; h < L; ++h) {
    w.row(m + h);
    w.add(m + h - 1, 1.0);
  }
}

// z of the transition at time 0: the loading of time 1 when it varies.
const double* firstLoading(const WorkModel& model) {
  if (!model.signalVaries) return model.signalLoading;
  return model.signalLoading + (model.loadingRows > 1 ? model.obsStateIndex : 0);
}

}  // namespace

namespace {

// Blocks i >= j of the cycle, p = order - i and u = order - j, d = u - p = i - j: block i is
// its lag-p filter (1 - rho R L)^(-p) of the last block's disturbances, so the covariance of
// blocks i and j is q rho^d S / (1 - rho^2)^(p + u - 1) R(d lambda) with
// S = sum_k C(p - 1, k) C(u - 1, k + d) rho^(2k) and R the rotation of the cycle's rows. (For
// d = 0 this is the diagonal block sum_k C(p - 1, k)^2 rho^(2k); the off-diagonal blocks need
// the factor rho^d and the shifted binomial to solve P = T P T' + Q.)
struct CycleCovarianceTerms {
  double S;
  double dS;  // dS / drho
};

CycleCovarianceTerms cycleSum(int32_t p, int32_t u, double rho) {
  CycleCovarianceTerms terms{0.0, 0.0};
  for (int32_t k = 0; k < p; ++k) {
    double a = 0.0;
    double b = 0.0;
    ssnLogBinomial(p - 1, k, &a);
    ssnLogBinomial(u - 1, k + (u - p), &b);
    const double binomials = rtExp(a + b);
    terms.S += binomials * rtPow(rho, 2.0 * k);
    if (k >= 1) terms.dS += 2.0 * k * rtPow(rho, 2.0 * k - 1.0) * binomials;
  }
  return terms;
}

void writeCycleBlock(double* P, int32_t first, int32_t i, int32_t j, double m00, double m01,
                     double m10, double m11) {
  const int32_t r = first + 2 * i;
  const int32_t c = first + 2 * j;
  if (i == j) {
    P[ivlPackedIndex(r, r)] = m00;
    P[ivlPackedIndex(r + 1, r)] = 0.0;
    P[ivlPackedIndex(r + 1, r + 1)] = m11;
    return;
  }
  P[ivlPackedIndex(r, c)] = m00;
  P[ivlPackedIndex(r, c + 1)] = m01;
  P[ivlPackedIndex(r + 1, c)] = m10;
  P[ivlPackedIndex(r + 1, c + 1)] = m11;
}

}  // namespace

void ucmCycleStationaryCov(int32_t order, double rho, double lambda, double q, double* P,
                           int32_t first, double* /*scratch*/) {
  const double oneMinus = (1.0 - rho) * (1.0 + rho);
  for (int32_t i = 0; i < order; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      const int32_t p = order - i;
      const int32_t u = order - j;
      const CycleCovarianceTerms terms = cycleSum(p, u, rho);
      const double f = q * rtPow(rho, i - j) * terms.S / rtPow(oneMinus, p + u - 1.0);
      // Block (i, j) is f times the rotation by the lag's angle (i - j) lambda.
      const DampedRotation b = ssnDampedRotation(f, (i - j) * lambda);
      writeCycleBlock(P, first, i, j, b.c, b.s, -b.s, b.c);
    }
  }
}

void ucmCycleStationaryCovDeriv(int32_t order, double rho, double lambda, double q,
                                int32_t withFrequency, double* P, int32_t first,
                                double* /*scratch*/) {
  const double oneMinus = (1.0 - rho) * (1.0 + rho);
  for (int32_t i = 0; i < order; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      const int32_t p = order - i;
      const int32_t u = order - j;
      const int32_t lag = i - j;
      const double A = p + u - 1.0;
      const CycleCovarianceTerms terms = cycleSum(p, u, rho);
      const double power = rtPow(rho, lag);
      const double base = terms.S / rtPow(oneMinus, A);
      const double theta = lag * lambda;
      if (withFrequency) {
        // d/dlambda of F R(lag lambda) = F lag R'(theta), R' the rotation's by its angle.
        const DampedRotation b = ssnDampedRotationByFrequency(q * power * base * lag, theta);
        writeCycleBlock(P, first, i, j, b.c, b.s, -b.s, b.c);
      } else {
        const double dBase =
            terms.dS / rtPow(oneMinus, A) + 2.0 * rho * A * terms.S / rtPow(oneMinus, A + 1.0);
        const double dPower = lag > 0 ? lag * rtPow(rho, lag - 1.0) : 0.0;
        const double E = q * (dPower * base + power * dBase);
        const DampedRotation b = ssnDampedRotation(E, theta);
        writeCycleBlock(P, first, i, j, b.c, b.s, -b.s, b.c);
      }
    }
  }
}

void ucmDepLagSignalRows(WorkModel& model, const double* z) {
  const int32_t m = model.obsStateIndex;
  double* w = model.workVector;
  ssnSparseMulDense(w, z, model.transition, 1, m, m, 0, 0);
  SparseRowSlot& row = model.transition->rowTable[m];
  for (int32_t j = 0; j < m; ++j) row.first[j].value = w[j];
  // T'(j, m) is the last entry of each component row of T'.
  for (int32_t j = 0; j < m; ++j) {
    const SparseRowSlot& column = model.transitionT->rowTable[j];
    if (column.count > 0 && column.first[column.count - 1].column == m)
      column.first[column.count - 1].value = w[j];
  }
  // Q(m, j) = (z Q_m)_j and Q(m, m) = z Q_m z'.
  const double* Qc = model.componentDisturbanceCov;
  ssnMatTimesSym(w, z, Qc, 1, m);
  double* Q = model.disturbanceCov;
  double quadratic = 0.0;
  for (int32_t j = 0; j < m; ++j) {
    Q[ivlPackedIndex(m, j)] = w[j];
    quadratic += w[j] * z[j];
  }
  Q[ivlPackedIndex(m, m)] = quadratic;
}

int32_t ucmBuildSystem(WorkModel& model) {
  const int32_t n = model.stateDim;
  if (n < 1) return 0;
  const int32_t mc = model.componentStates;
  double* Q = model.componentDisturbanceCov;
  double* Pstar = model.componentInitialCov;
  double* Pinf = model.componentInitialDiffuse;
  for (double* a : {Q, Pstar, Pinf}) std::fill(a, a + packed(mc), 0.0);
  SparseRows* T = model.transition;
  T->rows = T->columns = n;
  RowWriter w(T);

  UcmIrregular& irregular = model.irregular;
  if (irregular.carried) {
    const int32_t h = irregular.stateIndex;
    const int32_t r = irregular.armaDimension;
    if (r < 1) {
      setDiagonal(Pstar, h, irregular.variance);
      setDiagonal(Q, h, irregular.variance);
    } else {
      double* g = model.workVector;
      const int32_t status = ssnArmaAutocovariances(
          irregular.variance, irregular.arFactors, irregular.arFactorCount, irregular.maFactors,
          irregular.maFactorCount, r, h, Q, Pstar, g, model.armaIntWork, model.armaWork);
      if (status != 0) return status;
      for (int32_t i = 0; i < r - 1; ++i) {
        w.row(h + i);
        w.add(h + i + 1, 1.0);
      }
      int32_t arTerms = 0;
      for (int32_t f = 0; f < irregular.arFactorCount; ++f)
        arTerms += irregular.arFactors[f].termCount;
      if (arTerms > 0) {
        w.row(h + r - 1);
        for (int32_t j = 0; j < r; ++j) w.add(h + j, g[j]);
      }
    }
  }
  const UcmAutoregTerm& ar = model.autoreg;
  if (ar.present) {
    const int32_t b = ar.stateIndex;
    w.row(b);
    w.add(b, ar.phi);
    if (ar.stationary) {
      setDiagonal(Q, b, (1.0 - ar.phi) * (1.0 + ar.phi) * ar.variance);
      setDiagonal(Pstar, b, ar.variance);
    } else {
      setDiagonal(Q, b, ar.variance);
      setDiagonal(Pinf, b, 1.0);
    }
  }
  if (model.level.present) {
    const int32_t b = model.level.stateIndex;
    walkCovariance(Q, Pinf, b, 1, model.level.variance);
    if (model.slope.present) {
      ssnLevelSlopeRows(w, b, 1);
      walkCovariance(Q, Pinf, b + 1, 1, model.slope.variance);
    } else {
      ssnRandomWalkRows(w, b, 1);
    }
  }
  for (int32_t i = 0; i < model.seasonCount; ++i) {
    const UcmSeasonTerm& s = model.seasons[i];
    if (s.trigonometric) {
      ssnTrigSeasonRows(w, s.stateIndex, 1, s.length, s.harmonicList());
    } else {
      ssnDummySeasonRows(w, s.stateIndex, s.length);
    }
    seasonCovariance(Q, Pinf, s.stateIndex, s.stateCount, s.trigonometric, s.variance);
  }
  for (int32_t i = 0; i < model.harmonicSeasonCount; ++i) {
    const UcmSeasonTerm& s = model.harmonicSeasons[i];
    ssnTrigSeasonRows(w, s.stateIndex, 1, s.length, s.harmonicList());
    seasonCovariance(Q, Pinf, s.stateIndex, s.stateCount, true, s.variance);
  }
  for (int32_t i = 0; i < model.blockSeasonCount; ++i) {
    const UcmBlockSeasonTerm& s = model.blockSeasons[i];
    seasonCovariance(Q, Pinf, s.stateIndex, s.blocks - 1, s.trigonometric, s.variance);
    blockSeasonSets(s, model.depLags.present ? model.obsStateIndex : -1);
  }
  for (int32_t i = 0; i < model.cycleCount; ++i) {
    const UcmCycleTerm& c = model.cycles[i];
    ssnCycleRows(w, c.stateIndex, c.order, ssnDampedRotation(c.rho, c.lambda));
    cycleCovariance(c, Q, Pstar, Pinf, model.workVector);
  }
  for (int32_t g = 0; g < model.groupCount; ++g) {
    const UcmRegressionGroup& group = model.groups[g];
    ssnRandomWalkRows(w, group.stateIndex, group.size);
    walkCovariance(Q, Pinf, group.stateIndex, group.size, group.variance);
  }
  {
    const int32_t first = model.firstInputState + model.stateInputCount;
    ssnRandomWalkRows(w, first, model.inputCount);
    walkCovariance(Q, Pinf, first, model.inputCount, 0.0);
    ucmKnownTransferStarts(model, nullptr, Pinf);
  }
  if (model.depLags.present) buildDepLagPart(model, w);
  T->entryCount = w.used();
  pointAtInside(model);
  refillTranspose(model);
  if (model.depLags.present) ucmDepLagSignalRows(model, firstLoading(model));
  return 0;
}
