// The walk that lays out the parameter vector. A placement writes the descriptor, the
// transform, the model value and its coordinate (clamped into the transform's bounds), and
// points the component at its index; the component's stored value becomes the model value.
#include "engines/ucm/component_ops.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engines/ucm/input_placement.h"
#include "engines/ucm/ucm_status.h"
#include "interval/serial_correlation.h"
#include "runtime/missing.h"
#include "statespace/arma_moments.h"

namespace {

// The search keeps the partial autocorrelations of the ARMA irregular's and of the transfer
// denominators' polynomials within +-0.9999: closer to a unit root the stationary start
// covariance of the ARMA states (and the gain of a denominator) grows without bound.
constexpr double kPacfBound = 0.9999;
constexpr double kRatioFloor = 1e-6;

enum Role : int32_t { kMovesQ = 0, kMovesT = 1, kMovesBoth = 2 };

class ParameterWalk {
 public:
  ParameterWalk(WorkModel& model, int32_t profile) : m_(model), profile_(profile != 0) {
    ucmVariancePrototype(model.varianceTransform, variance_);
  }

  // A free variance with its start value; `candidate` marks the ones that may be the scale.
  // Returns its index and sets *value to what the component stores (the ratio to the scale).
  int32_t variance(int32_t kind, int32_t group, double start, bool candidate, double* value) {
    if (profile_ && candidate && scaleStart_ < 0.0) {
      scaleStart_ = start;
      scaleKind_ = kind;
      scaleGroup_ = group;
      *value = 1.0;
      return kScaleSlot;
    }
    const double ratio = scaleStart_ > 0.0 ? start / scaleStart_ : start;
    *value = ratio;
    const int32_t index = place(kind, kMovesQ, group, 0, variance_, ratio);
    m_.varianceRatio[index] = 1;
    return index;
  }

  // Whether the variances placed from here on are ratios to a profiled scale.
  bool ratios() const { return scaleStart_ > 0.0; }

  int32_t transformed(int32_t kind, int32_t role, int32_t group, const ParamTransform& transform,
                      double value) {
    return place(kind, role, group, 0, transform, value);
  }

  // A coefficient group carried as partial autocorrelations; returns its first index.
  int32_t pacfGroup(int32_t kind, int32_t role, int32_t group, const FactorPolynomial& factor,
                    double* work) {
    const int32_t first = next_;
    double* pacf = work + 2 * factor.termCount;
    if (ivlArToPacf(factor.coefficients, factor.termCount, pacf, work) != 0)
      status_ = kUcmNonStationaryAr;
    for (int32_t j = 0; j < factor.termCount; ++j) {
      const int32_t i = next_++;
      m_.paramInfo[i] = ParamDescriptor{kind, role, group, j};
      m_.paramTransforms[i] = ParamTransform{};
      m_.modelParams[i] = factor.coefficients[j];
      m_.startParams[i] = factor.coefficients[j];
      m_.freeLower[i] = -kPacfBound;
      m_.freeUpper[i] = kPacfBound;
      m_.freeParams[i] = std::clamp(pacf[j], -kPacfBound, kPacfBound);
    }
    return first;
  }

  // Resolves the scale slot: the scale goes after the placed parameters.
  int32_t finish() {
    const int32_t k = next_;
    m_.scaleProfiled = scaleStart_ > 0.0 ? 1 : 0;
    m_.profiledScale = nullptr;
    if (m_.scaleProfiled) {
      m_.paramInfo[k] = ParamDescriptor{scaleKind_, kMovesQ, scaleGroup_, 0};
      m_.paramTransforms[k] = variance_;
      m_.modelParams[k] = scaleStart_;
      m_.startParams[k] = scaleStart_;
      m_.freeParams[k] = 0.0;
      m_.profiledScale = &m_.modelParams[k];
    }
    m_.paramCount = k;
    return status_;
  }

  static constexpr int32_t kScaleSlot = -2;

 private:
  int32_t place(int32_t kind, int32_t role, int32_t group, int32_t element,
                const ParamTransform& transform, double value) {
    const int32_t i = next_++;
    m_.paramInfo[i] = ParamDescriptor{kind, role, group, element};
    m_.paramTransforms[i] = transform;
    m_.modelParams[i] = value;
    m_.startParams[i] = value;
    m_.freeLower[i] = transform.freeLower;
    m_.freeUpper[i] = transform.freeUpper;
    const double coordinate = ucmApplyToFree(transform, value);
    if (rtIsMissing(coordinate) || std::isnan(coordinate)) status_ = kUcmBadDescription;
    m_.freeParams[i] = std::clamp(coordinate, transform.freeLower, transform.freeUpper);
    return i;
  }

  WorkModel& m_;
  bool profile_;
  ParamTransform variance_{};
  double scaleStart_ = -1.0;
  int32_t scaleKind_ = 0;
  int32_t scaleGroup_ = 0;
  int32_t next_ = 0;
  int32_t status_ = 0;
};

// Transfer-function denominators: each free factor's coefficients as partial autocorrelations,
// bounded as the ARMA coefficients. Without given values every partial autocorrelation starts
// at 0.1.
void placeTransferDenominators(const uv_ucm& u, ParameterWalk& walk, WorkModel& m) {
  constexpr double kStartPacf = 0.1;
  constexpr double kDenominatorBound = kPacfBound;
  const auto* items = static_cast<const UcmInputItem*>(u.transferInputs);
  for (int32_t k = 0; k < m.armaBlockCount && items != nullptr; ++k) {
    UcmArmaBlock& b = m.armaBlocks[k];
    if (!b.free) continue;
    for (int32_t f = 0; f < b.factorCount; ++f) {
      FactorPolynomial& factor = b.factors[f];
      const bool seasonal = f == 1 || b.arOrder == 0;
      if (!items[b.item].denominatorGiven) {
        double* pacf = m.workVector + 2 * int64_t{factor.termCount};
        std::fill(pacf, pacf + factor.termCount, kStartPacf);
        ivlPacfToAr(pacf, factor.termCount, factor.coefficients, m.workVector);
      }
      const int32_t first =
          walk.pacfGroup(kParamTransferDenominator, kMovesT, b.item, factor, m.workVector);
      for (int32_t j = 0; j < factor.termCount; ++j) {
        m.freeLower[first + j] = -kDenominatorBound;
        m.freeUpper[first + j] = kDenominatorBound;
        m.freeParams[first + j] =
            std::clamp(m.freeParams[first + j], -kDenominatorBound, kDenominatorBound);
        if (seasonal) m.paramInfo[first + j].index += b.arOrder;
      }
      (seasonal ? b.seasonalArIndex : b.arIndex) = first;
    }
  }
}

// A variance's start: the description's value, 1 when it has none.
double startOf(double variance) { return rtIsMissing(variance) ? 1.0 : variance; }

// Points a component at its parameter: the scale's slot becomes the index after the others.
void resolve(int32_t* index, int32_t k) {
  if (*index == ParameterWalk::kScaleSlot) *index = k;
}

}  // namespace

void ucmInitTransformIdentity(ParamTransform& record, int32_t /*slot*/) {
  ucmIdentityPrototype(record);
}

namespace {

// Calls look(present, noest, variance, candidate) for every component with a variance, where a
// candidate is one whose variance can be the profiled scale.
template <typename Look>
void eachComponentVariance(const uv_ucm& u, Look look) {
  look(u.irregPresent, u.Irregular.noest, u.Irregular.variance, true);
  look(u.levelPresent, u.Level.noest, u.Level.variance, true);
  look(u.levelPresent && u.slopePresent, u.Slope.noest, u.Slope.variance, true);
  look(u.autoregPresent, u.Autoreg.noest_variance, u.Autoreg.variance, false);
  for (int32_t i = 0; i < u.nseason; ++i) look(true, u.Season[i].noest, u.Season[i].variance, true);
  for (int32_t i = 0; i < u.ntrseason; ++i)
    look(true, u.TrSeason[i].noest, u.TrSeason[i].variance, true);
  for (int32_t i = 0; i < u.nbseason; ++i)
    look(true, u.BlockSeason[i].noest, u.BlockSeason[i].variance, true);
  for (int32_t i = 0; i < u.ncycle; ++i)
    look(true, u.Cycle[i].noest_variance, u.Cycle[i].variance, false);
}

}  // namespace

bool ucmKeepsNonzeroVariance(const uv_ucm& u) {
  bool fixedNonzero = false;
  eachComponentVariance(u, [&](bool present, uint8_t noest, double variance, bool) {
    fixedNonzero = fixedNonzero || (present && noest != 0 && !(variance == 0.0));
  });
  return fixedNonzero;
}

int32_t ucmCanProfileScale(const uv_ucm& u) {
  bool candidate = false;
  eachComponentVariance(u, [&](bool present, uint8_t noest, double, bool isCandidate) {
    candidate = candidate || (present && noest == 0 && isCandidate);
  });
  return candidate && !ucmKeepsNonzeroVariance(u) ? 1 : 0;
}

int32_t ucmInstallComponentOps(const uv_ucm& u, int32_t profile, WorkModel& m) {
  if (m.paramCount <= 0) {
    m.paramCount = 0;
    m.scaleProfiled = 0;
    m.profiledScale = nullptr;
    return 0;
  }
  ParameterWalk walk(m, profile);
  double value = 0.0;

  UcmIrregular& irregular = m.irregular;
  if (irregular.present) {
    irregular.freeParameterCount = 0;
    if (irregular.varianceFree) {
      irregular.varianceIndex =
          walk.variance(kParamIrregularVariance, 0, startOf(u.Irregular.variance), true, &value);
      irregular.variance = value;
      irregular.freeParameterCount = 1;
    }
    if (irregular.armaDimension > 0) {
      const UvIrregular& r = u.Irregular;
      struct Part {
        bool free;
        FactorPolynomial* factor;
        uint8_t* flag;
        int32_t* index;
        int32_t role;
      };
      const Part parts[4] = {
          {r.p > 0 && r.noestar == 0, &irregular.arFactors[0], &irregular.arFree,
           &irregular.arIndex, kMovesBoth},
          {r.sp > 0 && r.noestsar == 0, &irregular.arFactors[1], &irregular.seasonalArFree,
           &irregular.seasonalArIndex, kMovesBoth},
          {r.q > 0 && r.noestma == 0, &irregular.maFactors[0], &irregular.maFree,
           &irregular.maIndex, kMovesQ},
          {r.sq > 0 && r.noestsma == 0, &irregular.maFactors[1], &irregular.seasonalMaFree,
           &irregular.seasonalMaIndex, kMovesQ},
      };
      for (int32_t part = 0; part < 4; ++part) {
        const Part& p = parts[part];
        *p.flag = p.free ? 1 : 0;
        if (!p.free) continue;
        *p.index = walk.pacfGroup(kParamIrregularArma, p.role, part, *p.factor, m.workVector);
        irregular.freeParameterCount += p.factor->termCount;
      }
    }
  }

  UcmAutoregTerm& ar = m.autoreg;
  if (ar.present) {
    if (ar.dampingFree) {
      ParamTransform damping{};
      ucmSymmetricBoundedPrototype(damping);
      ar.dampingIndex = walk.transformed(kParamAutoregDamping, kMovesBoth, 0, damping, ar.phi);
    }
    double start = startOf(u.Autoreg.variance);
    if (ar.stationary) start /= (1.0 - ar.phi) * (1.0 + ar.phi);
    ar.variance = start;
    if (ar.varianceFree)
      ar.varianceIndex = walk.variance(kParamAutoregVariance, 0, start, false, &ar.variance);
  }
  for (UcmWalkTerm* term : {&m.level, &m.slope}) {
    if (!term->present || !term->free) continue;
    const int32_t kind = term == &m.level ? kParamLevelVariance : kParamSlopeVariance;
    term->paramIndex = walk.variance(kind, 0, startOf(term->variance), true, &term->variance);
  }
  for (int32_t i = 0; i < m.seasonCount; ++i) {
    UcmSeasonTerm& s = m.seasons[i];
    if (s.free)
      s.paramIndex = walk.variance(kParamSeasonVariance, i, startOf(s.variance), true, &s.variance);
  }
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) {
    UcmSeasonTerm& s = m.harmonicSeasons[i];
    if (s.free)
      s.paramIndex =
          walk.variance(kParamHarmonicSeasonVariance, i, startOf(s.variance), true, &s.variance);
  }
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    UcmBlockSeasonTerm& s = m.blockSeasons[i];
    if (s.free)
      s.paramIndex =
          walk.variance(kParamBlockSeasonVariance, i, startOf(s.variance), true, &s.variance);
  }
  for (int32_t i = 0; i < m.cycleCount; ++i) {
    UcmCycleTerm& c = m.cycles[i];
    double start = startOf(c.variance);
    if (c.order == 1 && c.stationary) start /= (1.0 - c.rho) * (1.0 + c.rho);
    c.variance = start;
    if (c.dampingFree) {
      ParamTransform damping{};
      ucmPositiveBoundedPrototype(damping);
      c.dampingIndex = walk.transformed(kParamCycleDamping, c.order == 1 ? kMovesBoth : kMovesT, i,
                                        damping, c.rho);
    }
    if (c.frequencyFree) {
      ParamTransform frequency{};
      ucmFrequencyPrototype(frequency);
      c.frequencyIndex = walk.transformed(kParamCycleFrequency, kMovesT, i, frequency, c.lambda);
    }
    if (c.varianceFree)
      c.varianceIndex = walk.variance(kParamCycleVariance, i, start, false, &c.variance);
  }
  for (int32_t g = 0; g < m.groupCount; ++g) {
    UcmRegressionGroup& group = m.groups[g];
    group.variance = startOf(group.variance);
    if (!group.free) continue;
    // A ratio to the profiled scale starts at kRatioFloor at least, a share of the scale in
    // every unit of the data. A variance carried itself is in the data's units, where no fixed
    // floor is small: a positive one stays as it is (an estimate that the build is to evaluate,
    // or a point a search reached on its way to the bound 0; raised to 1e-6 it would be the
    // variance of the coefficients of a series whose own variance is 1e-9), and only one on
    // the bound itself, whose coordinate would be -inf, is moved off it.
    const bool ratio = walk.ratios();
    group.paramIndex = walk.variance(group.kind, g, group.variance, true, &group.variance);
    if (group.paramIndex != ParameterWalk::kScaleSlot && group.variance < kRatioFloor &&
        (ratio || !(group.variance > 0.0))) {
      group.variance = kRatioFloor;
      m.modelParams[group.paramIndex] = kRatioFloor;
      m.startParams[group.paramIndex] = kRatioFloor;
      m.freeParams[group.paramIndex] =
          ucmApplyToFree(m.paramTransforms[group.paramIndex], kRatioFloor);
    }
  }
  placeTransferDenominators(u, walk, m);
  UcmDepLagTerm& lags = m.depLags;
  if (lags.present && lags.free) {
    ParamTransform coefficient{};
    ucmDepLagCoefficientPrototype(coefficient);
    lags.firstParamIndex = -1;
    for (int32_t g = 0; g < lags.groupCount; ++g) {
      for (int32_t j = 0; j < lags.groups[g].termCount; ++j) {
        const int32_t index =
            walk.transformed(kParamDepLag, kMovesT, g, coefficient, lags.groups[g].coefficients[j]);
        m.paramInfo[index].index = j;
        if (lags.firstParamIndex < 0) lags.firstParamIndex = index;
      }
    }
  }

  const int32_t status = walk.finish();
  const int32_t k = m.paramCount;
  resolve(&irregular.varianceIndex, k);
  resolve(&ar.varianceIndex, k);
  resolve(&m.level.paramIndex, k);
  resolve(&m.slope.paramIndex, k);
  for (int32_t i = 0; i < m.seasonCount; ++i) resolve(&m.seasons[i].paramIndex, k);
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) resolve(&m.harmonicSeasons[i].paramIndex, k);
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) resolve(&m.blockSeasons[i].paramIndex, k);
  for (int32_t g = 0; g < m.groupCount; ++g) resolve(&m.groups[g].paramIndex, k);

  int32_t fixed = 0;
  auto countFixed = [&fixed](bool present, bool free) { fixed += present && !free ? 1 : 0; };
  countFixed(irregular.present, irregular.varianceFree);
  countFixed(ar.present, ar.dampingFree);
  countFixed(ar.present, ar.varianceFree);
  countFixed(m.level.present, m.level.free);
  countFixed(m.slope.present, m.slope.free);
  for (int32_t i = 0; i < m.seasonCount; ++i) countFixed(true, m.seasons[i].free);
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) countFixed(true, m.harmonicSeasons[i].free);
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) countFixed(true, m.blockSeasons[i].free);
  for (int32_t i = 0; i < m.cycleCount; ++i) {
    countFixed(true, m.cycles[i].dampingFree);
    countFixed(true, m.cycles[i].frequencyFree);
    countFixed(true, m.cycles[i].varianceFree);
  }
  for (int32_t g = 0; g < m.groupCount; ++g) countFixed(true, m.groups[g].free);
  for (int32_t b = 0; b < m.armaBlockCount; ++b)
    if (!m.armaBlocks[b].free) fixed += m.armaBlocks[b].arOrder + m.armaBlocks[b].seasonalArOrder;
  m.fixedParamCount = fixed;

  bool cycleFree = false;
  for (int32_t i = 0; i < m.cycleCount; ++i)
    cycleFree = cycleFree || m.cycles[i].dampingFree || m.cycles[i].frequencyFree ||
                m.cycles[i].varianceFree;
  m.reevaluate = irregular.armaDimension == 0 && !ar.present && !cycleFree && !lags.present &&
                         m.armaBlockCount == 0
                     ? 1
                     : 0;
  return status;
}
