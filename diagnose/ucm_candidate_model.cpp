// Candidate UCMs as spec records: the fields filled as the UCMSpec reader fills them from the
// document the diagnosis writes for the same model.
#include "diagnose/ucm_candidate_model.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

bool present(double v) { return !rtIsMissing(v); }

// The variance, fixed and given fields of a component the way the reader leaves them.
void varianceFields(const UcmVarianceTerm& term, uint8_t* presentFlag, double* variance,
                    uint8_t* fixed, uint8_t* given) {
  *presentFlag = term.present ? 1 : 0;
  // A fixed term without a value is treated as free: {present, fixed, 0.0} gives variance 0 with
  // fixed and given 1, whereas a missing value gives a missing variance and both flags 0.
  const bool fix = term.present && term.fixed && present(term.value);
  *variance = fix ? term.value : kRtMissing;
  *fixed = fix ? 1 : 0;
  *given = fix ? 1 : 0;
}

}  // namespace

namespace {

// Compares bit patterns, because == denies that a NaN equals itself. The price is that 0.0 and
// -0.0 count as different.
bool sameValue(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool sameTerm(const UcmVarianceTerm& a, const UcmVarianceTerm& b) {
  // Fixed flag and value count for absent terms too, so an absent term should be reset to its
  // default, as the selection does with {}.
  return a.present == b.present && a.fixed == b.fixed && sameValue(a.value, b.value);
}

bool sameCycle(const UcmCycleChoice& a, const UcmCycleChoice& b) {
  return a.present == b.present && a.fixedPeriod == b.fixedPeriod &&
         a.fixedVariance == b.fixedVariance && sameValue(a.period, b.period) &&
         sameValue(a.variance, b.variance);
}

}  // namespace

bool dgUcmSameComponents(const UcmComponentSet& a, const UcmComponentSet& b) {
  if (!sameTerm(a.irregular, b.irregular) || !sameTerm(a.level, b.level) ||
      !sameTerm(a.slope, b.slope) || !sameTerm(a.season, b.season) ||
      !sameTerm(a.autoreg, b.autoreg) || a.seasonLength != b.seasonLength || a.depLag != b.depLag)
    return false;
  // Cycles are compared slot by slot: the same cycle in slot 0 of one set and slot 1 of the other
  // makes them differ.
  for (int32_t c = 0; c < kUcmDiagCycles; ++c)
    if (!sameCycle(a.cycles[c], b.cycles[c])) return false;
  return true;
}

int32_t UcmComponentSet::cycleCount() const {
  return static_cast<int32_t>(std::count_if(cycles.begin(), cycles.end(),
                                            [](const UcmCycleChoice& c) { return c.present; }));
}

std::vector<int32_t> dgUcmDifferenceLags(int32_t simpleOrder, bool seasonal, int32_t season) {
  // Must precede the next test, which would match as well and lose the seasonal lag. Order 1 with
  // season 12 gives {1, 12}.
  if (simpleOrder == 1 && seasonal) return {1, season};
  if (simpleOrder == 1) return {1};
  // Order 2 yields {1, 1} whether or not seasonal differencing is asked for.
  if (simpleOrder == 2) return {1, 1};
  if (simpleOrder == 0 && seasonal) return {season};
  return {};
}

// Rebuilds the whole record, so one object can serve many candidates. Pointers obtained through
// model() or record() lead into this object's members and describe the latest call only.
void UcmCandidateModel::assign(const SpecTransform& dependent, const UcmComponentSet& set,
                               std::span<const UcmRegressorTerm> regressors) {
  set_ = set;
  const auto k = static_cast<int32_t>(regressors.size());
  transforms_.assign(1, dependent);
  differencing_.assign(regressors.size(), SpecDifferencing{});
  // Sized before the loop so that the inner vectors stay in place while their data pointers are
  // stored below.
  lags_.assign(regressors.size(), {});
  for (int32_t j = 0; j < k; ++j) {
    transforms_.push_back(regressors[j].transform);
    lags_[j] = regressors[j].lags;
    differencing_[j].delay = regressors[j].delay;
    differencing_[j].factorCount = static_cast<int32_t>(lags_[j].size());
    // Points into lags_[j], so it is taken after the copy of the lags, not before.
    differencing_[j].orders = lags_[j].empty() ? nullptr : lags_[j].data();
  }

  components_ = UcmComponents{};
  UcmComponents& c = components_;
  c.numIndependent = k;
  c.independentCount = k;
  c.optionA = 2;
  c.optionB = 1;
  c.optionC = 2;
  // Missing tolerances make the writer leave out the Tolerance element.
  c.dtolEstimate = kRtMissing;
  c.dtolForecast = kRtMissing;
  varianceFields(set.irregular, &c.irregularPresent, &c.irregularVariance, &c.irregularFixed,
                 &c.irregularGiven);
  varianceFields(set.level, &c.levelPresent, &c.levelVariance, &c.levelFixed, &c.levelGiven);
  varianceFields(set.slope, &c.slopePresent, &c.slopeVariance, &c.slopeFixed, &c.slopeGiven);

  varianceFields(set.autoreg, &c.autoregPresent, &c.autoregVariance, &c.autoregFixedVariance,
                 &c.autoregVarianceGiven);
  c.autoregDamping = kRtMissing;
  c.autoregFixedDamping = 0;
  c.autoregDampingGiven = 0;
  c.autoregStationary = 1;

  // Clearing the arrays removes what an earlier call left behind. The pointers are set even when
  // the counts stay 0.
  seasons_ = {};
  c.seasons = seasons_.data();
  blockSeasons_ = {};
  c.blockSeasons = blockSeasons_.data();
  c.seasonCount = 0;
  // A season shorter than 2 is dropped even if the set marks it present.
  if (set.season.present && set.seasonLength >= 2) {
    UcmSeason& s = seasons_[0];
    // Takes the presence result of varianceFields, which is not needed here: a season's presence
    // is expressed by seasonCount.
    uint8_t flag = 0;
    varianceFields(set.season, &flag, &s.variance, &s.fixed, &s.given);
    s.length = set.seasonLength;
    s.nonDummy = 1;
    c.seasonCount = 1;
  }

  cycles_ = {};
  c.cycles = cycles_.data();
  c.cycleCount = 0;
  for (const UcmCycleChoice& term : set.cycles) {
    if (!term.present) continue;
    // Present cycles are packed to the front, so if only slot 1 of the set is present it becomes
    // cycles_[0].
    UcmCycle& cycle = cycles_[c.cycleCount++];
    // As in varianceFields, a fixed variance needs a value. One fixed at 0.0 is raised to the
    // floor in the record, while components() still returns 0.0.
    const bool fixVariance = term.fixedVariance && present(term.variance);
    cycle.period = term.period;
    // A period that is given but not fixed is kept as a starting value: periodGiven is 1 and
    // fixedPeriod 0.
    cycle.periodGiven = present(term.period) ? 1 : 0;
    cycle.fixedPeriod = term.fixedPeriod && present(term.period) ? 1 : 0;
    cycle.damping = kRtMissing;
    cycle.fixedDamping = 0;
    cycle.dampingAdmissible = 1;
    // The reader raises every given cycle variance to its floor, fixed or not.
    cycle.variance = fixVariance ? std::max(term.variance, kUcmVarianceFloor) : kRtMissing;
    cycle.varianceGiven = fixVariance ? 1 : 0;
    cycle.fixedVariance = fixVariance ? 1 : 0;
    cycle.noneGiven = fixVariance ? 0 : 1;
  }

  c.lagsPresent = set.depLag ? 1 : 0;
  c.lagsFixed = 0;
  c.lagFactorCount = set.depLag ? 1 : 0;
  lagDegree_ = 1;
  lagCoefficient_ = kRtMissing;
  // The factor points to the two members above, giving a single term of degree 1 whose missing
  // coefficient is left to be estimated.
  lagFactor_ = UcmLagFactor{1, &lagDegree_, &lagCoefficient_};
  c.lagFactors = set.depLag ? &lagFactor_ : nullptr;
  c.lagOrder = set.depLag ? 1 : 0;
  c.lagsAllMissing = set.depLag ? 1 : 0;

  model_ = UcmModel{};
  model_.transformCount = k + 1;
  // Taken after the last push_back, since growth of the vector could move its storage. It holds k
  // + 1 entries, the dependent first.
  model_.transforms = transforms_.data();
  model_.differencingCount = k;
  model_.differencing = k > 0 ? differencing_.data() : nullptr;
  model_.components = &components_;
  record_ = UcmSpecRecord{};
  record_.header.kind = kSpecKindUcm;
  // The record refers to model_, which in turn refers to components_ and the vectors; a
  // member-wise copy would still point into the source object.
  record_.header.body = &model_;
}
