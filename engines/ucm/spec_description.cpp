// From the UCMSpec reader's record to the engine's description: one component at a time, the
// reader's given and fixed flags becoming the set, noest and init_parm bytes.
#include "engines/ucm/spec_description.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "engines/ucm/description_check.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"
#include "statespace/pool_slices.h"

using ssn_detail::allocateZeroed;

namespace {

// The fixed and given flags pass through unchanged, and init_parm is the opposite of given: a
// variance without a given value is marked for initialization.
UvWalk walkOf(double variance, uint8_t fixed, uint8_t given) {
  UvWalk walk{};
  walk.variance = variance;
  walk.noest = fixed;
  walk.set = given;
  walk.init_parm = given ? 0 : 1;
  return walk;
}

// The frequency of a period: 2 pi / P, or missing when no period was given. A period of 2 or
// less gives no frequency inside (0, pi); the check refuses the value returned for it.
double frequencyOf(double period) {
  if (rtIsMissing(period)) return period;
  // The negated comparison also sends a NaN that is not recognised as missing to pi, which a plain
  // period <= 2.0 would let through.
  if (!(period > 2.0)) return std::numbers::pi;
  // A period of 12 gives pi / 6, about 0.5236.
  return 2.0 * std::numbers::pi / period;
}

bool copyTransforms(HostPool* pool, const UcmModel& model, UcmDescription& d) {
  // The dependent series has a slot even when the record holds no transforms. A count of 0 gives
  // one series and no inputs; a count of 3 gives two inputs.
  const int32_t series = std::max(model.transformCount, 1);
  d.seriesCount = series;
  d.inputCount = series - 1;
  d.yxTrans = allocateZeroed<SpecTransform>(pool, series);
  if (d.yxTrans == nullptr) return false;
  if (model.transforms != nullptr && model.transformCount > 0)
    std::memcpy(d.yxTrans, model.transforms, sizeof(SpecTransform) * model.transformCount);
  if (d.inputCount == 0) return true;
  d.XDif = allocateZeroed<UcmXDif>(pool, d.inputCount);
  if (d.XDif == nullptr) return false;
  // The record may hold fewer or more differencing entries than there are inputs. Extra entries
  // are ignored, and inputs without one keep a zero delay and no lags.
  const int32_t given = model.differencing != nullptr ? model.differencingCount : 0;
  for (int32_t k = 0; k < std::min(given, d.inputCount); ++k) {
    const SpecDifferencing& from = model.differencing[k];
    UcmXDif& to = d.XDif[k];
    to.delay = from.delay;
    to.ndif = std::max(from.factorCount, 0);
    if (to.ndif == 0 || from.orders == nullptr) {
      // A factor count without its orders is reset to 0, so a loop up to ndif does not meet a null
      // list. The delay set above is kept.
      to.ndif = 0;
      continue;
    }
    to.difList = allocateZeroed<int32_t>(pool, to.ndif);
    if (to.difList == nullptr) return false;
    std::memcpy(to.difList, from.orders, sizeof(int32_t) * to.ndif);
  }
  return true;
}

// False means that an allocation failed; a model without dependent lags returns true with the rest
// of the lag record untouched.
bool copyLags(HostPool* pool, const UcmComponents& c, uv_ucm& u) {
  u.deplagsPresent = c.lagsPresent;
  if (c.lagsPresent == 0) return true;
  UvDepLags& lags = u.Deplags;
  lags.noest = c.lagsFixed;
  lags.init_parm = c.lagsAllMissing;
  lags.maxdegree = c.lagOrder;
  lags.nfactor = std::max(c.lagFactorCount, 0);
  if (lags.nfactor == 0 || c.lagFactors == nullptr) {
    // As with the differencing orders, the count goes back to 0 when there are no factors to read,
    // so nfactor and filt agree.
    lags.nfactor = 0;
    return true;
  }
  lags.filt = allocateZeroed<UvFilter>(pool, lags.nfactor);
  if (lags.filt == nullptr) return false;
  for (int32_t f = 0; f < lags.nfactor; ++f) {
    const UcmLagFactor& from = c.lagFactors[f];
    UvFilter& to = lags.filt[f];
    to.termCount = std::max(from.termCount, 0);
    // A factor without terms keeps its place in filt, with null lags and coefficients.
    if (to.termCount == 0) continue;
    to.lags = allocateZeroed<int32_t>(pool, to.termCount);
    to.coefficients = allocateZeroed<double>(pool, to.termCount);
    if (to.lags == nullptr || to.coefficients == nullptr) return false;
    std::memcpy(to.lags, from.degrees, sizeof(int32_t) * to.termCount);
    std::memcpy(to.coefficients, from.coefficients, sizeof(double) * to.termCount);
  }
  return true;
}

bool copyComponents(HostPool* pool, const UcmComponents& c, uv_ucm& u) {
  u.nindep = std::max(c.numIndependent, 0);
  u.nx = u.nindep;
  if (u.nindep > 0) {
    // These entries are left zero-filled here; only their number comes from the record.
    u.inputInfo = allocateZeroed<UvInputInfo>(pool, u.nindep);
    if (u.inputInfo == nullptr) return false;
  }
  ucmDefaultSearchSettings(u);
  u.estimation.dtolEstimate = c.dtolEstimate;
  u.forecast.dtolForecast = c.dtolForecast;

  u.irregPresent = c.irregularPresent;
  // The irregular goes through walkOf so that its flags follow the same rule as the level and the
  // slope, and is then copied field by field.
  const UvWalk irregular = walkOf(c.irregularVariance, c.irregularFixed, c.irregularGiven);
  u.Irregular.variance = irregular.variance;
  u.Irregular.noest = irregular.noest;
  u.Irregular.set = irregular.set;
  u.Irregular.init_parm = irregular.init_parm;
  u.levelPresent = c.levelPresent;
  u.Level = walkOf(c.levelVariance, c.levelFixed, c.levelGiven);
  u.slopePresent = c.slopePresent;
  u.Slope = walkOf(c.slopeVariance, c.slopeFixed, c.slopeGiven);

  u.autoregPresent = c.autoregPresent;
  UvAutoreg& ar = u.Autoreg;
  ar.rho = c.autoregDamping;
  ar.variance = c.autoregVariance;
  ar.noest_rho = c.autoregFixedDamping;
  ar.noest_variance = c.autoregFixedVariance;
  ar.set_rho = c.autoregDampingGiven;
  ar.set_variance = c.autoregVarianceGiven;
  ar.stationary = c.autoregStationary;
  // One given value is enough to clear init_parm: a given damping with no given variance still
  // yields 0.
  ar.init_parm = c.autoregDampingGiven || c.autoregVarianceGiven ? 0 : 1;

  // Negative counts become 0 and counts above the limit are cut to it, so the loops below copy
  // only the leading entries that fit.
  u.nseason = std::clamp(c.seasonCount, 0, kUcmMaxSeasons);
  u.nbseason = std::clamp(c.blockSeasonCount, 0, kUcmMaxBlockSeasons);
  u.ncycle = std::clamp(c.cycleCount, 0, kUcmMaxCycles);
  // The three arrays are allocated at full capacity whatever the counts are, so after a successful
  // copy they are not null even for a model without seasons or cycles.
  u.Season = allocateZeroed<UvSeason>(pool, kUvSeasonCapacity);
  u.BlockSeason = allocateZeroed<UvBlockSeason>(pool, kUvBlockSeasonCapacity);
  u.Cycle = allocateZeroed<UvCycle>(pool, kUvCycleCapacity);
  if (u.Season == nullptr || u.BlockSeason == nullptr || u.Cycle == nullptr) return false;
  for (int32_t i = 0; i < u.nseason && c.seasons != nullptr; ++i) {
    const UcmSeason& from = c.seasons[i];
    UvSeason& to = u.Season[i];
    to.slength = from.length;
    to.variance = from.variance;
    to.type = from.nonDummy;
    to.noest = from.fixed;
    to.set = from.given;
    to.init_parm = from.given ? 0 : 1;
    to.sindex = i;
  }
  for (int32_t i = 0; i < u.nbseason && c.blockSeasons != nullptr; ++i) {
    const UcmBlockSeason& from = c.blockSeasons[i];
    UvBlockSeason& to = u.BlockSeason[i];
    to.slength = from.length;
    to.blocksize = from.blockSize;
    to.offset = from.offset;
    to.variance = from.variance;
    to.type = from.nonDummy;
    to.noest = from.fixed;
    to.set = from.given;
    to.init_parm = from.given ? 0 : 1;
  }
  for (int32_t i = 0; i < u.ncycle && c.cycles != nullptr; ++i) {
    const UcmCycle& from = c.cycles[i];
    UvCycle& to = u.Cycle[i];
    to.order = 1;
    // The value stored is a frequency, while the fixed and given flags below keep their period
    // names and apply to this same parameter.
    to.lambda = frequencyOf(from.period);
    to.rho = from.damping;
    to.variance = from.variance;
    to.noest_rho = from.fixedDamping;
    to.noest_period = from.fixedPeriod;
    to.noest_variance = from.fixedVariance;
    to.stationary = from.dampingAdmissible;
    to.set_rho = from.dampingGiven;
    to.set_period = from.periodGiven;
    to.set_variance = from.varianceGiven;
    // Unlike the other components, where init_parm is worked out here from the given flags, the
    // cycle takes it ready-made from the record.
    to.init_parm = from.noneGiven;
  }
  return copyLags(pool, c, u);
}

}  // namespace

// Sets these three fields and leaves the rest of the estimation record as it was, start values
// included.
void ucmDefaultSearchSettings(uv_ucm& u) {
  u.estimation.varianceTransform = 2;
  u.estimation.technique = 1;
  u.estimation.gradientMethod = 2;
}

// The record is checked before anything is allocated. The description is then filled from the
// pool, checked as a whole and handed out last, so a caller's *out keeps its old value on any
// failure.
int32_t ucmDescriptionFromSpec(HostPool* pool, const UcmSpecRecord* record, UcmDescription** out) {
  if (pool == nullptr || record == nullptr || out == nullptr ||
      record->header.kind != kSpecKindUcm || record->header.body == nullptr)
    return kUcmBadDescription;
  const auto* model = static_cast<const UcmModel*>(record->header.body);
  if (model->components == nullptr) return kUcmBadDescription;
  auto* d = allocateZeroed<UcmDescription>(pool, 1);
  // The order of the tests matters: d is tested before it is dereferenced, and the components are
  // copied only after the transforms succeed. Both copies fail only for lack of memory, hence the
  // single status.
  if (d == nullptr || !copyTransforms(pool, *model, *d) ||
      !copyComponents(pool, *model->components, d->ucm))
    return kUcmNoMemory;
  // This is where a cycle period of 2 or less is refused, since frequencyOf turned it into pi
  // without reporting an error.
  if (const int32_t status = ucmCheckDescription(d->ucm, true); status != 0) return status;
  *out = d;
  return 0;
}
