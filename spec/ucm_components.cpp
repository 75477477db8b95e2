// The component elements of a UCMSpec document: irregular, level and slope variances, seasons,
// block seasons, the autoregression, cycles and the dependent-lag polynomials. Starting values
// are clamped into their admissible ranges here, so the engine gets values it can start from.
#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/missing.h"
#include "spec/ucm_spec_reading.h"

namespace {

bool present(double value) { return !rtIsMissing(value); }

// Reads initialVariance and fixedVariance. A variance that is not given is missing; a given
// one below the floor is raised to it unless it is fixed (a fixed value is the user's).
void readVariance(const UcmReadContext& context, const UcmAttributes& attributes, double* variance,
                  uint8_t* fixed, uint8_t* given) {
  const double value = ucmNumber(context, attributes, u"initialVariance");
  *fixed = ucmFlag(attributes, u"fixedVariance") ? 1 : 0;
  *given = present(value) ? 1 : 0;
  if (*given == 0) {
    *variance = kRtMissing;
  } else {
    *variance = value < kUcmVarianceFloor && *fixed == 0 ? kUcmVarianceFloor : value;
  }
}

// An integer attribute stored as read (truncated); left as it was when absent or unreadable.
void readInteger(const UcmReadContext& context, const UcmAttributes& attributes,
                 std::u16string_view name, int32_t* field) {
  ucmTruncate(ucmNumber(context, attributes, name), field);
}

// The season types: dummy seasonals, or trigonometric ones (the documents write TRIG).
constexpr SpecKeywordCode kSeasonTypes[] = {{u"DUMMY", 0}, {u"TRIG", 1}};

// nonDummy: 1 for a TRIG season; a dummy season without a type. Any other type is refused.
uint8_t nonDummyOf(UcmReadContext& context, std::u16string_view element,
                   const UcmAttributes& attributes) {
  const auto type = attributes.find(u"type");
  if (!type) return 0;
  int32_t code = 0;
  specReadKeyword(&context.common, element, u"type", *type, kSeasonTypes, &code);
  return code == 0 ? 0 : 1;
}

}  // namespace

void ucmFreeLagFactors(HostPool* pool, UcmLagFactor* factors, int32_t count) {
  if (factors == nullptr) return;
  for (int32_t k = 0; k < count; ++k) {
    specRelease(pool, factors[k].degrees);
    specRelease(pool, factors[k].coefficients);
  }
  specRelease(pool, factors);
}

int32_t ucmReadVarianceComponent(UcmReadContext& context, std::u16string_view element,
                                 const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoParent;
  if (element == u"Irregular") {
    c->irregularPresent = 1;
    readVariance(context, attributes, &c->irregularVariance, &c->irregularFixed,
                 &c->irregularGiven);
  } else if (element == u"Level") {
    c->levelPresent = 1;
    readVariance(context, attributes, &c->levelVariance, &c->levelFixed, &c->levelGiven);
  } else {
    c->slopePresent = 1;
    readVariance(context, attributes, &c->slopeVariance, &c->slopeFixed, &c->slopeGiven);
  }
  return 0;
}

int32_t ucmReadSeason(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr || c->seasons == nullptr) return kSpecHandlerNoParent;
  // A fourth season has no place in the table: the document cannot be held.
  if (c->seasonCount < 0 || c->seasonCount >= kUcmMaxSeasons) return kSpecHandlerNoMemory;
  UcmSeason& season = c->seasons[c->seasonCount];
  season = UcmSeason{};
  readInteger(context, attributes, u"length", &season.length);
  season.nonDummy = nonDummyOf(context, u"Season", attributes);
  readVariance(context, attributes, &season.variance, &season.fixed, &season.given);
  ++c->seasonCount;
  return 0;
}

int32_t ucmReadBlockSeason(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr || c->blockSeasons == nullptr) return kSpecHandlerNoParent;
  if (c->blockSeasonCount < 0 || c->blockSeasonCount >= kUcmMaxBlockSeasons)
    return kSpecHandlerNoMemory;
  UcmBlockSeason& season = c->blockSeasons[c->blockSeasonCount];
  season = UcmBlockSeason{};
  readInteger(context, attributes, u"length", &season.length);
  readInteger(context, attributes, u"blocksize", &season.blockSize);
  readInteger(context, attributes, u"offset", &season.offset);
  season.nonDummy = nonDummyOf(context, u"BlockSeason", attributes);
  readVariance(context, attributes, &season.variance, &season.fixed, &season.given);
  ++c->blockSeasonCount;
  return 0;
}

int32_t ucmReadAutoregression(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoParent;
  c->autoregPresent = 1;
  const double variance = ucmNumber(context, attributes, u"initialVariance");
  const double damping = ucmNumber(context, attributes, u"dampingFactor");
  c->autoregFixedDamping = ucmFlag(attributes, u"fixedDampFactor") ? 1 : 0;
  c->autoregFixedVariance = ucmFlag(attributes, u"fixedVariance") ? 1 : 0;
  c->autoregVarianceGiven = present(variance) ? 1 : 0;
  c->autoregDampingGiven = present(damping) ? 1 : 0;

  // A damping factor above the ceiling is lowered even when fixed (the engine cannot start from
  // an explosive one); below the floor it is raised only when free, so a fixed factor of -1 or
  // less stays as the user wrote it and marks the component as not stationary.
  double d = kRtMissing;
  if (present(damping)) {
    d = damping;
    if (d > kUcmDampingCeiling) d = kUcmDampingCeiling;
    if (d < kUcmAutoregDampingFloor && c->autoregFixedDamping == 0) d = kUcmAutoregDampingFloor;
  }
  c->autoregDamping = d;

  double v = kRtMissing;
  if (present(variance))
    v = variance <= kUcmVarianceFloor && c->autoregFixedVariance == 0 ? kUcmVarianceFloor
                                                                      : variance;
  c->autoregVariance = v;

  c->autoregStationary = c->autoregFixedDamping != 0 && present(d) && std::fabs(d) >= 1.0 ? 0 : 1;
  return 0;
}

int32_t ucmReadCycle(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoParent;
  int32_t count = 0;
  // The cycle table has fifty places; a Cycle must say how many of them it uses.
  if (ucmReadCount(context, attributes, u"nCycles", &count) != UcmCount::kValid ||
      count > kUcmMaxCycles)
    return kSpecHandlerNoMemory;
  c->cycleCount = count;
  return 0;
}

int32_t ucmReadCycleTerm(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr || c->cycles == nullptr) return kSpecHandlerNoParent;
  int32_t index = 0;
  // A term beyond the declared cycles would be held but never used by the engine: reject it.
  if (ucmReadCount(context, attributes, u"index", &index) != UcmCount::kValid ||
      index >= c->cycleCount)
    return kSpecHandlerNoMemory;

  const double period = ucmNumber(context, attributes, u"period");
  const double damping = ucmNumber(context, attributes, u"dampingFactor");
  const double variance = ucmNumber(context, attributes, u"initialVariance");
  UcmCycle& cycle = c->cycles[index];
  cycle.fixedPeriod = ucmFlag(attributes, u"fixedPeriod") ? 1 : 0;
  cycle.fixedDamping = ucmFlag(attributes, u"fixedDampFactor") ? 1 : 0;
  cycle.fixedVariance = ucmFlag(attributes, u"fixedVariance") ? 1 : 0;

  cycle.noneGiven = !present(damping) && !present(variance) ? 1 : 0;
  cycle.dampingAdmissible =
      present(damping) && std::fabs(damping) >= 1.0 && cycle.fixedDamping != 0 ? 0 : 1;

  // Cycle starting values are always brought into range, fixed or not.
  cycle.dampingGiven = present(damping) ? 1 : 0;
  cycle.damping = present(damping) ? std::clamp(damping, kUcmCycleDampingFloor, kUcmDampingCeiling)
                                   : kRtMissing;
  cycle.periodGiven = present(period) ? 1 : 0;
  cycle.period = present(period) ? period : kRtMissing;
  cycle.varianceGiven = present(variance) ? 1 : 0;
  cycle.variance = present(variance) ? std::max(variance, kUcmVarianceFloor) : kRtMissing;
  return 0;
}

int32_t ucmReadDependentLags(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoParent;
  int32_t count = 0;
  if (ucmReadCount(context, attributes, u"numFactors", &count) == UcmCount::kInvalid)
    return kSpecHandlerNoMemory;
  c->lagsPresent = 1;
  c->lagsFixed = ucmFlag(attributes, u"fixedCoefficients") ? 1 : 0;
  c->lagsAllMissing = 1;

  // A repeated DependentLags starts its factors afresh: the earlier table goes back to the pool
  // and the Filters that follow refer to the new one.
  ucmFreeLagFactors(context.common.pool, c->lagFactors, c->lagFactorCount);
  c->lagFactors = nullptr;
  c->lagFactorCount = 0;
  context.filterIndex = -1;
  if (count > 0) {
    auto* factors = static_cast<UcmLagFactor*>(
        specAllocate(&context.common, int64_t{count} * int64_t{sizeof(UcmLagFactor)}));
    if (factors == nullptr) return kSpecHandlerNoMemory;
    c->lagFactors = factors;
  }
  c->lagFactorCount = count;
  return 0;
}

int32_t ucmReadFilter(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoParent;
  int32_t index = 0;
  int32_t terms = 0;
  if (ucmReadCount(context, attributes, u"index", &index) != UcmCount::kValid ||
      ucmReadCount(context, attributes, u"df", &terms) != UcmCount::kValid)
    return kSpecHandlerNoMemory;
  if (c->lagFactors == nullptr || index >= c->lagFactorCount) return kSpecHandlerNoMemory;

  UcmLagFactor& factor = c->lagFactors[index];
  HostPool* pool = context.common.pool;
  specRelease(pool, factor.degrees);  // a repeated Filter replaces its factor
  specRelease(pool, factor.coefficients);
  factor = UcmLagFactor{};
  if (terms > 0) {
    factor.degrees =
        static_cast<int32_t*>(specAllocate(&context.common, int64_t{terms} * int64_t{4}));
    factor.coefficients =
        static_cast<double*>(specAllocate(&context.common, int64_t{terms} * int64_t{8}));
    if (factor.degrees == nullptr || factor.coefficients == nullptr) return kSpecHandlerNoMemory;
  }
  factor.termCount = terms;
  context.filterIndex = index;
  return 0;
}

int32_t ucmReadFilterTerm(UcmReadContext& context, const UcmAttributes& attributes) {
  UcmComponents* c = ucmComponentsOf(context);
  if (c == nullptr) return kSpecHandlerNoParent;
  int32_t index = 0;
  int32_t degree = 0;
  if (ucmReadCount(context, attributes, u"index", &index) != UcmCount::kValid) {
    return kSpecHandlerNoMemory;
  }
  // Degrees are lags: any nonnegative int32 is a lag the engine can be asked for.
  if (!ucmTruncate(ucmNumber(context, attributes, u"degree"), &degree) || degree < 0)
    return kSpecHandlerNoMemory;
  const int32_t f = context.filterIndex;
  if (c->lagFactors == nullptr || f < 0 || f >= c->lagFactorCount) return kSpecHandlerNoMemory;
  UcmLagFactor& factor = c->lagFactors[f];
  if (index >= factor.termCount) return kSpecHandlerNoMemory;

  const double coefficient = ucmNumber(context, attributes, u"coefficient");
  factor.degrees[index] = degree;
  factor.coefficients[index] = coefficient;
  if (present(coefficient)) c->lagsAllMissing = 0;
  c->lagOrder = std::max(c->lagOrder, degree);
  return 0;
}

int32_t ucmFinishLags(UcmComponents* c) {
  if (c == nullptr || c->lagsPresent == 0) return 0;
  // The total order is the sum of each factor's last degree, so every factor needs its terms.
  int64_t order = 0;
  for (int32_t k = 0; k < c->lagFactorCount; ++k) {
    const UcmLagFactor& factor = c->lagFactors[k];
    if (factor.termCount < 1 || factor.degrees == nullptr)
      return static_cast<int32_t>(kHostStatusInvalid);
    order += factor.degrees[factor.termCount - 1];
  }
  if (order > std::numeric_limits<int32_t>::max()) return static_cast<int32_t>(kHostStatusInvalid);
  c->lagOrder = static_cast<int32_t>(order);
  return 0;
}
